#include "support/process_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

#ifdef CARDPEEK_BINARY
const char* const builtProgram = CARDPEEK_BINARY;
#else
const char* const builtProgram = "cardpeek";
#endif

long long nowMs() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int remainingMs(long long deadline) {
    long long left = deadline - nowMs();
    return left < 0 ? 0 : static_cast<int>(left);
}

void ignoreSigpipeInTests() {
    static bool done = false;
    if (!done) {
        signal(SIGPIPE, SIG_IGN);
        done = true;
    }
}

const std::string& entryName(const std::string& name) {
    return name;
}
const std::string& entryName(const std::pair<std::string, std::string>& entry) {
    return entry.first;
}

// The argument and environment vectors of one run, owned together.
struct Command {
    std::vector<std::string> argStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;

    Command(const std::vector<std::string>& launcher, const std::string& program,
            const std::vector<std::string>& args,
            std::vector<std::pair<std::string, std::string>> env,
            const std::vector<std::string>& unset, bool onTerminal) {
        argStrings = launcher;
        argStrings.push_back(program.empty() ? builtProgram : program);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        auto named = [](const std::string& name, const auto& list) {
            for (const auto& entry : list) {
                if (entryName(entry) == name) {
                    return true;
                }
            }
            return false;
        };
        if (onTerminal && !named("TERM", env) && !named("TERM", unset)) {
            env.emplace_back("TERM", "xterm");
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string text = *entry;
            std::string name = text.substr(0, text.find('='));
            if (name != "NO_COLOR" && !named(name, env) && !named(name, unset)) {
                envStrings.push_back(text);
            }
        }
        for (const auto& added : env) {
            envStrings.push_back(added.first + "=" + added.second);
        }
        for (std::string& text : argStrings) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        for (std::string& text : envStrings) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);
    }
};

// In the child: every signal back to its default action and unblocked, as
// a program started from a shell would find them.
void resetSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The tests send signals whose default action dumps core.
    struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
}

[[noreturn]] void execOrDie(Command& command) {
    execvpe(command.argv[0], command.argv.data(), command.envp.data());
    const char* message = "process_runner: cannot start the program\n";
    ssize_t ignored = write(STDERR_FILENO, message, strlen(message));
    (void)ignored;
    _exit(127);
}

void moveFd(int from, int to) {
    if (from != to) {
        dup2(from, to);
        close(from);
    }
}

// Waits for the child until the deadline, then kills it.
void reap(pid_t pid, long long deadline, int& exitCode, int& termSignal, bool& timedOut) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return;
        }
        if (nowMs() >= deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(2000);
    }
    if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        termSignal = WTERMSIG(status);
    }
}

bool readSome(int fd, std::string& into) {
    char buffer[65536];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// True once the program catches SIGINT itself and sleeps in a system call.
bool sleepsWithItsOwnSigintHandler(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::string stat = readFile(dir + "/stat");
    size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') {
        return false;
    }
    std::string status = readFile(dir + "/status");
    size_t at = status.find("\nSigCgt:");
    if (at == std::string::npos) {
        return false;
    }
    unsigned long long caught = std::strtoull(status.c_str() + at + 9, nullptr, 16);
    return (caught & (1ull << (SIGINT - 1))) != 0;
}

// Fills a pipe until a write would wait.
void fillPipe(int fd) {
    fcntl(fd, F_SETPIPE_SZ, 4096); // the smallest size, where allowed
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'F');
    while (write(fd, filler.data(), filler.size()) > 0) {
    }
    while (write(fd, filler.data(), 1) > 0) {
    }
    fcntl(fd, F_SETFL, flags);
}

} // namespace

