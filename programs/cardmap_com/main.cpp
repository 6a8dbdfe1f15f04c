// CARDMAP.COM: the map of the expansion ROMs of the machine it runs on, the
// same map as the host program's --rom-map, on standard output (so that
// CARDMAP > MAP.TXT keeps it). /SAVE also saves the upper memory area,
// C0000h to FFFFFh, to CARDMAP.BIN for a Linux machine to examine: the 2 KB
// blocks that hold anything, with the processor class and the date
// (platform/saved_memory.h).
//
// Every byte of a line outside 20h to 7Eh is written as ".", as the host
// writes its redirected map, and every line ends in CR LF.
//
// The exit code (ERRORLEVEL) is the map's verdict on the card, the one the
// host's --rom-map --json gives: 0 for a Multi-Floppy BIOS the BIOS runs,
// sound and well configured, 1 for a card with a fault the map names, 3
// for no Multi-Floppy BIOS; 2 for a parameter it does not know or a save
// it refuses, which make no map.
#include "board/cpu_class.h"
#include "format/format.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/saved_memory.h"
#include "report/run_outcome.h"
#include "rommap/rom_map.h"

namespace {

constexpr uint16_t standardOutput = 1;
constexpr uint16_t standardError = 2;

constexpr uint8_t exitSound = 0;
constexpr uint8_t exitCardFault = 1;
constexpr uint8_t exitBadParameter = 2;
constexpr uint8_t exitSaveRefused = 2;
constexpr uint8_t exitNoMultiFloppyBios = 3;

constexpr char saveName[] = "CARDMAP.BIN";
// The most bytes one DOS write takes from memory.
constexpr uint16_t saveChunkBytes = 0x8000;

constexpr char helpText[] =
    "CARDMAP - the map of this PC's expansion ROMs from C0000 to F5FFF, found as\r\n"
    "the BIOS finds them: each ROM with its size, checksum and name, overlaps,\r\n"
    "the empty blocks, a Multi-Floppy BIOS's build and configuration, the free\r\n"
    "8 KB places for the XT-FDC card's ROM, and the motherboard BIOS.\r\n"
    "\r\n"
    "CARDMAP          the map (CARDMAP > MAP.TXT writes it to a file)\r\n"
    "CARDMAP /SAVE    the map, and C0000 to FFFFF saved to CARDMAP.BIN (the blocks\r\n"
    "                 that hold anything, the CPU class and the date), never over\r\n"
    "                 an existing file. On a Linux machine,\r\n"
    "                 cardpeek --from-save CARDMAP.BIN --rom-map\r\n"
    "                 then gives the same map, and without --rom-map the report.\r\n"
    "CARDMAP /?       this text\r\n"
    "\r\n"
    "ERRORLEVEL: 0 a Multi-Floppy BIOS that the BIOS runs, sound and well\r\n"
    "configured; 1 a fault the map names under it; 2 a bad parameter or a\r\n"
    "refused save; 3 no Multi-Floppy BIOS.\r\n";

void writeText(uint16_t handle, const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    writeAllOrFail(handle, text, length);
}

void writeMapLine(const Text& line) {
    char chars[textCapacity + 2];
    for (uint16_t i = 0; i < line.length; ++i) {
        chars[i] = static_cast<char>(getDottedByte(static_cast<uint8_t>(line.chars[i])));
    }
    chars[line.length] = '\r';
    chars[line.length + 1] = '\n';
    writeAllOrFail(standardOutput, chars, static_cast<uint16_t>(line.length + 2));
    checkBreak();
}

// The parameter at position equals `word` in any letter case.
bool parameterIs(uint16_t position, const char* word) {
    uint8_t length = 0;
    const char* chars = commandParameter(position, length);
    for (uint8_t i = 0; i < length; ++i) {
        char c = chars[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (word[i] == '\0' || word[i] != c) {
            return false; // the word ended first, or differs here
        }
    }
    return word[length] == '\0';
}

void writeParameter(uint16_t handle, uint16_t position) {
    uint8_t length = 0;
    const char* chars = commandParameter(position, length);
    char dotted[255];
    for (uint8_t i = 0; i < length; ++i) {
        dotted[i] = static_cast<char>(getDottedByte(static_cast<uint8_t>(chars[i])));
    }
    writeAllOrFail(handle, dotted, length);
}

bool saveFileExists() {
    DosRegisters registers = dosRegisters(0x3D00); // open for reading
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(saveName));
    if (!dosCall(registers)) {
        return false;
    }
    const uint16_t handle = registers.ax;
    registers = dosRegisters(0x3E00);
    registers.bx = handle;
    dosCall(registers);
    return true;
}

void writeDecimal(uint16_t handle, uint32_t value) {
    const Text digits = getLongDecString(static_cast<int32_t>(value));
    writeAllOrFail(handle, digits.chars, digits.length);
}

// The header and the records of the saved file (platform/saved_memory.h),
// padded with zeros to the first kept byte.
uint8_t saveHead[(savedMemory::headerBytes + savedMemory::blockCount * savedMemory::recordBytes +
                  savedMemory::dataAlignment - 1) /
                 savedMemory::dataAlignment * savedMemory::dataAlignment];

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t blockSegment(uint16_t block) {
    return static_cast<uint16_t>((savedMemory::firstAddress >> 4) +
                                 block * (savedMemory::blockBytes >> 4));
}

// A block of all FFh (an empty socket) or all 00h is a fill: its sum tells,
// since no other 2048 bytes add up to 0 or to 2048 * FFh.
bool blockIsFill(uint16_t block, uint8_t& fill) {
    uint32_t sum = 0;
    sumFarBytes(sum, blockSegment(block), 0, savedMemory::blockBytes);
    fill = sum == 0 ? 0x00 : 0xFF;
    return sum == 0 || sum == savedMemory::blockBytes * 0xFF;
}

struct SavePlan {
    uint16_t records;
    uint16_t headBytes;  // header and records
    uint16_t dataOffset; // header, records and padding: where the kept bytes start
    uint32_t fileBytes;  // the whole file
};

// The records of C0000h to FFFFFh: runs of blocks that are kept, and runs
// of blocks of one fill byte.
SavePlan planSave() {
    SavePlan plan{0, savedMemory::headerBytes, 0, 0};
    uint8_t* record = nullptr;
    for (uint16_t block = 0; block < savedMemory::blockCount; ++block) {
        uint8_t fill = 0;
        const uint8_t kind =
            blockIsFill(block, fill) ? savedMemory::kindFill : savedMemory::kindBytes;
        const uint8_t recordFill = kind == savedMemory::kindFill ? fill : 0;
        if (record != nullptr && record[savedMemory::recordKindAt] == kind &&
            record[savedMemory::recordFillAt] == recordFill) {
            put16(record + savedMemory::recordBlocksAt,
                  static_cast<uint16_t>(get16(record + savedMemory::recordBlocksAt) + 1));
        } else {
            record = saveHead + plan.headBytes;
            put32(record + savedMemory::recordAddressAt,
                  savedMemory::firstAddress +
                      static_cast<uint32_t>(block) * savedMemory::blockBytes);
            put16(record + savedMemory::recordBlocksAt, 1);
            record[savedMemory::recordKindAt] = kind;
            record[savedMemory::recordFillAt] = recordFill;
            ++plan.records;
            plan.headBytes = static_cast<uint16_t>(plan.headBytes + savedMemory::recordBytes);
        }
        if (kind == savedMemory::kindBytes) {
            plan.fileBytes += savedMemory::blockBytes;
        }
    }
    constexpr uint16_t align = savedMemory::dataAlignment;
    plan.dataOffset = static_cast<uint16_t>((plan.headBytes + align - 1) / align * align);
    plan.fileBytes += plan.dataOffset;
    return plan;
}

uint8_t cpuClassByte() {
    const Text cpu = getCpuType();
    if (cpu == cpuText8086) {
        return savedMemory::cpu8086;
    }
    return cpu == cpuText80286 ? savedMemory::cpu80286 : savedMemory::cpu80386;
}

void fillHeader(const SavePlan& plan) {
    for (uint16_t i = 0; i < sizeof savedMemory::magic; ++i) {
        saveHead[i] = static_cast<uint8_t>(savedMemory::magic[i]);
    }
    put16(saveHead + savedMemory::versionAt, savedMemory::version);
    put16(saveHead + savedMemory::headerBytesAt, savedMemory::headerBytes);
    put16(saveHead + savedMemory::recordCountAt, plan.records);
    saveHead[savedMemory::cpuClassAt] = cpuClassByte();
    const ClockDate date = readClockDate();
    const ClockTime time = readClockTime();
    uint8_t* at = saveHead + savedMemory::dateAt;
    put16(at, date.year);
    at[2] = date.month;
    at[3] = date.day;
    at[4] = time.hour;
    at[5] = time.minute;
    at[6] = time.second;
    put32(saveHead + savedMemory::fileBytesAt, plan.fileBytes);
    put32(saveHead + savedMemory::dataOffsetAt, plan.dataOffset);
}

struct SaveFile {
    uint16_t handle;
    uint32_t written; // bytes on disk so far
    uint32_t total;
};

// Ends a save that cannot be completed: the partial file closed and
// deleted, and a line that says what is left on the disk; then exit code
// 255 after a Ctrl-C (error 0: DOS has shown "^C"), or the run-time error.
[[noreturn]] void abandonSave(const SaveFile& file, uint16_t error) {
    DosRegisters registers = dosRegisters(0x3E00);
    registers.bx = file.handle;
    dosCall(registers);
    registers = dosRegisters(0x4100);
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(saveName));
    const bool deleted = dosCall(registers);
    flushOutputFirst();
    writeText(standardError, "CARDMAP: CARDMAP.BIN not saved: ");
    if (error == 0) {
        writeText(standardError, "Ctrl-C");
    } else {
        writeDecimal(standardError, file.written);
        writeText(standardError, " of ");
        writeDecimal(standardError, file.total);
        writeText(standardError, " bytes written");
    }
    writeText(
        standardError,
        deleted ? ", nothing kept\r\n"
                : "\r\nCARDMAP: DOS refused to delete the partial file CARDMAP.BIN: delete it\r\n");
    if (error == 0) {
        exitProgram(255);
    }
    runtimeError(error);
}

