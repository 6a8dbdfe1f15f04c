// --rom-map: the map of the expansion ROMs instead of the report, from every
// memory source, shown safely on a terminal and in a pipe.
#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/bios_keys.h"
#include "support/test_text.h"

namespace e2e {
namespace {

const std::string noName = "-" + std::string(43, ' ');

const std::string sampleMap = "C0000-C7FFF  empty    32 KB     all FFh\n"
                              "C8000-C9FFF  rom      8 KB      sum 00 ok   " +
                              noName +
                              "Multi-Floppy BIOS, Version 2.2\n"
                              "CA000-F5FFF  empty    176 KB    all FFh\n"
                              "FE000-FFFFF  bios     model FE  date 01/15/16  CRC32 ACDEBA42  "
                              "Turbo XT BIOS v; 01/15/16\n";

// The program's own switches and --cpu change nothing: no report, no log.
TEST(RomMapOption, PrintsTheMapInsteadOfTheReportAndExits0) {
    const std::vector<std::vector<std::string>> extras = {
        {}, {"--cpu", "286"}, {"/FILE", "/NOPAUSE", "/NOMBCHECK"}, {"?"}};
    for (const auto& extra : extras) {
        TempDir dir;
        RunResult r =
            runProgram({.args = std::vector<std::string>{"--bios", sampleBios, "--rom",
                                                         "C8000=" + sampleFdcRom, "--rom-map"} +
                                extra,
                        .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, sampleMap) << testing::PrintToString(extra);
        EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT")));
    }
}

// One machine, given as a dump, as images and as a memory device.
TEST(RomMapOption, GivesTheSameMapFromEverySource) {
    TempDir dir;
    image::Bytes vga = image::expansionRom(0x40, "VGA BIOS V1.2 (C) 1989 Pixel Works Ltd.");
    image::Bytes fdc = image::multiFloppyRom();
    image::Bytes bios = image::knownBios(bios_keys::ibm5160);
    image::Bytes space = image::emptyAddressSpace();
    image::place(space, 0xC0000, vga);
    image::place(space, 0xC8000, fdc);
    image::place(space, image::biosAddress, bios);
    image::writeFile(dir.file("vga.bin"), vga);
    image::writeFile(dir.file("fdc.bin"), fdc);
    image::writeFile(dir.file("bios.bin"), bios);
    image::writeFile(dir.file("machine.bin"), space);
    const std::string expected =
        "C0000-C7FFF  rom      32 KB     sum 00 ok   \"VGA BIOS V1.2 (C) 1989 Pixel Works Ltd.\"\n"
        "C8000-C9FFF  rom      8 KB      sum 00 ok   " +
        noName +
        "Multi-Floppy BIOS, Version 2.2\n"
        "CA000-F5FFF  empty    176 KB    all FFh\n"
        "FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 70F0FF28  IBM revision 01/10/86; "
        "For IBM XT (IBM 5160); Contains \"62X0851 COPR. IBM 1986\"\n";
    const std::vector<std::vector<std::string>> sources = {
        {"--from-dump", "machine.bin"},
        {"--rom", "C0000=vga.bin", "--rom", "C8000=fdc.bin", "--bios", "bios.bin"},
        {"--dev-mem", "machine.bin"},
    };
    for (const auto& source : sources) {
        RunResult r =
            runProgram({.args = source + std::vector<std::string>{"--rom-map"}, .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected) << source[0];
    }
}

// Bytes of a version text: control bytes are dots everywhere, as in the
// report; 80h to FFh are glyphs on a terminal, as in the report there, and
// dots in a pipe, so that every item stays one line of text.
TEST(RomMapOption, ShowsBytesFromMemorySafely) {
    TempDir dir;
    image::writeFile(dir.file("fdc.bin"),
                     image::multiFloppyRom({.version = "2.5\x01\x1B[2J\n\x82. "}));
    const std::vector<std::string> args = {"--rom", "D0000=fdc.bin", "--rom-map"};

    RunResult r = runProgram({.args = args, .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Multi-Floppy BIOS, Version 2.5..[2J..\n")) << r.out;
    for (char c : r.out) {
        EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << int(c);
    }

    PtyResult p = runOnTerminal({.args = args, .cwd = dir.path()});
    EXPECT_EQ(p.exitCode, 0) << p.output;
    EXPECT_TRUE(contains(p.output, "Multi-Floppy BIOS, Version 2.5..[2J.é\r\n")) << p.output;
    EXPECT_FALSE(contains(p.output, "\x1B")) << "no escape sequence of any kind";
}

TEST(RomMapOption, DoesNotCombineWithDumpBin) {
    TempDir dir;
    RunResult r =
        runProgram({.args = {"--from-dump", "/dev/null", "--rom-map", "--dump-bin", "out.bin"},
                    .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_TRUE(contains(r.err, "--rom-map")) << r.err;
    EXPECT_TRUE(contains(r.err, "--dump-bin out.bin")) << r.err;
    EXPECT_FALSE(fileExists(dir.file("out.bin")));
}

TEST(RomMapOption, AFullOutputIsARuntimeError) {
    RunResult r = runProgram({.args = sampleMachine() + std::vector<std::string>{"--rom-map"},
                              .outputKind = Output::DevFull});
    EXPECT_EQ(r.exitCode, 28);
    EXPECT_EQ(r.err, "Runtime error 28 (No space left on device)\n");
}

TEST(RomMapOption, IsInTheHelp) {
    RunResult r = runProgram({.args = {"--help"}});
    EXPECT_TRUE(contains(r.out, "  --rom-map  ")) << r.out;
}

} // namespace
} // namespace e2e