RunResult runProgram(const RunOptions& options) {
    ignoreSigpipeInTests();
    RunResult result;
    TempDir scratch;
    std::string cwd = options.cwd.empty() ? scratch.path() : options.cwd;
    Command command(options.launcher, options.program, options.args, options.env, options.unsetEnv,
                    false);

    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (options.inputKind == Input::Bytes && pipe2(inPipe, O_CLOEXEC) != 0) {
        return result;
    }
    if ((options.outputKind == Output::Capture || options.outputKind == Output::BrokenPipe ||
         options.outputKind == Output::FullPipe) &&
        pipe2(outPipe, O_CLOEXEC) != 0) {
        return result;
    }
    if (options.outputKind == Output::BrokenPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    if (options.outputKind == Output::FullPipe) {
        fillPipe(outPipe[1]);
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        return result;
    }
    long long deadline = nowMs() + options.timeoutMs;
    pid_t pid = fork();
    if (pid == 0) {
        resetSignals();
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        // Standard error first, so that fd 2 is never one of the others.
        moveFd(errPipe[1], STDERR_FILENO);
        switch (options.inputKind) {
        case Input::Bytes:
            moveFd(inPipe[0], STDIN_FILENO);
            break;
        case Input::DevNull:
            moveFd(open("/dev/null", O_RDONLY), STDIN_FILENO);
            break;
        case Input::Closed:
            break;
        }
        switch (options.outputKind) {
        case Output::Capture:
        case Output::BrokenPipe:
        case Output::FullPipe:
            moveFd(outPipe[1], STDOUT_FILENO);
            break;
        case Output::File:
            moveFd(open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666),
                   STDOUT_FILENO);
            break;
        case Output::DevFull:
            moveFd(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            break;
        case Output::Closed:
            break;
        }
        if (options.inputKind == Input::Closed) {
            close(STDIN_FILENO);
        }
        if (options.outputKind == Output::Closed) {
            close(STDOUT_FILENO);
        }
        execOrDie(command);
    }
    for (int fd : {inPipe[0], outPipe[1], errPipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (pid < 0) {
        for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return result;
    }

    int inFd = inPipe[1];
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    int heldFd = -1; // a full pipe's reading end: open, never read
    if (options.outputKind == Output::FullPipe) {
        heldFd = outFd;
        outFd = -1;
    }
    std::string pending = options.input; // for standard input, not yet written
    size_t step = 0;
    size_t searchFrom = 0;
    if (inFd >= 0) {
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    while ((outFd >= 0 || errFd >= 0) && nowMs() < deadline) {
        if (inFd >= 0 && pending.empty() && step == options.steps.size()) {
            close(inFd); // all of the input is there: it ends
            inFd = -1;
        }
        struct pollfd fds[3];
        int count = 0;
        for (int fd : {inFd, outFd, errFd}) {
            if (fd >= 0 && (fd != inFd || !pending.empty())) {
                fds[count].fd = fd;
                fds[count].events = fd == inFd ? POLLOUT : POLLIN;
                fds[count].revents = 0;
                ++count;
            }
        }
        int waitMs = step < options.steps.size() ? 5 : remainingMs(deadline);
        int ready = poll(fds, static_cast<nfds_t>(count), waitMs);
        for (int i = 0; i < count && ready > 0; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                ssize_t written = write(inFd, pending.data(), pending.size());
                if (written > 0) {
                    pending.erase(0, static_cast<size_t>(written));
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    pending.clear(); // the program does not read any more
                }
            } else {
                std::string& into = fds[i].fd == outFd ? result.out : result.err;
                if (!readSome(fds[i].fd, into)) {
                    close(fds[i].fd);
                    (fds[i].fd == outFd ? outFd : errFd) = -1;
                }
            }
        }
        while (step < options.steps.size()) {
            const RunStep& current = options.steps[step];
            size_t found = result.out.find(current.waitFor, searchFrom);
            if (found == std::string::npos ||
                (current.waitBlocked && !sleepsWithItsOwnSigintHandler(pid))) {
                break;
            }
            searchFrom = found + current.waitFor.size();
            if (current.closeOutput && outFd >= 0) {
                close(outFd);
                outFd = -1;
            }
            pending += current.send;
            if (current.signal != 0) {
                kill(pid, current.signal);
            }
            ++step;
        }
    }
    result.stepsDone = step == options.steps.size();
    for (int fd : {inFd, outFd, errFd, heldFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    reap(pid, deadline, result.exitCode, result.termSignal, result.timedOut);
    return result;
}

PtyResult runOnTerminal(const PtyOptions& options) {
    ignoreSigpipeInTests();
    PtyResult result;
    TempDir scratch;
    std::string cwd = options.cwd.empty() ? scratch.path() : options.cwd;
    Command command(options.launcher, "", options.args, options.env, options.unsetEnv, true);

    int master = -1;
    int slave = -1;
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        return result;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &result.before);
    long long deadline = nowMs() + options.timeoutMs;
    pid_t pid = fork();
    if (pid == 0) {
        resetSignals();
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execOrDie(command);
    }
    if (pid < 0) {
        close(master);
        close(slave);
        return result;
    }
    fcntl(master, F_SETFL, O_NONBLOCK);

    size_t step = 0;
    size_t searchFrom = 0;
    bool exited = false;
    int status = 0;
    while (!exited && nowMs() < deadline) {
        struct pollfd fd {};
        fd.fd = master;
        fd.events = POLLIN;
        if (poll(&fd, 1, 5) > 0) {
            readSome(master, result.output);
        }
        while (step < options.steps.size()) {
            const PtyStep& current = options.steps[step];
            size_t found = result.output.find(current.waitFor, searchFrom);
            if (found == std::string::npos) {
                break;
            }
            searchFrom = found + current.waitFor.size();
            struct termios settings {};
            tcgetattr(slave, &settings);
            result.atSteps.push_back(settings);
            if (!current.send.empty()) {
                ssize_t ignored = write(master, current.send.data(), current.send.size());
                (void)ignored;
            }
            if (current.signal != 0) {
                kill(pid, current.signal);
            }
            ++step;
        }
        pid_t done = waitpid(pid, &status, WNOHANG);
        exited = done == pid;
    }
    result.stepsDone = step == options.steps.size();
    if (!exited) {
        result.timedOut = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // What the program wrote just before it ended (the master does not
    // block: the loop ends when nothing is left).
    for (;;) {
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
    tcgetattr(slave, &result.after);
    close(master);
    close(slave);
    return result;
}

std::string temporaryBase() {
    const char* base = getenv("TMPDIR");
    return base != nullptr && base[0] != '\0' ? base : "/tmp";
}

TempDir::TempDir() : TempDir(temporaryBase()) {}

TempDir::TempDir(const std::string& base) {
    std::string pattern = base + "/cardpeek-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool fileExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

} // namespace e2e
