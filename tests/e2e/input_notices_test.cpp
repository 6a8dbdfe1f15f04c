// Machine input that is accepted but cannot be what the user meant gets one
// line on standard error before the run, and the report stays exactly as it
// is for the same memory given without the doubt: a ROM image shorter than
// its size byte declares (cut, or whole with a size byte that declares
// more), an image that holds one block several times (a read-out of an
// EEPROM larger than the part the card decodes), an address of four hex
// digits or fewer, and a regular file given to --dev-mem without --cpu.
#include <functional>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/image_builder.h"

namespace e2e {
namespace {

using image::Bytes;

Bytes fdcRom() {
    return image::multiFloppyRom();
}

Bytes cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes repeated(const Bytes& block, size_t times) {
    Bytes bytes;
    for (size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

Bytes followedByFF(Bytes bytes, size_t length) {
    bytes.resize(length, 0xFF);
    return bytes;
}

// The sample machine's BIOS with `rom` at `address`, as one 1 MiB dump.
Bytes machineWith(uint32_t address, const Bytes& rom) {
    const std::string sample = readFile(sampleBios);
    Bytes space = image::emptyAddressSpace();
    image::place(space, image::addressSpaceSize - static_cast<uint32_t>(sample.size()),
                 Bytes(sample.begin(), sample.end()));
    image::place(space, address, rom);
    return space;
}

struct NoticeCase {
    const char* name;
    Bytes image; // written as rom.bin
    std::vector<std::string> args;
    std::string notice;                    // the line on standard error, empty for none
    std::vector<std::string> sameReportAs; // the same memory without the doubt
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> withBios(std::vector<std::string> args) {
    return std::vector<std::string>{"--bios", sampleBios, "--cpu", "8088"} + args;
}

const std::vector<std::string> fromDump = {"--from-dump", "machine.bin", "--cpu", "8088"};

std::vector<NoticeCase> noticeCases() {
    const Bytes quad = repeated(fdcRom(), 4);
    const Bytes smallRom = image::expansionRom(0x04, "a 2 KB card ROM");
    return {
        {"RomCutToHalf", cut(fdcRom(), 4096), withBios({"--rom", "C8000=rom.bin"}),
         "cardpeek: --rom C8000=rom.bin: 4096 bytes, but its size byte declares 8192; the rest of "
         "the ROM is missing from the image (a cut transfer or read-out?)\n",
         fromDump},
        {"RomOneByteShort", cut(fdcRom(), 8191), withBios({"--rom", "D0000=rom.bin"}),
         "cardpeek: --rom D0000=rom.bin: 8191 bytes, but its size byte declares 8192; the rest of "
         "the ROM is missing from the image (a cut transfer or read-out?)\n",
         fromDump},
        // A whole ROM sums to 0: then the size byte, not the transfer, is at
        // fault. One unit off in the sum and the same image is a cut one.
        {"WholeRomThatDeclaresMore", image::expansionRom(0x10, "a 4 KB card ROM", 0, 4096),
         withBios({"--rom", "D0000=rom.bin"}),
         "cardpeek: --rom D0000=rom.bin: 4096 bytes, but its size byte declares 8192; the image "
         "sums to 0 as a whole ROM does, so its size byte declares more than it holds: the BIOS "
         "and the report take the 4096 bytes after it as part of the ROM\n",
         fromDump},
        {"CutRomWhoseSumIsOneOff", image::expansionRom(0x10, "a 4 KB card ROM", 1, 4096),
         withBios({"--rom", "D0000=rom.bin"}),
         "cardpeek: --rom D0000=rom.bin: 4096 bytes, but its size byte declares 8192; the rest of "
         "the ROM is missing from the image (a cut transfer or read-out?)\n",
         fromDump},
        {"EepromReadOutWithTheRomFourTimes", quad, withBios({"--rom", "C8000=rom.bin"}),
         "cardpeek: --rom C8000=rom.bin: 32768 bytes, the same 8192-byte block 4 times: the card "
         "decodes only part of an EEPROM, so a read-out of a larger one holds the ROM once for "
         "each part; place one copy (its first 8192 bytes)\n",
         fromDump},
        {"SmallRomTwice", repeated(smallRom, 2), withBios({"--rom", "C8000=rom.bin"}),
         "cardpeek: --rom C8000=rom.bin: 4096 bytes, the same 2048-byte block 2 times: the card "
         "decodes only part of an EEPROM, so a read-out of a larger one holds the ROM once for "
         "each part; place one copy (its first 2048 bytes)\n",
         fromDump},
        {"SegmentForAnAddress", fdcRom(), withBios({"--rom", "C800=rom.bin"}),
         "cardpeek: --rom C800=rom.bin: C800 is read as 0C800h; did you mean C8000?\n", fromDump},
        {"ShortAddressInLowerCase", fdcRom(), withBios({"--rom=d00=rom.bin"}),
         "cardpeek: --rom d00=rom.bin: d00 is read as 00D00h; did you mean 0D000?\n", fromDump},
        {"DevMemGivenADump",
         machineWith(0xC8000, fdcRom()),
         {"--dev-mem", "rom.bin"},
         "cardpeek: --dev-mem rom.bin: a regular file: the CPU class is this computer's; give "
         "--cpu, or use --from-dump\n",
         {"--dev-mem", "machine.bin", "--cpu", "386"}},
        // No word where nothing is amiss.
        {"WholeRom", fdcRom(), withBios({"--rom", "C8000=rom.bin"}), "", fromDump},
        {"FiveDigitAddress", fdcRom(), withBios({"--rom", "0C800=rom.bin"}), "", fromDump},
        {"AddressZero", fdcRom(), withBios({"--rom", "0=rom.bin"}), "", fromDump},
        {"ErasedEeprom", Bytes(32768, 0xFF), withBios({"--rom", "C8000=rom.bin"}), "", fromDump},
        {"RomInALargerImage", followedByFF(fdcRom(), 32768), withBios({"--rom", "C8000=rom.bin"}),
         "", fromDump},
        {"RepeatedBiosImage",
         repeated(cut(quad, 0x8000), 2),
         {"--bios", "rom.bin", "--cpu", "8088"},
         "",
         fromDump},
        {"DevMemWithCpu",
         machineWith(0xC8000, fdcRom()),
         {"--dev-mem", "rom.bin", "--cpu", "386"},
         "",
         {"--from-dump", "machine.bin", "--cpu", "386"}},
    };
}

class InputNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(InputNotice, IsOneLineBeforeAnUnchangedReport) {
    const NoticeCase& c = GetParam();
#if !defined(__x86_64__) && !defined(__i386__)
    if (c.args.size() == 2 && c.args[0] == "--dev-mem") {
        GTEST_SKIP() << "the live FLAGS test needs an x86 processor";
    }
#endif
    TempDir dir;
    image::writeFile(dir.file("rom.bin"), c.image);
    // The memory that the options compose, for the run that must give the
    // same report without a notice.
    RunResult dump =
        runProgram({.args = c.args + std::vector<std::string>{"--dump-bin", "machine.bin"},
                    .cwd = dir.path()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.err, c.args[0] == "--dev-mem" ? "" : c.notice)
        << "--dump-bin gives the notice of an image too";

    const std::vector<std::string> report = {"/NOPAUSE"};
    RunResult run = runProgram({.args = c.args + report, .cwd = dir.path()});
    RunResult same = runProgram({.args = c.sameReportAs + report, .cwd = dir.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, c.notice);
    EXPECT_EQ(same.err, "");
    EXPECT_NE(run.out.find("| Part 2 of 4"), std::string::npos) << run.out;
    EXPECT_EQ(run.out, same.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputNotice, testing::ValuesIn(noticeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Several notices come one line each, those of the options first.
TEST(InputNotices, EachGetsItsOwnLine) {
    TempDir dir;
    image::writeFile(dir.file("cut.bin"), cut(fdcRom(), 4096));
    RunResult r = runProgram(
        {.args = withBios({"--rom", "C800=cut.bin", "--rom", "D0000=cut.bin", "/NOPAUSE"}),
         .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "cardpeek: --rom C800=cut.bin: C800 is read as 0C800h; did you mean C8000?\n"
              "cardpeek: --rom C800=cut.bin: 4096 bytes, but its size byte declares 8192; "
              "the rest of the ROM is missing from the image (a cut transfer or read-out?)\n"
              "cardpeek: --rom D0000=cut.bin: 4096 bytes, but its size byte declares 8192; "
              "the rest of the ROM is missing from the image (a cut transfer or read-out?)\n");
}

// The ROM map, the tool for a ROM that is not found, and a dump of the
// composed memory get the same notices as the report.
TEST(InputNotices, TheRomMapAndADumpGetThemToo) {
    TempDir dir;
    image::writeFile(dir.file("rom.bin"), repeated(fdcRom(), 2));
    const std::string notice =
        "cardpeek: --rom D000=rom.bin: D000 is read as 0D000h; did you mean D0000?\n"
        "cardpeek: --rom D000=rom.bin: 16384 bytes, the same 8192-byte block 2 times: the card "
        "decodes only part of an EEPROM, so a read-out of a larger one holds the ROM once for "
        "each part; place one copy (its first 8192 bytes)\n";
    for (const std::vector<std::string>& replacing :
         {std::vector<std::string>{"--rom-map"}, {"--dump-bin", "out.bin"}}) {
        RunResult r =
            runProgram({.args = std::vector<std::string>{"--rom", "D000=rom.bin"} + replacing,
                        .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 0) << replacing[0];
        EXPECT_EQ(r.err, notice) << replacing[0];
    }
}

// Bad machine input stays one line: the notices of what was read before it
// are not shown.
TEST(InputNotices, BadInputStaysOneLine) {
    TempDir dir;
    RunResult r = runProgram(
        {.args = withBios({"--rom", "C800=nothere.bin", "/NOPAUSE"}), .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "cardpeek: --rom C800=nothere.bin: No such file or directory\n");
}

} // namespace
} // namespace e2e
