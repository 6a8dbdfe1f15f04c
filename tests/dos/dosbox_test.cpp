// End-to-end tests of CARDPEEK.COM in DOSBox, run headless.
//
// Each test lays out a directory that DOSBox mounts as drive C: (the DOS
// programs, the test ROM images, a key file for redirected standard input
// and a batch file RUN.BAT), runs DOSBox on it and reads back what the DOS
// programs left there. Exit codes come back through a batch ladder of
// "IF ERRORLEVEL n SET RC=n" lines written to a file.
//
// The reports are checked against the host build: DUMPMEM.COM writes the
// emulated machine's 1 MiB address space to a file in the same DOSBox run,
// and build/cardpeek examines that dump with --cpu 80386. The log files of
// both must be equal byte for byte but for the time stamp.
//
// DOSBox, the host build and the other host programs run through the
// tests' process runner: their arguments are passed as they are, with no
// shell in between, and every run has a time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/test_text.h"

namespace fs = std::filesystem;

namespace {

using e2e::readFile;
using e2e::writeFile;

// Time limits of one run: DOSBox with its batch file; a host program.
constexpr int dosBoxTimeLimitMs = 120000;
constexpr int hostTimeLimitMs = 30000;

// The blank-separated words of a command line, as arguments.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> found;
    for (std::string word; in >> word;) {
        found.push_back(word);
    }
    return found;
}

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string unixLineEnds(std::string text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result += text[i];
    }
    return result;
}

// Line 4 of the log header holds the time stamp; it is checked for its
// form and then blanked, so that two logs of different runs compare.
std::string withoutTimeStamp(const std::string& log) {
    static const std::regex stampLine(
        R"(\*  Executed: \d\d/\d\d/\d{4} \d\d:\d\d:\d\d  \(dd/mm/yyyy hh:mm:ss\))");
    std::vector<std::string> lines = splitLines(log, "\r\n");
    if (lines.size() < 4 || !std::regex_match(lines[3], stampLine)) {
        ADD_FAILURE() << "log header line 4 is not a time stamp line";
        return log;
    }
    lines[3] = "*  Executed: <time stamp>";
    std::string result;
    for (const std::string& line : lines) {
        result += line + "\r\n";
    }
    return result;
}

// Batch lines that record the exit code of the command before them in `file`.
std::vector<std::string> recordExitCode(const std::string& file) {
    std::vector<std::string> lines;
    for (int code = 1; code <= 255; ++code) {
        lines.push_back("IF ERRORLEVEL " + std::to_string(code) +
                        " SET RC=" + std::to_string(code));
    }
    lines.push_back("ECHO %RC%>" + file);
    return lines;
}

// A command whose exit code is recorded in `file`.
std::vector<std::string> command(const std::string& line, const std::string& file) {
    std::vector<std::string> lines{"SET RC=0", line};
    const std::vector<std::string> ladder = recordExitCode(file);
    lines.insert(lines.end(), ladder.begin(), ladder.end());
    return lines;
}

std::string testName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

// DOSBox's MOUNT takes a host directory without quotes.
std::string dosBoxPath(const fs::path& directory) {
    const std::string path = directory.string();
    EXPECT_EQ(path.find_first_of(" '\""), std::string::npos)
        << "DOSBox cannot mount a directory whose path holds blanks or quotes: " << path;
    return path;
}

// One DOSBox machine with drive C: in a directory of its own.
class DosMachine {
  public:
    DosMachine() : dir_(fs::path(DOS_RUN_ROOT) / testName()) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const char* program : {"CARDPEEK.COM", "CARDMAP.COM", "PLACEROM.COM", "DUMPMEM.COM",
                                    "SCRDUMP.COM", "ROWS50.COM", "PUSHKEY.COM"}) {
            fs::copy_file(fs::path(DOS_PROGRAM_DIR) / program, dir_ / program);
        }
        for (const char* rom : {"MFBIOS.BIN", "MFBAD.BIN", "MFCONF.BIN", "MFCTRL.BIN"}) {
            fs::copy_file(fs::path(TEST_ROM_DIR) / rom, dir_ / rom);
        }
        writeFile(dir_ / "KEY.TXT", "k");
    }

    const fs::path& dir() const { return dir_; }

    // Extra drives: letter and directory, and whether it is a read-only CD-ROM.
    // A floppy image as drive `letter`, written through.
    void mountImage(char letter, const fs::path& image) {
        mounts_.push_back("-c");
        mounts_.push_back("imgmount " + std::string(1, letter) + " " + dosBoxPath(image) +
                          " -t floppy");
    }

    void mount(char letter, const fs::path& directory, bool cdrom) {
        mounts_.push_back("-c");
        mounts_.push_back("mount " + std::string(1, letter) + " " + dosBoxPath(directory) +
                          (cdrom ? " -t cdrom" : ""));
    }

    // Runs the batch lines with C: as the current drive and DOSBox's echo off.
    void run(const std::vector<std::string>& lines) {
        std::string batch = "@ECHO OFF\r\n";
        for (const std::string& line : lines) {
            batch += line + "\r\n";
        }
        batch += "EXIT\r\n";
        writeFile(dir_ / "RUN.BAT", batch);
        std::vector<std::string> args{"-conf", DOSBOX_CONF, "-c", "mount c " + dosBoxPath(dir_)};
        args.insert(args.end(), mounts_.begin(), mounts_.end());
        args.insert(args.end(), {"-c", "c:", "-c", "RUN.BAT"});
        const e2e::RunResult result = e2e::runProgram(
            {.args = args,
             .cwd = dir_,
             .inputKind = e2e::Input::DevNull,
             .env = {{"HOME", dir_}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
             .program = DOSBOX_PROGRAM,
             .timeoutMs = dosBoxTimeLimitMs});
        const fs::path log = dir_ / "dosbox.log";
        writeFile(log, result.out + result.err);
        ASSERT_FALSE(result.timedOut) << "DOSBox did not end in time; see " << log;
        ASSERT_EQ(result.exitCode, 0) << "DOSBox did not end normally; see " << log;
    }

    std::string file(const std::string& name) const {
        EXPECT_TRUE(fs::exists(dir_ / name)) << name << " was not written";
        return readFile(dir_ / name);
    }

    int exitCode(const std::string& file) const {
        const std::string text = this->file(file);
        return std::atoi(text.c_str());
    }

  private:
    fs::path dir_;
    std::vector<std::string> mounts_; // DOSBox's arguments for the extra drives
};

