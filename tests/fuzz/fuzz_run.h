// One fuzz input run by the whole program on the one fake machine that
// serves every input: the platform is reset for the next run, the input's
// records are placed, the program runs under /FILE and /NOPAUSE, and the
// bytes placed are put back to FFh, so that every run starts from an empty
// machine without the cost of a fresh 1 MiB one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/cardpeek.h"
#include "fuzz/fuzz_input.h"
#include "support/fake_platform.h"

namespace fuzz_input {

// The program's exit code; the platform's record of the run stays for the
// caller to check. `afterRun`, where given, is handed the exit code after
// the program and before the input's bytes are taken away again.
inline uint8_t run(const uint8_t* data, size_t size, void (*afterRun)(uint8_t) = nullptr) {
    fake::resetForNextRun();
    const fake::Cpu cpus[] = {fake::Cpu::i8086, fake::Cpu::i80286, fake::Cpu::i80386,
                              fake::Cpu::i80386};
    fake::state.cpu = cpus[data[0] & 3];
    if (data[0] & 4) {
        fake::setParams({"/FILE", "/NOPAUSE", "/NOMBCHECK"});
    } else {
        fake::setParams({"/FILE", "/NOPAUSE"});
    }
    apply(data, size, fake::state.memory);
    const uint8_t exitCode = runCardpeek();
    if (afterRun != nullptr) {
        afterRun(exitCode);
    }
    restore(data, size, fake::state.memory);
    return exitCode;
}

} // namespace fuzz_input
