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
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/image_builder.h"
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
                                    "SCRDUMP.COM", "ROWS50.COM", "PUSHKEY.COM", "KEYLATER.COM"}) {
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

    // A floppy image (a host path) as drive `letter`.
    void imageMount(char letter, const fs::path& image) {
        mounts_.push_back("-c");
        mounts_.push_back("imgmount " + std::string(1, letter) + " " + dosBoxPath(image) +
                          " -t floppy");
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
    bool overEarlierLog = false;       // a longer CARDPEEK.TXT is there before the run
};

// The log's name while it is being written.
const char* const temporaryLogName = "CARDPEEK.$$$";

// An earlier log, longer than any new one, so that what is left of it shows.
std::string longEarlierLog() {
    std::string log;
    for (int line = 0; line < 400; ++line) {
        log += "an earlier log's line " + std::to_string(line) + "\r\n";
    }
    return log;
}

// Test cases print as their names.
void PrintTo(const PlacedRom& value, std::ostream* out) {
    *out << value.name;
}

class FileRun : public testing::TestWithParam<PlacedRom> {};

TEST_P(FileRun, LogEqualsTheHostLogOfTheSameMemory) {
    const PlacedRom& rom = GetParam();
    DosMachine machine;
    if (rom.overEarlierLog) {
        writeFile(machine.dir() / "CARDPEEK.TXT", longEarlierLog());
    }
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
    EXPECT_FALSE(fs::exists(machine.dir() / temporaryLogName));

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
                  {"PROBLEM", "WARNING - The Multi-Floppy"},
                  true},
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
                  {"PROBLEM"},
                  true},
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

// --- The log on a FAT floppy image ----------------------------------------------

// A 160 KB floppy image made with mtools, mounted in DOSBox as drive D: (a
// FAT file system that DOSBox itself keeps, as on a real disk), the current
// drive for a run with /FILE. An earlier CARDPEEK.TXT is there; the image
// is read back with mtools.
struct FloppyLog {
    const char* name;
    bool nearlyFull; // 1 KB left free, less than a log
    bool readOnly;   // the earlier log has the read-only attribute
    int exitCode;
    const char* message; // on the screen; empty: none
    bool reportRan;      // the report went on after the /FILE notice
};

void PrintTo(const FloppyLog& value, std::ostream* out) {
    *out << value.name;
}

// Runs an mtools program on the image; its standard output.
std::string mtools(const std::string& program, const std::vector<std::string>& args) {
    const e2e::RunResult run = e2e::runProgram({.args = args,
                                                .env = {{"MTOOLS_SKIP_CHECK", "1"}},
                                                .program = program,
                                                .timeoutMs = hostTimeLimitMs});
    EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
    return run.out;
}

// The free bytes that mdir names ("1 024 bytes free").
uint64_t freeBytes(const fs::path& image) {
    const std::string listing = mtools(MDIR_PROGRAM, {"-i", image, "::"});
    const std::regex freeLine(R"(([0-9 ]+) bytes free)");
    std::smatch match;
    if (!std::regex_search(listing, match, freeLine)) {
        ADD_FAILURE() << "no free bytes in: " << listing;
        return 0;
    }
    std::string digits = match[1].str();
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    return std::stoull(digits);
}

class LogOnFloppyImage : public testing::TestWithParam<FloppyLog> {};

