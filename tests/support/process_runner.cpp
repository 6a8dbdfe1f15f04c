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
#include <initializer_list>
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

// How a process ended, from its wait status.
void noteEnding(int status, int& exitCode, int& termSignal) {
    if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        termSignal = WTERMSIG(status);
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
    noteEnding(status, exitCode, termSignal);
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

void closeOpen(std::initializer_list<int> fds) {
    for (int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Where the text a step waits for ends in `output`, looking from `from`
// on; npos while it has not appeared.
size_t endOfWaitedText(const std::string& output, const std::string& waitFor, size_t from) {
    size_t found = output.find(waitFor, from);
    return found == std::string::npos ? found : found + waitFor.size();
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

// --- A run with pipes ------------------------------------------------------

// The pipes of a run: [0] the reading end, [1] the writing end; -1 where
// the run has none.
struct RunPipes {
    int in[2] = {-1, -1};  // standard input, for Input::Bytes
    int out[2] = {-1, -1}; // standard output, for the pipe kinds of Output
    int err[2] = {-1, -1}; // standard error, always
};

bool isOutputPipe(Output kind) {
    return kind == Output::Capture || kind == Output::BrokenPipe || kind == Output::FullPipe;
}

// Opens the pipes the options ask for, a broken one with its reading end
// closed, a full one filled; false (with none left open) on failure.
bool openPipes(const RunOptions& options, RunPipes& pipes) {
    bool opened = (options.inputKind != Input::Bytes || pipe2(pipes.in, O_CLOEXEC) == 0) &&
                  (!isOutputPipe(options.outputKind) || pipe2(pipes.out, O_CLOEXEC) == 0) &&
                  pipe2(pipes.err, O_CLOEXEC) == 0;
    if (!opened) {
        closeOpen(
            {pipes.in[0], pipes.in[1], pipes.out[0], pipes.out[1], pipes.err[0], pipes.err[1]});
        return false;
    }
    if (options.outputKind == Output::BrokenPipe) {
        close(pipes.out[0]);
        pipes.out[0] = -1;
    }
    if (options.outputKind == Output::FullPipe) {
        fillPipe(pipes.out[1]);
    }
    return true;
}

// In the child: standard input from its pipe or /dev/null.
void redirectInput(Input kind, int pipeEnd) {
    switch (kind) {
    case Input::Bytes:
        moveFd(pipeEnd, STDIN_FILENO);
        break;
    case Input::DevNull:
        moveFd(open("/dev/null", O_RDONLY), STDIN_FILENO);
        break;
    case Input::Closed:
        break;
    }
}

// In the child: standard output into its pipe, the file or /dev/full.
void redirectOutput(const RunOptions& options, int pipeEnd) {
    switch (options.outputKind) {
    case Output::Capture:
    case Output::BrokenPipe:
    case Output::FullPipe:
        moveFd(pipeEnd, STDOUT_FILENO);
        break;
    case Output::File:
        moveFd(open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), STDOUT_FILENO);
        break;
    case Output::DevFull:
        moveFd(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
    case Output::Closed:
        break;
    }
}

// In the child: standard input, output and error as the options say.
void redirectStandardStreams(const RunOptions& options, const RunPipes& pipes) {
    // Standard error first, so that fd 2 is never one of the others.
    moveFd(pipes.err[1], STDERR_FILENO);
    redirectInput(options.inputKind, pipes.in[0]);
    redirectOutput(options, pipes.out[1]);
    // Closed only now, so that none of the files opened above takes the
    // number of a stream that is to stay closed.
    if (options.inputKind == Input::Closed) {
        close(STDIN_FILENO);
    }
    if (options.outputKind == Output::Closed) {
        close(STDOUT_FILENO);
    }
}

// Starts the program in `cwd` with its streams redirected, and closes the
// child's ends of the pipes here. -1 when it cannot fork.
pid_t spawnWithRedirections(const RunOptions& options, const std::string& cwd, Command& command,
                            const RunPipes& pipes) {
    pid_t pid = fork();
    if (pid == 0) {
        resetSignals();
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        redirectStandardStreams(options, pipes);
        execOrDie(command);
    }
    closeOpen({pipes.in[0], pipes.out[1], pipes.err[1]});
    return pid;
}

// The runner's side of a run with pipes while the program runs: its ends
// of the pipes, what is still to be written to standard input, and how far
// the steps have got.
struct PipeExchange {
    const RunOptions& options;
    pid_t pid;
    RunResult& result;
    int inFd;            // -1 once all of the input and every step is sent
    int outFd;           // -1 once the program or a step has closed it
    int errFd;           // -1 once the program has closed it
    int heldFd;          // a full pipe's reading end: open, never read
    std::string pending; // for standard input, not yet written
    size_t step = 0;
    size_t searchFrom = 0; // where the next step's text is looked for
};

PipeExchange startExchange(const RunOptions& options, pid_t pid, const RunPipes& pipes,
                           RunResult& result) {
    bool held = options.outputKind == Output::FullPipe;
    PipeExchange exchange{.options = options,
                          .pid = pid,
                          .result = result,
                          .inFd = pipes.in[1],
                          .outFd = held ? -1 : pipes.out[0],
                          .errFd = pipes.err[0],
                          .heldFd = held ? pipes.out[0] : -1,
                          .pending = options.input};
    if (exchange.inFd >= 0) {
        fcntl(exchange.inFd, F_SETFL, O_NONBLOCK);
    }
    return exchange;
}

bool stepsLeft(const PipeExchange& exchange) {
    return exchange.step < exchange.options.steps.size();
}

// Writes to standard input what its pipe takes now.
void writeSomeInput(PipeExchange& exchange) {
    std::string& pending = exchange.pending;
    ssize_t written = write(exchange.inFd, pending.data(), pending.size());
    if (written > 0) {
        pending.erase(0, static_cast<size_t>(written));
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        pending.clear(); // the program does not read any more
    }
}

// Reads what the program wrote to standard output or error; a pipe the
// program closed is closed here too.
void readSomeOutput(PipeExchange& exchange, int fd) {
    bool isOut = fd == exchange.outFd;
    if (!readSome(fd, isOut ? exchange.result.out : exchange.result.err)) {
        close(fd);
        (isOut ? exchange.outFd : exchange.errFd) = -1;
    }
}

// Waits up to `waitMs` for the pipes, then serves each one that is ready.
void transferOnce(PipeExchange& exchange, int waitMs) {
    struct pollfd fds[3];
    int count = 0;
    for (int fd : {exchange.inFd, exchange.outFd, exchange.errFd}) {
        if (fd >= 0 && (fd != exchange.inFd || !exchange.pending.empty())) {
            fds[count].fd = fd;
            fds[count].events = fd == exchange.inFd ? POLLOUT : POLLIN;
            fds[count].revents = 0;
            ++count;
        }
    }
    int ready = poll(fds, static_cast<nfds_t>(count), waitMs);
    for (int i = 0; i < count && ready > 0; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        if (fds[i].fd == exchange.inFd) {
            writeSomeInput(exchange);
        } else {
            readSomeOutput(exchange, fds[i].fd);
        }
    }
}

// Takes every step whose text has appeared (and whose program is blocked,
// where the step asks for that), in order.
void takeReadySteps(PipeExchange& exchange) {
    while (stepsLeft(exchange)) {
        const RunStep& current = exchange.options.steps[exchange.step];
        size_t end = endOfWaitedText(exchange.result.out, current.waitFor, exchange.searchFrom);
        if (end == std::string::npos ||
            (current.waitBlocked && !sleepsWithItsOwnSigintHandler(exchange.pid))) {
            return;
        }
        exchange.searchFrom = end;
        if (current.closeOutput && exchange.outFd >= 0) {
            close(exchange.outFd);
            exchange.outFd = -1;
        }
        exchange.pending += current.send;
        if (current.signal != 0) {
            kill(exchange.pid, current.signal);
        }
        ++exchange.step;
    }
}

// Feeds standard input, collects standard output and error and takes the
// steps until the program has closed both outputs or the deadline passes.
// While steps are left the pipes are looked at every 5 ms, so that a step
// that waits for the program's state is taken soon after it is reached.
void exchangeUntilOutputsEnd(PipeExchange& exchange, long long deadline) {
    while ((exchange.outFd >= 0 || exchange.errFd >= 0) && nowMs() < deadline) {
        if (exchange.inFd >= 0 && exchange.pending.empty() && !stepsLeft(exchange)) {
            close(exchange.inFd); // all of the input is there: it ends
            exchange.inFd = -1;
        }
        transferOnce(exchange, stepsLeft(exchange) ? 5 : remainingMs(deadline));
        takeReadySteps(exchange);
    }
    exchange.result.stepsDone = !stepsLeft(exchange);
    closeOpen({exchange.inFd, exchange.outFd, exchange.errFd, exchange.heldFd});
}

// --- A run on a terminal ---------------------------------------------------

// A new pseudo-terminal of 25 lines of 80 columns.
bool openTerminal(int& master, int& slave) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return true;
}

// Starts the program in `cwd` in a session of its own, with the terminal
// as its controlling terminal and standard streams. -1 when it cannot fork.
pid_t spawnOnTerminal(const std::string& cwd, Command& command, int slave) {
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
    return pid;
}

// The runner's side of a terminal session while the program runs.
struct TerminalSession {
    const PtyOptions& options;
    pid_t pid;
    int master;
    int slave;
    PtyResult& result;
    size_t step = 0;
    size_t searchFrom = 0; // where the next step's text is looked for
};

// Takes every step whose text has appeared, in order, noting the
// terminal's settings at each.
void takeReadyTerminalSteps(TerminalSession& session) {
    const std::vector<PtyStep>& steps = session.options.steps;
    while (session.step < steps.size()) {
        const PtyStep& current = steps[session.step];
        size_t end = endOfWaitedText(session.result.output, current.waitFor, session.searchFrom);
        if (end == std::string::npos) {
            return;
        }
        session.searchFrom = end;
        struct termios settings {};
        tcgetattr(session.slave, &settings);
        session.result.atSteps.push_back(settings);
        if (!current.send.empty()) {
            ssize_t ignored = write(session.master, current.send.data(), current.send.size());
            (void)ignored;
        }
        if (current.signal != 0) {
            kill(session.pid, current.signal);
        }
        ++session.step;
    }
}

// Reads the terminal and takes the steps until the program ends or the
// deadline passes, then kills it; gives its wait status.
int converseUntilExit(TerminalSession& session, long long deadline) {
    bool exited = false;
    int status = 0;
    while (!exited && nowMs() < deadline) {
        struct pollfd fd {};
        fd.fd = session.master;
        fd.events = POLLIN;
        if (poll(&fd, 1, 5) > 0) {
            readSome(session.master, session.result.output);
        }
        takeReadyTerminalSteps(session);
        exited = waitpid(session.pid, &status, WNOHANG) == session.pid;
    }
    session.result.stepsDone = session.step == session.options.steps.size();
    if (!exited) {
        session.result.timedOut = true;
        kill(session.pid, SIGKILL);
        waitpid(session.pid, &status, 0);
    }
    return status;
}

// What the program wrote just before it ended (the master does not block:
// the loop ends when nothing is left).
void readRest(int master, std::string& output) {
    for (;;) {
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        output.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace

RunResult runProgram(const RunOptions& options) {
    ignoreSigpipeInTests();
    RunResult result;
    TempDir scratch;
    std::string cwd = options.cwd.empty() ? scratch.path() : options.cwd;
    Command command(options.launcher, options.program, options.args, options.env, options.unsetEnv,
                    false);
    RunPipes pipes;
    if (!openPipes(options, pipes)) {
        return result;
    }
    long long deadline = nowMs() + options.timeoutMs;
    pid_t pid = spawnWithRedirections(options, cwd, command, pipes);
    if (pid < 0) {
        closeOpen({pipes.in[1], pipes.out[0], pipes.err[0]});
        return result;
    }
    PipeExchange exchange = startExchange(options, pid, pipes, result);
    exchangeUntilOutputsEnd(exchange, deadline);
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
    if (!openTerminal(master, slave)) {
        return result;
    }
    tcgetattr(slave, &result.before);
    long long deadline = nowMs() + options.timeoutMs;
    pid_t pid = spawnOnTerminal(cwd, command, slave);
    if (pid >= 0) {
        fcntl(master, F_SETFL, O_NONBLOCK);
        TerminalSession session{
            .options = options, .pid = pid, .master = master, .slave = slave, .result = result};
        int status = converseUntilExit(session, deadline);
        readRest(master, result.output);
        noteEnding(status, result.exitCode, result.termSignal);
        tcgetattr(slave, &result.after);
    }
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
