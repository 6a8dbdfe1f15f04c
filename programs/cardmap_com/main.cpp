// CARDMAP.COM: the map of the expansion ROMs of the machine it runs on, the
// same map as the host program's --rom-map, on standard output (so that
// CARDMAP > MAP.TXT keeps it). /SAVE also writes the upper memory area,
// C0000h to FFFFFh, to CARDMAP.BIN for a Linux machine to examine.
//
// Every byte of a line outside 20h to 7Eh is written as ".", as the host
// writes its redirected map, and every line ends in CR LF.
//
// The exit code (ERRORLEVEL) is the map's verdict on the card, the one the
// host's --rom-map --json gives: 0 for a Multi-Floppy BIOS the BIOS runs,
// sound and well configured, 1 for a card with a fault the map names, 3
// for no Multi-Floppy BIOS; 2 for a parameter it does not know or a save
// it refuses, which make no map.
#include "format/format.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"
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
constexpr uint16_t saveFirstSegment = 0xC000;
constexpr uint16_t saveChunkBytes = 0x8000;
constexpr uint16_t saveChunkSegments = saveChunkBytes / 16;
constexpr uint8_t saveChunkCount = 8; // 256 KB

constexpr char helpText[] =
    "CARDMAP - the map of this PC's expansion ROMs from C0000 to F5FFF, found as\r\n"
    "the BIOS finds them: each ROM with its size, checksum and name, overlaps,\r\n"
    "the empty blocks, a Multi-Floppy BIOS's build and configuration, the free\r\n"
    "8 KB places for the XT-FDC card's ROM, and the motherboard BIOS.\r\n"
    "\r\n"
    "CARDMAP          the map (CARDMAP > MAP.TXT writes it to a file)\r\n"
    "CARDMAP /SAVE    the map, and C0000 to FFFFF (256 KB) written to CARDMAP.BIN,\r\n"
    "                 never over an existing file. On a Linux machine,\r\n"
    "                 cardpeek --rom C0000=CARDMAP.BIN --rom-map\r\n"
    "                 then gives the same map.\r\n"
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

void closeAndDelete(uint16_t handle) {
    DosRegisters registers = dosRegisters(0x3E00);
    registers.bx = handle;
    dosCall(registers);
    registers = dosRegisters(0x4100);
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(saveName));
    dosCall(registers);
}

// Writes the 256 KB from C0000h in chunks of 32 KB straight from memory
// (DS:DX pointing there). A failed or short write, or a Ctrl-C noted on
// the way, takes the partial file away before the run ends.
void saveUpperMemory() {
    DosRegisters registers = dosRegisters(0x3C00);
    registers.cx = 0; // normal file attributes
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(saveName));
    if (!dosCall(registers)) {
        runtimeError(registers.ax);
    }
    const uint16_t handle = registers.ax;
    for (uint8_t chunk = 0; chunk < saveChunkCount; ++chunk) {
        registers = dosRegisters(0x4000);
        registers.bx = handle;
        registers.cx = saveChunkBytes;
        registers.ds = static_cast<uint16_t>(saveFirstSegment + chunk * saveChunkSegments);
        registers.dx = 0;
        const bool written = dosCall(registers);
        if (!written || registers.ax != saveChunkBytes || dosBreakSeen) {
            closeAndDelete(handle);
            checkBreak();
            runtimeError(written ? dosErrorDiskFull : registers.ax);
        }
    }
    registers = dosRegisters(0x3E00);
    registers.bx = handle;
    if (!dosCall(registers)) {
        runtimeError(registers.ax);
    }
    writeText(standardError, "CARDMAP.BIN: C0000 to FFFFF written (262144 bytes)\r\n");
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
        writeText(standardError, "CARDMAP: CARDMAP.BIN exists and is not overwritten\r\n");
        return exitSaveRefused;
    }
    writeRomMap(writeMapLine);
    if (save) {
        saveUpperMemory();
    }
    judgeMappedCard();
    return runOutcome.kind == outcomeSound      ? exitSound
           : runOutcome.kind == outcomeNotFound ? exitNoMultiFloppyBios
                                                : exitCardFault;
}

} // namespace

extern "C" uint8_t dosProgramMain() {
    installDosHandlers();
    exitProgram(runCardmap());
}
