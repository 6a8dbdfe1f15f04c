// Runs the whole program, all four report sections under /NOPAUSE and
// /FILE, on an address space made from the fuzzer's bytes, against the
// recording platform, and then the ROM map of the same address space.
// Crashes, sanitizer reports and broken invariants of the run are findings.
#include <cstdlib>
#include <string>

#include "driver/cardpeek.h"
#include "driver/run_flags.h"
#include "fuzz_input.h"
#include "rommap/rom_map.h"
#include "support/fake_platform.h"

namespace {

[[noreturn]] void finding(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// No line of the map comes near the 255 characters of a text.
void checkMapLine(const Text& line) {
    if (line.length == textCapacity) {
        finding("a line of the ROM map was cut at 255 characters");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fake::reset();
    const fake::Cpu cpus[] = {fake::Cpu::i8086, fake::Cpu::i80286, fake::Cpu::i80386,
                              fake::Cpu::i80386};
    fake::state.cpu = cpus[data[0] & 3];
    fake::state.redirected = (data[0] & 8) != 0;
    std::vector<std::string> params{"/FILE", "/NOPAUSE"};
    if (data[0] & 4) {
        params.push_back("/NOMBCHECK");
    }
    fake::setParams(params);
    fuzz_input::apply(data, size, fake::state.memory);

    if (runCardpeek() != 0) {
        finding("exit code of a run the program ends itself is not 0");
    }
    if (fake::state.logCreates != 1 || fake::state.logCloses != 1) {
        finding("the log was not created and closed exactly once");
    }
    if (abortRun > 1) {
        finding("abortRun is not 0 or 1");
    }
    if (fake::state.log.find("Press a key") != std::string::npos ||
        fake::state.log.find("Calculating") != std::string::npos) {
        finding("screen-only text reached the log");
    }
    writeRomMap(checkMapLine);
    return 0;
}
