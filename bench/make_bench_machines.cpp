// Writes the benchmark machines as 1 MiB dumps into the directory given:
// the typical run, the longest search (nothing found), and an IBM 5170 with
// the Multi-Floppy BIOS at E0000 (segment E summed too).
#include <cstdio>
#include <string>

#include "support/test_machines.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_machines DIR\n");
        return 2;
    }
    const std::string wanted[] = {"typical_xt_c8000", "nothing_found",
                                  "ibm5170_e0000_segment_sums_00"};
    for (const std::string& name : wanted) {
        image::writeFile(std::string(argv[1]) + "/" + name + ".bin",
                         test_machines::named(name).build());
    }
    return 0;
}
