// Writes the fuzzer's seed inputs: every test machine of the report tests,
// in the fuzzer's input format, into the directory given.
#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "support/test_machines.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    for (const test_machines::Machine& machine : test_machines::machines()) {
        const std::string cpu = machine.cpu;
        uint8_t control = cpu == "80286" ? 1 : cpu == "80386" ? 2 : 0;
        for (const std::string& s : machine.switches) {
            if (s == "/nombcheck" || s == "/NOMBCHECK") {
                control |= 4;
            }
        }
        image::writeFile(std::string(argv[1]) + "/" + machine.name,
                         fuzz_input::encode(control, machine.build()));
    }
    return 0;
}