// The host build run on a dump in a directory of its own, with the
// blank-separated `switches`, one key "k" as standard input and standard
// output into stdout.txt there; its exit code (-1 when it did not exit).
int runHost(const fs::path& dir, const std::string& switches, const fs::path& dump) {
    fs::create_directories(dir);
    std::vector<std::string> args{"--from-dump", dump, "--cpu", "80386"};
    const std::vector<std::string> programSwitches = words(switches);
    args.insert(args.end(), programSwitches.begin(), programSwitches.end());
    const e2e::RunResult run = e2e::runProgram({.args = args,
                                                .cwd = dir,
                                                .input = "k",
                                                .outputKind = e2e::Output::File,
                                                .outputFile = "stdout.txt",
                                                .program = HOST_CARDPEEK,
                                                .timeoutMs = hostTimeLimitMs});
    writeFile(dir / "stderr.txt", run.err);
    return run.exitCode;
}

// The host build's --rom-map of a memory source, as it writes it to a file.
std::string hostMap(const fs::path& dir, const std::vector<std::string>& source) {
    std::vector<std::string> args = source;
    args.push_back("--rom-map");
    const e2e::RunResult run = e2e::runProgram(
        {.args = args, .cwd = dir, .program = HOST_CARDPEEK, .timeoutMs = hostTimeLimitMs});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

bool everyLineEndIsCrLf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            return false;
        }
    }
    return true;
}

// --- /FILE runs: the log equals the host's log of the same memory ----------

struct PlacedRom {
    const char* name;
    const char* image; // empty: DOSBox's own machine, nothing placed
    const char* segment;
    std::vector<std::string> expected; // texts the log must hold
    std::vector<std::string> absent;   // texts the log must not hold
};

// Test cases print as their names.
void PrintTo(const PlacedRom& value, std::ostream* out) {
    *out << value.name;
}

class FileRun : public testing::TestWithParam<PlacedRom> {};

TEST_P(FileRun, LogEqualsTheHostLogOfTheSameMemory) {
    const PlacedRom& rom = GetParam();
    DosMachine machine;
    std::vector<std::string> lines;
    if (rom.image[0] != '\0') {
        lines = command(std::string("PLACEROM ") + rom.image + " " + rom.segment, "PLACED.TXT");
    }
    lines.push_back("DUMPMEM MEM.BIN");
    const std::vector<std::string> run =
        command("CARDPEEK /FILE /NOPAUSE < KEY.TXT > OUT.TXT", "RC.TXT");
    lines.insert(lines.end(), run.begin(), run.end());
    machine.run(lines);
    if (rom.image[0] != '\0') {
        ASSERT_EQ(machine.exitCode("PLACED.TXT"), 0) << "the ROM image was not placed";
    }
    EXPECT_EQ(machine.exitCode("RC.TXT"), 0);
    const std::string log = machine.file("CARDPEEK.TXT");
    for (const std::string& text : rom.expected) {
        EXPECT_TRUE(contains(log, text)) << "missing: " << text;
    }
    for (const std::string& text : rom.absent) {
        EXPECT_FALSE(contains(log, text)) << "unexpected: " << text;
    }

    const fs::path host = machine.dir() / "host";
    ASSERT_EQ(runHost(host, "/FILE /NOPAUSE", machine.dir() / "MEM.BIN"), 0);
    EXPECT_EQ(withoutTimeStamp(log), withoutTimeStamp(readFile(host / "CARDPEEK.TXT")));
    // Standard output was redirected: the same clean report as the host's.
    EXPECT_EQ(unixLineEnds(machine.file("OUT.TXT")), readFile(host / "stdout.txt"));
}

const std::string foundLine = ">>> Found";
const std::string lastSection = "| Part 4 of 4";

