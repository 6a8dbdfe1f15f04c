// --check: the report, the log and the screen exactly as without it, and an
// exit code that tells a script what the run found: 0 for the Multi-Floppy
// BIOS found, sound and well configured, 1 after a PROBLEM of the report or
// for a fault of the card that the ROM map names, 3 after a failed
// self-test, 4 for a run that ends before the report. One line on standard
// error holds the first problem whole. I/O errors, bad machine input and
// Ctrl-C keep their codes.
#include <signal.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/bios_keys.h"
#include "support/image_builder.h"
#include "support/program_texts.h"
#include "support/test_machines.h"

namespace e2e {
namespace {

// The parameterised tests compare both members for equality with the run, so an empty line also
// demands that standard error stays empty.
struct Finding {
    int code;
    std::string line; // on standard error, empty for none
};

// Rebuilds the line that --check writes for a PROBLEM of the report. The text is the report's own
// with its line breaks and indentation folded to single spaces: problem("4", "X") gives "cardpeek:
// --check: Part 4 of 4: PROBLEM - X" and a newline. Tests compare it whole, so a second line on
// standard error fails them.
std::string problem(const std::string& section, const std::string& text) {
    return "cardpeek: --check: Part " + section + " of 4: PROBLEM - " + text + "\n";
}

// The counterpart of problem() for a fault that the ROM map names. The address is written as five
// hex digits, such as C8000, with no segment and offset.
std::string cardFault(const std::string& address, const std::string& text) {
    return "cardpeek: --check: ROM map, the Multi-Floppy BIOS at " + address + ": " + text + "\n";
}

// Kept apart from the table because the terminal test expects the same text. It has to follow the
// report word for word, with the list items run together by single spaces.
const std::string notFound =
    "I cannot locate the Multi-Floppy BIOS Some possibilities: * EEPROM on XT-FDC not flashed "
    "(i.e. is empty). * EEPROM on XT-FDC not enabled (via appropriate jumper/switch). * EEPROM "
    "on XT-FDC is faulty. * EEPROM on XT-FDC has corrupted contents. * EEPROM on XT-FDC at an "
    "inappropriate address: - you set the EEPROM address jumpers/switches wrongly? - "
    "conflicting with something else? - try another address * Faulty XT-FDC card. * In the "
    "EEPROM is something other than the Multi-Floppy BIOS. * Updated version of this program "
    "required.";

// The size appears twice because two report lines meet here: one ends with it and the next begins
// with it. The byte counts units of 512 bytes in hex, so 0B is 11 units or 5.5 KB, and the result
// ends "equates to 5.5 KB 5.5 KB". The caller appends what is wrong with that size, beginning with
// a space.
std::string sizeProblem(const std::string& byte, const std::string& size) {
    return "The size byte (third byte) is " + byte + " which equates to " + size + " " + size;
}

// What every test machine's report finds: the whole problem, its lines
// joined, or the map's fault of the card the report found.
const std::map<std::string, Finding>& findings() {
    // Keyed by the machine's name, so a new machine in test_machines needs an entry here before
    // its test can pass. An entry with code 0 has an empty line, one with code 1 the line of its
    // problem or fault.
    static const std::map<std::string, Finding> all = {
        {"typical_xt_c8000", {0, ""}},
        {"nothing_found", {1, problem("3", notFound)}},
        {"bios_without_expansion_roms",
         {1, problem("2", "That particular motherboard BIOS is known NOT to support BIOS "
                          "expansion ROM's. Support is needed because the BIOS used for the "
                          "XT-FDC card, the Multi-Floppy BIOS, takes the form of a BIOS "
                          "expansion ROM.")}},
        {"class_mismatch_80286_xt_bios",
         {1, problem("2", "The CPU is an 80286 but the motherboard BIOS is an XT-class one.")}},
        {"no_line_2_at_class_80386", {0, ""}},
        {"four_lines_xt", {0, ""}},
        {"multiple_addresses",
         {1, problem("3", "The Multi-Floppy BIOS appears at multiple addresses. A list of those "
                          "addresses follows: Address = C8000 Address = D8000 Some "
                          "possibilities: * Faulty XT-FDC card. * xxxxxx. * xxxxxx. * "
                          "xxxxxx.")}},
        {"signature_without_mark_d0000",
         {1, problem("3", "Corrupted BIOS ? The string of 'Multi-Floppy BIOS, Version 2.2' was "
                          "located at address D000:1396 I.e. The BIOS ROM of the XT-FDC starts "
                          "at D0000. Problem: The first two bytes of the ROM are not AAh and "
                          "55h.")}},
        {"signature_without_mark_f4000_ibm5150",
         {1, problem("3", "Corrupted BIOS ? The string of 'Multi-Floppy BIOS, Version 2.2' was "
                          "located at address F400:1396 I.e. The BIOS ROM of the XT-FDC starts "
                          "at F4000. Problem: The first two bytes of the ROM are not AAh and "
                          "55h. Possible cause: ROM is located in segment F.")}},
        {"partial_signature_1445",
         {1, problem("3", "Corrupted BIOS ? There is a BIOS ROM at D0000. Within that ROM at "
                          "offset 1445 is \"Multi-Floppy\". But what I do not see straight "
                          "after that is \" BIOS, Version \".")}},
        {"segment_b",
         {1, problem("3", "The Multi-Floppy BIOS is in segment 'A' or segment 'B'. That is an "
                          "invalid location for the BIOS.")}},
        {"segment_f_ibm5150",
         {1, problem("3", "The Multi-Floppy BIOS is in segment 'F'. That is not a valid "
                          "location for the BIOS. Note that on the IBM 5150, addresses F0000 "
                          "through F3FFF are in use by the motherboard.")}},
        {"not_2kb_aligned_c8400",
         {1, problem("3", "The Multi-Floppy BIOS is located at an address that is not a "
                          "multiple of 2 KB [800 hex].")}},
        {"not_8kb_aligned_c9000", {0, ""}}, // a WARNING only
        // The report only warns; the BIOS does not run a ROM in the first 640 KB.
        {"conventional_memory_90000",
         {1, cardFault("90000", "outside the PC/XT BIOS scan, C8000-EFFFF: the BIOS will not "
                                "run it")}},
        {"size_00",
         {1, problem("3", "The size byte (third byte) of the BIOS expansion ROM is 00h A size "
                          "of 0 KB is illegal. The BIOS expansion ROM is corrupt.")}},
        {"size_0b",
         {1, problem("3", sizeProblem("0B", "5.5 KB") +
                              " is not a whole number (1,2,3,...) I have never encountered "
                              "that in a BIOS expansion ROM. I highly suspect that the BIOS "
                              "expansion ROM is corrupt.")}},
        {"size_06",
         {1, problem("3", sizeProblem("06", "3 KB") +
                              " is not a multiple of 2 KB. All BIOS expansion ROM's that I have "
                              "encountered, have a size byte that equates to a multiple of 2 "
                              "KB. That is because of the way that the IBM PC's POST is coded "
                              "(searches for expansion ROM's in 2 KB increments). I highly "
                              "suspect that the BIOS expansion ROM is corrupt.")}},
        {"size_44",
         {1, problem("3", "The size byte (third byte) is 44 which equates to 34 KB The largest "
                          "ROM size for the XT-IDE card is 32 KB. The BIOS expansion ROM must "
                          "be corrupt.")}},
        {"size_04",
         {1, problem("3", "The size byte (third byte) is 04 which equates to 2 KB The smallest "
                          "ROM size for the XT-IDE card is 4 KB. The BIOS expansion ROM must be "
                          "corrupt.")}},
        {"bad_checksum",
         {1, problem("3", "The 8-bit checksum of the declared size is 7F. Instead, it must be "
                          "00.")}},
        {"ibm5170_e0000_segment_sums_00", {0, ""}},
        {"ibm5170_e0000_segment_sums_3c",
         {1, problem("4", "Condition: IBM 5170 BIOS, and the Multi-Floppy BIOS is at E0000. "
                          "Therefore, the 8-bit checksum of segment E must be 00. It is 3C, "
                          "not 00.")}},
        {"ibm5170_c8000", {0, ""}},
        {"nombcheck", {0, ""}},
    };
    // The map is built on the first call and lives until the program ends. Each call returns the
    // same object, which is what lets the test compare an iterator from one call with end() from
    // another.
    return all;
}

// An empty fixture that carries the parameter: one test for each machine in
// test_machines::machines().
class CheckedReport : public testing::TestWithParam<test_machines::Machine> {};

// The reviewed report and log of each machine, now with an exit code.
TEST_P(CheckedReport, IsTheReviewedReportWithTheFindingsExitCode) {
    const test_machines::Machine& machine = GetParam();
    const auto expected = findings().find(machine.name);
    // This has to be an ASSERT, since the iterator is dereferenced below and end() must not be.
    ASSERT_NE(expected, findings().end()) << "no finding given for " << machine.name;
    // The directory is also the program's working directory, so the relative image name resolves
    // there and the log CARDPEEK.TXT lands there, apart from the logs of other tests.
    TempDir dir;
    image::writeFile(dir.file("machine.bin"), machine.build());
    std::vector<std::string> args{"--from-dump", "machine.bin", "--check", "--cpu", machine.cpu};
    // The machine's own switches go after the options of the test, in the order in which the
    // machine lists them.
    args.insert(args.end(), machine.switches.begin(), machine.switches.end());

    const RunResult run = runProgram({.args = args, .cwd = dir.path(), .input = "k"});
    // A run that was cut short has no exit code or output worth comparing, so the test stops here.
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, expected->second.code) << run.err;
    EXPECT_EQ(run.err, expected->second.line);
    const std::string name = machine.name;
    // Standard output is compared unmasked, byte for byte, so --check may not add even a blank
    // line to the report.
    EXPECT_EQ(run.out, readFile(goldenDir + name + ".stdout"));
    // The log holds a time stamp that differs from run to run; it is masked before the comparison
    // with the stored text.
    EXPECT_EQ(maskTimeStamp(readFile(dir.file("CARDPEEK.TXT"))),
              readFile(goldenDir + name + ".txt"));
}

// The machine's name serves three purposes: test name suffix, key in findings() and stem of the
// golden files. GoogleTest requires the suffix to be unique and made of letters, digits and
// underscores, so a renamed machine needs its entry and both files renamed too.
INSTANTIATE_TEST_SUITE_P(Machines, CheckedReport, testing::ValuesIn(test_machines::machines()),
                         [](const auto& info) { return std::string(info.param.name); });

// One machine for each source of the verdict beside the report machines
// above: the card faults of the ROM map, and the report's problem where the
// map used to advise the place. Each with its exit code and its line.
struct VerdictSource {
    const char* name;
    const char* cpu;
    // A function instead of the bytes themselves, so the image is built when its test runs and not
    // when the cases are registered.
    std::function<image::Bytes()> build;
    // Appended after --cpu. Each case includes /NOPAUSE, because the test supplies no keys.
    std::vector<std::string> switches;
    Finding finding;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter. Without
// it a failure message would dump the struct's raw bytes.
void PrintTo(const VerdictSource& c, std::ostream* os) {
    *os << c.name;
}

// Makes the address space of a test machine: the motherboard BIOS first, then each ROM at its
// physical address. Without a second argument the BIOS is that of the IBM 5160.
image::Bytes xtWith(const std::vector<std::pair<uint32_t, image::Bytes>>& roms,
                    const image::Bytes& bios = image::knownBios(bios_keys::ibm5160)) {
    image::Bytes space = image::machineWithBios(bios);
    for (const auto& [address, rom] : roms) {
        // ROMs are placed in the order of the list, so the caller decides which comes last should
        // two of them overlap.
        image::place(space, address, rom);
    }
    return space;
}

// Makes a ROM whose configuration is at fault while the ROM itself must stay sound. Were its
// checksum broken, the report would have a PROBLEM of its own and --check would name that instead
// of the fault in the configuration.
image::Bytes cardSharingIrq6() {
    image::Bytes fdc = image::multiFloppyRom();
    image::FdcConfigBlock block;
    // The 6 is the IRQ. FDC 0 keeps the block's default entry, which the expected line puts on IRQ
    // 6 as well, and the block's sharing flag is left as it is by default.
    block.fdcs[1] = {0x370, 6, 3};
    image::putFdcConfig(fdc, block);
    return fdc;
}

// Kept separate from CheckedReport because these machines have no golden files; their tests look
// at the exit code and standard error alone.
class CheckVerdict : public testing::TestWithParam<VerdictSource> {};

TEST_P(CheckVerdict, TellsTheSourceByExitCodeAndLine) {
    const VerdictSource& c = GetParam();
    TempDir dir;
    image::writeFile(dir.file("machine.bin"), c.build());
    std::vector<std::string> args{"--from-dump", "machine.bin", "--check", "--cpu", c.cpu};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const RunResult run = runProgram({.args = args, .cwd = dir.path()});
    ASSERT_FALSE(run.timedOut);
    // Code and line are checked separately, so a failure shows whether the verdict, its wording or
    // both went wrong.
    EXPECT_EQ(run.exitCode, c.finding.code) << run.err;
    EXPECT_EQ(run.err, c.finding.line);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CheckVerdict,
    testing::Values(
        VerdictSource{"SoundAndWellPlaced",
                      "8088",
                      [] {
                          // The case without a finding: the card sits at C8000, the first address
                          // of the BIOS scan, and nothing may be written to standard error.
                          return xtWith({{0xC8000, image::multiFloppyRom()}});
                      },
                      {"/NOPAUSE"},
                      {0, ""}},
        VerdictSource{"ConfigurationProblem",
                      "8088",
                      [] {
                          // Same place as in the case before, so the configuration is the one
                          // thing that can turn the 0 into a 1.
                          return xtWith({{0xC8000, cardSharingIrq6()}});
                      },
                      {"/NOPAUSE"},
                      {1, cardFault("C8000", "FDC 0 and FDC 1 on IRQ 6 without the sharing flag")}},
        VerdictSource{
            "SteppedOverByAnotherRom",
            "8088",
            [] {
                // The size byte 20h declares 32 units of 512 bytes, or 4000h bytes, so the first
                // ROM claims C8000 to CBFFF. The second starts at CA000, inside that range, and a
                // scan that goes on after the declared end does not see it.
                return xtWith({{0xC8000, image::expansionRom(0x20, "Hard Disk BIOS", 0, 0x2000)},
                               {0xCA000, image::multiFloppyRom()}});
            },
            {"/NOPAUSE"},
            {1,
             cardFault("CA000",
                       "inside the ROM at C8000-CBFFF: the BIOS steps over it and never runs it")}},
        VerdictSource{
            "OutsideTheAtScan",
            "80286",
            [] {
                // E0000 lies within the XT scan, which goes to EFFFF, but past the end of the AT
                // scan at DFFFF. The case therefore needs the AT-class machine: the address alone
                // is not the fault.
                return xtWith({{0xE0000, image::multiFloppyRom()}},
                              image::knownBios(bios_keys::modularNoLine2, 0xFC));
            },
            {"/NOPAUSE"},
            {1, cardFault("E0000",
                          "outside the AT BIOS scan, C8000-DFFFF: the BIOS will not run it")}},
        VerdictSource{"BiosWithoutExpansionRomsUnderNoMbCheck",
                      "8088",
                      [] {
                          // The table above has a similar machine, bios_without_expansion_roms,
                          // whose finding is a PROBLEM of Part 2. Here /NOMBCHECK is given and the
                          // expected line comes from the ROM map, so the switch must not turn the
                          // verdict into 0.
                          return xtWith({{0xC8000, image::multiFloppyRom()}},
                                        image::knownBios(bios_keys::ibm5150First, 0xFF));
                      },
                      {"/NOMBCHECK", "/NOPAUSE"},
                      {1, cardFault("C8000", "the motherboard BIOS runs no expansion ROMs")}},
        VerdictSource{"SegmentFThatTheMapNoLongerOffers",
                      "8088",
                      [] {
                          // F0000 is also beyond the XT scan, yet the expected line is the
                          // report's PROBLEM and not a fault of the map. The note on the IBM 5150
                          // that segment_f_ibm5150 expects is absent, since this BIOS is that of
                          // the 5160.
                          return xtWith({{0xF0000, image::multiFloppyRom()}});
                      },
                      {"/NOPAUSE"},
                      {1, problem("3", "The Multi-Floppy BIOS is in segment 'F'. That is not a "
                                       "valid location for the BIOS.")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Warnings are no finding: the line names the problem that follows them.
TEST(CheckAfterAWarning, TheLineNamesTheProblemThatFollows) {
    TempDir dir;
    image::Bytes space = image::machineWithBios(image::knownBios(bios_keys::ibm5160));
    image::Bytes rom = image::multiFloppyRom();
    // The sound ROM adds up to 00, so one more in its last byte gives 01. The cast keeps the byte
    // at 8 bits: FF would become 00, which still raises the sum by one modulo 256.
    rom.back() = static_cast<uint8_t>(rom.back() + 1); // the sum ends in 01
    // With a sound ROM this address gives the ROM map's fault, as conventional_memory_90000 shows.
    // The broken checksum adds a PROBLEM to the report, and that takes precedence.
    image::place(space, 0x90000, rom);                 // in conventional memory: a warning
    image::writeFile(dir.file("machine.bin"), space);
    const RunResult run =
        runProgram({.args = {"--check", "--from-dump", "machine.bin", "--cpu", "8088", "/NOPAUSE"},
                    .cwd = dir.path()});
    // Makes sure that the warning was really printed; otherwise the test would say nothing about a
    // problem that follows one.
    EXPECT_NE(run.out.find(" WARNING - The Multi-Floppy BIOS is located in conventional"),
              std::string::npos);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, problem("3", "The 8-bit checksum of the declared size is 01. Instead, "
                                    "it must be 00."));
}

// On a terminal the screen is the same byte for byte, and the line that
// names the problem follows the whole report.
TEST(CheckOnATerminal, TheScreenIsUnchangedAndTheProblemLineComesLast) {
    // No Multi-Floppy BIOS is given, so the report has the PROBLEM of notFound. With /NOPAUSE both
    // runs go through without keys and can be compared byte for byte.
    const std::vector<std::string> machine = {"--bios", sampleBios, "--cpu", "8088", "/NOPAUSE"};
    const PtyResult plain = runOnTerminal({.args = machine});
    // The vector type is spelled out because a bare braced list cannot be an operand of +.
    const PtyResult checked =
        runOnTerminal({.args = std::vector<std::string>{"--check"} + machine});
    // Without --check a run that reports a problem still exits with 0; the same machine gives 1
    // below.
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(checked.exitCode, 1) << checked.output;
    std::string line = problem("3", notFound);
    // The terminal turns a line feed into carriage return and line feed. The newline is the last
    // character of the line, so inserting at size() - 1 puts the carriage return right before it.
    line.insert(line.size() - 1, "\r");
    const std::string reset = "\x1b[0m";
    // The comparison below cuts the reset off the end of the plain output, so it must be certain
    // first that the output ends with it.
    ASSERT_EQ(plain.output.substr(plain.output.size() - reset.size()), reset);
    // The expected screen is the plain one with the problem line slipped in before the closing
    // colour reset. The reset thus remains the last thing sent to the terminal.
    EXPECT_EQ(checked.output,
              plain.output.substr(0, plain.output.size() - reset.size()) + line + reset);
}

// A run whose self-test fails (the host program built with a buffer test
// that finds a stuck bit) examines nothing: 0 as ever, 3 with --check.
TEST(CheckAfterTheSelfTest, AFailedSelfTestIsExitCode3) {
    // Both runs use the same program and machine, so the exit code and standard error differ
    // through --check alone.
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "with --check" : "without --check");
        std::vector<std::string> args = sampleMachine() + std::vector<std::string>{"/NOPAUSE"};
        if (check) {
            args.insert(args.begin(), "--check");
        }
        // A separate build of the program, named by a macro from the build, takes the place of the
        // usual one.
        const RunResult run = runProgram({.args = args, .program = CARDPEEK_BAD_RAM_BINARY});
        EXPECT_NE(run.out.find("Testing this program's data buffers ... FAILED\n"
                               "Bad RAM in computer?\n"
                               "Aborting ...\n"),
                  std::string::npos)
            << run.out;
        // The 3 keeps a failed self-test apart from a PROBLEM, which is 1, and from a run without
        // a report, which is 4.
        EXPECT_EQ(run.exitCode, check ? 3 : 0);
        EXPECT_EQ(run.err, check ? "cardpeek: --check: the test of this program's data buffers "
                                   "FAILED (bad RAM?), so nothing was examined\n"
                                 : "");
    }
}

// A help request and too many parameters end before the report: nothing
// was found, so a script must not go on.
TEST(CheckBeforeTheReport, ARunWithoutAReportIsExitCode4) {
    // Two help requests, the second with another switch after it, and one list that is too long.
    // /NOPAUSE counts as a parameter too: with a, b and c it makes four, one over the limit of 3.
    const std::vector<std::vector<std::string>> cases = {
        {"?"}, {"/HELP", "/FILE"}, {"/NOPAUSE", "a", "b", "c"}};
    for (const std::vector<std::string>& params : cases) {
        const RunResult run =
            runProgram({.args = std::vector<std::string>{"--check"} + sampleMachine() + params});
        EXPECT_EQ(run.exitCode, 4) << testing::PrintToString(params);
        EXPECT_EQ(run.err, "cardpeek: --check: no report was made (help text or more than 3 "
                           "parameters), so nothing was examined\n");
        // The self-test comes before the parameters take effect, so its success must show even
        // here. This also rules out that the run ended for the reason that gives code 3.
        EXPECT_NE(run.out.find(program_texts::selfTestPassed), std::string::npos);
    }
}

// Runs that the program does not end itself keep their codes, --check or
// not: I/O errors, bad machine input, Ctrl-C.
struct KeptCode {
    const char* name;
    std::vector<std::string> args;
    // Where standard output goes. The I/O error cases rely on it to make the program's writes
    // fail.
    Output output;
    // One value for both passes of the test, since --check must not change it.
    int code;
    // Just the start of the message is fixed here; the test checks separately that the message is
    // a single line.
    const char* errStart;
};

void PrintTo(const KeptCode& c, std::ostream* os) {
    *os << c.name;
}

class CheckKeepsTheOtherCodes : public testing::TestWithParam<KeptCode> {};

TEST_P(CheckKeepsTheOtherCodes, ForRunsThatTheProgramDoesNotEndItself) {
    const KeptCode& c = GetParam();
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "with --check" : "without --check");
        std::vector<std::string> args = c.args;
        if (check) {
            args.insert(args.begin(), "--check");
        }
        // Created inside the loop, so the second pass does not find files that the first one left.
        TempDir dir;
        const RunResult run = runProgram({.args = args, .cwd = dir.path(), .outputKind = c.output});
        EXPECT_EQ(run.exitCode, c.code);
        // One line in total means that --check has not added a verdict of its own below the error
        // message.
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        // rfind with position 0 can match at the very start and nowhere else, so this is a test
        // for a prefix.
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    }
}

// This machine lacks the Multi-Floppy BIOS, so a completed run with --check would exit with 1. The
// codes 28 and 32 expected below thus show that a write error outranks the finding.
const std::vector<std::string> problemMachine = {"--bios", sampleBios, "--cpu", "8088", "/NOPAUSE"};

// The first two cases fail while writing the report and exit with the system's error number. The
// other two are refused for their input, one for lack of --cpu and one for a file that does not
// exist, and exit with 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckKeepsTheOtherCodes,
    testing::Values(KeptCode{"FullDisk", problemMachine, Output::DevFull, 28, "Runtime error 28 "},
                    KeptCode{"ClosedPipe", problemMachine, Output::BrokenPipe, 32,
                             "Runtime error 32 "},
                    KeptCode{"ImageWithoutCpu",
                             {"--bios", sampleBios, "/NOPAUSE"},
                             Output::Capture,
                             2,
                             "cardpeek: --bios "},
                    KeptCode{"MissingImage",
                             {"--rom", "C8000=nothere.bin", "--cpu", "8088"},
                             Output::Capture,
                             2,
                             "cardpeek: --rom C8000=nothere.bin: No such file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the suite name with the parameterised tests, because those are registered
// under the prefix "Cases/".
TEST(CheckKeepsTheOtherCodes, CtrlCIs255) {
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "with --check" : "without --check");
        // /NOPAUSE is left out on purpose: the run has to stop at a key prompt for the Ctrl-C to
        // be sent there.
        std::vector<std::string> args = {"--bios", sampleBios, "--cpu", "8088"};
        if (check) {
            args.insert(args.begin(), "--check");
        }
        // The byte 03 is what the Ctrl-C key sends. It goes out once the prompt is on the screen,
        // so the run is known to be waiting by then.
        const PtyResult run = runOnTerminal(
            {.args = args, .steps = {{.waitFor = program_texts::keyPrompt, .send = "\x03"}}});
        EXPECT_TRUE(run.stepsDone);
        EXPECT_EQ(run.exitCode, 255) << run.output;
        // An interrupted run has no verdict. The terminal receives standard error as well, so a
        // line from --check would show up in this output.
        EXPECT_EQ(run.output.find("--check:"), std::string::npos) << run.output;
    }
}

// --check judges the report, so it does not go with the options that
// replace it.
TEST(CheckKeepsTheOtherCodes, WithAnOptionThatReplacesTheReportIsBadInput) {
    // The first word of each list is the option in conflict, which the message must name; out.bin
    // is merely its argument.
    const std::vector<std::vector<std::string>> cases = {{"--rom-map"}, {"--dump-bin", "out.bin"}};
    for (const std::vector<std::string>& replacing : cases) {
        TempDir dir;
        const RunResult run =
            runProgram({.args = sampleMachine() + std::vector<std::string>{"--check"} + replacing,
                        .cwd = dir.path()});
        EXPECT_EQ(run.exitCode, 2);
        // Empty output shows that the combination is refused before the banner or the self-test is
        // printed.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        EXPECT_EQ(run.err.rfind("cardpeek: --check: cannot be combined with " + replacing[0], 0),
                  0u)
            << run.err;
        // The refusal must also come before the dump is opened for writing. This matters for the
        // --dump-bin case; --rom-map names no file.
        EXPECT_FALSE(fileExists(dir.file("out.bin")));
    }
}

} // namespace
} // namespace e2e
