// KEYLATER: types a key at each "Press a key" prompt only once the prompt is
// on the screen, as a person at the machine does (tests that type ahead
// with PUSHKEY never wait at a prompt). It stays resident with a handler
// of the timer's INT 1Ch (keylater.S). KEYLATER COUNT prints how many
// prompts the resident copy has answered.
#include "tests/dos/helper.h"

extern "C" void keyWatcherTick();
CHECK_ASSEMBLY_TYPE(keyWatcherTick, assemblyType::InterruptHandler);
extern "C" uint16_t keyWatcherOld[2];
extern "C" uint8_t keyWatcherServed;

namespace {

constexpr uint16_t residentParagraphs = 0x1000; // the program's 64 KB segment

void sayCount(uint8_t count) {
    char text[6];
    uint8_t length = 0;
    if (count >= 100) {
        text[length++] = static_cast<char>('0' + count / 100);
    }
    if (count >= 10) {
        text[length++] = static_cast<char>('0' + count / 10 % 10);
    }
    text[length++] = static_cast<char>('0' + count % 10);
    text[length++] = '\r';
    text[length++] = '\n';
    text[length] = '\0';
    say(text);
}

} // namespace

extern "C" uint8_t dosProgramMain() {
    DosRegisters registers = dosRegisters(0x351C); // the timer tick's handler: ES:BX
    dosCall(registers);
    const uint16_t ours = nearAddress(reinterpret_cast<const void*>(&keyWatcherTick));
    if (commandParameterCount() == 1) {
        if (registers.bx != ours) {
            fail("KEYLATER is not resident", 2);
        }
        sayCount(peekByte(registers.es, nearAddress(&keyWatcherServed)));
        return 0;
    }
    keyWatcherOld[0] = registers.bx;
    keyWatcherOld[1] = registers.es;
    registers = dosRegisters(0x251C); // DS:DX, DS being this program's segment
    registers.dx = ours;
    dosCall(registers);
    registers = dosRegisters(0x3100); // stay resident, exit code 0
    registers.dx = residentParagraphs;
    dosCall(registers);
    return 1; // not reached
}
