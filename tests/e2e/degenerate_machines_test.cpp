// Address spaces that no real machine has: the program must still end by
// itself with exit code 0 and leave a complete log, for every processor
// and with or without /NOMBCHECK.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/image_builder.h"
#include "support/process_runner.h"

namespace {

// Each row of the table pairs a name with a function that builds a whole address space. The tests
// write that image to machine.bin and hand it to the program through --from-dump, then judge the
// run by its exit code, its output and its log. A plain function pointer is enough because the
// lambdas in the table capture nothing, and an image is built only when its turn comes.
struct Degenerate {
    const char* name;
    image::Bytes (*build)();
};

image::Bytes filled(uint8_t value) {
    return image::Bytes(image::addressSpaceSize, value);
}

image::Bytes randomBytes() {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 generator(20261222);
    image::Bytes space(image::addressSpaceSize);
    for (uint8_t& byte : space) {
        byte = uint8_t(generator());
    }
    return space;
}

// The expansion-ROM mark at every 1 KB step, with the signature at offset 8
// of each: every segment below FE000h qualifies.
image::Bytes markEverywhere() {
    image::Bytes space = image::emptyAddressSpace();
    // The text takes 32 bytes, offsets 8 to 39 of its 1 KB step, so it never reaches the next
    // mark, and the last one, at FFC00h, still fits in the megabyte.
    for (uint32_t address = 0; address < 0x100000; address += 0x400) {
        space[address] = 0x55;
        space[address + 1] = 0xAA;
        image::putText(space, address + 8, "Multi-Floppy BIOS, Version 2.2. ");
    }
    return space;
}

const Degenerate machines[] = {
    {"all_00", [] { return filled(0x00); }},
    {"all_FF", [] { return filled(0xFF); }},
    {"random", randomBytes},
    {"mark_and_signature_every_1kb", markEverywhere},
};

TEST(DegenerateMachines, EndNormallyWithACompleteLog) {
    for (const Degenerate& machine : machines) {
        // One directory and one image serve the six runs of a machine: three processors, each with
        // and without /NOMBCHECK.
        e2e::TempDir dir;
        image::writeFile(dir.file("machine.bin"), machine.build());
        for (const char* cpu : {"8088", "80286", "80386"}) {
            for (bool noMbCheck : {false, true}) {
                std::vector<std::string> args{"--from-dump", "machine.bin", "--cpu",
                                              cpu,           "/FILE",       "/NOPAUSE"};
                if (noMbCheck) {
                    args.push_back("/NOMBCHECK");
                }
                // All combinations run inside one test, so each check carries this text to tell
                // which one failed.
                const std::string what =
                    std::string(machine.name) + " " + cpu + (noMbCheck ? " /NOMBCHECK" : "");
                const e2e::RunResult run =
                    e2e::runProgram({.args = args, .cwd = dir.path(), .input = "k"});
                ASSERT_FALSE(run.timedOut) << what;
                EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err;
                EXPECT_EQ(run.err, "") << what;
                // This has to stop the test, since back() on an empty string is undefined.
                ASSERT_FALSE(run.out.empty()) << what;
                EXPECT_EQ(run.out.back(), ' ') << what; // the closing step ran
                const std::string log = e2e::readFile(dir.file("CARDPEEK.TXT"));
                EXPECT_NE(log.find("| Part 1 of 4 - Motherboard class"), std::string::npos) << what;
                EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << what;
            }
        }
    }
}

TEST(DegenerateMachines, EveryMarkedSegmentIsReportedAndTheListSaysWhereItIsCut) {
    e2e::TempDir dir;
    image::writeFile(dir.file("machine.bin"), markEverywhere());
    const e2e::RunResult run = e2e::runProgram(
        {.args = {"--from-dump", "machine.bin", "--cpu", "8088", "/NOPAUSE", "/NOMBCHECK"},
         .cwd = dir.path()});
    // Marks lie 400h apart from 00000, so the 512 listed ones end at 1FFh * 400h = 7FC00h and
    // 80000h is the first left out. Below FE000h there are FE000h / 400h = 1016 marks, which
    // leaves 504 for the closing line.
    EXPECT_NE(run.out.find("           Address = 00000\n"), std::string::npos);
    EXPECT_NE(run.out.find("           Address = 7FC00\n"), std::string::npos);
    EXPECT_EQ(run.out.find("           Address = 80000\n"), std::string::npos);
    // 1016 segments qualify; 512 are listed.
    EXPECT_NE(run.out.find("           (list cut here: 504 more addresses not shown)\n"),
              std::string::npos);
}

} // namespace