// Where the kept blocks are copied before they are written: 32 KB of
// conventional memory past the program's 64 KB segment (DOS gives a .COM
// program all of it; the word at offset 2 of its PSP is the segment past
// the end), on a 32 KB boundary, so that no write crosses the 64 KB
// boundary that DMA cannot. DOS hands a write from there to the disk as it
// is, several sectors a call, where a write straight from a ROM above
// A0000 may go through a buffer of DOS's own a sector at a time, and so a
// turn of the floppy for each sector. 0 where DOS gave too little memory:
// the blocks are then written from where they lie.
uint16_t stagingSegment() {
    constexpr uint32_t boundary = saveChunkBytes / 16;
    const uint32_t start = (programSegment() + 0x1000u + boundary - 1) / boundary * boundary;
    return start + boundary <= peekWord(programSegment(), 2) ? static_cast<uint16_t>(start) : 0;
}

// DOS looks for a Ctrl-C typed during a long write only at its next call:
// a status call of standard input makes it look now.
bool breakWaiting() {
    DosRegisters registers = dosRegisters(0x0B00);
    dosCall(registers);
    return dosBreakSeen != 0;
}

// Writes count bytes from segment:offset; a failed or short write, or a
// Ctrl-C noted on the way, abandons the save.
void writeSaved(SaveFile& file, uint16_t segment, uint16_t offset, uint16_t count) {
    DosRegisters registers = dosRegisters(0x4000);
    registers.bx = file.handle;
    registers.cx = count;
    registers.ds = segment;
    registers.dx = offset;
    const bool written = dosCall(registers);
    if (written) {
        file.written += registers.ax;
    }
    if (!written || registers.ax != count) {
        abandonSave(file, written ? dosErrorDiskFull : registers.ax);
    }
    if (dosBreakSeen) {
        abandonSave(file, 0);
    }
}

