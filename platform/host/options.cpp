// Machine options: where the examined address space comes from and which
// processor the examined machine has. They are taken off the command line
// before the program counts its own parameters, so the report's parameter
// rules see only the rest.
//
// Every argument that starts with "--" is a machine option; "--" alone ends
// them, and everything after it (and every argument not starting with a
// dash, such as /FILE or ?) belongs to the program. The two words -h and -V
// are the short names of --help and --version. The program's own switches
// start with a slash (or are "?"), so any other word with a single dash
// before "--", such as -v, is most likely meant as an option and is
// refused, rather than ignored while this computer's memory is read (after
// "--" such words are the program's, like everything else). An option's
// argument is the next word or follows an equals sign: "--cpu 8088" or
// "--cpu=8088".
//
// Sources: --from-dump, --rom and --bios compose an image and may be
// combined freely (the dump first, then the ROM and BIOS images in the order
// given); --dev-mem reads a memory device as it is and combines with none of
// them. Without a source option the live /dev/mem is read.
//
// Reading goes in three steps: an option's name and argument are read off
// the command line (readOption), the option's row in the option table takes
// it in (one handler per option), and once all are read the rules for
// combining sources choose the source.
#include <stdio.h>

#include <string_view>

#include "platform/host/address_space.h"
#include "platform/host/options.h"

namespace {

struct CpuName {
    const char* name; // as the help and the messages spell it
    CpuModel model;
};

// The names --cpu accepts, in any letter case, grouped by the class they
// give. The help text, the message for an unknown name and the check are
// all made from this table.
constexpr CpuName cpuNames[] = {
    {"8086", CpuModel::Class8086},     {"8088", CpuModel::Class8086},
    {"80186", CpuModel::Class8086},    {"80188", CpuModel::Class8086},
    {"186", CpuModel::Class8086},      {"188", CpuModel::Class8086},
    {"V20", CpuModel::Class8086},      {"V30", CpuModel::Class8086},
    {"80286", CpuModel::Class80286},   {"286", CpuModel::Class80286},
    {"80386", CpuModel::Class80386},   {"386", CpuModel::Class80386},
    {"386SX", CpuModel::Class80386},   {"386DX", CpuModel::Class80386},
    {"80486", CpuModel::Class80386},   {"486", CpuModel::Class80386},
    {"486SX", CpuModel::Class80386},   {"486DX", CpuModel::Class80386},
    {"80586", CpuModel::Class80386},   {"586", CpuModel::Class80386},
    {"Pentium", CpuModel::Class80386}, {"80686", CpuModel::Class80386},
    {"686", CpuModel::Class80386},
};

// What the list of names says after a class's names; the 80286 needs no
// words of its own.
const char* classNote(CpuModel model) {
    switch (model) {
    case CpuModel::Class8086:
        return " (8086 class)";
    case CpuModel::Class80386:
        return " (80386 or later)";
    case CpuModel::Class80286:
    case CpuModel::Live:
        break;
    }
    return "";
}

char upperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view given, std::string_view name) {
    if (given.size() != name.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (upperCase(given[i]) != upperCase(name[i])) {
            return false;
        }
    }
    return true;
}

bool findCpuModel(std::string_view name, CpuModel& model) {
    for (const CpuName& entry : cpuNames) {
        if (sameIgnoringCase(name, entry.name)) {
            model = entry.model;
            return true;
        }
    }
    return false;
}