TEST_P(LogOnFloppyImage, KeepsTheEarlierLogUnlessTheNewOneIsComplete) {
    if (std::string(MFORMAT_PROGRAM).empty() || std::string(MCOPY_PROGRAM).empty() ||
        std::string(MDIR_PROGRAM).empty() || std::string(MATTRIB_PROGRAM).empty()) {
        GTEST_SKIP() << "mtools is not installed (apt-get install mtools)";
    }
    const FloppyLog& c = GetParam();
    DosMachine machine;
    const fs::path image = machine.dir() / "floppy.img";
    const std::string earlierLog = "an earlier log\r\n";
    writeFile(machine.dir() / "earlier.txt", earlierLog);
    mtools(MFORMAT_PROGRAM, {"-C", "-i", image, "-f", "160", "::"});
    mtools(MCOPY_PROGRAM, {"-i", image, machine.dir() / "earlier.txt", "::CARDPEEK.TXT"});
    if (c.readOnly) {
        mtools(MATTRIB_PROGRAM, {"-i", image, "+r", "::CARDPEEK.TXT"});
    }
    if (c.nearlyFull) {
        const uint64_t room = freeBytes(image);
        ASSERT_GT(room, 4096u);
        writeFile(machine.dir() / "fill.bin", std::string(room - 1024, 'f'));
        mtools(MCOPY_PROGRAM, {"-i", image, machine.dir() / "fill.bin", "::FILL.BIN"});
        ASSERT_EQ(freeBytes(image), 1024u);
    }
    machine.imageMount('D', image);
    std::vector<std::string> lines{"D:"};
    const std::vector<std::string> run =
        command("C:\\CARDPEEK /FILE /NOPAUSE < C:\\KEY.TXT > C:\\OUT.TXT", "C:\\RC.TXT");
    lines.insert(lines.end(), run.begin(), run.end());
    lines.insert(lines.end(), {"C:", "SCRDUMP SCREEN.TXT"});
    machine.run(lines);

    EXPECT_EQ(machine.exitCode("RC.TXT"), c.exitCode);
    const std::string screen = machine.file("SCREEN.TXT");
    if (c.message[0] != '\0') {
        EXPECT_TRUE(contains(screen, std::string("\r\n") + c.message + "\r\n")) << screen;
    }
    EXPECT_EQ(contains(machine.file("OUT.TXT"), "W A R N I N G"), c.reportRan);

    const std::string names = mtools(MDIR_PROGRAM, {"-b", "-i", image, "::"});
    EXPECT_FALSE(contains(names, "CARDPEEK.$$$")) << names;
    const fs::path log = machine.dir() / "from-floppy.txt";
    mtools(MCOPY_PROGRAM, {"-n", "-i", image, "::CARDPEEK.TXT", log});
    if (c.exitCode == 0) {
        // The new log in place of the earlier one, whole.
        const std::string written = readFile(log);
        EXPECT_EQ(written.rfind("\r\n*****", 0), 0u) << written;
        EXPECT_TRUE(contains(written, "\r\n*  CARDPEEK version 1.9\r\n")) << written;
        EXPECT_FALSE(contains(written, earlierLog));
        EXPECT_TRUE(contains(written, "| Part 3 of 4")) << written;
    } else {
        EXPECT_EQ(readFile(log), earlierLog);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DosBox, LogOnFloppyImage,
    testing::Values(
        FloppyLog{"RoomForBoth", false, false, 0, "", true},
        // The log's 2 KB buffer fills before the report ends: the write
        // that finds the disk full ends the run.
        FloppyLog{"DiskFull", true, false, 39, "Runtime error 39 (Insufficient disk space)", true},
        // Refused before the report, as creating the log over it would be.
        FloppyLog{"ReadOnlyEarlierLog", false, true, 5, "Runtime error 5 (Access denied)", false}),
    [](const testing::TestParamInfo<FloppyLog>& info) { return std::string(info.param.name); });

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
    const char* keys;            // typed ahead, for PUSHKEY
    const char* arguments;       // for CARDPEEK
    const char* shown;           // text on the screen before the break
    const char* notShown;        // text that the break kept from being written
    const char* earlierLog = ""; // CARDPEEK.TXT before the run; empty: none
};

void PrintTo(const BreakCase& value, std::ostream* out) {
    *out << value.name;
}

class CtrlC : public testing::TestWithParam<BreakCase> {};

