// A Ctrl-C that comes after the last write, while a file of the program's
// is closed or the finished log takes its name, still ends the run with
// exit code 255: nothing waits there any more, so the program looks for it
// itself. strace holds the program for two seconds at the return of that
// call (found in a traced run of the same arguments), and SIGINT is sent
// while it is held. A --dump-bin or --extract file interrupted so is
// removed; the log, renamed by then, is the complete new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/test_text.h"

namespace e2e {
namespace {

const char* const strace = "/usr/bin/strace";

struct HeldCall {
    const char* name;
    std::vector<std::string> args;
    const char* file;     // the program's file that the call finishes
    const char* syscalls; // traced: the call's name, and openat to find the file's descriptor
    bool fileStays;       // the complete file stays (the log's rename is done)
};

void PrintTo(const HeldCall& c, std::ostream* os) {
    *os << c.name;
}

// The place, counted from 1 among the calls of its name, of the call that
// finishes the file in a traced run: the close of the descriptor that
// opening the file gave, or the rename to the file's name. Its name in
// `syscall`; 0 when there is none.
int finishingCall(const HeldCall& held, std::string& syscall) {
    TempDir run;
    TempDir traceDir;
    const std::string trace = traceDir.file("trace.txt");
    RunResult r = runProgram(
        {.args = held.args,
         .cwd = run.path(),
         .input = "k",
         .launcher = {strace, "-o", trace, "-e", std::string("trace=") + held.syscalls}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::regex call(R"(^(\w+)\((.*)\)\s+= (-?\d+))");
    std::map<std::string, int> counts;
    std::string fd;
    const std::string text = readFile(trace);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::smatch match;
        if (!std::regex_search(line, match, call)) {
            continue;
        }
        const std::string name = match[1];
        const int place = ++counts[name];
        const std::string arguments = match[2];
        const bool namesFile = contains(arguments, std::string("\"") + held.file + "\"");
        if (name == "openat" && namesFile) {
            fd = match[3];
        } else if (name == "close" && !fd.empty() && arguments == fd) {
            syscall = name;
            return place;
        } else if (name.rfind("rename", 0) == 0 && namesFile) {
            syscall = name;
            return place;
        }
    }
    return 0;
}

class InterruptAtTheEnd : public testing::TestWithParam<HeldCall> {};

TEST_P(InterruptAtTheEnd, EndsWith255) {
    const HeldCall& held = GetParam();
    if (!straceUnusable().empty()) {
        GTEST_SKIP() << "not run: " << straceUnusable();
    }
    std::string syscall;
    const int place = finishingCall(held, syscall);
    ASSERT_GT(place, 0) << "no call finishes " << held.file;

    TempDir dir;
    writeFile(dir.file("key.txt"), "k");
    std::vector<std::string> argv = {strace,
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=" + syscall,
                                     "-e",
                                     "inject=" + syscall +
                                         ":delay_exit=2000000:when=" + std::to_string(place),
                                     CARDPEEK_BINARY};
    argv.insert(argv.end(), held.args.begin(), held.args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    pid_t tracer = fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
        if (chdir(dir.path().c_str()) != 0) {
            _exit(126);
        }
        int key = open("key.txt", O_RDONLY);
        int null = open("/dev/null", O_RDWR);
        dup2(key, 0);
        dup2(null, 1);
        dup2(null, 2);
        execWithDefaultSignals(strace, pointers.data());
    }

    // The file is whole (the close) or has its name (the rename) while the
    // call is held; the signal comes a moment later, within the hold.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto reached = [&] {
        return held.fileStays ? fileExists(dir.file(held.file))
                              : readFile(dir.file(held.file)).size() >= 8192;
    };
    bool atTheCall = false;
    while (!atTheCall && std::chrono::steady_clock::now() < deadline) {
        atTheCall = reached();
        if (!atTheCall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t program = atTheCall ? childOf(tracer) : 0;
    if (program > 0) {
        kill(program, SIGINT);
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
    ASSERT_TRUE(atTheCall) << held.file << " was never finished";
    ASSERT_GT(program, 0) << "the traced program was not found";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    EXPECT_EQ(fileExists(dir.file(held.file)), held.fileStays);
    EXPECT_TRUE(namesStartingWith(dir.path(), ".CARDPEEK.TXT.").empty())
        << "a temporary log was left behind";
    if (held.fileStays) {
        EXPECT_TRUE(contains(readFile(dir.file(held.file)), "| Part 4 of 4"))
            << "the log is not complete";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptAtTheEnd,
    testing::Values(
        HeldCall{"CloseOfTheDump",
                 sampleMachine() + std::vector<std::string>{"--dump-bin", "out.bin"}, "out.bin",
                 "openat,close", false},
        HeldCall{"CloseOfAnExtract",
                 sampleMachine() + std::vector<std::string>{"--extract", "C8000=rom.bin"},
                 "rom.bin", "openat,close", false},
        HeldCall{"RenameOfTheLog", sampleMachine() + std::vector<std::string>{"/FILE", "/NOPAUSE"},
                 "CARDPEEK.TXT", "rename,renameat,renameat2", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
