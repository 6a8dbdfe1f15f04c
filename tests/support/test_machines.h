// The test machines of the report tests: each a whole address space built
// from ROM images, with the processor and the switches of its run. The golden
// report tests run every one of them; the fuzzer starts from them.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace test_machines {

struct Machine {
    const char* name;
    const char* cpu; // as given to --cpu
    std::function<image::Bytes()> build;
    std::vector<std::string> switches{"/FILE", "/NOPAUSE"};
};

const std::vector<Machine>& machines();
// The machine of that name; throws where there is none.
const Machine& named(const std::string& name);

inline void PrintTo(const Machine& machine, std::ostream* os) {
    *os << machine.name;
}

} // namespace test_machines
