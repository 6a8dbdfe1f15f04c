// DEEPCALL: a deliberately deep call chain, for the test of the stack
// guard. "DEEPCALL how" calls itself until its frames reach the guard
// words below the stack, then:
//   RETURN  returns from the main function (the start-up code checks),
//   EXIT    ends through exitProgram,
//   CHECK   calls checkStack, as the driver does after a report section,
//           and says "not caught" on standard output if that returns;
//   SHORT   stops 64 bytes above the guard and returns: no error.
// Whatever it does afterwards, it says "descended" on standard output once
// the chain has unwound.
#include "tests/dos/helper.h"

namespace {

// One frame per call, each with a word written into it, until that word
// lies at or below `lowest`; gives the number of calls below this one.
[[gnu::noinline]] uint16_t descend(uintptr_t lowest) {
    volatile uint16_t word = 1;
    if (reinterpret_cast<uintptr_t>(&word) <= lowest) {
        return 0;
    }
    return static_cast<uint16_t>(descend(lowest) + word);
}

bool isParameter(const char* text) {
    char buffer[128];
    const char* parameter = parameterText(1, buffer);
    for (uint16_t i = 0;; ++i) {
        if (parameter[i] != text[i]) {
            return false;
        }
        if (text[i] == '\0') {
            return true;
        }
    }
}

} // namespace

extern "C" uint8_t dosProgramMain() {
    // The highest guard word: frames below it overwrite the guard.
    const uintptr_t guardTop = reinterpret_cast<uintptr_t>(&dosStackGuard[STACK_GUARD_WORDS - 1]);
    const bool shortOfTheGuard = isParameter("SHORT");
    if (!shortOfTheGuard && !isParameter("RETURN") && !isParameter("EXIT") &&
        !isParameter("CHECK")) {
        fail("DEEPCALL RETURN|EXIT|CHECK|SHORT", 1);
    }
    descend(shortOfTheGuard ? guardTop + 64 : guardTop);
    say("descended\r\n");
    if (isParameter("EXIT")) {
        exitProgram(0);
    }
    if (isParameter("CHECK")) {
        checkStack();
        say("not caught\r\n");
    }
    return 0;
}
