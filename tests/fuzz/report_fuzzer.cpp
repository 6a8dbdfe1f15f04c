// Runs the whole program, all four report sections under /NOPAUSE and
// /FILE, on an address space made from the fuzzer's bytes, against the
// recording platform, and, where bit 3 of the input's first byte says so,
// the ROM map of the same address space (it reads every 2 KB block, so it
// runs on half the inputs). Crashes, sanitizer reports and broken
// invariants of the run are findings.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "report/run_flags.h"
#include "rommap/rom_map.h"
#include "support/fake_platform.h"

namespace {

// With CARDPEEK_FUZZ_RUNS_FILE set, every process appends the number of
// inputs it ran to that file when it ends, so that a campaign on several
// worker processes can count all runs, those of workers stopped at its end
// too.
struct RunCounter {
    unsigned long runs = 0;
    ~RunCounter() {
        const char* path = std::getenv("CARDPEEK_FUZZ_RUNS_FILE");
        if (path == nullptr || runs == 0) {
            return;
        }
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%lu\n", runs);
            std::fclose(file);
        }
    }
} runCounter;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The texts of pause prompts and progress texts may also stand in the
// examined memory, from where the report prints texts (a BIOS's version,
// say): only one that the memory does not hold has come from the screen.
bool isInLogButNotInMemory(const char* text) {
    if (fake::state.log.find(text) == std::string::npos) {
        return false;
    }
    const std::vector<uint8_t>& memory = fake::state.memory;
    const size_t length = std::strlen(text);
    return std::search(memory.begin(), memory.end(), text, text + length) == memory.end();
}

void checkRun(uint8_t exitCode) {
    if (exitCode != 0) {
        finding("exit code of a run the program ends itself is not 0");
    }
    if (fake::state.logCreates != 1 || fake::state.logCloses != 1) {
        finding("the log was not created and closed exactly once");
    }
    if (abortRun > 1) {
        finding("abortRun is not 0 or 1");
    }
    if (fake::state.highestRead > 0xFFFFF) {
        finding("a read went past FFFFFh");
    }
    for (const char* screenOnly : {"Press a key", "Calculating"}) {
        if (isInLogButNotInMemory(screenOnly)) {
            finding("screen-only text reached the log");
        }
    }
}

// No line of the map is longer than 100 characters (and so none comes near
// the 255 characters of a text).
void checkMapLine(const Text& line) {
    if (line.length > 100) {
        finding("a line of the ROM map is longer than 100 characters");
    }
}

// The report's run is checked first: the map reads a ROM's declared size
// within its segment as the report would, which near the top of the
// address space wraps past FFFFFh by design.
void checkRunThenMap(uint8_t exitCode) {
    checkRun(exitCode);
    writeRomMap(checkMapLine);
}

void checkRunOnly(uint8_t exitCode) {
    checkRun(exitCode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    ++runCounter.runs;
    fuzz_input::run(data, size, (data[0] & 8) != 0 ? checkRunThenMap : checkRunOnly);
    return 0;
}
