// Machine options: where the examined address space comes from and which
// processor the examined machine has. They are taken off the command line
// before the program counts its own parameters, so the report's parameter
// rules see only the rest.
//
// Every argument that starts with "--" is a machine option; "--" alone ends
// them, and everything after it (and every argument not starting with "--",
// such as /FILE or ?) belongs to the program. An option's argument is the
// next word or follows an equals sign: "--cpu 8088" or "--cpu=8088".
//
// Sources: --from-dump, --rom and --bios compose an image and may be
// combined freely (the dump first, then the ROM and BIOS images in the order
// given); --dev-mem reads a memory device as it is and combines with none of
// them. Without a source option the live /dev/mem is read.
#include <stdio.h>
#include <string.h>

#include <string_view>

#include "platform/host.h"

namespace {

// Turns the command line into a filled MachineOptions or one error text. The parser walks the
// words once, looks each option up in a table and stores its argument; processor names and ROM
// addresses go through small helpers that leave their result untouched on failure. Rules that span
// several options wait until the walk is over, since options may come in any order, and the memory
// source is chosen last. Apart from that, one function makes arbitrary bytes fit to show, and two
// supply the help texts.
struct CpuName {
    const char* name;
    CpuModel model;
};

// Upper-case spellings; the comparison ignores letter case.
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
    {"PENTIUM", CpuModel::Class80386}, {"80686", CpuModel::Class80386},
    {"686", CpuModel::Class80386},
};