// The names as the help and the messages list them: each class's names in
// table order, then the class's note.
std::string cpuNameList() {
    std::string list;
    const CpuName* previous = nullptr;
    for (const CpuName& entry : cpuNames) {
        if (previous != nullptr) {
            list += previous->model == entry.model ? " "
                                                   : std::string(classNote(previous->model)) + ", ";
        }
        list += entry.name;
        previous = &entry;
    }
    return list + classNote(previous->model);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A physical address in hex digits, such as C8000 (leading zeros allowed).
// Gives the reason for a malformed one.
bool parseAddress(std::string_view text, uint32_t& address, std::string& reason) {
    if (text.empty()) {
        reason = "missing address (hex digits expected, such as C8000)";
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        int digit = hexDigitValue(c);
        if (digit < 0) {
            reason =
                "malformed address " + std::string(text) + " (hex digits expected, such as C8000)";
            return false;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            value = 0xFFFFFFFFu + 1ull; // stays beyond the address space
        }
    }
    if (value >= addressSpaceSize) {
        reason = "address " + std::string(text) + " lies beyond FFFFF";
        return false;
    }
    address = static_cast<uint32_t>(value);
    return true;
}

// The length of the UTF-8 sequence at the start of `text` that encodes a
// character other than a control character: 0 for an invalid, overlong,
// surrogate or control one (C0, DEL, C1).
size_t printableSequence(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(0);
    if (first >= 0x20 && first < 0x7F) {
        return 1;
    }
    size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                    : first >= 0xE0 && first <= 0xEF ? 3
                    : first >= 0xF0 && first <= 0xF4 ? 4
                                                     : 0;
    if (length == 0 || text.size() < length) {
        return 0;
    }
    uint32_t codePoint = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    bool c1 = codePoint >= 0x80 && codePoint <= 0x9F;
    if (overlong || surrogate || c1 || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        size_t length = printableSequence(text);
        if (length == 0) {
            static const char hex[] = "0123456789ABCDEF";
            unsigned char byte = static_cast<unsigned char>(text[0]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

const char* cpuNamesHelp() {
    static const std::string list = cpuNameList();
    return list.c_str();
}

namespace {

// What the options read so far have set: the options themselves and, for
// the messages of the rules that combine sources, the first image option.
struct Reading {
    MachineOptions& options;
    std::string& error;
    std::string firstImageOption; // as given, such as "--rom C8000=fdc.bin"
};

// One machine option as read off the command line.
struct GivenOption {
    std::string_view name;  // such as "--cpu"
    std::string_view value; // its argument; empty for an option that takes none
    // The option as messages quote it: "--cpu 8088", for "--cpu=8088" too.
    std::string given() const { return std::string(name) + " " + std::string(value); }
};

// --- One handler per option ------------------------------------------------
// Each takes one option into the reading; false with the message in
// `reading.error` on bad input.

bool checkGivenOnce(bool givenBefore, const GivenOption& option, Reading& reading) {
    if (givenBefore) {
        reading.error = std::string(option.name) + ": given more than once";
    }
    return !givenBefore;
}

void noteImageOption(const GivenOption& option, Reading& reading) {
    if (reading.firstImageOption.empty()) {
        reading.firstImageOption = option.given();
    }
}

// Four hex digits or fewer are read as they stand, but they are most often
// a segment written where the address is meant (C800 for C8000): said once
// the machine has been composed, since such an address is valid.
void noteShortAddress(const std::string& given, std::string_view digits, uint32_t address,
                      Reading& reading) {
    if (digits.size() > 4 || address == 0) {
        return;
    }
    reading.options.notices.push_back(given + ": " + std::string(digits) + " is read as " +
                                      addressText(address) + "h; did you mean " +
                                      addressText(address * 16) + "?");
}

bool takeFromDump(const GivenOption& option, Reading& reading) {
    if (!checkGivenOnce(!reading.options.dumpFile.empty(), option, reading)) {
        return false;
    }
    reading.options.dumpFile = option.value;
    noteImageOption(option, reading);
    return true;
}

bool takeFromSave(const GivenOption& option, Reading& reading) {
    if (!checkGivenOnce(!reading.options.saveFile.empty(), option, reading)) {
        return false;
    }
    reading.options.saveFile = option.value;
    noteImageOption(option, reading);
    return true;
}

// ADDR=FILE (the ROM at ADDR by its declared size) or ADDR-END=FILE.
bool takeExtract(const GivenOption& option, Reading& reading) {
    std::string given = option.given();
    size_t split = option.value.find('=');
    if (split == std::string_view::npos || split + 1 == option.value.size()) {
        reading.error = given + ": expected ADDR=FILE or ADDR-END=FILE, such as C8000=eeprom.bin";
        return false;
    }
    std::string_view range = option.value.substr(0, split);
    size_t dash = range.find('-');
    Extraction extraction{0, 0, std::string(option.value.substr(split + 1)), given};
    std::string reason;
    if (!parseAddress(range.substr(0, dash), extraction.start, reason) ||
        (dash != std::string_view::npos &&
         !parseAddress(range.substr(dash + 1), extraction.end, reason))) {
        reading.error = given + ": " + reason;
        return false;
    }
    if (dash != std::string_view::npos && extraction.end < extraction.start) {
        reading.error = given + ": the range ends before it starts";
        return false;
    }
    reading.options.extractions.push_back(extraction);
    return true;
}

bool takeRom(const GivenOption& option, Reading& reading) {
    std::string given = option.given();
    size_t split = option.value.find('=');
    if (split == std::string_view::npos) {
        reading.error = given + ": expected ADDR=FILE, such as C8000=rom.bin";
        return false;
    }
    RomPlacement rom{false, 0, std::string(option.value.substr(split + 1)), given};
    std::string reason;
    if (!parseAddress(option.value.substr(0, split), rom.address, reason)) {
        reading.error = given + ": " + reason;
        return false;
    }
    if (rom.file.empty()) {
        reading.error = given + ": missing FILE after the equals sign";
        return false;
    }
    reading.options.roms.push_back(rom);
    noteImageOption(option, reading);
    noteShortAddress(given, option.value.substr(0, split), rom.address, reading);
    return true;
}

bool takeBios(const GivenOption& option, Reading& reading) {
    bool givenBefore = false;
    for (const RomPlacement& earlier : reading.options.roms) {
        givenBefore = givenBefore || earlier.isBios;
    }
    if (!checkGivenOnce(givenBefore, option, reading)) {
        return false;
    }
    reading.options.roms.push_back(
        RomPlacement{true, 0, std::string(option.value), option.given()});
    noteImageOption(option, reading);
    return true;
}

bool takeDevMem(const GivenOption& option, Reading& reading) {
    if (!checkGivenOnce(!reading.options.devMemFile.empty(), option, reading)) {
        return false;
    }
    reading.options.devMemFile = option.value;
    return true;
}

bool takeCpu(const GivenOption& option, Reading& reading) {
    if (!checkGivenOnce(!reading.options.cpuSpelling.empty(), option, reading)) {
        return false;
    }
    reading.options.cpuSpelling = option.value;
    if (!findCpuModel(option.value, reading.options.cpu)) {
        reading.error = option.given() + ": unknown processor (known: " + cpuNamesHelp() + ")";
        return false;
    }
    return true;
}

bool takeDumpBin(const GivenOption& option, Reading& reading) {
    if (!checkGivenOnce(!reading.options.dumpBinFile.empty(), option, reading)) {
        return false;
    }
    reading.options.dumpBinFile = option.value;
    return true;
}

bool takeRomMap(const GivenOption&, Reading& reading) {
    reading.options.romMap = true;
    return true;
}

bool takeJson(const GivenOption&, Reading& reading) {
    reading.options.json = true;
    return true;
}

bool takeCheck(const GivenOption&, Reading& reading) {
    reading.options.check = true;
    return true;
}

bool takeHelp(const GivenOption&, Reading& reading) {
    reading.options.help = true;
    return true;
}

bool takeVersion(const GivenOption&, Reading& reading) {
    reading.options.version = true;
    return true;
}

struct OptionRow {
    const char* name;
    const char* argumentName; // nullptr: takes no argument
    bool (*take)(const GivenOption& option, Reading& reading);
};

constexpr OptionRow optionRows[] = {
    {"--from-dump", "FILE", takeFromDump}, {"--from-save", "FILE", takeFromSave},
    {"--rom", "ADDR=FILE", takeRom},       {"--bios", "FILE", takeBios},
    {"--dev-mem", "FILE", takeDevMem},     {"--cpu", "TYPE", takeCpu},
    {"--dump-bin", "FILE", takeDumpBin},   {"--extract", "ADDR=FILE", takeExtract},
    {"--rom-map", nullptr, takeRomMap},    {"--json", nullptr, takeJson},
    {"--check", nullptr, takeCheck},       {"--help", nullptr, takeHelp},
    {"--version", nullptr, takeVersion},
};

// --- Reading an option's name and argument ---------------------------------

// The short names, each the same as its long option.
struct ShortName {
    const char* name;
    const char* longName;
};
constexpr ShortName shortNames[] = {{"-h", "--help"}, {"-V", "--version"}};

const char* longNameOf(std::string_view arg) {
    for (const ShortName& entry : shortNames) {
        if (arg == entry.name) {
            return entry.longName;
        }
    }
    return nullptr;
}

bool isMachineOption(std::string_view arg) {
    return arg.substr(0, 2) == "--" || longNameOf(arg) != nullptr;
}

// A word with a single dash other than the short names, such as -v or a
// dash alone: most likely meant as an option. The report would ignore it
// and read this computer's memory, so it is refused instead.
bool isUnknownShortOption(std::string_view arg) {
    return arg.substr(0, 1) == "-" && arg.substr(0, 2) != "--" && longNameOf(arg) == nullptr;
}

const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : optionRows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// Reads the option at argv[at]: its name, up to an equals sign, and its
// argument, after the equals sign or else the next word, which must not be
// a machine option itself. `at` moves on past the words read.
bool readOption(int argc, char** argv, int& at, const OptionRow*& row, GivenOption& option,
                std::string& error) {
    std::string_view arg = argv[at];
    if (const char* longName = longNameOf(arg)) {
        arg = longName;
    }
    size_t equals = arg.find('=');
    bool inlineValue = equals != std::string_view::npos;
    option.name = arg.substr(0, equals);
    option.value = inlineValue ? arg.substr(equals + 1) : std::string_view();
    std::string name(option.name);
    row = findOption(option.name);
    if (row == nullptr) {
        error = name + ": unknown option (cardpeek --help lists the options)";
        return false;
    }
    if (row->argumentName == nullptr) {
        if (inlineValue) {
            error = name + ": takes no argument";
        }
        return !inlineValue;
    }
    if (!inlineValue) {
        if (at + 1 >= argc || isMachineOption(argv[at + 1])) {
            error = name + ": missing argument " + row->argumentName;
            return false;
        }
        option.value = argv[++at];
    }
    if (option.value.empty()) {
        error = name + ": empty argument " + row->argumentName;
        return false;
    }
    return true;
}

// --- The rules for combining sources ---------------------------------------

// --rom-map and --dump-bin each replace the report, and --check judges it;
// --json is a form of the map.
bool checkRomMapAlone(const MachineOptions& options, std::string& error) {
    if (options.json && !options.romMap) {
        error = "--json: only with --rom-map (the report itself is text)";
        return false;
    }
    if (options.romMap && !options.dumpBinFile.empty()) {
        error = "--rom-map: cannot be combined with --dump-bin " + options.dumpBinFile +
                " (each one replaces the report)";
        return false;
    }
    if (!options.extractions.empty() &&
        (options.romMap || options.check || !options.dumpBinFile.empty())) {
        error = options.extractions.front().option + ": cannot be combined with " +
                (options.romMap  ? std::string("--rom-map")
                 : options.check ? std::string("--check")
                                 : "--dump-bin " + options.dumpBinFile) +
                " (it replaces the report)";
        return false;
    }
    if (!options.saveFile.empty() && !options.dumpFile.empty()) {
        error = "--from-save " + options.saveFile + ": cannot be combined with --from-dump " +
                options.dumpFile + " (each one is the memory the ROM images go over)";
        return false;
    }
    if (options.check && (options.romMap || !options.dumpBinFile.empty())) {
        error = std::string("--check: cannot be combined with ") +
                (options.romMap ? "--rom-map" : "--dump-bin " + options.dumpBinFile) +
                " (it replaces the report, whose findings --check tells)";
        return false;
    }
    return true;
}

// A memory device is read as it is, so --dev-mem excludes the options that
// compose an image.
bool checkDevMemAlone(const Reading& reading) {
    if (!reading.options.devMemFile.empty() && !reading.firstImageOption.empty()) {
        reading.error = "--dev-mem " + reading.options.devMemFile + ": cannot be combined with " +
                        reading.firstImageOption +
                        " (a memory device is read as it is; --from-dump, --rom "
                        "and --bios compose an image)";
        return false;
    }
    return true;
}

// The source the options name. An image needs --cpu, except for a snapshot
// written with --dump-bin or taken apart with --extract, which carry no
// processor, for the ROM map, which reads none, and for a saved memory,
// which names its own.
bool chooseSource(Reading& reading) {
    MachineOptions& options = reading.options;
    if (!reading.firstImageOption.empty()) {
        options.source = SourceKind::Image;
        if (options.cpu == CpuModel::Live && options.dumpBinFile.empty() && !options.romMap &&
            options.saveFile.empty() && options.extractions.empty()) {
            reading.error = reading.firstImageOption +
                            ": an image needs --cpu TYPE, since this computer's processor says "
                            "nothing about the machine the image came from";
            return false;
        }
    } else if (!options.devMemFile.empty()) {
        options.source = SourceKind::DevMem;
    } else {
        options.source = SourceKind::LiveDefault;
        options.devMemFile = "/dev/mem";
    }
    return true;
}

} // namespace

bool parseMachineOptions(int argc, char** argv, MachineOptions& options, std::string& error) {
    Reading reading{options, error, {}};
    for (int at = 1; at < argc; ++at) {
        std::string_view arg = argv[at];
        if (arg == "--") {
            options.programArgs.insert(options.programArgs.end(), argv + at + 1, argv + argc);
            break;
        }
        if (isUnknownShortOption(arg)) {
            error = std::string(arg) + ": unknown option (cardpeek --help lists the options)";
            return false;
        }
        if (!isMachineOption(arg)) {
            options.programArgs.emplace_back(arg);
            continue;
        }
        const OptionRow* row = nullptr;
        GivenOption option;
        if (!readOption(argc, argv, at, row, option, error) || !row->take(option, reading)) {
            return false;
        }
        if (options.help || options.version) {
            return true; // what follows is not looked at
        }
    }
    return checkRomMapAlone(options, error) && checkDevMemAlone(reading) && chooseSource(reading);
}

namespace {

// Text laid out in the help's second column: from column 22 on, broken at
// blanks so that no line runs past column 74.
std::string helpColumn(std::string_view text) {
    const std::string indent(21, ' ');
    constexpr size_t width = 74;
    std::string out;
    std::string line = indent;
    while (!text.empty()) {
        size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
        bool lineHasWords = line.size() > indent.size();
        if (lineHasWords && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = indent;
        } else if (lineHasWords) {
            line += ' ';
        }
        line += word;
    }
    return out + line + "\n";
}

} // namespace

void printUsage() {
    fputs("Usage: cardpeek [MACHINE OPTIONS] [/FILE] [/NOPAUSE] [/NOMBCHECK]\n"
          "\n"
          "Examines a PC's 1 MiB real-mode address space for an XT-FDC card's\n"
          "Multi-Floppy BIOS and reports the CPU class and the motherboard BIOS.\n"
          "\n"
          "Machine options (taken off the command line first):\n"
          "  --from-dump FILE   raw image of the address space from 00000h, 1 byte to\n"
          "                     1 MiB; a shorter file leaves the rest FFh (and says so)\n"
          "  --from-save FILE   the upper memory saved by CARDMAP /SAVE (CARDMAP.BIN),\n"
          "                     with the CPU class it found (--cpu still wins)\n"
          "  --rom ADDR=FILE    a ROM image placed at hex physical address ADDR,\n"
          "                     such as C8000; may be repeated\n"
          "  --bios FILE        a motherboard BIOS image ending at FFFFFh\n"
          "                     (--from-dump or --from-save, --rom and --bios combine:\n"
          "                     the dump or saved memory first, then the ROM and BIOS\n"
          "                     images in the order given)\n"
          "  --dev-mem FILE     the live first MiB of a memory device (default without\n"
          "                     a source option: /dev/mem, needs root on an x86 PC)\n"
          "  --cpu TYPE         the examined machine's processor, any letter case:\n",
          stdout);
    fputs(helpColumn(std::string(cpuNamesHelp()) + ";").c_str(), stdout);
    fputs("                     required with an image but --from-save (default\n"
          "                     there: the class in the file), optional with a live\n"
          "                     source (default there: this computer's own FLAGS test)\n"
          "  --dump-bin FILE    write the 1 MiB address space as composed or read to\n"
          "                     FILE (never overwritten) and exit\n"
          "  --extract ADDR=FILE\n"
          "                     write the ROM at ADDR, by its declared size, to FILE\n"
          "                     (never overwritten) and exit; ADDR-END=FILE writes\n"
          "                     that range; may be repeated\n"
          "  --rom-map          instead of the report, list every expansion ROM from\n"
          "                     C0000 to F5FFF as the PC BIOS finds them, their\n"
          "                     overlaps, the empty 2 KB blocks, the motherboard\n"
          "                     BIOS, a Multi-Floppy BIOS's build and configuration,\n"
          "                     the free 8 KB places for the card, and exit\n"
          "  --json             with --rom-map: the map as one JSON object\n"
          "  --check            the same report, and an exit code that tells what it\n"
          "                     found (below), with the first problem whole on standard\n"
          "                     error\n"
          "  -h, --help         this text\n"
          "  -V, --version      the program's version and licence\n"
          "  --                 ends the machine options\n"
          "Addresses with nothing behind them read FFh.\n"
          "\n"
          "The program's own switches (any letter case, at most three parameters):\n"
          "  ? or /? or /HELP   the program's help text\n"
          "  /FILE              copy the report to CARDPEEK.TXT in the current directory\n"
          "  /NOPAUSE           do not pause for a key\n"
          "  /NOMBCHECK         do not try to identify the motherboard's BIOS ROM\n"
          "\n"
          "Exit codes: 0 for a report, 2 for bad machine options, an I/O error's\n"
          "number after that error, 255 after Ctrl-C. With --check instead of 0:\n"
          "0 when the Multi-Floppy BIOS was found, no PROBLEM line written and the ROM\n"
          "map names no fault of it, 1 after a PROBLEM line or for such a fault (where\n"
          "this BIOS does not run it, configuration problems), 3 after a failed\n"
          "self-test, 4 when the run ended before the report (the program's own ?, /?\n"
          "or /HELP, more than three parameters).\n"
          "For a script:\n"
          "  cardpeek --rom C8000=eeprom.bin --cpu 8088 --check /NOPAUSE && flash\n"
          "\n"
          "The manual page cardpeek(1) tells how to read the report.\n",
          stdout);
}
