// Small helpers shared by the end-to-end tests.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/image_builder.h"
#include "support/process_runner.h"

namespace e2e {

inline const std::string sampleBios =
    std::string(CARDPEEK_SOURCE_DIR) + "/samples/turbo-xt-bios.bin";
inline const std::string sampleFdcRom =
    std::string(CARDPEEK_SOURCE_DIR) + "/samples/multi-floppy-bios.bin";

// The sample machine: its BIOS, its Multi-Floppy BIOS at C8000, an 8088.
inline std::vector<std::string> sampleMachine() {
    return {"--bios", sampleBios, "--rom", "C8000=" + sampleFdcRom, "--cpu", "8088"};
}

inline std::vector<std::string> operator+(std::vector<std::string> left,
                                          const std::vector<std::string>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Bytes that differ from their neighbours and from FFh's fill, so that a
// misplaced or shifted image shows.
inline std::string pattern(size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed + i / 251) % 255);
    }
    return bytes;
}

// Exactly one line, ending in a line end.
inline bool isOneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// The version that the build file gives the project.
inline std::string projectVersion() {
    std::ifstream file(std::string(CARDPEEK_SOURCE_DIR) + "/CMakeLists.txt");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::smatch match;
    std::regex version(R"(project\(cardpeek VERSION ([0-9.]+))");
    return std::regex_search(text, match, version) ? match[1].str() : std::string();
}

// How to run the program as an unprivileged user: nothing when the tests
// do not run as root, setpriv when they do and it is there; false when
// neither works.
inline bool unprivilegedLauncher(std::vector<std::string>& launcher) {
    launcher.clear();
    if (geteuid() != 0) {
        return true;
    }
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (access(path, X_OK) == 0) {
            launcher = {path, "--reuid=65534", "--regid=65534", "--clear-groups"};
            return true;
        }
    }
    return false;
}

// True when every directory on the way to `path` (and `path` itself) can be
// searched by other users.
inline bool reachableByOthers(const std::string& path) {
    std::filesystem::path at = std::filesystem::absolute(path);
    for (;;) {
        struct stat info;
        if (stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (at == at.root_path()) {
            return true;
        }
        at = at.parent_path();
    }
}

// A run of the program as an unprivileged user. Such a user may not reach
// the checkout or the build tree at all (a clone in a 0700 directory), so
// the run takes place in a directory of its own that every user can reach,
// with a copy of the program and of each file it needs:
//
//   UnprivilegedRun run;
//   if (!run.possible()) GTEST_SKIP() << ...;
//   run.copyIn(sampleBios, "bios.bin");
//   RunResult r = runProgram(run.options({"--bios", "bios.bin", ...}));
class UnprivilegedRun {
  public:
    UnprivilegedRun()
        : dir_(reachableByOthers(temporaryBase()) ? temporaryBase() : std::string("/tmp")) {
        possible_ = unprivilegedLauncher(launcher_) && !dir_.path().empty();
        chmod(dir_.path().c_str(), 0755);
        std::filesystem::copy_file(CARDPEEK_BINARY, dir_.file("cardpeek"));
        chmod(dir_.file("cardpeek").c_str(), 0755);
    }

    // False when the tests run as root and setpriv is missing.
    bool possible() const { return possible_; }
    const TempDir& dir() const { return dir_; }

    // A copy of `source` in the directory as `name`, readable by everyone.
    void copyIn(const std::string& source, const std::string& name) const {
        std::filesystem::copy_file(source, dir_.file(name));
        chmod(dir_.file(name).c_str(), 0644);
    }

    // The program's copy run with `args` in the directory, unprivileged.
    RunOptions options(std::vector<std::string> args) const {
        return RunOptions{.args = std::move(args),
                          .cwd = dir_.path(),
                          .launcher = launcher_,
                          .program = dir_.file("cardpeek")};
    }

  private:
    TempDir dir_;
    std::vector<std::string> launcher_;
    bool possible_ = false;
};

// A log with the 19 characters of its time stamp after "*  Executed: "
// replaced by "dd/mm/yyyy hh:mm:ss", as the reviewed logs hold it.
inline std::string maskTimeStamp(std::string log) {
    const std::string label = "*  Executed: ";
    const size_t at = log.find(label);
    if (at != std::string::npos && at + label.size() + 19 <= log.size()) {
        log.replace(at + label.size(), 19, "dd/mm/yyyy hh:mm:ss");
    }
    return log;
}

// Why strace cannot hold or trace a program here (it is missing, or the
// system forbids tracing, as some containers do); empty when it can.
inline std::string straceUnusable() {
    static const std::string why = [] {
        if (access("/usr/bin/strace", X_OK) != 0) {
            return std::string("strace is not installed (apt-get install strace)");
        }
        RunResult r =
            runProgram({.args = {"-o", "/dev/null", "/bin/true"}, .program = "/usr/bin/strace"});
        return r.exitCode == 0 ? std::string() : "strace cannot trace here: " + r.err;
    }();
    return why;
}

// The names in `dir` that start with `prefix`.
inline std::vector<std::string> namesStartingWith(const std::string& dir,
                                                  const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* entry = readdir(d)) {
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) {
                names.push_back(entry->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

// The child of `parent`, or 0.
inline pid_t childOf(pid_t parent) {
    pid_t found = 0;
    if (DIR* d = opendir("/proc")) {
        while (struct dirent* entry = readdir(d)) {
            const std::string status = readFile(std::string("/proc/") + entry->d_name + "/status");
            size_t at = status.find("\nPPid:\t");
            if (at != std::string::npos && std::atoi(status.c_str() + at + 7) == parent) {
                found = static_cast<pid_t>(std::atoi(entry->d_name));
            }
        }
        closedir(d);
    }
    return found;
}

// Files whose whole content is the point: reviewed reports and sessions.
// In a child made by fork(): every signal back to its default action and
// none blocked, as a program started from a shell has them, then `program`
// (strace) in place of the child; exit code 127 where it cannot be run.
[[noreturn]] inline void execWithDefaultSignals(const char* program, char* const* argv) {
    for (int signal = 1; signal < NSIG; ++signal) {
        ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program, argv);
    _exit(127);
}

inline const std::string goldenDir = std::string(CARDPEEK_SOURCE_DIR) + "/tests/e2e/golden/";

// After a deliberate change of the output, CARDPEEK_UPDATE_GOLDEN=1 rewrites
// the golden file first; review the difference before committing it.
inline void compareWithGolden(const std::string& actual, const std::string& file) {
    if (std::getenv("CARDPEEK_UPDATE_GOLDEN")) {
        writeFile(goldenDir + file, actual);
    }
    EXPECT_EQ(actual, readFile(goldenDir + file)) << file;
}

} // namespace e2e