// Writes the saved file: the header and records from the program's data,
// padded to a whole sector, then the kept blocks, at most 32 KB a write,
// each from the staging memory (or straight from where they lie), so that
// every write of them covers whole sectors of the file, which DOS can hand
// to the disk as they are. The file exists complete or not at all: a
// failure or a Ctrl-C up to the close deletes it.
void saveUpperMemory() {
    const SavePlan plan = planSave();
    fillHeader(plan);
    DosRegisters registers = dosRegisters(0x3C00);
    registers.cx = 0; // normal file attributes
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(saveName));
    if (!dosCall(registers)) {
        runtimeError(registers.ax);
    }
    SaveFile file{registers.ax, 0, plan.fileBytes};
    const uint16_t staging = stagingSegment();
    writeSaved(file, programSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(saveHead)),
               plan.dataOffset);
    for (uint16_t at = savedMemory::headerBytes; at < plan.headBytes;
         at = static_cast<uint16_t>(at + savedMemory::recordBytes)) {
        const uint8_t* record = saveHead + at;
        if (record[savedMemory::recordKindAt] != savedMemory::kindBytes) {
            continue;
        }
        const uint32_t address =
            get16(record + savedMemory::recordAddressAt) |
            static_cast<uint32_t>(get16(record + savedMemory::recordAddressAt + 2)) << 16;
        uint16_t block =
            static_cast<uint16_t>((address - savedMemory::firstAddress) / savedMemory::blockBytes);
        uint16_t blocks = get16(record + savedMemory::recordBlocksAt);
        constexpr uint16_t blocksPerWrite = saveChunkBytes / savedMemory::blockBytes;
        while (blocks > 0) {
            // Never across a 32 KB boundary of memory, so never across a
            // 64 KB one, which DMA cannot cross.
            const uint16_t toBoundary =
                static_cast<uint16_t>(blocksPerWrite - block % blocksPerWrite);
            const uint16_t now = blocks < toBoundary ? blocks : toBoundary;
            const uint16_t bytes = static_cast<uint16_t>(now * savedMemory::blockBytes);
            if (staging != 0) {
                dosCopyFarBytes(staging, blockSegment(block), 0, bytes);
                writeSaved(file, staging, 0, bytes);
            } else {
                writeSaved(file, blockSegment(block), 0, bytes);
            }
            block = static_cast<uint16_t>(block + now);
            blocks = static_cast<uint16_t>(blocks - now);
        }
    }
    if (breakWaiting()) {
        abandonSave(file, 0);
    }
    registers = dosRegisters(0x3E00);
    registers.bx = file.handle;
    if (!dosCall(registers)) {
        const uint16_t error = registers.ax;
        abandonSave(file, error);
    }
    if (breakWaiting()) {
        abandonSave(file, 0); // closed: the delete is all that is left to do
    }
    writeText(standardError, "CARDMAP.BIN: C0000 to FFFFF saved, ");
    writeDecimal(standardError, plan.fileBytes);
    writeText(standardError, " bytes\r\n");
    // A Ctrl-C from here on still ends the run with 255; the file, which
    // the line above reported, stays.
    checkBreak();
}

