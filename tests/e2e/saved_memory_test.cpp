// The saved memory of CARDMAP /SAVE on the host: --from-save composes the
// address space from it and takes the processor class from it, so that
// the report and the map equal those of a run on the same memory; a file
// cut short gets a notice, a file that is no saved memory is bad machine
// input; a saved file or an image of upper memory given to --from-dump is
// named as what it is; --extract takes a ROM or a range out as a plain
// image. The saved files are made by the tests' image builder in the
// format that CARDMAP writes (the DOS tests compare that with CARDMAP's
// own file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "support/test_machines.h"
#include "support/test_text.h"

namespace e2e {
namespace {

using image::Bytes;

std::string asString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The processor class byte of a saved file for a --cpu name.
uint8_t cpuClassOf(const std::string& cpu) {
    if (cpu == "80286" || cpu == "286") {
        return 1;
    }
    for (const char* name : {"8086", "8088", "80186", "80188", "V20", "V30"}) {
        if (cpu == name) {
            return 0;
        }
    }
    return 2;
}

// The machine as a saved memory holds it: below C0000 nothing (FFh).
Bytes upperMemoryOnly(Bytes space) {
    std::fill(space.begin(), space.begin() + 0xC0000, 0xFF);
    return space;
}

// A 5150-like machine: 00h at F0000-F5FFF as MAME shows it, a BIOS at
// the top and the sample Multi-Floppy BIOS at C8000.
Bytes pcWithCard() {
    Bytes space = image::machineWithBios(image::motherboardBios());
    std::fill(space.begin() + 0xF0000, space.begin() + 0xF6000, 0x00);
    const std::string rom = readFile(sampleFdcRom);
    image::place(space, 0xC8000, Bytes(rom.begin(), rom.end()));
    return space;
}

class FromSave : public testing::TestWithParam<test_machines::Machine> {};

// Every report test machine: the report from the saved memory, with the
// class it names, equals the report from a dump of the same memory with
// that class as --cpu; so do the map and the memory as --dump-bin writes it.
TEST_P(FromSave, ReportMapAndMemoryEqualARunOnTheSameMemory) {
    const test_machines::Machine& machine = GetParam();
    TempDir dir;
    const Bytes space = upperMemoryOnly(machine.build());
    writeFile(dir.file("mem.bin"), asString(space));
    writeFile(dir.file("CARDMAP.BIN"),
              asString(image::savedMemoryFile(space, cpuClassOf(machine.cpu))));

    std::vector<std::string> switches = {"/NOPAUSE"};
    RunResult fromSave =
        runProgram({.args = std::vector<std::string>{"--from-save", "CARDMAP.BIN"} + switches,
                    .cwd = dir.path(),
                    .input = "kkkk"});
    RunResult fromDump = runProgram(
        {.args =
             std::vector<std::string>{"--from-dump", "mem.bin", "--cpu", machine.cpu} + switches,
         .cwd = dir.path(),
         .input = "kkkk"});
    EXPECT_EQ(fromSave.exitCode, fromDump.exitCode);
    EXPECT_EQ(fromSave.err, "");
    EXPECT_EQ(fromSave.out, fromDump.out);

    RunResult saveMap =
        runProgram({.args = {"--from-save", "CARDMAP.BIN", "--rom-map"}, .cwd = dir.path()});
    RunResult dumpMap =
        runProgram({.args = {"--from-dump", "mem.bin", "--rom-map"}, .cwd = dir.path()});
    EXPECT_EQ(saveMap.exitCode, 0) << saveMap.err;
    EXPECT_EQ(saveMap.out, dumpMap.out);

    RunResult dumped = runProgram(
        {.args = {"--from-save", "CARDMAP.BIN", "--dump-bin", "out.bin"}, .cwd = dir.path()});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_TRUE(readFile(dir.file("out.bin")) == asString(space)) << "the memory differs";
}

INSTANTIATE_TEST_SUITE_P(TestMachines, FromSave, testing::ValuesIn(test_machines::machines()),
                         [](const auto& info) { return std::string(info.param.name); });

struct CpuCase {
    const char* name;
    uint8_t savedClass;
    std::vector<std::string> cpuOption; // empty: none given
    const char* cpuLine;                // the report's CPU type line
    bool notice;                        // a line on standard error
};

void PrintTo(const CpuCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedCpu : public testing::TestWithParam<CpuCase> {};

// The class from the file, unless --cpu names one; a --cpu of another
// class than the file's is said on standard error, the same class is not.
TEST_P(SavedCpu, TheFilesClassUnlessCpuIsGiven) {
    const CpuCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("CARDMAP.BIN"),
              asString(image::savedMemoryFile(pcWithCard(), c.savedClass)));
    RunResult r = runProgram({.args = std::vector<std::string>{"--from-save", "CARDMAP.BIN"} +
                                      c.cpuOption + std::vector<std::string>{"/NOPAUSE"},
                              .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, std::string("CPU type           = ") + c.cpuLine + "\n")) << r.out;
    if (c.notice) {
        EXPECT_TRUE(isOneLine(r.err)) << r.err;
        EXPECT_TRUE(contains(r.err, "cardpeek: --cpu " + c.cpuOption[1] +
                                        ": --from-save CARDMAP.BIN was saved on a machine whose "
                                        "FLAGS test found "))
            << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedCpu,
    testing::Values(
        CpuCase{"Saved8086", 0, {}, "8086/8088/80186/80188/V20/V30", false},
        CpuCase{"Saved80286", 1, {}, "80286", false},
        CpuCase{"Saved80386", 2, {}, "80386 or later", false},
        CpuCase{"SameClassGiven", 0, {"--cpu", "V20"}, "8086/8088/80186/80188/V20/V30", false},
        CpuCase{"OtherClassGiven", 1, {"--cpu", "8088"}, "8086/8088/80186/80188/V20/V30", true},
        CpuCase{"LaterClassGiven", 0, {"--cpu", "386"}, "80386 or later", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file cut in its kept bytes is read as far as it goes, with a notice
// that names where it ends; the rest reads FFh.
TEST(SavedMemory, ACutFileIsReadAsFarAsItGoesWithANotice) {
    TempDir dir;
    const Bytes space = pcWithCard();
    Bytes file = image::savedMemoryFile(space, 0);
    const size_t full = file.size();
    file.resize(full - 0x400); // the BIOS's last 1 KB missing
    writeFile(dir.file("CARDMAP.BIN"), asString(file));
    RunResult r = runProgram(
        {.args = {"--from-save", "CARDMAP.BIN", "--dump-bin", "out.bin"}, .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_TRUE(
        contains(r.err, "cardpeek: --from-save CARDMAP.BIN: " + std::to_string(file.size()) +
                            " bytes, but its header says " + std::to_string(full) +
                            " bytes: the file is cut short; FFC00 on, where it ends, "
                            "reads FFh"))
        << r.err;
    Bytes expected = upperMemoryOnly(space);
    std::fill(expected.begin() + 0xFFC00, expected.end(), 0xFF);
    EXPECT_TRUE(readFile(dir.file("out.bin")) == asString(expected));
}

struct BadFile {
    const char* name;
    std::function<Bytes()> make;
    const char* reason; // what the message says after the file name
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

Bytes savedWith(size_t at, uint8_t value) {
    Bytes file = image::savedMemoryFile(pcWithCard(), 0);
    file[at] = value;
    return file;
}

class NotASave : public testing::TestWithParam<BadFile> {};

// A file that is no saved memory, or whose header or records do not hold
// together, is bad machine input: one line, exit code 2, no report.
TEST_P(NotASave, IsBadMachineInput) {
    const BadFile& c = GetParam();
    TempDir dir;
    writeFile(dir.file("CARDMAP.BIN"), asString(c.make()));
    RunResult r =
        runProgram({.args = {"--from-save", "CARDMAP.BIN", "/NOPAUSE"}, .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("cardpeek: --from-save CARDMAP.BIN: ") + c.reason, 0), 0u)
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotASave,
    testing::Values(
        BadFile{"Empty", [] { return Bytes(); }, "file is empty"},
        BadFile{"OtherBytes", [] { return Bytes(4096, 0x41); },
                "not a memory saved by CARDMAP /SAVE"},
        BadFile{"UpperMemoryImage",
                [] {
                    const Bytes space = pcWithCard();
                    return Bytes(space.begin() + 0xC0000, space.end());
                },
                "not a memory saved by CARDMAP /SAVE (it does not start with CARDMAP and 1Ah); a "
                "256 KB image of C0000 to FFFFF goes in with --rom C0000=FILE"},
        BadFile{"HeaderOnly",
                [] {
                    Bytes file = image::savedMemoryFile(pcWithCard(), 0);
                    file.resize(20);
                    return file;
                },
                "cut short: 20 bytes, less than its 32-byte header"},
        BadFile{"RecordsCut",
                [] {
                    Bytes file = image::savedMemoryFile(pcWithCard(), 0);
                    file.resize(36);
                    return file;
                },
                "cut short: 36 bytes, but its header says"},
        BadFile{"LaterVersion", [] { return savedWith(8, 2); },
                "saved in version 2 of the format; this program reads version 1"},
        BadFile{"UnknownProcessorClass", [] { return savedWith(14, 3); },
                "its header does not hold together"},
        BadFile{"RecordOffTheGrid", [] { return savedWith(32 + 1, 0x01); },
                "record 1 does not hold together"},
        BadFile{"UnknownRecordKind", [] { return savedWith(32 + 6, 7); },
                "record 1 does not hold together"},
        BadFile{"LengthAgainstRecords", [] { return savedWith(25, 0x7F); }, "its header says"},
        BadFile{"BlocksInsideTheRecords", [] { return savedWith(29, 0x00); }, "its header says"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DumpMistake {
    const char* name;
    bool saved; // the saved file; else a 256 KB image of C0000-FFFFF
    bool check;
};

void PrintTo(const DumpMistake& c, std::ostream* os) {
    *os << c.name;
}

class NotADump : public testing::TestWithParam<DumpMistake> {};

// A saved memory or a 256 KB image of upper memory (which ends with the
// far jump at the start address) given to --from-dump would put the card
// at 10000: a line names the right option, and under --check the run
// fails with exit code 2 instead of judging it. (A 256 KB dump without
// that jump is a short dump from 00000, with the notice of one.)
TEST_P(NotADump, NamesTheRightOptionAndFailsUnderCheck) {
    const DumpMistake& c = GetParam();
    TempDir dir;
    Bytes space = pcWithCard();
    space[0xFFFF0] = 0xEA; // the jump at the processor's start address
    writeFile(dir.file("CARDMAP.BIN"), c.saved
                                           ? asString(image::savedMemoryFile(space, 0))
                                           : asString(Bytes(space.begin() + 0xC0000, space.end())));
    std::vector<std::string> args = {"--from-dump", "CARDMAP.BIN", "--cpu", "8088", "/NOPAUSE"};
    if (c.check) {
        args.push_back("--check");
    }
    RunResult r = runProgram({.args = args, .cwd = dir.path()});
    const std::string hint =
        c.saved ? "read it with --from-save CARDMAP.BIN" : "place it with --rom C0000=CARDMAP.BIN";
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_TRUE(contains(r.err, "cardpeek: --from-dump CARDMAP.BIN: ")) << r.err;
    EXPECT_TRUE(contains(r.err, hint)) << r.err;
    if (c.check) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(r.out, "| Part 1 of 4")) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NotADump,
                         testing::Values(DumpMistake{"SavedFile", true, false},
                                         DumpMistake{"SavedFileUnderCheck", true, true},
                                         DumpMistake{"UpperMemory", false, false},
                                         DumpMistake{"UpperMemoryUnderCheck", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --extract: the card's ROM by its declared size, and a range, as plain
// images, each with a line on standard output; never over a file.
TEST(Extract, TakesTheRomByItsSizeAndARangeOut) {
    TempDir dir;
    const Bytes space = pcWithCard();
    writeFile(dir.file("CARDMAP.BIN"), asString(image::savedMemoryFile(space, 0)));
    RunResult r = runProgram({.args = {"--from-save", "CARDMAP.BIN", "--extract",
                                       "C8000=eeprom.bin", "--extract=F0000-FFFFF=bios.bin"},
                              .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "eeprom.bin: C8000-C9FFF, 8192 bytes\nbios.bin: F0000-FFFFF, 65536 bytes\n");
    EXPECT_TRUE(readFile(dir.file("eeprom.bin")) == readFile(sampleFdcRom).substr(0, 8192));
    EXPECT_TRUE(readFile(dir.file("bios.bin")) ==
                asString(Bytes(space.begin() + 0xF0000, space.end())));
}

struct ExtractFailure {
    const char* name;
    std::vector<std::string> args;
    const char* message; // the start of the line after "cardpeek: "
};

void PrintTo(const ExtractFailure& c, std::ostream* os) {
    *os << c.name;
}

class ExtractRefused : public testing::TestWithParam<ExtractFailure> {};

TEST_P(ExtractRefused, WritesNothing) {
    const ExtractFailure& c = GetParam();
    TempDir dir;
    writeFile(dir.file("CARDMAP.BIN"), asString(image::savedMemoryFile(pcWithCard(), 0)));
    writeFile(dir.file("old.bin"), "earlier");
    RunResult r =
        runProgram({.args = std::vector<std::string>{"--from-save", "CARDMAP.BIN"} + c.args,
                    .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("cardpeek: ") + c.message, 0), 0u) << r.err;
    EXPECT_EQ(readFile(dir.file("old.bin")), "earlier");
    EXPECT_FALSE(fileExists(dir.file("new.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractRefused,
    testing::Values(
        ExtractFailure{"ExistingFile",
                       {"--extract", "C8000=old.bin"},
                       "--extract C8000=old.bin: File exists (an existing file is never "
                       "overwritten)"},
        ExtractFailure{"NoRomThere",
                       {"--extract", "D0000=new.bin"},
                       "--extract D0000=new.bin: no ROM starts at D0000 (no 55h AAh there"},
        ExtractFailure{"RangeBackwards",
                       {"--extract", "D0000-C0000=new.bin"},
                       "--extract D0000-C0000=new.bin: the range ends before it starts"},
        ExtractFailure{"NoFile",
                       {"--extract", "C8000"},
                       "--extract C8000: expected ADDR=FILE or ADDR-END=FILE"},
        ExtractFailure{"WithRomMap",
                       {"--rom-map", "--extract", "C8000=new.bin"},
                       "--extract C8000=new.bin: cannot be combined with --rom-map"},
        ExtractFailure{"WithCheck",
                       {"--check", "--extract", "C8000=new.bin"},
                       "--extract C8000=new.bin: cannot be combined with --check"},
        ExtractFailure{"WithDump",
                       {"--from-dump", "old.bin"},
                       "--from-save CARDMAP.BIN: cannot be combined with --from-dump old.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
