// The log file CARDPEEK.TXT on the host: replaced in the current directory
// only by a complete log, never through a link or into anything but a
// regular file, and every way it can fail ending the run with the error's
// number and the earlier log as it was.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/program_texts.h"
#include "support/test_text.h"

namespace e2e {
namespace {

const std::string earlierLog = "an earlier report\r\n";

std::vector<std::string> logRun(std::vector<std::string> more = {"/NOPAUSE"}) {
    return sampleMachine() + std::vector<std::string>{"/FILE"} + more;
}

// Every name in the directory with what it is: a regular file's bytes, a
// link's target, or the kind of anything else.
std::map<std::string, std::string> directoryState(const TempDir& dir) {
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string path = entry.path().string();
        struct stat info;
        lstat(path.c_str(), &info);
        std::string& what = state[entry.path().filename().string()];
        if (S_ISREG(info.st_mode)) {
            what = "file:" + readFile(path);
        } else if (S_ISLNK(info.st_mode)) {
            what = "link:" + std::filesystem::read_symlink(entry.path()).string();
        } else {
            what = S_ISDIR(info.st_mode) ? "directory" : "other";
        }
    }
    return state;
}

TEST(LogFile, AnExistingFileIsReplacedWithItsPermissionBits) {
    TempDir dir;
    std::string old;
    while (old.size() < 200000) {
        old += "OLD LOG LINE\r\n";
    }
    writeFile(dir.file("CARDPEEK.TXT"), old);
    chmod(dir.file("CARDPEEK.TXT").c_str(), 0640);
    RunResult r = runProgram({.args = logRun(), .cwd = dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string log = readFile(dir.file("CARDPEEK.TXT"));
    EXPECT_EQ(log.rfind("\r\n*******", 0), 0u) << "starts with the header";
    EXPECT_EQ(log.find("OLD LOG"), std::string::npos) << "nothing of the old file is left";
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_NE(log.find("IBM BIOS for IBM 5170 ?  = No\r\n"), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(dir.file("CARDPEEK.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(directoryState(dir).size(), 1u) << "no temporary file is left";
}

// What the name CARDPEEK.TXT holds before the run, when it is not a file
// that the log may replace: the run ends before the report, and nothing in
// the directory changes, a link's target included.
struct Refusal {
    const char* name;
    int code;
    const char* message;
    void (*setUp)(const TempDir&);
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class LogIsRefused : public testing::TestWithParam<Refusal> {};

TEST_P(LogIsRefused, EndsTheRunWithTheErrorsNumberAndChangesNothing) {
    TempDir dir;
    writeFile(dir.file("other.txt"), "another file\n");
    GetParam().setUp(dir);
    const auto before = directoryState(dir);
    RunResult r = runProgram({.args = logRun(), .cwd = dir.path(), .timeoutMs = 10000});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, GetParam().code) << r.out;
    EXPECT_EQ(r.err, GetParam().message);
    EXPECT_EQ(r.out.find("| Part 1 of 4"), std::string::npos)
        << "the report does not start after a refused log";
    EXPECT_EQ(directoryState(dir), before);
}

void bindSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

constexpr const char* loop = "Runtime error 40 (Too many levels of symbolic links)\n";
constexpr const char* exists = "Runtime error 17 (File exists)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LogIsRefused,
    testing::Values(
        Refusal{"SymbolicLinkToAFile", 40, loop,
                [](const TempDir& dir) { symlink("other.txt", dir.file("CARDPEEK.TXT").c_str()); }},
        Refusal{"SymbolicLinkToAFileElsewhere", 40, loop,
                [](const TempDir& dir) {
                    symlink(dir.file("other.txt").c_str(), dir.file("CARDPEEK.TXT").c_str());
                }},
        Refusal{"DanglingSymbolicLink", 40, loop,
                [](const TempDir& dir) {
                    symlink("missing/CARDPEEK.TXT", dir.file("CARDPEEK.TXT").c_str());
                }},
        Refusal{"SymbolicLinkToADevice", 40, loop,
                [](const TempDir& dir) { symlink("/dev/full", dir.file("CARDPEEK.TXT").c_str()); }},
        Refusal{"HardLinkToAnotherName", 17, exists,
                [](const TempDir& dir) {
                    link(dir.file("other.txt").c_str(), dir.file("CARDPEEK.TXT").c_str());
                }},
        // Opened for writing, a FIFO would wait for a reader for ever.
        Refusal{"Fifo", 17, exists,
                [](const TempDir& dir) { mkfifo(dir.file("CARDPEEK.TXT").c_str(), 0644); }},
        Refusal{"Socket", 17, exists,
                [](const TempDir& dir) { bindSocket(dir.file("CARDPEEK.TXT")); }},
        Refusal{"Directory", 21, "Runtime error 21 (Is a directory)\n",
                [](const TempDir& dir) { mkdir(dir.file("CARDPEEK.TXT").c_str(), 0755); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogFile, ADeviceUnderTheNameIsRefused) {
    TempDir dir;
    if (mknod(dir.file("CARDPEEK.TXT").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "no permission to make a device node here";
    }
    RunResult r = runProgram({.args = logRun(), .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 17);
    EXPECT_EQ(r.err, exists);
}

TEST(LogFile, AReadOnlyFileIsAPermissionError) {
    UnprivilegedRun run;
    if (!run.possible()) {
        GTEST_SKIP() << "running as root without setpriv: a read-only file cannot stop root";
    }
    run.copyIn(sampleBios, "bios.bin");
    run.copyIn(sampleFdcRom, "fdc.bin");
    const TempDir& dir = run.dir();
    writeFile(dir.file("CARDPEEK.TXT"), "old");
    chmod(dir.file("CARDPEEK.TXT").c_str(), 0444);
    RunResult r = runProgram(run.options(
        {"--bios", "bios.bin", "--rom", "C8000=fdc.bin", "--cpu", "8088", "/FILE", "/NOPAUSE"}));
    EXPECT_EQ(r.exitCode, 13) << r.err;
    EXPECT_EQ(r.err, "Runtime error 13 (Permission denied)\n");
    std::map<std::string, std::string> state = directoryState(dir);
    for (const char* copy : {"cardpeek", "bios.bin", "fdc.bin"}) {
        state.erase(copy);
    }
    EXPECT_EQ(state, (std::map<std::string, std::string>{{"CARDPEEK.TXT", "file:old"}}));
}

TEST(LogFile, ADirectoryWhereNoFileCanBeCreatedIsAPermissionError) {
    for (bool withEarlierLog : {false, true}) {
        UnprivilegedRun run;
        if (!run.possible()) {
            GTEST_SKIP()
                << "running as root without setpriv: a read-only directory cannot stop root";
        }
        run.copyIn(sampleBios, "bios.bin");
        run.copyIn(sampleFdcRom, "fdc.bin");
        const TempDir& dir = run.dir();
        if (withEarlierLog) {
            writeFile(dir.file("CARDPEEK.TXT"), earlierLog);
            chmod(dir.file("CARDPEEK.TXT").c_str(), 0666);
        }
        chmod(dir.path().c_str(), 0555);
        RunResult r = runProgram(run.options({"--bios", "bios.bin", "--rom", "C8000=fdc.bin",
                                              "--cpu", "8088", "/FILE", "/NOPAUSE"}));
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(r.exitCode, 13) << r.err;
        EXPECT_EQ(r.err, "Runtime error 13 (Permission denied)\n");
        EXPECT_EQ(readFile(dir.file("CARDPEEK.TXT")), withEarlierLog ? earlierLog : "");
    }
}

// A run that ends before its log is complete leaves the earlier log as it
// was and no temporary file.
struct EarlyEnd {
    const char* name;
    RunOptions run;
    int exitCode;    // -1: ended by a signal
    int termSignal;  // 0: exited
    const char* err; // what standard error ends with
};

void PrintTo(const EarlyEnd& c, std::ostream* os) {
    *os << c.name;
}

using program_texts::logNotice;
const std::string warning = " W A R N I N G";

// The log is created after a key at the notice; then a step at the pause
// that follows the warning.
RunOptions atThePause(RunStep step) {
    step.waitFor = warning;
    step.waitBlocked = true;
    return {.args = logRun({}), .steps = {{.waitFor = logNotice, .send = "k"}, step}};
}

class EndedEarly : public testing::TestWithParam<EarlyEnd> {};

TEST_P(EndedEarly, LeavesTheEarlierLogAsItWas) {
    const EarlyEnd& c = GetParam();
    TempDir dir;
    writeFile(dir.file("CARDPEEK.TXT"), earlierLog);
    RunOptions options = c.run;
    options.cwd = dir.path();
    RunResult r = runProgram(options);
    EXPECT_TRUE(r.stepsDone) << r.out << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.termSignal, c.termSignal);
    const std::string err = c.err;
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), err.size())), err);
    EXPECT_EQ(directoryState(dir),
              (std::map<std::string, std::string>{{"CARDPEEK.TXT", "file:" + earlierLog}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndedEarly,
    testing::Values(EarlyEnd{"CtrlCAtAPause", atThePause({.signal = SIGINT}), 255, 0, "^C\n"},
                    EarlyEnd{"TerminatedAtAPause", atThePause({.signal = SIGTERM}), -1, SIGTERM,
                             ""},
                    EarlyEnd{"HangUpAtAPause", atThePause({.signal = SIGHUP}), -1, SIGHUP, ""},
                    EarlyEnd{"ReportPipeClosed",
                             {.args = logRun({}),
                              .steps = {{.waitFor = logNotice, .closeOutput = true, .send = "k"}}},
                             32,
                             0,
                             "Runtime error 32 (Broken pipe)\n"},
                    EarlyEnd{"LogOverTheFileSizeLimit",
                             {.args = logRun(), .launcher = {"prlimit", "--fsize=1000"}},
                             27,
                             0,
                             "Runtime error 27 (File too large)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The new log takes the log's name only once the whole report has reached
// standard output: a report that fails on its way out leaves the earlier
// log (or none) as it was, and no temporary file. Closed and /dev/full
// fail at the first write, before the log is created; a pipe whose reader
// goes after the first line and a file system that fills up after it fail
// only at the last write, after the log is complete.
struct ReportFailure {
    const char* name;
    // The run, given a file outside its directory for standard output.
    RunOptions (*run)(const std::string& outsideFile);
    int exitCode;
    const char* err;
};

void PrintTo(const ReportFailure& c, std::ostream* os) {
    *os << c.name;
}

class ReportFailsAfterTheLog : public testing::TestWithParam<std::tuple<ReportFailure, bool>> {};

TEST_P(ReportFailsAfterTheLog, LeavesTheEarlierLogAsItWasAndNoTemporaryFile) {
    const auto& [c, withEarlierLog] = GetParam();
    TempDir dir;
    TempDir outside;
    if (withEarlierLog) {
        writeFile(dir.file("CARDPEEK.TXT"), earlierLog);
    }
    RunOptions options = c.run(outside.file("report.txt"));
    if (!options.launcher.empty() && !straceUnusable().empty()) {
        GTEST_SKIP() << "not run: " << straceUnusable();
    }
    options.cwd = dir.path();
    RunResult r = runProgram(options);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err, c.err);
    std::map<std::string, std::string> expected;
    if (withEarlierLog) {
        expected["CARDPEEK.TXT"] = "file:" + earlierLog;
    }
    EXPECT_EQ(directoryState(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFailsAfterTheLog,
    testing::Combine(
        testing::Values(
            ReportFailure{"PipeClosedAfterTheFirstLine",
                          [](const std::string&) {
                              return RunOptions{
                                  .args = logRun(),
                                  .steps = {{.waitFor = "\n", .closeOutput = true, .send = "k"}}};
                          },
                          32, "Runtime error 32 (Broken pipe)\n"},
            // The file's second write fails with ENOSPC: the first is the
            // report up to the log notice.
            ReportFailure{"FileSystemFullAfterTheFirstLines",
                          [](const std::string& file) {
                              return RunOptions{.args = logRun(),
                                                .outputKind = Output::File,
                                                .outputFile = file,
                                                .launcher = {"/usr/bin/strace", "-o", "/dev/null",
                                                             "-P", file, "-e", "trace=write", "-e",
                                                             "inject=write:error=ENOSPC:when=2"}};
                          },
                          28, "Runtime error 28 (No space left on device)\n"},
            ReportFailure{"OnDevFull",
                          [](const std::string&) {
                              return RunOptions{.args = logRun(), .outputKind = Output::DevFull};
                          },
                          28, "Runtime error 28 (No space left on device)\n"},
            ReportFailure{"Closed",
                          [](const std::string&) {
                              return RunOptions{.args = logRun(), .outputKind = Output::Closed};
                          },
                          9, "Runtime error 9 (Bad file descriptor)\n"}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_WithAnEarlierLog" : "_WithoutAnEarlierLog");
    });

// A file system without permission bits refuses to set them (FAT through
// FUSE with ENOSYS; others with EPERM or EOPNOTSUPP): the log is written
// all the same, with the mode the file system gives a new file, as a
// refused change of owner is. Any other error still ends the run.
struct ModeRefusal {
    const char* error; // injected into fchmod
    int exitCode;
    const char* err;
};

void PrintTo(const ModeRefusal& c, std::ostream* os) {
    *os << c.error;
}

class SettingTheModeFails : public testing::TestWithParam<ModeRefusal> {};

TEST_P(SettingTheModeFails, LeavesTheModeAsTheFileSystemMakesIt) {
    const ModeRefusal& c = GetParam();
    if (!straceUnusable().empty()) {
        GTEST_SKIP() << "not run: " << straceUnusable();
    }
    TempDir dir;
    writeFile(dir.file("CARDPEEK.TXT"), earlierLog);
    chmod(dir.file("CARDPEEK.TXT").c_str(), 0640);
    const mode_t mask = umask(0);
    umask(mask);
    RunResult r =
        runProgram({.args = logRun(),
                    .cwd = dir.path(),
                    .launcher = {"/usr/bin/strace", "-o", "/dev/null", "-e", "trace=fchmod", "-e",
                                 std::string("inject=fchmod:error=") + c.error}});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err, c.err);
    const std::map<std::string, std::string> state = directoryState(dir);
    ASSERT_EQ(state.size(), 1u) << "no temporary file is left";
    struct stat info;
    ASSERT_EQ(stat(dir.file("CARDPEEK.TXT").c_str(), &info), 0);
    if (c.exitCode == 0) {
        EXPECT_TRUE(
            contains(readFile(dir.file("CARDPEEK.TXT")), "IBM BIOS for IBM 5170 ?  = No\r\n"));
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << "the mode of a new file";
    } else {
        EXPECT_EQ(state.at("CARDPEEK.TXT"), "file:" + earlierLog);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, SettingTheModeFails,
                         testing::Values(ModeRefusal{"ENOSYS", 0, ""}, ModeRefusal{"EPERM", 0, ""},
                                         ModeRefusal{"EOPNOTSUPP", 0, ""},
                                         ModeRefusal{"EIO", 5,
                                                     "Runtime error 5 (Input/output error)\n"}),
                         [](const auto& info) { return std::string(info.param.error); });

// The medium that carries DOS logs: a FAT floppy image, mounted through
// FUSE (fusefat), where CARDPEEK.TXT from an earlier run is replaced.
class FatImageMount {
  public:
    FatImageMount() {
        const std::string image = dir_.file("floppy.img");
        mkdir(mountPoint().c_str(), 0755);
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "/dev/fuse cannot be opened";
            return;
        }
        RunResult format = runProgram(
            {.args = {"-C", "-f", "1440", "-i", image, "::"}, .program = "/usr/bin/mformat"});
        if (format.exitCode != 0) {
            why_ = "mformat (mtools) cannot make a FAT image: " + format.err;
            return;
        }
        // fusefat goes into the background once the volume is mounted; its
        // output goes nowhere, so that the run does not wait for it.
        RunResult mount =
            runProgram({.args = {"-o", "rw+", image, mountPoint()},
                        .launcher = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1"},
                        .program = "/usr/bin/fusefat"});
        struct stat inside, outside;
        mounted_ = mount.exitCode == 0 && stat(mountPoint().c_str(), &inside) == 0 &&
                   stat(dir_.path().c_str(), &outside) == 0 && inside.st_dev != outside.st_dev;
        if (!mounted_) {
            why_ = "fusefat cannot mount a FAT image here (exit code " +
                   std::to_string(mount.exitCode) + ")";
        }
    }
    ~FatImageMount() {
        if (mounted_) {
            runProgram({.args = {"-u", mountPoint()}, .program = "/usr/bin/fusermount"});
        }
    }
    FatImageMount(const FatImageMount&) = delete;
    FatImageMount& operator=(const FatImageMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string mountPoint() const { return dir_.file("floppy"); }

  private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

TEST(LogFile, ReplacesAnEarlierLogOnAFatImageMountedThroughFuse) {
    FatImageMount fat;
    if (!fat.mounted()) {
        GTEST_SKIP() << "not run: " << fat.why();
    }
    const std::string log = fat.mountPoint() + "/CARDPEEK.TXT";
    writeFile(log, earlierLog);
    RunResult r = runProgram({.args = logRun(), .cwd = fat.mountPoint()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string written = readFile(log);
    EXPECT_EQ(written.rfind("\r\n*******", 0), 0u) << written;
    EXPECT_TRUE(contains(written, "IBM BIOS for IBM 5170 ?  = No\r\n"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fat.mountPoint())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"CARDPEEK.TXT"}) << "no temporary file is left";
}

} // namespace
} // namespace e2e
