// The DOS side of a random test program: the program's main() (renamed
// csmith_main) run by the DOS start-up code, the checksum line written to
// standard output.
#include "tests/dos/helper.h"

extern "C" int csmith_main(void);

extern "C" void csmith_write(const char* text, unsigned length) {
    uint16_t ignored = 0;
    dosWrite(1, text, static_cast<uint16_t>(length), ignored);
}

extern "C" uint8_t dosProgramMain() {
    csmith_main();
    return 0;
}
