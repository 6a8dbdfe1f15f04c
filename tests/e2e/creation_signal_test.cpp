// A signal that comes the moment a file of the program's comes into being
// (the temporary log under /FILE, the --dump-bin file) must not leave that
// file behind: the file is the program's to remove from the moment it
// exists. strace holds the program for a second just after the open call
// that creates the file returns, and the signal is sent while it is held,
// so that it is taken before the program's next instruction.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/test_text.h"

namespace e2e {
namespace {

const char* const strace = "/usr/bin/strace";

struct CreatedFile {
    const char* name;
    std::vector<std::string> args;
    std::string prefix; // the created file's name starts so
};

struct Stop {
    CreatedFile file;
    int signal;
};

void PrintTo(const Stop& c, std::ostream* os) {
    *os << c.file.name << " " << sigabbrev_np(c.signal);
}

// Which openat call of the run, counted from 1, creates the file: found in
// a traced run of the same arguments elsewhere; 0 when none does.
int creatingOpenat(const CreatedFile& file) {
    TempDir run;
    TempDir traceDir;
    const std::string trace = traceDir.file("trace.txt");
    RunResult r = runProgram({.args = file.args,
                              .cwd = run.path(),
                              .inputKind = Input::DevNull,
                              .launcher = {strace, "-o", trace, "-e", "trace=openat"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    int call = 0;
    const std::string text = readFile(trace);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("openat(", 0) != 0) {
            continue;
        }
        ++call;
        if (contains(line, "\"" + file.prefix)) {
            return call;
        }
    }
    return 0;
}

class SignalAtCreation : public testing::TestWithParam<Stop> {};

TEST_P(SignalAtCreation, LeavesNoFile) {
    const Stop& stop = GetParam();
    if (!straceUnusable().empty()) {
        GTEST_SKIP() << "not run: " << straceUnusable();
    }
    const int call = creatingOpenat(stop.file);
    ASSERT_GT(call, 0) << "no open call creates " << stop.file.prefix;

    TempDir dir;
    std::vector<std::string> argv = {strace,
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=openat",
                                     "-e",
                                     "inject=openat:delay_exit=1000000:when=" +
                                         std::to_string(call),
                                     CARDPEEK_BINARY};
    argv.insert(argv.end(), stop.file.args.begin(), stop.file.args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    pid_t tracer = fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.path().c_str()) != 0) {
            _exit(126);
        }
        execWithDefaultSignals(strace, pointers.data());
    }

    // The file appears while the open call runs; the program stays held
    // at the call's return for a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool appeared = false;
    while (!appeared && std::chrono::steady_clock::now() < deadline) {
        appeared = !namesStartingWith(dir.path(), stop.file.prefix).empty();
        if (!appeared) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    pid_t program = appeared ? childOf(tracer) : 0;
    if (program > 0) {
        kill(program, stop.signal);
    } else {
        kill(tracer, SIGKILL);
    }
    int status = 0;
    while (waitpid(tracer, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waitpid(tracer, &status, WNOHANG) == 0) {
        kill(tracer, SIGKILL);
        waitpid(tracer, &status, 0);
        FAIL() << "the program did not end";
    }
    ASSERT_TRUE(appeared) << stop.file.prefix << " was never created";
    ASSERT_GT(program, 0) << "the traced program was not found";
    // The program ended by that signal (strace ends the same way), or for
    // Ctrl-C with exit code 255.
    if (stop.signal == SIGINT) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.signal) << status;
    }
    for (const std::string& name : namesStartingWith(dir.path(), "")) {
        EXPECT_TRUE(name == "." || name == "..") << name << " was left behind";
    }
}

const CreatedFile temporaryLog{"TemporaryLog",
                               sampleMachine() + std::vector<std::string>{"/FILE", "/NOPAUSE"},
                               ".CARDPEEK.TXT."};
const CreatedFile dumpFile{
    "DumpFile", sampleMachine() + std::vector<std::string>{"--dump-bin", "out.bin"}, "out.bin"};

INSTANTIATE_TEST_SUITE_P(Cases, SignalAtCreation,
                         testing::Values(Stop{temporaryLog, SIGINT}, Stop{temporaryLog, SIGTERM},
                                         Stop{temporaryLog, SIGHUP}, Stop{dumpFile, SIGINT},
                                         Stop{dumpFile, SIGTERM}, Stop{dumpFile, SIGHUP}),
                         [](const auto& info) {
                             return std::string(info.param.file.name) + "_" +
                                    sigabbrev_np(info.param.signal);
                         });

} // namespace
} // namespace e2e