// Folds the letters a to z of the given text only, so the table's spelling must already be in
// upper case: a small letter there would match nothing. Comparing lengths first keeps "286" from
// matching "80286" and keeps the index inside both texts.
bool sameIgnoringCase(std::string_view given, const char* upper) {
    size_t length = strlen(upper);
    if (given.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = given[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// Leaves `model` as it was when no name matches, so the caller must test the result. For example,
// "pentium" is folded to PENTIUM and gives Class80386.
bool findCpuModel(std::string_view name, CpuModel& model) {
    for (const CpuName& entry : cpuNames) {
        if (sameIgnoringCase(name, entry.name)) {
            model = entry.model;
            return true;
        }
    }
    return false;
}

// Gives 0 to 15, or -1 for any other character; the caller must test for -1 before it converts the
// digit to an unsigned type.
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
    // Reached for an argument such as "=rom.bin", where nothing stands before the equals sign.
    // Without this test the loop would run zero times and the address would come out as 0.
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
        // Each digit shifts the earlier ones up by four bits: C8000 goes through Ch, C8h, C80h and
        // C800h to C8000h.
        value = value * 16 + static_cast<uint64_t>(digit);
        // Pins a value that has outgrown 32 bits at 100000000h, however many digits follow.
        // Without this, a 1 followed by sixteen zeros would wrap the 64-bit value round to 0 and
        // pass as a valid address. The loop still goes on, so a bad digit further along is
        // reported as malformed.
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

// Ties a row of the option table to its case in the parser's switch. The switch has no default, so
// a new option needs a value here, a row in the table and a case there.
enum class Option { FromDump, Rom, Bios, DevMem, Cpu, DumpBin, RomMap, Help, Version };

// The argument's name does two jobs: it appears in the messages about a missing or empty argument,
// and its being nullptr or not decides whether the parser takes a value at all.
struct OptionName {
    const char* name;
    Option option;
    const char* argumentName; // nullptr: takes no argument
};

constexpr OptionName optionNames[] = {
    {"--from-dump", Option::FromDump, "FILE"},
    {"--rom", Option::Rom, "ADDR=FILE"},
    {"--bios", Option::Bios, "FILE"},
    {"--dev-mem", Option::DevMem, "FILE"},
    {"--cpu", Option::Cpu, "TYPE"},
    {"--dump-bin", Option::DumpBin, "FILE"},
    {"--rom-map", Option::RomMap, nullptr},
    {"--help", Option::Help, nullptr},
    {"--version", Option::Version, nullptr},
};

// The length of the UTF-8 sequence at the start of `text` that encodes a
// character other than a control character: 0 for an invalid, overlong,
// surrogate or control one (C0, DEL, C1).
size_t printableSequence(std::string_view text) {
    // The text must not be empty, as its first byte is read at once. The cast matters where char
    // is signed: a byte such as C3h would otherwise be negative and fail the range tests.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(0);
    if (first >= 0x20 && first < 0x7F) {
        return 1;
    }
    // The first byte alone fixes the length. C0h and C1h are left out because they could start
    // only overlong two-byte forms, and F5h and above because they would lie beyond 10FFFFh. DEL
    // and the C0 controls match no range and end up as 0 too.
    size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                    : first >= 0xE0 && first <= 0xEF ? 3
                    : first >= 0xF0 && first <= 0xF4 ? 4
                                                     : 0;
    if (length == 0 || text.size() < length) {
        return 0;
    }
    // Keeps the payload bits of the first byte: the mask is 1Fh, 0Fh or 07h for a length of 2, 3
    // or 4. For C3h A9h this gives 3, and the loop then makes 3 * 64 + 29h = E9h.
    uint32_t codePoint = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    // These need the decoded value, as the first byte does not settle them: E0h 80h 80h decodes to
    // 0 (overlong), EDh A0h 80h to D800h (surrogate), C2h 9Bh to 9Bh (a C1 control) and F4h 90h
    // 80h 80h to 110000h (past the last code point).
    bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    bool c1 = codePoint >= 0x80 && codePoint <= 0x9F;
    if (overlong || surrogate || c1 || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

} // namespace

// Copies well-formed printable UTF-8 unchanged and writes each other byte as \x and two hex
// digits, so an escape byte becomes \x1B.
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
            // Skips just the offending byte, so that decoding starts afresh at the next one and a
            // valid character after it is kept. It also makes sure that the loop advances.
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

// Repeats the names of the processor table by hand, as does the usage text; a name added to the
// table must be added to both.
const char* cpuNamesHelp() {
    return "8086 8088 80186 80188 186 188 V20 V30 (8086 class), 80286 286, "
           "80386 386 386SX 386DX 80486 486 486SX 486DX 80586 586 Pentium 80686 686 "
           "(80386 or later)";
}

// Returns false with `error` set at the first problem; `options` may then be partly filled. The
// views taken below point into argv, so whatever is kept is copied into strings.
bool parseMachineOptions(int argc, char** argv, MachineOptions& options, std::string& error) {
    bool haveDump = false;
    bool haveDevMem = false;
    std::string firstImageOption; // the first image option as given, for messages
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Matches the bare word only. The inner loop uses up the remaining arguments, so even
        // "--cpu" after it goes to the program.
        if (arg == "--") {
            for (++i; i < argc; ++i) {
                options.programArgs.emplace_back(argv[i]);
            }
            break;
        }
        if (arg.substr(0, 2) != "--") {
            options.programArgs.emplace_back(arg);
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        // Splits at the first equals sign, so "--rom=C8000=rom.bin" gives the name --rom and the
        // value C8000=rom.bin, the same value as in the two-word form.
        if (equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const OptionName* found = nullptr;
        for (const OptionName& candidate : optionNames) {
            // The whole name must match, letter case included: "--ROM" and "--dump" are unknown
            // options.
            if (name == candidate.name) {
                found = &candidate;
            }
        }
        if (found == nullptr) {
            error = std::string(name) + ": unknown option (cardpeek --help lists the options)";
            return false;
        }
        if (found->argumentName == nullptr) {
            if (inlineValue) {
                error = std::string(name) + ": takes no argument";
                return false;
            }
        } else if (!inlineValue) {
            // A next word that starts with "--" is taken for another option, so "--cpu --rom-map"
            // reports a missing argument. A file whose name starts that way can still be given
            // with an equals sign.
            if (i + 1 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") {
                error = std::string(name) + ": missing argument " + found->argumentName;
                return false;
            }
            value = argv[++i];
        }
        // Catches both "--cpu=" and an empty word after the option. The duplicate tests for --cpu
        // and --dump-bin rely on this, as they take a non-empty stored value to mean that the
        // option was given.
        if (found->argumentName != nullptr && value.empty()) {
            error = std::string(name) + ": empty argument " + found->argumentName;
            return false;
        }
        // Both spellings of an option come out here in the two-word form, which later messages
        // quote.
        std::string given = std::string(name) + " " + std::string(value);
        auto once = [&](bool alreadyGiven) {
            if (alreadyGiven) {
                error = std::string(name) + ": given more than once";
            }
            return !alreadyGiven;
        };
        switch (found->option) {
        // Help and version end the parse at once: later arguments are not looked at, the checks
        // after the loop do not run and no source is chosen. An error earlier on the line still
        // wins, so "--bogus --help" fails while "--help --bogus" succeeds.
        case Option::Help:
            options.help = true;
            return true;
        case Option::Version:
            options.version = true;
            return true;
        case Option::FromDump:
            if (!once(haveDump)) {
                return false;
            }
            haveDump = true;
            options.dumpFile = value;
            if (firstImageOption.empty()) {
                firstImageOption = given;
            }
            break;
        case Option::Rom: {
            // Only the first equals sign separates, so the file name may contain further ones.
            size_t split = value.find('=');
            if (split == std::string_view::npos) {
                error = given + ": expected ADDR=FILE, such as C8000=rom.bin";
                return false;
            }
            RomPlacement rom{false, 0, std::string(value.substr(split + 1)), given};
            std::string reason;
            if (!parseAddress(value.substr(0, split), rom.address, reason)) {
                error = given + ": " + reason;
                return false;
            }
            if (rom.file.empty()) {
                error = given + ": missing FILE after the equals sign";
                return false;
            }
            // ROM and BIOS images share this one list, which keeps the order in which they were
            // given.
            options.roms.push_back(rom);
            if (firstImageOption.empty()) {
                firstImageOption = given;
            }
            break;
        }
        case Option::Bios:
            // The list itself shows whether a BIOS was given, so no separate flag is needed. Its
            // address is stored as 0 because the file has not been opened here; isBios tells the
            // entry apart from a ROM placed at 0.
            for (const RomPlacement& earlier : options.roms) {
                if (earlier.isBios) {
                    error = std::string(name) + ": given more than once";
                    return false;
                }
            }
            options.roms.push_back(RomPlacement{true, 0, std::string(value), given});
            if (firstImageOption.empty()) {
                firstImageOption = given;
            }
            break;
        case Option::DevMem:
            if (!once(haveDevMem)) {
                return false;
            }
            haveDevMem = true;
            options.devMemFile = value;
            break;
        case Option::Cpu:
            if (!once(!options.cpuSpelling.empty())) {
                return false;
            }
            options.cpuSpelling = value;
            if (!findCpuModel(value, options.cpu)) {
                error = given + ": unknown processor (known: " + cpuNamesHelp() + ")";
                return false;
            }
            break;
        case Option::DumpBin:
            if (!once(!options.dumpBinFile.empty())) {
                return false;
            }
            options.dumpBinFile = value;
            break;
        case Option::RomMap:
            options.romMap = true;
            break;
        }
    }
    // Checked after the loop, so that the order of the two options does not matter.
    if (options.romMap && !options.dumpBinFile.empty()) {
        error = "--rom-map: cannot be combined with --dump-bin " + options.dumpBinFile +
                " (each one replaces the report)";
        return false;
    }
    if (haveDevMem && !firstImageOption.empty()) {
        error = "--dev-mem " + options.devMemFile + ": cannot be combined with " +
                firstImageOption +
                " (a memory device is read as it is; --from-dump, --rom "
                "and --bios compose an image)";
        return false;
    }
    // From here on the dump, ROM and BIOS options count as one kind of source, and
    // firstImageOption being non-empty stands for any of them.
    if (!firstImageOption.empty()) {
        options.source = SourceKind::Image;
        // A snapshot written with --dump-bin carries no processor, and the
        // ROM map reads none, so neither needs one.
        if (options.cpu == CpuModel::Live && options.dumpBinFile.empty() && !options.romMap) {
            error = firstImageOption +
                    ": an image needs --cpu TYPE, since this computer's processor says "
                    "nothing about the machine the image came from";
            return false;
        }
    } else if (haveDevMem) {
        options.source = SourceKind::DevMem;
    } else {
        // Kept apart from DevMem although both carry a device name, so that the default can be
        // told from an explicit "--dev-mem /dev/mem".
        options.source = SourceKind::LiveDefault;
        options.devMemFile = "/dev/mem";
    }
    return true;
}

void printUsage() {
    fputs("Usage: cardpeek [MACHINE OPTIONS] [/FILE] [/NOPAUSE] [/NOMBCHECK]\n"
          "\n"
          "Examines a PC's 1 MiB real-mode address space for an XT-FDC card's\n"
          "Multi-Floppy BIOS and reports the CPU class and the motherboard BIOS.\n"
          "\n"
          "Machine options (taken off the command line first):\n"
          "  --from-dump FILE   raw image of the address space from 00000h, 1 byte to\n"
          "                     1 MiB; a shorter file leaves the rest FFh (and says so)\n"
          "  --rom ADDR=FILE    a ROM image placed at hex physical address ADDR,\n"
          "                     such as C8000; may be repeated\n"
          "  --bios FILE        a motherboard BIOS image ending at FFFFFh\n"
          "                     (--from-dump, --rom and --bios combine: the dump first,\n"
          "                     then the ROM and BIOS images in the order given)\n"
          "  --dev-mem FILE     the live first MiB of a memory device (default without\n"
          "                     a source option: /dev/mem, needs root on an x86 PC)\n"
          "  --cpu TYPE         the examined machine's processor, any letter case:\n"
          "                     8086 8088 80186 80188 186 188 V20 V30 (8086 class),\n"
          "                     80286 286, 80386 386 386SX 386DX 80486 486 486SX\n"
          "                     486DX 80586 586 Pentium 80686 686 (80386 or later);\n"
          "                     required with an image, optional with a live source\n"
          "                     (default there: this computer's own FLAGS test)\n"
          "  --dump-bin FILE    write the 1 MiB address space as composed or read to\n"
          "                     FILE (never overwritten) and exit\n"
          "  --rom-map          instead of the report, list every expansion ROM from\n"
          "                     C0000 to F5FFF as the PC BIOS finds them, their\n"
          "                     overlaps, the empty 2 KB blocks and the motherboard\n"
          "                     BIOS, and exit\n"
          "  --help             this text\n"
          "  --version          the program's version\n"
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
          "number after that error, 255 after Ctrl-C.\n",
          stdout);
}