TEST_P(CtrlC, ShowsCaretCAndEndsWithExitCode255) {
    const BreakCase& c = GetParam();
    DosMachine machine;
    const std::string earlierLog = c.earlierLog;
    if (!earlierLog.empty()) {
        writeFile(machine.dir() / "CARDPEEK.TXT", earlierLog);
    }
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
    // A run cut short leaves an earlier log as it was, and no log where there
    // was none.
    if (earlierLog.empty()) {
        EXPECT_FALSE(fs::exists(machine.dir() / "CARDPEEK.TXT"));
    } else {
        EXPECT_EQ(machine.file("CARDPEEK.TXT"), earlierLog);
    }
    EXPECT_FALSE(fs::exists(machine.dir() / temporaryLogName));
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
                              "to a file named"},
                    // The log is being written: the key ends the /FILE notice and
                    // Ctrl-C is read at the first pause, or at the second, after
                    // report section 2, when the log has been written to.
                    BreakCase{"AtTheFirstPauseOfTheLog", "3920 2E03", "/FILE", "W A R N I N G",
                              "| Part 1 of 4"},
                    BreakCase{"AtTheFirstPauseOverAnEarlierLog", "3920 2E03", "/FILE",
                              "W A R N I N G", "| Part 1 of 4", "an earlier log\r\n"},
                    BreakCase{"AfterSectionTwoOverAnEarlierLog", "3920 3920 2E03", "/FILE",
                              "| Part 2 of 4", "| Part 3 of 4", "an earlier log\r\n"}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// --- Keys typed once the prompt is on the screen -------------------------------

// KEYLATER answers each prompt only once it is on the screen: the run
// waits at all four (the /FILE notice, the start-up warning, the ends of
// sections 2 and 3) and goes on to its end.
TEST(DosBoxPause, WaitsForAKeyThatArrivesAfterItsPrompt) {
    DosMachine machine;
    std::vector<std::string> lines{"KEYLATER", "PLACEROM MFBIOS.BIN D000"};
    const std::vector<std::string> run = command("CARDPEEK /FILE", "RC.TXT");
    lines.insert(lines.end(), run.begin(), run.end());
    lines.push_back("KEYLATER COUNT > COUNT.TXT");
    machine.run(lines);
    EXPECT_EQ(machine.exitCode("RC.TXT"), 0);
    EXPECT_EQ(machine.file("COUNT.TXT"), "4\r\n") << "prompts answered";
    EXPECT_TRUE(contains(machine.file("CARDPEEK.TXT"), "IBM BIOS for IBM 5170 ?  = No\r\n"));
}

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
    // The image as it lies in memory: the program's once its unpacker has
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
                 CARDMAP_IMAGE,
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
    EXPECT_EQ(machine.exitCode("RC.TXT"), 1); // two Multi-Floppy BIOSes: a fault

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
    EXPECT_EQ(machine.exitCode("RCAGAIN.TXT"), 2);
    EXPECT_EQ(machine.file("AGAIN.TXT"), "");
    EXPECT_TRUE(machine.file("CARDMAP.BIN") == saved);
    EXPECT_TRUE(contains(machine.file("AGAIN.SCR"),
                         "CARDMAP: CARDMAP.BIN exists and is not overwritten; to keep both,"))
        << machine.file("AGAIN.SCR");
    EXPECT_TRUE(contains(machine.file("AGAIN.SCR"), "REN CARDMAP.BIN CARDMAP1.BIN"));
    EXPECT_EQ(machine.exitCode("RCHELP.TXT"), 0);
    EXPECT_TRUE(contains(machine.file("HELP.TXT"), "CARDMAP /SAVE    the map, and C0000"));
    EXPECT_EQ(machine.exitCode("RCBAD.TXT"), 2);
    EXPECT_EQ(machine.file("BAD.TXT"), "");
}