uint8_t runCardmap() {
    const uint16_t count = commandParameterCount();
    const bool help = count == 1 && (parameterIs(1, "/?") || parameterIs(1, "?"));
    const bool save = count == 1 && parameterIs(1, "/SAVE");
    if (help) {
        writeText(standardOutput, helpText);
        return 0;
    }
    if (count > 0 && !save) {
        writeText(standardError, "CARDMAP: unknown parameter ");
        writeParameter(standardError, count > 1 && (parameterIs(1, "/SAVE")) ? 2 : 1);
        writeText(standardError, " (CARDMAP /? lists them)\r\n");
        return exitBadParameter;
    }
    if (save && saveFileExists()) {
        writeText(standardError,
                  "CARDMAP: CARDMAP.BIN exists and is not overwritten; to keep both, rename it\r\n"
                  "(REN CARDMAP.BIN CARDMAP1.BIN) and run CARDMAP /SAVE again\r\n");
        return exitSaveRefused;
    }
    writeRomMap(writeMapLine); // and its verdict on the card
    if (save) {
        saveUpperMemory();
    }
    return runOutcome.kind == outcomeSound      ? exitSound
           : runOutcome.kind == outcomeNotFound ? exitNoMultiFloppyBios
                                                : exitCardFault;
}

// Redirected output in 1 KB writes, the size CARDMAP /SAVE's times on the
// IBM PC and XT were measured with (a larger buffer is not measured).
char redirectedOutput[1024];

} // namespace

extern "C" uint8_t dosProgramMain() {
    bindRedirectedOutput(redirectedOutput, sizeof(redirectedOutput));
    installDosHandlers();
    exitProgram(runCardmap());
}
