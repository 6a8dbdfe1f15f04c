// The host program's machine options (options.cpp): what the command line
// says about the examined machine, for the program's main; the placements
// that the address space (address_space.cpp) composes and the processor
// model that the processor test (processor.cpp) simulates. printable()
// makes any argument or file name safe for a message.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// The processor generation the examined machine is said to have (--cpu).
enum class CpuModel { Live, Class8086, Class80286, Class80386 };

enum class SourceKind { LiveDefault, DevMem, Image };

// One --rom or --bios image, placed over the dump in command-line order.
struct RomPlacement {
    bool isBios;      // --bios: placed so that its last byte is at FFFFFh
    uint32_t address; // --rom: physical address of the image's first byte
    std::string file;
    std::string option; // "--rom ADDR=FILE" or "--bios FILE" as given, for messages
};

// One --extract: the bytes from `start` to `end` (inclusive) written to a
// new file; `end` 0 takes the ROM at `start` by its declared size.
struct Extraction {
    uint32_t start;
    uint32_t end;
    std::string file;
    std::string option; // as given, for messages
};

struct MachineOptions {
    SourceKind source = SourceKind::LiveDefault;
    std::string dumpFile;           // --from-dump, empty when not given
    std::string saveFile;           // --from-save (CARDMAP /SAVE's file), empty when not given
    std::vector<RomPlacement> roms; // --rom and --bios, in command-line order
    std::string devMemFile;         // --dev-mem, or /dev/mem for the default source
    std::string cpuSpelling;        // --cpu as given, empty when not given
    CpuModel cpu = CpuModel::Live;
    std::string dumpBinFile;             // --dump-bin, empty when not given
    std::vector<Extraction> extractions; // --extract, in command-line order
    bool romMap = false;  // --rom-map: the map of the expansion ROMs instead of the report
    bool json = false;    // --json: the map as JSON
    bool check = false;   // --check: the exit code tells what the report found
    bool help = false;    // --help or -h
    bool version = false; // --version or -V
    std::vector<std::string> programArgs; // everything that is no machine option
    // Lines for standard error about options that are accepted but look
    // mistaken (such as an address of four digits), shown once the machine
    // has been composed.
    std::vector<std::string> notices;
};

// Takes the machine options off the command line. On bad input it returns
// false with the one-line message for standard error (without "cardpeek: "
// and without line end) in `error`.
bool parseMachineOptions(int argc, char** argv, MachineOptions& options, std::string& error);

// The processor names that --cpu accepts, for the help text and messages.
const char* cpuNamesHelp();

void printUsage();

// Bytes of an argument or a file name made safe for a message on a
// terminal: bytes below 20h, 7Fh, C1 control characters and anything that
// is not valid UTF-8 are shown as \xNN; everything else is kept.
std::string printable(std::string_view text);