// CARDMAP's ERRORLEVEL is the map's verdict on the card, for a batch file
// to test: 3 without a Multi-Floppy BIOS, 0 for a sound one where DOSBox's
// BIOS runs it, 1 for a damaged one and for one whose configuration has a
// problem, each the same verdict as the host's JSON of the same memory.
TEST(CardMap, ErrorLevelIsTheVerdictOnTheCard) {
    struct Step {
        const char* image; // placed at D0000 before the map; nullptr for none
        int code;
        const char* kind; // the JSON verdict's kind
    };
    const Step steps[] = {{nullptr, 3, "notFound"},
                          {"MFBIOS.BIN", 0, "sound"},
                          {"MFBAD.BIN", 1, "fault"},
                          {"MFCONF.BIN", 1, "fault"}};
    DosMachine machine;
    std::vector<std::string> lines;
    int number = 0;
    for (const Step& step : steps) {
        const std::string n = std::to_string(++number);
        if (step.image != nullptr) {
            const std::vector<std::string> place =
                command(std::string("PLACEROM ") + step.image + " D000", "PLACED" + n + ".TXT");
            lines.insert(lines.end(), place.begin(), place.end());
        }
        const std::vector<std::string> map =
            command("CARDMAP > MAP" + n + ".TXT", "RC" + n + ".TXT");
        lines.insert(lines.end(), map.begin(), map.end());
        lines.push_back("DUMPMEM MEM" + n + ".BIN");
    }
    machine.run(lines);
    number = 0;
    for (const Step& step : steps) {
        const std::string n = std::to_string(++number);
        SCOPED_TRACE(step.image != nullptr ? step.image : "no image");
        if (step.image != nullptr) {
            ASSERT_EQ(machine.exitCode("PLACED" + n + ".TXT"), 0);
        }
        EXPECT_EQ(machine.exitCode("RC" + n + ".TXT"), step.code)
            << machine.file("MAP" + n + ".TXT");
        const fs::path host = machine.dir() / ("host" + n);
        fs::create_directories(host);
        const std::string json =
            hostMap(host, {"--from-dump", machine.dir() / ("MEM" + n + ".BIN"), "--json"});
        EXPECT_TRUE(contains(json, std::string("\"verdict\":{\"kind\":\"") + step.kind + "\""))
            << json;
    }
}

// --- CARDMAP.COM against the host's map over random configuration blocks ----

// A seeded stream of random numbers: the same cards in every run.
class Random {
  public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(engine_() % bound); }
    uint8_t byte() { return static_cast<uint8_t>(engine_()); }
    template <typename T, size_t N> T pick(const T (&values)[N]) { return values[below(N)]; }

  private:
    std::mt19937 engine_;
};

// The codes of the known builds that the map's lines depend on: a release
// counted in milliseconds, releases counted in 55 ms ticks, a development
// build whose unit is not known, and 0 for a build the table does not know.
constexpr uint32_t buildKeys[] = {0x011EF56C, 0x0B36E845, 0xD09CA2A5, 0xCB9F2167, 0};

// A configured Multi-Floppy BIOS whose block holds values of every kind the
// map decodes: known and unknown drive types, controllers and physical
// drives beyond the valid ones, bases that alias in the PC's 10 address
// bits, IRQ and DMA values beyond the PC's, any delay and any flags.
image::Bytes randomCard(Random& random, uint32_t key, uint16_t delay) {
    image::Bytes rom = image::multiFloppyRom({.version = "2.7. "});
    if (key != 0) {
        image::forceFdcCodeCrc(rom, key);
    }
    const uint8_t types[] = {0, 0, 1, 2, 3, 4, 6, 5, 0xFF};
    const uint16_t bases[] = {0, 0x3F0, 0x370, 0x13F0, 0x8000, 0x3F0, 0x370};
    image::FdcConfigBlock block;
    const uint32_t drives = random.below(9);
    for (uint32_t i = 0; i < 8; ++i) {
        uint8_t* drive = block.drives[i];
        drive[0] =
            i < drives ? random.pick(types) : (random.below(8) == 0 ? random.pick(types) : 0);
        drive[1] = static_cast<uint8_t>(random.below(8) == 0 ? random.below(4) : random.below(2));
        drive[2] = static_cast<uint8_t>(random.below(8) == 0 ? random.below(8) : random.below(4));
        drive[3] = random.below(12) == 0 ? random.byte() : 0;
    }
    for (auto& fdc : block.fdcs) {
        fdc.base = random.below(6) == 0 ? static_cast<uint16_t>(random.below(0x10000))
                                        : random.pick(bases);
        fdc.irq = random.below(6) == 0 ? random.byte() : static_cast<uint8_t>(random.below(8));
        fdc.dma = random.below(6) == 0 ? random.byte() : static_cast<uint8_t>(random.below(4));
    }
    block.delay = delay;
    block.flags = random.below(4) == 0 ? random.byte() : static_cast<uint8_t>(random.below(16));
    block.timerInt = random.byte();
    block.bootInt = random.byte();
    image::putFdcConfig(rom, block);
    return rom;
}