INSTANTIATE_TEST_SUITE_P(
    DosBox, FileRun,
    testing::Values(
        PlacedRom{"DosBoxMachine",
                  "",
                  "",
                  {"BIOS identified as    = [UNABLE TO IDENTIFY]",
                   "CPU type           = 80386 or later",
                   " PROBLEM - I cannot locate the Multi-Floppy BIOS"},
                  {foundLine, lastSection}},
        PlacedRom{"SoundRomAtD0000",
                  "MFBIOS.BIN",
                  "D000",
                  {foundLine, "Base address               = D0000\r\n", "| Part 1 of 4",
                   "| Part 2 of 4", "| Part 3 of 4", lastSection,
                   "ID/version string          = Multi-Floppy BIOS, Version 2.2\r\n",
                   "Declared size              = 8 KB"},
                  {"PROBLEM", "WARNING - The Multi-Floppy"}},
        PlacedRom{"RomAtC8400",
                  "MFBIOS.BIN",
                  "C840",
                  {"Base address               = C8400",
                   " PROBLEM - The Multi-Floppy BIOS is located at an address",
                   "           that is not a multiple of 2 KB [800 hex]."},
                  {lastSection}},
        PlacedRom{"RomAt90000",
                  "MFBIOS.BIN",
                  "9000",
                  {"Base address               = 90000\r\n",
                   " WARNING - The Multi-Floppy BIOS is located in conventional", lastSection},
                  {"PROBLEM"}},
        PlacedRom{"BadChecksumAtD0000",
                  "MFBAD.BIN",
                  "D000",
                  {"Base address               = D0000", "           Instead, it must be 00."},
                  {lastSection}},
        // The version's control bytes are dots in the log (and in the
        // redirected report, which equals the host's); 82h stays.
        PlacedRom{"VersionWithControlBytesAtD0000",
                  "MFCTRL.BIN",
                  "D000",
                  {"ID/version string          = Multi-Floppy BIOS, Version .]2;X....\x82\r\n",
                   lastSection},
                  {"\x1B", "\x07", "\b", std::string(1, '\0'), "\r\r"}}),
    [](const testing::TestParamInfo<PlacedRom>& info) { return std::string(info.param.name); });

// --- Redirected standard output, help, four parameters ----------------------

struct CommandLine {
    const char* name;
    const char* arguments;
};

void PrintTo(const CommandLine& value, std::ostream* out) {
    *out << value.name;
}

class RedirectedRun : public testing::TestWithParam<CommandLine> {};

TEST_P(RedirectedRun, OutputEqualsTheHostOutputAndNoLogIsWritten) {
    DosMachine machine;
    std::vector<std::string> lines{"DUMPMEM MEM.BIN"};
    const std::vector<std::string> run =
        command(std::string("CARDPEEK ") + GetParam().arguments + " < KEY.TXT > OUT.TXT", "RC.TXT");
    lines.insert(lines.end(), run.begin(), run.end());
    machine.run(lines);
    EXPECT_EQ(machine.exitCode("RC.TXT"), 0);
    const std::string out = machine.file("OUT.TXT");
    EXPECT_FALSE(fs::exists(machine.dir() / "CARDPEEK.TXT"));
    EXPECT_FALSE(contains(out, "Press a key")) << "a pause prompt in a redirected report";
    EXPECT_FALSE(contains(out, "Calculating")) << "a progress text in a redirected report";

    const fs::path host = machine.dir() / "host";
    ASSERT_EQ(runHost(host, GetParam().arguments, machine.dir() / "MEM.BIN"), 0);
    EXPECT_EQ(unixLineEnds(out), readFile(host / "stdout.txt"));
    EXPECT_TRUE(everyLineEndIsCrLf(out));
}

INSTANTIATE_TEST_SUITE_P(
    DosBox, RedirectedRun,
    testing::Values(CommandLine{"WholeReport", "/NOPAUSE"},
                    // Pauses with one key of input: the
                    // first takes it, the others find
                    // the input ended and go on.
                    CommandLine{"PausesAfterInputEnds", ""},
                    CommandLine{"WithoutMotherboardCheck", "/nopause /nombcheck"},
                    CommandLine{"HelpQuestionMark", "?"},
                    CommandLine{"HelpSlashQuestionMark", "/?"},
                    CommandLine{"HelpWord", "/Help /FILE"},
                    CommandLine{"FourParameters", "/FILE /NOPAUSE A B"},
                    CommandLine{"FourParametersStartingWithHelp", "/? /FILE A B"}),
    [](const testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

// --- CARDPEEK.TXT cannot be created ------------------------------------------

struct UncreatableLog {
    const char* name;
    bool readOnlyDrive; // the current drive is a CD-ROM; otherwise a directory has the name
};

void PrintTo(const UncreatableLog& value, std::ostream* out) {
    *out << value.name;
}

class FailedLogCreation : public testing::TestWithParam<UncreatableLog> {};

TEST_P(FailedLogCreation, EndsWithTheDosErrorAsRuntimeError) {
    DosMachine machine;
    std::vector<std::string> lines;
    if (GetParam().readOnlyDrive) {
        fs::create_directories(machine.dir() / "cdrom");
        machine.mount('D', machine.dir() / "cdrom", true);
        lines.push_back("D:");
        const std::vector<std::string> run =
            command("C:\\CARDPEEK /FILE /NOPAUSE < C:\\KEY.TXT > C:\\OUT.TXT", "C:\\RC.TXT");
        lines.insert(lines.end(), run.begin(), run.end());
        lines.push_back("C:");
    } else {
        fs::create_directories(machine.dir() / "CARDPEEK.TXT");
        lines = command("CARDPEEK /FILE /NOPAUSE < KEY.TXT > OUT.TXT", "RC.TXT");
    }
    lines.push_back("SCRDUMP SCREEN.TXT");
    machine.run(lines);

    const int code = machine.exitCode("RC.TXT");
    EXPECT_NE(code, 0);
    const std::string screen = machine.file("SCREEN.TXT");
    EXPECT_TRUE(contains(screen, "\r\nRuntime error " + std::to_string(code) + " (")) << screen;
    const std::string out = machine.file("OUT.TXT");
    EXPECT_TRUE(contains(out, "to a file named CARDPEEK.TXT\r\n\r\n"));
    EXPECT_FALSE(contains(out, "W A R N I N G")) << "the run went on after the failure";
    if (GetParam().readOnlyDrive) {
        EXPECT_TRUE(fs::is_empty(machine.dir() / "cdrom"));
    } else {
        EXPECT_TRUE(fs::is_directory(machine.dir() / "CARDPEEK.TXT"));
    }
}

INSTANTIATE_TEST_SUITE_P(DosBox, FailedLogCreation,
                         testing::Values(UncreatableLog{"NameTakenByADirectory", false},
                                         UncreatableLog{"ReadOnlyDrive", true}),
                         [](const testing::TestParamInfo<UncreatableLog>& info) {
                             return std::string(info.param.name);
                         });

// --- The screen ---------------------------------------------------------------

// The rows that a report's lines fill on an 80-column screen: a longer
// line wraps, and a line of exactly 80 characters leaves the cursor on the
// next row, so its line end adds an empty row.
std::vector<std::string> screenRows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        size_t at = 0;
        do {
            rows.push_back(line.substr(at, 80));
            at += 80;
        } while (at < line.size());
        if (!line.empty() && line.size() % 80 == 0) {
            rows.push_back("");
        }
    }
    for (std::string& row : rows) {
        row.erase(row.find_last_not_of(' ') + 1);
    }
    return rows;
}

