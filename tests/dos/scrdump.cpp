// SCRDUMP TEXTFILE [ATTRFILE]: writes what the text screen shows, one line
// per row with trailing blanks removed; with ATTRFILE also the attribute of
// every character of those lines, as two hex digits each.
#include "tests/dos/helper.h"

namespace {

void writeFile(uint16_t handle, const char* chars, uint16_t count) {
    uint16_t error = 0;
    if (dosWrite(handle, chars, count, error) != count) {
        fail("SCRDUMP: cannot write the file", 3);
    }
}

} // namespace

extern "C" uint8_t dosProgramMain() {
    const uint16_t parameters = commandParameterCount();
    if (parameters < 1 || parameters > 2) {
        fail("usage: SCRDUMP TEXTFILE [ATTRFILE]", 2);
    }
    char name[128];
    const char* const failure = "SCRDUMP: cannot create the file";
    const uint16_t textHandle = createFileOrFail(parameterText(1, name), failure);
    const uint16_t attrHandle =
        parameters == 2 ? createFileOrFail(parameterText(2, name), failure) : 0;

    // Video mode, columns, rows and the start of the shown page, from the
    // BIOS data area.
    const uint16_t segment = peekByte(0x40, 0x49) == 7 ? 0xB000 : 0xB800;
    uint16_t columns = peekWord(0x40, 0x4A);
    if (columns == 0 || columns > 132) {
        columns = 80;
    }
    uint16_t rows = static_cast<uint16_t>(peekByte(0x40, 0x84) + 1);
    if (rows == 1) {
        rows = 25;
    }
    const uint16_t pageStart = peekWord(0x40, 0x4E);

    char line[132];
    char attributes[264];
    for (uint16_t row = 0; row < rows; ++row) {
        uint16_t length = 0;
        for (uint16_t column = 0; column < columns; ++column) {
            const uint16_t cell = static_cast<uint16_t>(pageStart + (row * columns + column) * 2);
            line[column] = static_cast<char>(peekByte(segment, cell));
            const uint8_t attribute = peekByte(segment, static_cast<uint16_t>(cell + 1));
            const char digits[] = "0123456789ABCDEF";
            attributes[column * 2] = digits[attribute >> 4];
            attributes[column * 2 + 1] = digits[attribute & 0xF];
            if (line[column] != ' ' && line[column] != '\0') {
                length = static_cast<uint16_t>(column + 1);
            }
        }
        writeFile(textHandle, line, length);
        writeFile(textHandle, "\r\n", 2);
        if (parameters == 2) {
            writeFile(attrHandle, attributes, static_cast<uint16_t>(length * 2));
            writeFile(attrHandle, "\r\n", 2);
        }
    }
    closeFile(textHandle);
    if (parameters == 2) {
        closeFile(attrHandle);
    }
    return 0;
}