// Cards of random configuration blocks (96, seeded) fill D0000 to EFFFF, 16
// at a time,
// and CARDMAP's map of each filling equals the host's map of a dump of the
// same memory, line for line. The first two cards are release 2.6 builds
// whose delays, 1192 and 3000 ticks of 55 ms, are past 65535 ms.
TEST(CardMap, MapOfRandomConfigurationsEqualsTheHostMap) {
    constexpr uint32_t seed = 27;
    constexpr int rounds = 6;
    constexpr int cardsPerRound = 16;
    constexpr uint32_t firstCard = 0xD0000;
    constexpr uint32_t cardBytes = 0x2000;
    DosMachine machine;
    Random random(seed);
    std::vector<std::vector<image::Bytes>> cards(rounds);
    std::vector<std::string> lines;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < cardsPerRound; ++i) {
            const bool fixed = round == 0 && i < 2;
            const uint32_t key = fixed ? 0x0B36E845 : random.pick(buildKeys);
            const uint16_t delay =
                fixed ? (i == 0 ? 1192 : 3000) : static_cast<uint16_t>(random.below(0x10000));
            cards[round].push_back(randomCard(random, key, delay));
            const std::string name = "R" + std::to_string(round) + "C" + std::to_string(i) + ".BIN";
            image::writeFile((machine.dir() / name).string(), cards[round].back());
            char segment[5];
            std::snprintf(segment, sizeof segment, "%04X", (firstCard + i * cardBytes) >> 4);
            lines.push_back("PLACEROM " + name + " " + segment + " > NUL");
        }
        const std::string number = std::to_string(round);
        lines.push_back("DUMPMEM MEM" + number + ".BIN");
        lines.push_back("CARDMAP > MAP" + number + ".TXT");
    }
    machine.run(lines);

    const fs::path host = machine.dir() / "host";
    fs::create_directories(host);
    size_t compared = 0;
    size_t differences = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string number = std::to_string(round);
        const std::string memory = machine.file("MEM" + number + ".BIN");
        ASSERT_EQ(memory.size(), 0x100000u);
        for (int i = 0; i < cardsPerRound; ++i) {
            const image::Bytes& card = cards[round][i];
            ASSERT_TRUE(memory.compare(firstCard + i * cardBytes, card.size(),
                                       std::string(card.begin(), card.end())) == 0)
                << "card " << i << " of round " << round << " was not placed";
        }
        const std::vector<std::string> dos =
            splitLines(unixLineEnds(machine.file("MAP" + number + ".TXT")), "\n");
        const std::vector<std::string> expected = splitLines(
            hostMap(host, {"--from-dump", (machine.dir() / ("MEM" + number + ".BIN")).string()}),
            "\n");
        ASSERT_GT(expected.size(), static_cast<size_t>(cardsPerRound * 10));
        for (size_t i = 0; i < std::max(dos.size(), expected.size()); ++i) {
            const std::string dosLine = i < dos.size() ? dos[i] : "(no line)";
            const std::string hostLine = i < expected.size() ? expected[i] : "(no line)";
            if (dosLine != hostLine && ++differences <= 20) {
                ADD_FAILURE() << "round " << round << ", line " << i + 1 << "\n  DOS:  " << dosLine
                              << "\n  host: " << hostLine;
            }
        }
        compared += expected.size();
    }
    std::printf("%zu map lines compared over %d cards\n", compared, rounds * cardsPerRound);
    EXPECT_EQ(differences, 0u) << "lines that differ, of " << compared;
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