TEST(DosBoxScreen, ShowsTheReportWithItsColours) {
    DosMachine machine;
    // Standard input is the console keyboard here (no key is ever typed).
    machine.run({"DUMPMEM MEM.BIN", "CARDPEEK /NOPAUSE", "SCRDUMP SCREEN.TXT ATTR.TXT"});
    const std::vector<std::string> shown = splitLines(machine.file("SCREEN.TXT"), "\r\n");
    const std::vector<std::string> attributes = splitLines(machine.file("ATTR.TXT"), "\r\n");
    ASSERT_EQ(shown.size(), 25u);
    ASSERT_EQ(attributes.size(), 25u);

    const fs::path host = machine.dir() / "host";
    ASSERT_EQ(runHost(host, "/NOPAUSE", machine.dir() / "MEM.BIN"), 0);
    // The report ends with a line end and the closing blank (the bottom
    // row, blank); the 25 rows are the end of the report as it wraps.
    std::vector<std::string> rows = screenRows(splitLines(readFile(host / "stdout.txt"), "\n"));
    ASSERT_GE(rows.size(), 25u);
    rows.erase(rows.begin(), rows.end() - 25);
    EXPECT_EQ(shown, rows);

    // The problem block, from its first line to its abort line, in light red
    // (0Ch); all other text in light grey (07h), on the black background
    // found on the screen.
    size_t first = 0;
    while (first < shown.size() && !contains(shown[first], " PROBLEM - ")) {
        ++first;
    }
    size_t last = first;
    while (last < shown.size() && !contains(shown[last], "Aborting ...")) {
        ++last;
    }
    ASSERT_LT(last, shown.size()) << "no problem block on the screen";
    for (size_t row = 0; row < shown.size(); ++row) {
        const std::string wanted = row >= first && row <= last ? "0C" : "07";
        for (size_t cell = 0; cell + 1 < attributes[row].size(); cell += 2) {
            EXPECT_EQ(attributes[row].substr(cell, 2), wanted)
                << "row " << row << " column " << cell / 2 << ": " << shown[row];
        }
    }
}

// With pauses: each prompt is erased again, so the screen shows the report
// as a redirected run writes it.
TEST(DosBoxScreen, ShowsAShortReportWholeWithTheBlinkingWarning) {
    DosMachine machine;
    machine.run({"DUMPMEM MEM.BIN", "ROWS50", "CARDPEEK /NOMBCHECK < KEY.TXT",
                 "SCRDUMP SCREEN.TXT ATTR.TXT"});
    const std::vector<std::string> shown = splitLines(machine.file("SCREEN.TXT"), "\r\n");
    const std::vector<std::string> attributes = splitLines(machine.file("ATTR.TXT"), "\r\n");
    ASSERT_EQ(shown.size(), 50u);
    ASSERT_EQ(attributes.size(), 50u);

    const fs::path host = machine.dir() / "host";
    ASSERT_EQ(runHost(host, "/NOMBCHECK", machine.dir() / "MEM.BIN"), 0);
    std::vector<std::string> rows = screenRows(splitLines(readFile(host / "stdout.txt"), "\n"));
    ASSERT_LE(rows.size(), 50u) << "the report does not fit on the screen";
    rows.resize(50);
    EXPECT_EQ(shown, rows);

    // The start-up warning blinks in light red (8Ch); the problem block is
    // light red (0Ch); everything else light grey (07h).
    const auto at = [&](const std::string& text) {
        size_t row = 0;
        while (row < shown.size() && !contains(shown[row], text)) {
            ++row;
        }
        return row;
    };
    const size_t warning = at("W A R N I N G");
    const size_t first = at(" PROBLEM - ");
    const size_t last = at("Aborting ...");
    ASSERT_LT(warning, first);
    ASSERT_LT(last, shown.size());
    for (size_t row = 0; row < shown.size(); ++row) {
        const std::string wanted = row == warning                ? "8C"
                                   : row >= first && row <= last ? "0C"
                                                                 : "07";
        for (size_t cell = 0; cell + 1 < attributes[row].size(); cell += 2) {
            EXPECT_EQ(attributes[row].substr(cell, 2), wanted)
                << "row " << row << " column " << cell / 2 << ": " << shown[row];
        }
    }
}

