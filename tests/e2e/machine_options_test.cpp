// The machine options: how the examined address space is composed, which
// processor is simulated, and what bad machine input gets.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"

namespace e2e {
namespace {

// Size of the examined address space, 0x100000 or 1048576 bytes: addresses run from 00000 to
// FFFFF, so MiB is also the first address past the top. A snapshot has this length.
constexpr size_t MiB = 1u << 20;

// Gives the entry names of one directory without descending into it. The set sorts them, so two
// results compare equal whatever order the directory was read in. It shows that a name came or
// went, not that a file's bytes changed.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Composes with the given options and gives the written snapshot; `notice`
// is what standard error must hold.
std::string composed(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& notice = "") {
    // --dump-bin refuses a file that exists, so a second call in the same directory would end with
    // exit code 2 without this. On the first call there is nothing to remove, and the result is
    // ignored.
    unlink(dir.file("out.bin").c_str());
    // The composing options come first and --dump-bin is appended, with the test's directory as
    // the current one so that relative file names resolve there. No --cpu is needed, because a run
    // that writes the snapshot prints no report.
    RunResult r = runProgram(
        {.args = args + std::vector<std::string>{"--dump-bin", "out.bin"}, .cwd = dir.path()});
    // EXPECT rather than ASSERT here: an ASSERT macro returns without a value, which does not
    // compile in a function that returns a string. Execution therefore goes on after a failed run,
    // and the caller's comparison of the snapshot fails as well.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, notice);
    return readFile(dir.file("out.bin"));
}

// One row of the table of refused command lines. The test puts /FILE in front of args, so a row
// lists just the options that cause the error.
struct BadInput {
    const char* name;
    std::vector<std::string> args;
    // Each part is searched for separately, in no particular order. A part that begins with
    // "cardpeek: " and ends in a newline pins the whole line.
    std::vector<std::string> expected; // parts of the one line on standard error
    // Runs in the empty temporary directory before the program does. Rows that need no file leave
    // it null, and the test checks for that before calling it.
    std::function<void(const TempDir&)> setUp = nullptr;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

// The content is a constant filler, since the refusals that use these files depend on the length
// or on the other options and not on the bytes. Length 0 makes an empty file.
void writeSized(const TempDir& dir, const char* name, size_t length) {
    writeFile(dir.file(name), std::string(length, '\x5A'));
}

// The rows run as Cases/BadMachineInput, while the plain TESTs further down that use the same
// suite name run as BadMachineInput. A test filter has to name both to select the whole group.
class BadMachineInput : public testing::TestWithParam<BadInput> {};

TEST_P(BadMachineInput, OneLineOnStandardErrorExitCode2AndNothingWritten) {
    const BadInput& input = GetParam();
    TempDir dir;
    if (input.setUp) {
        input.setUp(dir);
    }
    // Taken after setUp, so that the files a row prepares count as already there and just a name
    // the program adds or removes makes a difference.
    std::set<std::string> before = namesIn(dir.path());
    // /FILE asks for a log, which makes the last check meaningful: a program that noticed the bad
    // input too late would already have created a file.
    RunResult r =
        runProgram({.args = std::vector<std::string>{"/FILE"} + input.args, .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    // rfind with position 0 can match at the start of the string alone, so this is a test for a
    // prefix that does not search the rest of the line.
    EXPECT_EQ(r.err.rfind("cardpeek: ", 0), 0u) << r.err;
    for (const std::string& part : input.expected) {
        EXPECT_NE(r.err.find(part), std::string::npos) << "missing \"" << part << "\" in " << r.err;
    }
    EXPECT_EQ(namesIn(dir.path()), before) << "no log or other file may appear";
}

// Sizes sit one byte beyond a limit: 0x101 bytes at FFF00 end at 100001, one past the top, and MiB
// - 1 bytes are one too few for --dev-mem. Several rows name files that setUp does not create,
// such as mem.bin in DevMemWithDump. They expect the complaint about the options, so that check
// has to come before the files are opened.
const BadInput badInputs[] = {
    {"UnknownOption", {"--frobnicate", "--cpu", "8088"}, {"--frobnicate", "unknown option"}},
    {"MissingArgumentAtEnd", {"--cpu", "8088", "--from-dump"}, {"--from-dump", "missing argument"}},
    {"MissingArgumentBeforeOption",
     {"--cpu", "--from-dump", "dump.bin"},
     {"--cpu", "missing argument TYPE"}},
    {"EmptyArgument", {"--cpu", "8088", "--bios="}, {"--bios", "empty argument"}},
    {"ArgumentToFlag", {"--help=all"}, {"--help", "takes no argument"}},
    {"MissingFile",
     {"--from-dump", "nothere.bin", "--cpu", "8088"},
     {"--from-dump nothere.bin: No such file or directory"}},
    {"MissingRomFile",
     {"--rom", "C8000=nothere.bin", "--cpu", "8088"},
     {"--rom C8000=nothere.bin: No such file or directory"}},
    {"DumpIsADirectory",
     {"--from-dump", "sub", "--cpu", "8088"},
     {"--from-dump sub: Is a directory"},
     [](const TempDir& dir) { mkdir(dir.file("sub").c_str(), 0755); }},
    {"EmptyDump",
     {"--from-dump", "empty.bin", "--cpu", "8088"},
     {"cardpeek: --from-dump empty.bin: file is empty\n"},
     [](const TempDir& dir) { writeSized(dir, "empty.bin", 0); }},
    {"DumpFromDevNull",
     {"--from-dump", "/dev/null", "--cpu", "8088"},
     {"cardpeek: --from-dump /dev/null: file is empty\n"}},
    {"EmptyRom",
     {"--rom", "C8000=empty.bin", "--cpu", "8088"},
     {"cardpeek: --rom C8000=empty.bin: file is empty\n"},
     [](const TempDir& dir) { writeSized(dir, "empty.bin", 0); }},
    {"EmptyBiosOverADump",
     {"--from-dump", "dump.bin", "--bios", "empty.bin", "--cpu", "8088"},
     {"cardpeek: --bios empty.bin: file is empty\n"},
     [](const TempDir& dir) {
         // A full 1 MiB dump is valid and causes no notice about a short dump, so the one line on
         // standard error can be about the empty BIOS file alone.
         writeSized(dir, "dump.bin", MiB);
         writeSized(dir, "empty.bin", 0);
     }},
    {"DumpOver1MiB",
     {"--from-dump", "big.bin", "--cpu", "8088"},
     {"cardpeek: --from-dump big.bin: file is larger than 1 MiB (1048577 bytes)\n"},
     [](const TempDir& dir) { writeSized(dir, "big.bin", MiB + 1); }},
    {"BiosOver1MiB",
     {"--bios", "big.bin", "--cpu", "286"},
     {"--bios big.bin", "larger than 1 MiB"},
     [](const TempDir& dir) { writeSized(dir, "big.bin", MiB + 1); }},
    {"RomOnePastTheTop",
     {"--rom", "FFF00=rom.bin", "--cpu", "8088"},
     {"--rom FFF00=rom.bin", "does not fit below 100000"},
     [](const TempDir& dir) { writeSized(dir, "rom.bin", 0x101); }},
    {"MalformedAddress",
     {"--rom", "C8G00=rom.bin", "--cpu", "8088"},
     {"--rom C8G00=rom.bin", "malformed address"},
     [](const TempDir& dir) { writeSized(dir, "rom.bin", 16); }},
    {"AddressBeyondTheSpace",
     {"--rom", "100000=rom.bin", "--cpu", "8088"},
     {"--rom 100000=rom.bin", "beyond FFFFF"}},
    {"RomWithoutAddress", {"--rom", "rom.bin", "--cpu", "8088"}, {"--rom rom.bin", "ADDR=FILE"}},
    {"RomWithoutFile", {"--rom", "C8000=", "--cpu", "8088"}, {"--rom C8000=", "FILE"}},
    {"UnknownCpu", {"--cpu", "68000"}, {"--cpu 68000", "unknown processor", "80286"}},
    {"CpuTwice", {"--cpu", "8088", "--cpu", "286"}, {"--cpu", "more than once"}},
    {"ImageWithoutCpu",
     {"--from-dump", "dump.bin"},
     {"--from-dump dump.bin", "needs --cpu"},
     [](const TempDir& dir) { writeSized(dir, "dump.bin", 16); }},
    {"RomWithoutCpu",
     {"--rom", "C8000=rom.bin"},
     {"--rom C8000=rom.bin", "needs --cpu"},
     [](const TempDir& dir) { writeSized(dir, "rom.bin", 16); }},
    {"DevMemWithDump",
     {"--dev-mem", "mem.bin", "--from-dump", "dump.bin", "--cpu", "8088"},
     {"--dev-mem mem.bin", "--from-dump dump.bin", "cannot be combined"}},
    {"DevMemWithRom",
     {"--rom", "C8000=rom.bin", "--dev-mem", "mem.bin", "--cpu", "8088"},
     {"--dev-mem mem.bin", "--rom C8000=rom.bin", "cannot be combined"}},
    {"DevMemMissing", {"--dev-mem", "nothere"}, {"--dev-mem nothere: No such file or directory"}},
    {"DevMemShortFile",
     {"--dev-mem", "mem.bin", "--cpu", "8088"},
     {"--dev-mem mem.bin", "shorter than 1 MiB (1048575 bytes)"},
     [](const TempDir& dir) { writeSized(dir, "mem.bin", MiB - 1); }},
    {"DevMemNotMappable", {"--dev-mem", "/dev/null", "--cpu", "8088"}, {"--dev-mem /dev/null"}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadMachineInput, testing::ValuesIn(badInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes of arguments and file names that a terminal would act on come out
// as \xNN in the message; valid UTF-8 text stays as it is.
struct QuotedBytes {
    const char* name;
    std::vector<std::string> args;
    // Compared as a prefix. Some rows stop at "No such" and leave the rest of the system's message
    // unchecked.
    std::string expected; // the message's start
};

void PrintTo(const QuotedBytes& c, std::ostream* os) {
    *os << c.name;
}

class MessageQuotes : public testing::TestWithParam<QuotedBytes> {};

// Three checks work together: the message stays one line even when the file name holds a line
// break, it starts with the expected quoting, and no raw control byte is left anywhere in it.
TEST_P(MessageQuotes, ShowControlBytesAndInvalidUtf8AsHex) {
    RunResult r = runProgram({.args = GetParam().args});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.substr(0, GetParam().expected.size()), GetParam().expected);
    // The bound leaves out the final newline, which is allowed. Written as i + 1 < size it is also
    // right for an empty message, where size() - 1 would wrap around to a huge number.
    for (size_t i = 0; i + 1 < r.err.size(); ++i) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the
        // comparison with 0x20. The cast makes it 195.
        unsigned char byte = static_cast<unsigned char>(r.err[i]);
        // Bytes from 0x80 up pass here, because valid UTF-8 text contains them. Whether invalid
        // sequences were turned into hex is decided by the expected prefix.
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int(byte) << " at " << i;
    }
}

// C0 AF and E0 80 AF are overlong forms of a slash and ED A0 80 encodes a surrogate, none of them
// valid UTF-8. C2 9B is well formed but stands for the control U+009B, so it is shown as hex too.
// Its literal is split before "2J" because the hex escape would otherwise take in the digit 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageQuotes,
    testing::Values(
        QuotedBytes{"TitleSequenceInCpu",
                    {"--cpu", "\x1b]0;x\a"},
                    "cardpeek: --cpu \\x1B]0;x\\x07: unknown processor"},
        QuotedBytes{"ControlsInAFileName",
                    {"--from-dump", "a\tb\x7f\r\n", "--cpu", "8088"},
                    "cardpeek: --from-dump a\\x09b\\x7F\\x0D\\x0A: No such file or directory\n"},
        QuotedBytes{"EscapeInAnOptionName", {"--\x1b[2J"}, "cardpeek: --\\x1B[2J: unknown option"},
        QuotedBytes{"EscapeInARomFile",
                    {"--rom", "C8000=\x1b[31mrom", "--cpu", "8088"},
                    "cardpeek: --rom C8000=\\x1B[31mrom: No such file or directory\n"},
        QuotedBytes{"InvalidUtf8",
                    {"--from-dump", "\xff\xc3(\xe2\x82", "--cpu", "8088"},
                    "cardpeek: --from-dump \\xFF\\xC3(\\xE2\\x82: No such"},
        QuotedBytes{"OverlongAndSurrogate",
                    {"--from-dump", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80", "--cpu", "8088"},
                    "cardpeek: --from-dump \\xC0\\xAF\\xE0\\x80\\xAF\\xED\\xA0\\x80: No such"},
        QuotedBytes{"C1ControlInUtf8",
                    {"--from-dump",
                     "x\xc2\x9b"
                     "2J",
                     "--cpu", "8088"},
                    "cardpeek: --from-dump x\\xC2\\x9B2J: No such"},
        QuotedBytes{
            "ValidUtf8Stays",
            {"--from-dump", "d\xc3\xa9j\xc3\xa0-\xe6\xbc\xa2-\xf0\x9f\x98\x80", "--cpu", "8088"},
            "cardpeek: --from-dump d\xc3\xa9j\xc3\xa0-\xe6\xbc\xa2-\xf0\x9f\x98\x80: No such"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program has to run without root's rights, since root reads a file whatever its permission
// bits say. Where that cannot be arranged the test is skipped.
TEST(BadMachineInput, UnreadableFileNamesTheSystemsReason) {
    UnprivilegedRun run;
    if (!run.possible()) {
        GTEST_SKIP() << "running as root without setpriv: a read-only file cannot stop root";
    }
    const TempDir& dir = run.dir();
    writeFile(dir.file("dump.bin"), "dump");
    // Mode 0 takes the read permission from the owner too, so opening the file fails although it
    // exists and is not empty.
    chmod(dir.file("dump.bin").c_str(), 0);
    RunResult r = runProgram(run.options({"--from-dump", "dump.bin", "--cpu", "8088", "/FILE"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "cardpeek: --from-dump dump.bin: Permission denied\n");
    EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT")));
}

TEST(BadMachineInput, UnreadableLiveMemorySaysWhyAndHowToExamineADump) {
    // Unprivileged, /dev/mem cannot be read whether it exists or not.
    UnprivilegedRun run;
    if (!run.possible()) {
        GTEST_SKIP() << "running as root without setpriv: /dev/mem might be readable";
    }
    const TempDir& dir = run.dir();
    // With no machine option at all the program turns to the live memory of this computer, which
    // is the case under test.
    RunResult r = runProgram(run.options({"/FILE"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    // The system's reason after this prefix is left open, because it depends on whether the device
    // is absent or merely closed to this user.
    EXPECT_EQ(r.err.rfind("cardpeek: /dev/mem: ", 0), 0u) << r.err;
    // The message must offer a way out: the options for examining a dump, and below the option
    // that makes one.
    EXPECT_NE(r.err.find("--from-dump FILE --cpu TYPE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--dump-bin"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT")));
}

TEST(InformationOptions, HelpListsTheMachineOptionsAndTheProgramsSwitches) {
    RunResult r = runProgram({.args = {"--help"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // Looks for each piece anywhere in the text, so the help may be reordered or reworded around
    // them. The last piece is a complete example command, which has to stay as it is.
    for (const char* part :
         {"--from-dump FILE", "--from-save FILE", "--extract ADDR=FILE", "--rom ADDR=FILE",
          "--bios FILE", "--dev-mem FILE", "--cpu TYPE", "--dump-bin FILE", "--check", "-h, --help",
          "-V, --version", "/FILE", "/NOPAUSE", "/NOMBCHECK", "CARDPEEK.TXT", "cardpeek(1)",
          "cardpeek --rom C8000=eeprom.bin --cpu 8088 --check /NOPAUSE && flash"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << "help lacks " << part;
    }
}

// The version, then the copyright line and the licence of the LICENSE file.
TEST(InformationOptions, VersionIsTheProjectsVersionAndItsLicence) {
    // /FILE stands in front to show that --version still wins: the run prints the version and
    // exits with 0 instead of starting a report.
    RunResult r = runProgram({.args = {"/FILE", "--version"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::string copyright = "Copyright (c) 2026 the CARDPEEK developers\n";
    EXPECT_EQ(r.out.rfind("cardpeek " + projectVersion() + "\n" + copyright + "MIT License", 0), 0u)
        << r.out;
    const std::string licence = readFile(std::string(CARDPEEK_SOURCE_DIR) + "/LICENSE");
    EXPECT_EQ(licence.rfind("MIT License\n\n" + copyright, 0), 0u) << licence;
}

// -h and -V are the short names of --help and --version, wherever they
// stand before "--"; a word with a single dash means nothing to the report.
TEST(InformationOptions, ShortNamesAreTheLongOptions) {
    struct Case {
        std::vector<std::string> shortForm;
        std::vector<std::string> longForm;
    };
    // The last row has an unknown option after -h and still expects exit code 0: the help request
    // takes effect before the words behind it are judged.
    const Case cases[] = {
        {{"-h"}, {"--help"}},
        {{"-V"}, {"--version"}},
        {{"/FILE", "-V", "/NOPAUSE"}, {"/FILE", "--version", "/NOPAUSE"}},
        {{"--cpu", "8088", "-h", "--frobnicate"}, {"--cpu", "8088", "--help", "--frobnicate"}},
    };
    for (const Case& c : cases) {
        RunResult shortRun = runProgram({.args = c.shortForm});
        RunResult longRun = runProgram({.args = c.longForm});
        EXPECT_EQ(shortRun.exitCode, 0) << testing::PrintToString(c.shortForm);
        EXPECT_EQ(shortRun.err, "");
        // Without this check two runs that both printed nothing would count as equal below.
        EXPECT_FALSE(shortRun.out.empty());
        EXPECT_EQ(shortRun.out, longRun.out) << testing::PrintToString(c.shortForm);
    }
}

// Any other word with a single dash before "--" is refused, wherever it
// stands, rather than ignored while the report reads this computer's
// memory; the line names the word and points to --help.
TEST(InformationOptions, OtherWordsWithASingleDashAreRefused) {
    // The last row puts "--" after the bad word, which does not excuse it, since only words behind
    // "--" belong to the program. A dash alone and -h with an attached value are refused as well.
    const std::vector<std::vector<std::string>> cases = {
        {"-v"}, {"/NOPAUSE", "-x"},   {"-H", "/NOPAUSE"}, {"-help"}, {"-h=x"},
        {"-"},  {"-v", "--", "/FILE"}};
    for (const std::vector<std::string>& params : cases) {
        TempDir dir;
        // The machine itself is complete and valid, so the word with the dash is the one thing
        // left to refuse.
        RunResult r = runProgram({.args = sampleMachine() + params, .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(params);
        EXPECT_EQ(r.out, "");
        // Picks the word the message must name. For /NOPAUSE -x that is the second word, for -H
        // /NOPAUSE the first.
        const std::string word = params[0] == "/NOPAUSE" ? params[1] : params[0];
        EXPECT_EQ(r.err,
                  "cardpeek: " + word + ": unknown option (cardpeek --help lists the options)\n");
        EXPECT_TRUE(namesIn(dir.path()).empty()) << testing::PrintToString(params);
    }
}

// After "--" they are the program's own parameters, which the report
// ignores.
TEST(InformationOptions, WordsAfterTheEndOfOptionsAreTheProgramsOwn) {
    // /NOPAUSE comes first so that the report runs through without waiting for a key. No row has
    // more than three words besides "--", because a fourth would be refused as too many
    // parameters.
    const std::vector<std::vector<std::string>> cases = {{"/NOPAUSE", "--", "-h", "-V"},
                                                         {"/NOPAUSE", "--", "-H", "-v"},
                                                         {"/NOPAUSE", "--", "-help", "-h=x"},
                                                         {"/NOPAUSE", "--", "-"}};
    for (const std::vector<std::string>& params : cases) {
        RunResult r = runProgram({.args = sampleMachine() + params});
        EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(params);
        EXPECT_EQ(r.err, "");
        // The usage text would mean that -h was still taken as an option. The next check makes
        // sure the report also reached its last part.
        EXPECT_EQ(r.out.find("Usage:"), std::string::npos);
        EXPECT_NE(r.out.find("| Part 4 of 4"), std::string::npos) << testing::PrintToString(params);
    }
}

// /dev/full fails each write with ENOSPC, error 28 on Linux, and that number becomes the exit
// code. Help that could not be delivered must not end as a success.
TEST(InformationOptions, HelpOnAFullDeviceIsARuntimeError) {
    RunResult r = runProgram({.args = {"--help"}, .outputKind = Output::DevFull});
    EXPECT_EQ(r.exitCode, 28);
    EXPECT_EQ(r.err, "Runtime error 28 (No space left on device)\n");
}

// A dump of any length from 1 byte to 1 MiB lands at 00000h, the rest reads
// FFh; a shorter one says on standard error which range it covers, so that
// a cut transfer is seen.
struct DumpLength {
    size_t length;
    // The whole of standard error, empty for a dump that fills the space.
    const char* notice;
};

void PrintTo(const DumpLength& c, std::ostream* os) {
    *os << c.length << " bytes";
}

class DumpSize : public testing::TestWithParam<DumpLength> {};

TEST_P(DumpSize, LandsAtZeroWithTheRestFF) {
    TempDir dir;
    std::string dump = pattern(GetParam().length, 3);
    writeFile(dir.file("dump.bin"), dump);
    // Pads the dump to the full space: 0x40000 bytes of dump are followed by 0xC0000 bytes of FFh.
    std::string expected = dump + std::string(MiB - dump.size(), '\xFF');
    std::string snapshot = composed(dir, {"--from-dump", "dump.bin"}, GetParam().notice);
    ASSERT_EQ(snapshot.size(), MiB);
    // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print two strings
    // of 1 MiB.
    EXPECT_TRUE(snapshot == expected);
}

// The last address covered is the length minus one: 0x40000 bytes end at 3FFFF and the gap starts
// at 40000. The first row also checks the singular "1 byte", and MiB - 1 leaves a gap of a single
// address, FFFFF to FFFFF.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DumpSize,
    testing::Values(DumpLength{1, "cardpeek: --from-dump dump.bin: 1 byte, covering 00000 to "
                                  "00000 only; 00001 to FFFFF reads FFh\n"},
                    DumpLength{0x40000, "cardpeek: --from-dump dump.bin: 262144 bytes, covering "
                                        "00000 to 3FFFF only; 40000 to FFFFF reads FFh\n"},
                    DumpLength{MiB - 1, "cardpeek: --from-dump dump.bin: 1048575 bytes, covering "
                                        "00000 to FFFFE only; FFFFF to FFFFF reads FFh\n"},
                    DumpLength{MiB, ""}),
    [](const auto& info) { return std::to_string(info.param.length) + "Bytes"; });

// The notice of a short dump comes before the report, which is unchanged.
TEST(ShortDump, ItsNoticePrecedesAnUnchangedReport) {
    TempDir dir;
    // 0xC0000 is 786432 bytes. Both files hold nothing but FFh and the uncovered part reads FFh
    // too, so the two runs examine identical memory and may differ in the notice alone.
    writeFile(dir.file("short.bin"), std::string(0xC0000, '\xFF'));
    writeFile(dir.file("full.bin"), std::string(MiB, '\xFF'));
    RunResult cut = runProgram(
        {.args = {"--from-dump", "short.bin", "--cpu", "8088", "/NOPAUSE"}, .cwd = dir.path()});
    RunResult full = runProgram(
        {.args = {"--from-dump", "full.bin", "--cpu", "8088", "/NOPAUSE"}, .cwd = dir.path()});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.err, "cardpeek: --from-dump short.bin: 786432 bytes, covering 00000 to BFFFF "
                       "only; C0000 to FFFFF reads FFh\n");
    EXPECT_EQ(full.err, "");
    // Shows that a real report was printed, one that found no BIOS in the empty memory, before the
    // two outputs are compared.
    EXPECT_NE(cut.out.find("I cannot locate the Multi-Floppy BIOS"), std::string::npos);
    EXPECT_EQ(cut.out, full.out);
}

// The notice quotes its file name as the error messages do.
TEST(ShortDump, ItsNoticeShowsControlBytesOfTheNameAsHex) {
    TempDir dir;
    writeFile(dir.file("cut\x1b[31m.bin"), std::string(0x40000, '\xFF'));
    RunResult r =
        runProgram({.args = {"--from-dump", "cut\x1b[31m.bin", "--cpu", "8088", "/NOPAUSE"},
                    .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "cardpeek: --from-dump cut\\x1B[31m.bin: 262144 bytes, covering 00000 to "
                     "3FFFF only; 40000 to FFFFF reads FFh\n");
}

struct RomFit {
    // The address as typed on the command line, in hexadecimal and possibly with leading zeros.
    const char* address;
    size_t length;
    bool fits;
};

void PrintTo(const RomFit& c, std::ostream* os) {
    *os << c.address << " " << c.length << (c.fits ? " fits" : " does not fit");
}

class RomAtTheTop : public testing::TestWithParam<RomFit> {};

// An image fits when address plus length is at most 100000h. F8000 with 0x8000 bytes ends exactly
// there, and one byte more is refused.
TEST_P(RomAtTheTop, FitsUpToFFFFFExactly) {
    const RomFit& rom = GetParam();
    TempDir dir;
    std::string image = pattern(rom.length, 9);
    writeFile(dir.file("rom.bin"), image);
    std::vector<std::string> args = {
        "--rom", std::string(rom.address) + "=rom.bin", "--cpu", "8088", "--dump-bin", "out.bin"};
    RunResult r = runProgram({.args = args, .cwd = dir.path()});
    if (!rom.fits) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("does not fit below 100000"), std::string::npos) << r.err;
        // The refusal has to come before the snapshot is created, or an incomplete out.bin would
        // be left behind. There is then nothing to compare, so the test returns.
        EXPECT_FALSE(fileExists(dir.file("out.bin")));
        return;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Base 16 has to be given, as the text has no 0x prefix. Leading zeros do not count, so
    // 0000000C8000 gives C8000.
    uint32_t address = std::stoul(rom.address, nullptr, 16);
    // Without a dump the space outside the image reads FFh. The replacement below swaps equally
    // many bytes, so the length stays 1 MiB.
    std::string expected(MiB, '\xFF');
    expected.replace(address, image.size(), image);
    EXPECT_TRUE(readFile(dir.file("out.bin")) == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RomAtTheTop,
                         testing::Values(RomFit{"F8000", 0x8000, true},
                                         RomFit{"F8000", 0x8001, false}, RomFit{"FFFFF", 1, true},
                                         RomFit{"FFFFF", 2, false}, RomFit{"00000", MiB, true},
                                         RomFit{"0000000C8000", 16, true}));

// --from-dump stands between two --rom options on purpose: the dump lies beneath the images
// wherever it is named, while among the images a later one covers an earlier one.
TEST(Composition, ImagesGoOverTheDumpInCommandLineOrder) {
    TempDir dir;
    std::string dump = pattern(0xD0000, 1);
    // The two ROMs overlap. a.bin fills C8000 to C9FFF and b.bin C9000 to CAFFF, so C9000 to C9FFF
    // shows which of them was laid down last.
    std::string romA = std::string(0x2000, '\xAA');
    std::string romB = std::string(0x2000, '\xBB');
    std::string bios = pattern(0x3000, 5);
    std::string late = std::string(0x100, '\xCC');
    writeFile(dir.file("dump.bin"), dump);
    writeFile(dir.file("a.bin"), romA);
    writeFile(dir.file("b.bin"), romB);
    writeFile(dir.file("bios.bin"), bios);
    writeFile(dir.file("late.bin"), late);
    std::string snapshot =
        composed(dir,
                 {"--rom", "c9000=b.bin", "--from-dump", "dump.bin", "--rom", "C8000=a.bin",
                  "--bios", "bios.bin", "--rom", "FD080=late.bin"},
                 "cardpeek: --from-dump dump.bin: 851968 bytes, covering 00000 to CFFFF only; "
                 "D0000 to FFFFF reads FFh\n");
    std::string expected = dump + std::string(MiB - dump.size(), '\xFF');
    // These replacements must follow the order of the images on the command line, since each one
    // overwrites what lies under it.
    expected.replace(0xC9000, romB.size(), romB);
    expected.replace(0xC8000, romA.size(), romA); // over the first half of b.bin
    // --bios has no address: the image is placed so that it ends at FFFFF. With 0x3000 bytes it
    // starts at FD000, and late.bin at FD080 falls inside it.
    expected.replace(MiB - bios.size(), bios.size(), bios);
    expected.replace(0xFD080, late.size(), late); // over the BIOS
    ASSERT_EQ(snapshot.size(), MiB);
    EXPECT_TRUE(snapshot == expected);
}

TEST(Composition, DevMemCopiesTheFirstMiBOfADevice) {
    TempDir dir;
    // The 4096 bytes beyond 1 MiB must not reach the snapshot, which the comparison with the first
    // MiB of the pattern checks.
    std::string memory = pattern(MiB + 4096, 7);
    writeFile(dir.file("mem.bin"), memory);
    EXPECT_TRUE(composed(dir, {"--dev-mem", "mem.bin"}) == memory.substr(0, MiB));
    EXPECT_TRUE(composed(dir, {"--dev-mem", "/dev/zero"}) == std::string(MiB, '\0'))
        << "a character device is mapped like /dev/mem";
}

TEST(DumpBin, NeverOverwritesAnExistingFile) {
    TempDir dir;
    writeFile(dir.file("dump.bin"), pattern(100, 2));
    writeFile(dir.file("out.bin"), "keep me");
    RunResult r = runProgram(
        {.args = {"--from-dump", "dump.bin", "--dump-bin", "out.bin"}, .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    // The dump of 100 bytes is short as well, yet the refusal must be the single line, with no
    // notice about the range covered.
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("--dump-bin out.bin: File exists"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("out.bin")), "keep me");
}

TEST(DumpBin, ASnapshotExaminedAgainGivesTheSameReport) {
    TempDir dir;
    RunResult dump =
        runProgram({.args = sampleMachine() + std::vector<std::string>{"--dump-bin", "machine.bin"},
                    .cwd = dir.path()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    RunResult fromImages = runProgram(
        {.args = sampleMachine() + std::vector<std::string>{"/NOPAUSE"}, .cwd = dir.path()});
    // A snapshot holds memory but not the processor, so --cpu has to be given again for the
    // reports to agree.
    RunResult fromDump = runProgram(
        {.args = {"--from-dump", "machine.bin", "--cpu", "8088", "/NOPAUSE"}, .cwd = dir.path()});
    EXPECT_EQ(fromImages.exitCode, 0);
    EXPECT_EQ(fromDump.exitCode, 0);
    // Proves that the report located something at C8000. Two reports on an empty machine would be
    // equal too and show nothing.
    EXPECT_NE(fromDump.out.find("Base address               = C8000"), std::string::npos);
    EXPECT_EQ(fromDump.out, fromImages.out);
}

// Every --cpu name, in any letter case, and the CPU type it gives.
TEST(CpuOption, EveryNameGivesItsProcessorClass) {
    struct Case {
        const char* name;
        const char* cpuType;
    };
    const Case cases[] = {
        {"8086", "8086/8088/80186/80188/V20/V30"},
        {"8088", "8086/8088/80186/80188/V20/V30"},
        {"80186", "8086/8088/80186/80188/V20/V30"},
        {"80188", "8086/8088/80186/80188/V20/V30"},
        {"186", "8086/8088/80186/80188/V20/V30"},
        {"188", "8086/8088/80186/80188/V20/V30"},
        {"v20", "8086/8088/80186/80188/V20/V30"},
        {"V30", "8086/8088/80186/80188/V20/V30"},
        {"80286", "80286"},
        {"286", "80286"},
        {"80386", "80386 or later"},
        {"386", "80386 or later"},
        {"386sx", "80386 or later"},
        {"386DX", "80386 or later"},
        {"80486", "80386 or later"},
        {"486", "80386 or later"},
        {"486Sx", "80386 or later"},
        {"486dx", "80386 or later"},
        {"80586", "80386 or later"},
        {"586", "80386 or later"},
        {"pentium", "80386 or later"},
        {"PENTIUM", "80386 or later"},
        {"80686", "80386 or later"},
        {"686", "80386 or later"},
    };
    TempDir dir;
    writeFile(dir.file("dump.bin"), std::string(MiB, '\xFF')); // an empty machine
    for (const Case& c : cases) {
        RunResult r = runProgram(
            {.args = {"--from-dump", "dump.bin", "--cpu", c.name, "/NOPAUSE"}, .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        // The search includes the label in front and the newline behind, so the class has to be
        // the complete value of that line.
        EXPECT_NE(r.out.find(std::string("CPU type           = ") + c.cpuType + "\n"),
                  std::string::npos)
            << c.name;
    }
}

TEST(CpuOption, LiveSourceTestsThisComputersProcessor) {
#if defined(__x86_64__) || defined(__i386__)
    TempDir dir;
    // Exactly 1 MiB, the smallest file that --dev-mem accepts.
    writeFile(dir.file("mem.bin"), std::string(MiB, '\0'));
    // No --cpu is given here. A dump or ROM image needs one, but --dev-mem stands for this
    // computer, whose processor can be tested directly.
    RunResult live = runProgram({.args = {"--dev-mem", "mem.bin", "/NOPAUSE"}, .cwd = dir.path()});
    EXPECT_EQ(live.exitCode, 0) << live.err;
    // In user mode the nested-task bit can be set, the privilege bits cannot.
    EXPECT_NE(live.out.find("CPU type           = 80386 or later\n"), std::string::npos);
    RunResult given = runProgram(
        {.args = {"--dev-mem", "mem.bin", "--cpu", "286", "/NOPAUSE"}, .cwd = dir.path()});
    EXPECT_NE(given.out.find("CPU type           = 80286\n"), std::string::npos)
        << "--cpu overrides the live test";
#else
    GTEST_SKIP() << "the live FLAGS test needs an x86 processor";
#endif
}

// Machine options are taken off before the program counts its parameters,
// and what is left is split at runs of blanks and control characters.
TEST(ProgramParameters, AreCountedAfterTheMachineOptionsAreTakenOff) {
    struct Case {
        std::vector<std::string> params;
        bool tooMany;
    };
    // The limit is three words after splitting, not three arguments. The third row passes two
    // arguments that hold four words and is refused, while the fourth passes four arguments that
    // hold two words. "--" itself does not count: /NOPAUSE, --weird and x make three.
    const Case cases[] = {
        {{"/NOPAUSE", "/NOMBCHECK", "x"}, false},
        {{"/NOPAUSE", "/NOMBCHECK", "x", "y"}, true},
        {{"/NOPAUSE /NOMBCHECK", "x\ty"}, true},
        {{"  /NOPAUSE\n", "", " ", "x"}, false},
        {{"/NOPAUSE", "--", "--weird", "x"}, false},
        {{"/NOPAUSE", "--", "--weird", "x", "y"}, true},
    };
    TempDir dir;
    writeFile(dir.file("dump.bin"), std::string(MiB, '\xFF')); // an empty machine
    for (const Case& c : cases) {
        // Machine options may stand between the program's parameters.
        std::vector<std::string> args = {"--cpu", "286", c.params[0], "--from-dump", "dump.bin"};
        // The other parameters go behind the machine options, because after a "--" among them
        // --from-dump would be taken for a word of the program. Each row needs at least one
        // parameter, as the first is used above.
        args.insert(args.end(), c.params.begin() + 1, c.params.end());
        RunResult r = runProgram({.args = args, .cwd = dir.path()});
        // Too many parameters also end with exit code 0. The refusal shows in the text on standard
        // output and in the missing first part of the report.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        bool tooMany = r.out.find("More than 3 parameters in command line.") != std::string::npos;
        EXPECT_EQ(tooMany, c.tooMany) << testing::PrintToString(c.params);
        EXPECT_EQ(r.out.find("Part 1 of 4") != std::string::npos, !c.tooMany);
    }
}

} // namespace
} // namespace e2e
