// --rom-map on the host: the map of the expansion ROMs of the composed
// snapshot, written to standard output instead of the report.
//
// The map is plain text, one line per item, for a terminal and a pipe
// alike. The only bytes read from memory that are not already printable
// are the bytes 80h to FFh of a Multi-Floppy BIOS version text (its
// control bytes are dots already): on a terminal they are shown as the
// report shows them there (code page 437 glyphs in UTF-8); anywhere else
// each becomes ".", so that a pipe or file gets plain ASCII.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/host/host.h"
#include "rommap/rom_map.h"

namespace {

bool toTerminal = false;
std::string mapText;

void collectLine(const Text& line) {
    if (toTerminal) {
        appendTerminalText(mapText, line.chars, line.length);
    } else {
        for (uint16_t i = 0; i < line.length; ++i) {
            const unsigned char byte = static_cast<unsigned char>(line.chars[i]);
            mapText += (byte >= 32 && byte <= 126) ? static_cast<char>(byte) : '.';
        }
    }
    mapText += '\n';
}

} // namespace

void printRomMap() {
    toTerminal = isatty(STDOUT_FILENO) == 1;
    mapText.clear();
    writeRomMap(collectLine);
    if (!writeAll(STDOUT_FILENO, mapText.data(), mapText.size())) {
        runtimeError(errno);
    }
}