// With the report redirected, the progress texts are shown on the screen
// while their computations run and taken off again: no report line covers
// them there.
TEST(DosBoxScreen, KeepsNoProgressTextWithTheReportRedirected) {
    DosMachine machine;
    machine.run({"CARDPEEK /NOPAUSE > OUT.TXT", "SCRDUMP SCREEN.TXT"});
    EXPECT_TRUE(contains(machine.file("OUT.TXT"), "CRC32 of last 8 KB    = "));
    const std::string screen = machine.file("SCREEN.TXT");
    EXPECT_FALSE(contains(screen, "Calculating")) << screen;
}

// --- Ctrl-C typed at a key wait ------------------------------------------------

struct BreakCase {
    const char* name;
    const char* keys;      // typed ahead, for PUSHKEY
    const char* arguments; // for CARDPEEK
    const char* shown;     // text on the screen before the break
    const char* notShown;  // text that the break kept from being written
};

void PrintTo(const BreakCase& value, std::ostream* out) {
    *out << value.name;
}

class CtrlC : public testing::TestWithParam<BreakCase> {};

TEST_P(CtrlC, ShowsCaretCAndEndsWithExitCode255) {
    const BreakCase& c = GetParam();
    DosMachine machine;
    std::vector<std::string> lines{"ROWS50", std::string("PUSHKEY ") + c.keys};
    const std::vector<std::string> run = command(std::string("CARDPEEK ") + c.arguments, "RC.TXT");
    lines.insert(lines.end(), run.begin(), run.end());
    lines.push_back("SCRDUMP SCREEN.TXT");
    machine.run(lines);
    EXPECT_EQ(machine.exitCode("RC.TXT"), 255);
    const std::vector<std::string> shown = splitLines(machine.file("SCREEN.TXT"), "\r\n");
    size_t breakRow = 0;
    while (breakRow < shown.size() && shown[breakRow] != "Press a key to continue ^C") {
        ++breakRow;
    }
    ASSERT_LT(breakRow + 1, shown.size()) << "no \"^C\" after a prompt";
    EXPECT_EQ(shown[breakRow + 1], "") << "no line end after \"^C\"";
    std::string before;
    for (size_t row = 0; row < breakRow; ++row) {
        before += shown[row] + "\n";
    }
    EXPECT_TRUE(contains(before, c.shown)) << before;
    EXPECT_FALSE(contains(before, c.notShown)) << before;
    EXPECT_FALSE(fs::exists(machine.dir() / "CARDPEEK.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    DosBox, CtrlC,
    testing::Values(BreakCase{"AtTheFirstPause", "2E03", "", "W A R N I N G", "| Part 1 of 4"},
                    // The /FILE notice waits for a key under /NOPAUSE too; the log is
                    // not created yet.
                    BreakCase{"AtTheLogNoticeKeyWait", "2E03", "/FILE /NOPAUSE",
                              "to a file named CARDPEEK.TXT", "W A R N I N G"},
                    // F1 (00h, then its scan code 3Bh) is one key: it ends the first
                    // pause, and Ctrl-C is read at the second, after report section 2.
                    BreakCase{"AfterAFunctionKey", "3B00 2E03", "", "| Part 2 of 4",
                              "| Part 3 of 4"},
                    // The report goes to a file; the prompt, and "^C", are
                    // still shown on the screen.
                    BreakCase{"WithTheReportRedirected", "2E03", "/FILE /NOPAUSE > OUT.TXT", "",
                              "to a file named"}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// --- The start-up processor guard --------------------------------------------

// --- The DOS version -------------------------------------------------------

// DOS 1 has no file handles and no exit codes: the program says what it
// needs and ends before anything else. DOSBox's VER SET makes DOS report
// another version.
TEST(DosBoxVersion, DosOneIsRefusedAndDosTwoRuns) {
    DosMachine machine;
    machine.run({"VER SET 1 10", "CARDPEEK /NOPAUSE < KEY.TXT > DOS1.TXT", "VER SET 2 0",
                 "CARDPEEK /? > DOS2.TXT"});
    EXPECT_EQ(machine.file("DOS1.TXT"), "This program needs DOS 2.0 or later.\r\n");
    EXPECT_TRUE(
        contains(machine.file("DOS2.TXT"), "Testing this program's data buffers ... PASSED"));
}

// --- The stack ------------------------------------------------------------------

// The start-up code paints the stack with 53h. After a program's longest
// run the part of the stack that still holds the paint is the headroom
// that was never used.
uint32_t symbolValue(const std::string& symbols, const std::string& name) {
    const std::regex line("([0-9a-f]+) [A-Za-z] " + name + "\n");
    std::smatch match;
    if (!std::regex_search(symbols, match, line)) {
        ADD_FAILURE() << "no symbol " << name;
        return 0;
    }
    return static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}

// The longest runs of each program: CARDPEEK with a sound ROM (all four
// sections, under /FILE); CARDMAP with a configured Multi-Floppy BIOS and
// one off the 2 KB grid (every kind of line).
struct StackRun {
    const char* name;
    const char* program;
    const char* elf;
    std::string image; // the program's image as it lies in memory
    std::vector<std::string> lines;
};

void PrintTo(const StackRun& value, std::ostream* out) {
    *out << value.name;
}

class DosBoxStack : public testing::TestWithParam<StackRun> {};

TEST_P(DosBoxStack, KeepsHeadroomInTheLongestRun) {
    const StackRun& run = GetParam();
    DosMachine machine;
    std::vector<std::string> lines = run.lines;
    lines.push_back("DUMPMEM AFTER.BIN");
    machine.run(lines);
    const std::string dump = machine.file("AFTER.BIN");
    ASSERT_EQ(dump.size(), 1u << 20);
    // The image as it lies in memory: CARDPEEK.COM's once its unpacker has
    // run.
    const std::string program = readFile(run.image);

    const e2e::RunResult nm =
        e2e::runProgram({.args = {run.elf}, .program = NM_PROGRAM, .timeoutMs = hostTimeLimitMs});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    const std::string& symbols = nm.out;
    const uint32_t bottom = symbolValue(symbols, "__stack_bottom");
    const uint32_t top = symbolValue(symbols, "__stack_top");

    // The program's segment: where a piece from the last quarter of its
    // image still lies in memory (DUMPMEM.COM, loaded at the same place,
    // covers only the start), found once and only once.
    const size_t probeAt = program.size() * 3 / 4;
    const std::string probe = program.substr(probeAt, 256);
    const size_t found = dump.find(probe);
    ASSERT_NE(found, std::string::npos) << run.program << "'s image is not in the dump";
    ASSERT_EQ(dump.rfind(probe), found) << "the piece of the image is not unique";
    const size_t segmentBase = found - 0x100 - probeAt;
    ASSERT_EQ(segmentBase % 16, 0u);

    uint32_t untouched = 0;
    while (bottom + untouched < top && dump[segmentBase + bottom + untouched] == '\x53') {
        ++untouched;
    }
    const uint32_t used = top - bottom - untouched;
    std::printf("%s stack: %u of %u bytes used\n", run.program, used, top - bottom);
    EXPECT_GT(used, 0u);
    EXPECT_GE(untouched, 2048u) << "the stack has less than 2 KB of headroom";
}

INSTANTIATE_TEST_SUITE_P(
    DosBox, DosBoxStack,
    testing::Values(
        StackRun{"Cardpeek",
                 "CARDPEEK.COM",
                 CARDPEEK_ELF,
                 CARDPEEK_IMAGE,
                 {"PLACEROM MFBIOS.BIN D000", "CARDPEEK /FILE /NOPAUSE < KEY.TXT > OUT.TXT"}},
        StackRun{"Cardmap",
                 "CARDMAP.COM",
                 CARDMAP_ELF,
                 (fs::path(DOS_PROGRAM_DIR) / "CARDMAP.COM").string(),
                 {"PLACEROM MFCONF.BIN D000", "PLACEROM MFBIOS.BIN E040", "CARDMAP > MAP.TXT"}}),
    [](const testing::TestParamInfo<StackRun>& info) { return std::string(info.param.name); });

// A call chain deep enough to reach the guard words below the stack ends
// with the stack-overflow run-time error, wherever the guard is checked: at
// the end of the main function, in exitProgram and in checkStack (after each
// report section); one that stays above the guard ends normally.
struct DeepCall {
    const char* how; // DEEPCALL's parameter
    bool overflows;
};

void PrintTo(const DeepCall& value, std::ostream* out) {
    *out << value.how;
}

class DeepCallChain : public testing::TestWithParam<DeepCall> {};

TEST_P(DeepCallChain, IntoTheStackGuardEndsWithTheStackOverflowError) {
    DosMachine machine;
    fs::copy_file(fs::path(DOS_PROGRAM_DIR) / "DEEPCALL.COM", machine.dir() / "DEEPCALL.COM");
    std::vector<std::string> lines =
        command(std::string("DEEPCALL ") + GetParam().how + " > OUT.TXT", "RC.TXT");
    lines.push_back("SCRDUMP SCREEN.TXT");
    machine.run(lines);
    // The chain unwound, and a check that returned would have said so.
    EXPECT_EQ(machine.file("OUT.TXT"), "descended\r\n");
    const std::string screen = machine.file("SCREEN.TXT");
    const std::string error = "Runtime error 202 (Stack overflow)";
    if (GetParam().overflows) {
        EXPECT_EQ(machine.exitCode("RC.TXT"), 202);
        EXPECT_TRUE(contains(screen, "\r\n" + error + "\r\n")) << screen;
    } else {
        EXPECT_EQ(machine.exitCode("RC.TXT"), 0);
        EXPECT_FALSE(contains(screen, error)) << screen;
    }
}

INSTANTIATE_TEST_SUITE_P(DosBox, DeepCallChain,
                         testing::Values(DeepCall{"RETURN", true}, DeepCall{"EXIT", true},
                                         DeepCall{"CHECK", true}, DeepCall{"SHORT", false}),
                         [](const testing::TestParamInfo<DeepCall>& info) {
                             return std::string(info.param.how);
                         });

// --- The translation to 8086 code ---------------------------------------------

// CASES.COM and the host build of the same source run every conformance case
// and print one line each; the lines must be the same.
TEST(DosBoxTranslation, EveryCaseGivesTheHostResult) {
    DosMachine machine;
    fs::copy_file(fs::path(DOS_PROGRAM_DIR) / "CASES.COM", machine.dir() / "CASES.COM");
    machine.run(command("CASES > CASES.TXT", "RC.TXT"));
    EXPECT_EQ(machine.exitCode("RC.TXT"), 0);
    const std::vector<std::string> dos = splitLines(machine.file("CASES.TXT"), "\n");

    const e2e::RunResult hostRun =
        e2e::runProgram({.program = HOST_CASES, .timeoutMs = hostTimeLimitMs});
    ASSERT_EQ(hostRun.exitCode, 0) << hostRun.err;
    const std::vector<std::string> host = splitLines(hostRun.out, "\n");
    ASSERT_GT(host.size(), 1000u);
    ASSERT_EQ(host.back().rfind("cases ", 0), 0u) << "the host run did not finish";

    size_t differences = 0;
    for (size_t i = 0; i < std::max(dos.size(), host.size()); ++i) {
        const std::string dosLine = i < dos.size() ? dos[i] : "(no line)";
        const std::string hostLine = i < host.size() ? host[i] : "(no line)";
        if (dosLine != hostLine && ++differences <= 20) {
            ADD_FAILURE() << "line " << i + 1 << "\n  DOS:  " << dosLine
                          << "\n  host: " << hostLine;
        }
    }
    EXPECT_EQ(differences, 0u) << "lines that differ, of " << host.size();
}

// --- CARDMAP.COM: the map of the machine it runs on ------------------------

// The host build's run with `args` in `dir`; its result.
e2e::RunResult hostRun(const fs::path& dir, const std::vector<std::string>& args) {
    return e2e::runProgram({.args = args,
                            .cwd = dir,
                            .inputKind = e2e::Input::DevNull,
                            .program = HOST_CARDPEEK,
                            .timeoutMs = hostTimeLimitMs});
}

uint32_t littleEndian(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

// The map of DOSBox's machine with a configured release 2.7 at D0000 and a
// Multi-Floppy BIOS off the 2 KB grid at E0400 equals the host's map of a
// dump of the same memory. /SAVE saves C0000 to FFFFF with the CPU class
// and the date; from it the host makes the same map, the same memory and
// the same report as from that dump with the class as --cpu. A second
// /SAVE refuses before the map, with a line on how to keep both. (DOSBox
// keeps data of its own in C8000-C8FFF, which changes from one program's
// run to the next, so the images go higher.)
TEST(CardMap, MapEqualsTheHostMapAndTheSavedMemoryGivesItToo) {
    DosMachine machine;
    std::vector<std::string> lines = command("PLACEROM MFCONF.BIN D000", "PLACED1.TXT");
    for (const std::vector<std::string>& more :
         {command("PLACEROM MFBIOS.BIN E040", "PLACED2.TXT"),
          {"DUMPMEM MEM.BIN"},
          command("CARDMAP /SAVE > MAP.TXT", "RC.TXT"),
          {"CLS"},
          command("CARDMAP /save > AGAIN.TXT", "RCAGAIN.TXT"),
          {"SCRDUMP AGAIN.SCR"},
          command("CARDMAP /? > HELP.TXT", "RCHELP.TXT"),
          command("CARDMAP /SAVE /X > BAD.TXT", "RCBAD.TXT")}) {
        lines.insert(lines.end(), more.begin(), more.end());
    }
    machine.run(lines);
    ASSERT_EQ(machine.exitCode("PLACED1.TXT"), 0);
    ASSERT_EQ(machine.exitCode("PLACED2.TXT"), 0);
    EXPECT_EQ(machine.exitCode("RC.TXT"), 0);

    const std::string map = machine.file("MAP.TXT");
    EXPECT_TRUE(everyLineEndIsCrLf(map));
    for (const char* text :
         {"D0000-D1FFF  rom      8 KB      sum 00 ok   -\r\n",
          "             build    release 2.7 (2025-01-24), the newest release\r\n",
          "             problem  FDC 0 and FDC 1 on IRQ 6 without the sharing flag\r\n",
          "E0400-E23FF  fdc      8 KB      sum 00 ok   -\r\n",
          "             not at a 2 KB boundary: the BIOS will not run it\r\n"}) {
        EXPECT_TRUE(contains(map, text)) << "missing: " << text;
    }
    const fs::path host = machine.dir() / "host";
    fs::create_directories(host);
    EXPECT_EQ(unixLineEnds(map), hostMap(host, {"--from-dump", machine.dir() / "MEM.BIN"}));

    // The saved file: its header, and only the blocks that hold anything.
    const std::string saved = machine.file("CARDMAP.BIN");
    const std::string memory = machine.file("MEM.BIN");
    ASSERT_EQ(memory.size(), 0x100000u);
    ASSERT_GE(saved.size(), 32u);
    EXPECT_EQ(saved.substr(0, 8), "CARDMAP\x1A");
    EXPECT_EQ(littleEndian(saved, 8, 2), 1u) << "version";
    EXPECT_EQ(littleEndian(saved, 24, 4), saved.size()) << "the length in the header";
    EXPECT_EQ(littleEndian(saved, 28, 4) % 512, 0u) << "the kept blocks on whole sectors";
    EXPECT_EQ(saved[14], 2) << "DOSBox's processor is of the 80386 class";
    EXPECT_GE(littleEndian(saved, 16, 2), 2026u) << "the year of the save";
    EXPECT_LT(saved.size(), 0x40000u / 2) << "the empty blocks are not kept";

    // The memory rebuilt from it equals the dump from C0000 on, but for
    // DOSBox's own data; below C0000 it reads FFh.
    const fs::path rebuiltFile = host / "rebuilt.bin";
    const e2e::RunResult rebuilt = hostRun(
        host, {"--from-save", machine.dir() / "CARDMAP.BIN", "--dump-bin", rebuiltFile.string()});
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    const std::string upper = readFile(rebuiltFile);
    ASSERT_EQ(upper.size(), 0x100000u);
    EXPECT_TRUE(upper.substr(0, 0xC0000) == std::string(0xC0000, '\xFF'));
    EXPECT_TRUE(upper.substr(0xC0000, 0x8000) == memory.substr(0xC0000, 0x8000));
    EXPECT_TRUE(upper.substr(0xC9000) == memory.substr(0xC9000))
        << "CARDMAP.BIN does not hold C0000 to FFFFF";
    EXPECT_EQ(unixLineEnds(map), hostMap(host, {"--from-save", machine.dir() / "CARDMAP.BIN"}));
    // The report, with the class from the file.
    const e2e::RunResult fromSave =
        hostRun(host, {"--from-save", machine.dir() / "CARDMAP.BIN", "/NOPAUSE"});
    const e2e::RunResult fromDump =
        hostRun(host, {"--from-dump", rebuiltFile.string(), "--cpu", "80386", "/NOPAUSE"});
    EXPECT_EQ(fromSave.exitCode, 0) << fromSave.err;
    EXPECT_EQ(fromSave.err, "");
    EXPECT_TRUE(contains(fromSave.out, "CPU type           = 80386 or later\n")) << fromSave.out;
    EXPECT_EQ(fromSave.out, fromDump.out);

    // The second save: refused before the map, the file unchanged.
    EXPECT_EQ(machine.exitCode("RCAGAIN.TXT"), 1);
    EXPECT_EQ(machine.file("AGAIN.TXT"), "");
    EXPECT_TRUE(machine.file("CARDMAP.BIN") == saved);
    EXPECT_TRUE(contains(machine.file("AGAIN.SCR"),
                         "CARDMAP: CARDMAP.BIN exists and is not overwritten; to keep both,"))
        << machine.file("AGAIN.SCR");
    EXPECT_TRUE(contains(machine.file("AGAIN.SCR"), "REN CARDMAP.BIN CARDMAP1.BIN"));
    EXPECT_EQ(machine.exitCode("RCHELP.TXT"), 0);
    EXPECT_TRUE(contains(machine.file("HELP.TXT"), "CARDMAP /SAVE    the map, and C0000"));
    EXPECT_EQ(machine.exitCode("RCBAD.TXT"), 1);
    EXPECT_EQ(machine.file("BAD.TXT"), "");
}

// /SAVE onto a floppy with too little room: the write fails, the partial
// file is deleted, a line says so above the run-time error, and the exit
// code is the error's (39). The floppy is a FAT image made with mtools and
// filled up with one file; DOSBox writes through to the image.
TEST(CardMap, SaveOntoAFullDiskLeavesNoPartialFile) {
    const char* mformat = "/usr/bin/mformat";
    const char* mdir = "/usr/bin/mdir";
    if (access(mformat, X_OK) != 0 || access(mdir, X_OK) != 0) {
        GTEST_SKIP() << "not run: mtools is not installed (apt-get install mtools)";
    }
    DosMachine machine;
    const fs::path floppy = machine.dir() / "floppy.img";
    const fs::path filler = machine.dir() / "filler.bin";
    const std::vector<std::pair<std::string, std::string>> env = {{"MTOOLS_SKIP_CHECK", "1"}};
    auto mtools = [&](const char* program, const std::vector<std::string>& args) {
        return e2e::runProgram({.args = args,
                                .cwd = machine.dir(),
                                .inputKind = e2e::Input::DevNull,
                                .env = env,
                                .program = program,
                                .timeoutMs = hostTimeLimitMs});
    };
    ASSERT_EQ(mtools(mformat, {"-C", "-f", "360", "-i", floppy.string(), "::"}).exitCode, 0);
    // 350,000 of the 362,496 bytes free taken: about 12 KB are left.
    writeFile(filler, std::string(350000, 'x'));
    ASSERT_EQ(
        mtools("/usr/bin/mcopy", {"-i", floppy.string(), filler.string(), "::FILLER.BIN"}).exitCode,
        0);
    machine.mountImage('A', floppy);
    std::vector<std::string> lines = {"CLS", "A:"};
    for (const std::vector<std::string>& more :
         {command("C:\\CARDMAP /SAVE > C:\\MAP.TXT", "C:\\RC.TXT"), {"C:", "SCRDUMP FULL.SCR"}}) {
        lines.insert(lines.end(), more.begin(), more.end());
    }
    machine.run(lines);
    EXPECT_EQ(machine.exitCode("RC.TXT"), 39);
    EXPECT_TRUE(contains(machine.file("MAP.TXT"), "  rom  ")) << "the map comes first";
    const std::string screen = machine.file("FULL.SCR");
    EXPECT_TRUE(std::regex_search(
        screen, std::regex("CARDMAP: CARDMAP\\.BIN not saved: [0-9]+ of [0-9]+ bytes written, "
                           "nothing kept")))
        << screen;
    EXPECT_TRUE(contains(screen, "Runtime error 39 (Insufficient disk space)")) << screen;
    const e2e::RunResult listing = mtools(mdir, {"-b", "-i", floppy.string(), "::"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_TRUE(contains(listing.out, "FILLER.BIN")) << listing.out;
    EXPECT_FALSE(contains(listing.out, "CARDMAP")) << listing.out;
}

} // namespace
