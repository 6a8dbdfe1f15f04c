// The console and the keyboard: a terminal with colours, prompts and raw
// keys, a redirected report without them, write errors, Ctrl-C and ending
// signals, and input that ends.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/program_texts.h"
#include "support/test_text.h"

namespace e2e {
namespace {

const std::string& prompt = program_texts::keyPrompt;

std::vector<std::string> withArgs(std::vector<std::string> more) {
    return sampleMachine() + more;
}

bool sameTerminalSettings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Non-canonical and no echo, with Ctrl-C still a signal.
bool inKeyMode(const struct termios& settings) {
    return (settings.c_lflag & (ICANON | ECHO)) == 0 && (settings.c_lflag & ISIG) != 0;
}

class RedirectedOutput : public testing::TestWithParam<Output> {};

TEST_P(RedirectedOutput, IsACleanReportWithoutEscapesPromptsOrProgressTexts) {
    TempDir dir;
    RunResult r = runProgram({.args = withArgs({"/FILE"}),
                              .cwd = dir.path(),
                              .outputKind = GetParam(),
                              .outputFile = dir.file("report.txt")});
    std::string report = GetParam() == Output::File ? readFile(dir.file("report.txt")) : r.out;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(report, "| Part 4 of 4")) << report;
    EXPECT_TRUE(contains(report, "CRC32 of last 8 KB    = ACDEBA42        \n"));
    EXPECT_FALSE(contains(report, "\x1b"));
    EXPECT_FALSE(contains(report, "\r"));
    EXPECT_FALSE(contains(report, prompt));
    EXPECT_FALSE(contains(report, "Calculating"));
}

INSTANTIATE_TEST_SUITE_P(PipeAndFile, RedirectedOutput,
                         testing::Values(Output::Capture, Output::File), [](const auto& info) {
                             return std::string(info.param == Output::File ? "File" : "Pipe");
                         });

struct ColorCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool colors;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalColors : public testing::TestWithParam<ColorCase> {};

TEST_P(TerminalColors, FollowNoColor) {
    PtyResult p = runOnTerminal({.args = withArgs({"/NOPAUSE"}), .env = GetParam().env});
    ASSERT_EQ(p.exitCode, 0) << p.output;
    const std::string& out = p.output;
    // Transient output and its erasure belong on a terminal either way.
    EXPECT_TRUE(contains(out, "Calculating ... "));
    EXPECT_TRUE(contains(out, "\r\x1b[K"));
    if (GetParam().colors) {
        EXPECT_TRUE(contains(out, "\x1b[0;5;91m W A R N I N G")) << "blinking light red";
        EXPECT_TRUE(contains(out, "\r\n\x1b[0m")) << "normal text after the warning";
        EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m") << "attributes reset at the end";
    } else {
        EXPECT_FALSE(contains(out, "\x1b[0;"));
        EXPECT_FALSE(contains(out, "\x1b[0m"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalColors,
                         testing::Values(ColorCase{"Default", {}, true},
                                         ColorCase{"NoColorSet", {{"NO_COLOR", "1"}}, false},
                                         ColorCase{"NoColorEmpty", {{"NO_COLOR", ""}}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The report's three colours and the bytes each is sent as: normal text in
// the terminal's own foreground (the reset alone, which reads on a light
// background as on a dark one), problems light red, the start-up warning
// blinking light red. Light grey (37) is never sent.
TEST(TerminalColors, EachColourIsItsSequence) {
    struct Case {
        const char* what;
        std::string sequence; // what stands right before `text`
        std::string text;
    };
    const Case cases[] = {
        {"colour 140, blinking light red", "\x1b[0;5;91m", " W A R N I N G  -  Version 1.x"},
        {"colour 12, light red", "\x1b[0;91m", " PROBLEM - I cannot locate the Multi-Floppy BIOS"},
        {"colour 7 after a problem line", "\x1b[0;91m", "\r\n\x1b[0m\x1b[0;91m      Some"},
        {"colour 7 for normal text", "\x1b[0m", "\r\n+-----------"},
    };
    // The sample machine without its Multi-Floppy BIOS: a problem in section 3.
    PtyResult p = runOnTerminal(
        {.args = {"--bios", sampleBios, "--cpu", "8088", "/NOPAUSE"}, .env = {{"TERM", "xterm"}}});
    ASSERT_EQ(p.exitCode, 0) << p.output;
    for (const Case& c : cases) {
        EXPECT_TRUE(contains(p.output, c.sequence + c.text)) << c.what;
    }
    EXPECT_FALSE(contains(p.output, "\x1b[0;37m"));
    EXPECT_FALSE(contains(p.output, "37m"));
}

// A version text's bytes 80h to FFh reach the terminal as their code page
// 437 glyphs and a redirected report as they are; its control bytes are
// dots before they reach either.
TEST(TerminalText, BytesFrom80hShowAsCodePage437Glyphs) {
    TempDir dir;
    image::FdcRomLayout layout;
    layout.version = std::string("\x01\x02\x1b\x07\x7f\x80\xe9\xfe\x00"
                                 "A",
                                 10);
    image::writeFile(dir.file("fdc.bin"), image::multiFloppyRom(layout));
    std::vector<std::string> args = {"--bios", sampleBios, "--rom",   "C8000=fdc.bin",
                                     "--cpu",  "8088",     "/NOPAUSE"};
    PtyResult p = runOnTerminal({.args = args, .cwd = dir.path()});
    ASSERT_EQ(p.exitCode, 0) << p.output;
    EXPECT_TRUE(contains(p.output, "Multi-Floppy BIOS, Version .....ÇΘ■.A\r\n")) << p.output;
    for (char control : {'\x00', '\x01', '\x02', '\x07', '\x7f'}) {
        EXPECT_FALSE(contains(p.output, std::string(1, control))) << int(control);
    }
    RunResult r = runProgram({.args = args, .cwd = dir.path()});
    EXPECT_TRUE(contains(r.out, "Multi-Floppy BIOS, Version .....\x80\xe9\xfe.A\n")) << r.out;
}

struct WriteFailure {
    Output output;
    int code;
    const char* message;
};

void PrintTo(const WriteFailure& c, std::ostream* os) {
    PrintTo(c.output, os);
    *os << ", exit code " << c.code;
}

class StandardOutputFails : public testing::TestWithParam<WriteFailure> {};

TEST_P(StandardOutputFails, EndsTheRunWithTheErrorsNumber) {
    TempDir dir;
    RunResult r = runProgram(
        {.args = withArgs({"/FILE"}), .cwd = dir.path(), .outputKind = GetParam().output});
    EXPECT_EQ(r.exitCode, GetParam().code);
    EXPECT_EQ(r.err, GetParam().message);
    EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT"))) << "the run ends at the banner";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutputFails,
    testing::Values(WriteFailure{Output::Closed, 9, "Runtime error 9 (Bad file descriptor)\n"},
                    WriteFailure{Output::DevFull, 28,
                                 "Runtime error 28 (No space left on device)\n"},
                    WriteFailure{Output::BrokenPipe, 32, "Runtime error 32 (Broken pipe)\n"}));

// Keys typed only once each prompt is on the screen, as a person at the
// machine types them: the program waits at every pause for its key and
// the run goes on to its end.
TEST(Pause, WaitsForAKeyThatArrivesAfterItsPrompt) {
    TempDir dir;
    const PtyStep key{.waitFor = prompt, .send = " "};
    PtyResult p =
        runOnTerminal({.args = withArgs({}), .cwd = dir.path(), .steps = {key, key, key}});
    ASSERT_TRUE(p.stepsDone) << p.output;
    EXPECT_EQ(p.exitCode, 0) << p.output;
    size_t prompts = 0;
    for (size_t at = p.output.find(prompt); at != std::string::npos;
         at = p.output.find(prompt, at + 1)) {
        ++prompts;
    }
    EXPECT_EQ(prompts, 3u) << "the start-up warning and sections 2 and 3 pause";
    EXPECT_TRUE(contains(p.output, "IBM BIOS for IBM 5170 ?  = No")) << p.output;
    EXPECT_TRUE(sameTerminalSettings(p.after, p.before));
}

struct Interrupt {
    const char* name;
    PtyStep step;
};

void PrintTo(const Interrupt& c, std::ostream* os) {
    *os << c.name;
}

class CtrlC : public testing::TestWithParam<Interrupt> {};

TEST_P(CtrlC, AtAPauseShowsCaretCRestoresTheTerminalAndExits255) {
    TempDir dir;
    PtyResult p =
        runOnTerminal({.args = withArgs({}), .cwd = dir.path(), .steps = {GetParam().step}});
    ASSERT_TRUE(p.stepsDone) << p.output;
    EXPECT_EQ(p.exitCode, 255) << p.output;
    ASSERT_EQ(p.atSteps.size(), 1u);
    EXPECT_TRUE(inKeyMode(p.atSteps[0])) << "keys are read one by one without echo";
    EXPECT_TRUE(sameTerminalSettings(p.after, p.before));
    // After the prompt: "^C", a line end, the attribute reset, and nothing
    // of the closing step.
    size_t at = p.output.find(prompt);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(p.output.substr(at + prompt.size()), "^C\r\n\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CtrlC,
    testing::Values(Interrupt{"Typed", PtyStep{.waitFor = prompt, .send = "\x03"}},
                    Interrupt{"Signalled", PtyStep{.waitFor = prompt, .signal = SIGINT}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CtrlC, AtTheLogNoticeEndsTheRunBeforeTheLogIsCreated) {
    TempDir dir;
    PtyResult p = runOnTerminal({.args = withArgs({"/FILE", "/NOPAUSE"}),
                                 .cwd = dir.path(),
                                 .steps = {{.waitFor = prompt, .send = "\x03"}}});
    EXPECT_EQ(p.exitCode, 255) << p.output;
    EXPECT_TRUE(contains(p.output, "^C\r\n"));
    EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT")));
    EXPECT_TRUE(sameTerminalSettings(p.after, p.before));
}

// Ctrl-C while the program waits in a system call ends the run at once
// with "^C" (on standard error, the report being redirected) and 255.
struct BlockingCall {
    const char* name;
    std::vector<std::string> args;
    Output output;
};

void PrintTo(const BlockingCall& c, std::ostream* os) {
    *os << c.name;
}

class CtrlCAtABlockingCall : public testing::TestWithParam<BlockingCall> {};

TEST_P(CtrlCAtABlockingCall, EndsTheRunWithCaretCAnd255) {
    TempDir dir;
    mkfifo(dir.file("dump.fifo").c_str(), 0644);
    RunResult r = runProgram({.args = GetParam().args,
                              .cwd = dir.path(),
                              .outputKind = GetParam().output,
                              .steps = {{.waitBlocked = true, .signal = SIGINT}},
                              .timeoutMs = 10000});
    EXPECT_TRUE(r.stepsDone);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, "^C\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CtrlCAtABlockingCall,
    testing::Values(
        // No writer ever opens the FIFO.
        BlockingCall{
            "OpenOfAnImage", {"--from-dump", "dump.fifo", "--cpu", "8088"}, Output::Capture},
        // Standard input stays open and empty.
        BlockingCall{
            "ReadOfAnImage", {"--from-dump", "/dev/stdin", "--cpu", "8088"}, Output::Capture},
        BlockingCall{"WriteOfTheReport", withArgs({"/NOPAUSE"}), Output::FullPipe},
        BlockingCall{"KeyWait", withArgs({}), Output::Capture}),
    [](const auto& info) { return std::string(info.param.name); });

// Every signal whose default action ends the process: at a pause it puts
// the terminal back, resets the colours and then ends the process itself.
struct EndingSignal {
    const char* name;
    int signal;
};

void PrintTo(const EndingSignal& c, std::ostream* os) {
    *os << c.name;
}

class SignalAtAPause : public testing::TestWithParam<EndingSignal> {};

TEST_P(SignalAtAPause, PutsTheTerminalBackBeforeItTakesEffect) {
    TempDir dir;
    PtyResult p = runOnTerminal({.args = withArgs({}),
                                 .cwd = dir.path(),
                                 .steps = {{.waitFor = prompt, .signal = GetParam().signal}}});
    EXPECT_EQ(p.termSignal, GetParam().signal) << p.output;
    ASSERT_EQ(p.atSteps.size(), 1u);
    EXPECT_TRUE(inKeyMode(p.atSteps[0]));
    EXPECT_TRUE(sameTerminalSettings(p.after, p.before));
    EXPECT_EQ(p.output.substr(p.output.size() - 4), "\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalAtAPause,
    testing::Values(EndingSignal{"SIGHUP", SIGHUP}, EndingSignal{"SIGQUIT", SIGQUIT},
                    EndingSignal{"SIGTRAP", SIGTRAP}, EndingSignal{"SIGABRT", SIGABRT},
                    EndingSignal{"SIGUSR1", SIGUSR1}, EndingSignal{"SIGUSR2", SIGUSR2},
                    EndingSignal{"SIGALRM", SIGALRM}, EndingSignal{"SIGTERM", SIGTERM},
                    EndingSignal{"SIGSTKFLT", SIGSTKFLT}, EndingSignal{"SIGXCPU", SIGXCPU},
                    EndingSignal{"SIGVTALRM", SIGVTALRM}, EndingSignal{"SIGPROF", SIGPROF},
                    EndingSignal{"SIGIO", SIGIO}, EndingSignal{"SIGPWR", SIGPWR},
                    EndingSignal{"SIGSYS", SIGSYS}, EndingSignal{"SIGRTMIN", SIGRTMIN},
                    EndingSignal{"SIGRTMAX", SIGRTMAX}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal without escape sequences gets none, neither colours nor the
// clearing of a line; its prompts are erased with blanks, and the pauses
// and progress texts stay.
struct TerminalKind {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unsetEnv;
    bool escapes;
    bool reportRedirected; // the prompts then go to the terminal on standard error
};

void PrintTo(const TerminalKind& c, std::ostream* os) {
    *os << c.name;
}

class TerminalType : public testing::TestWithParam<TerminalKind> {};

TEST_P(TerminalType, DecidesOnEscapeSequencesButPromptsAndPausesStay) {
    const TerminalKind& kind = GetParam();
    TempDir dir;
    std::vector<std::string> launcher;
    if (kind.reportRedirected) {
        launcher = {"sh", "-c", "exec \"$0\" \"$@\" > report.txt"};
    }
    PtyResult p = runOnTerminal({.args = withArgs({}),
                                 .cwd = dir.path(),
                                 .launcher = launcher,
                                 .env = kind.env,
                                 .unsetEnv = kind.unsetEnv,
                                 .steps = {{.waitFor = prompt, .send = "a"},
                                           {.waitFor = prompt, .send = "b"},
                                           {.waitFor = prompt, .send = "c"}}});
    ASSERT_TRUE(p.stepsDone) << p.output;
    EXPECT_EQ(p.exitCode, 0) << p.output;
    EXPECT_TRUE(contains(p.output, "Calculating ... "));
    const std::string erased =
        kind.escapes ? prompt + "\r\x1b[K" : prompt + "\r" + std::string(24, ' ') + "\r";
    EXPECT_TRUE(contains(p.output, erased)) << p.output;
    EXPECT_EQ(contains(p.output, "\x1b"), kind.escapes) << p.output;
    if (kind.reportRedirected) {
        // No result line covers a progress text on the terminal: each is
        // erased as soon as its computation is done.
        const std::string progress = "Calculating ... \r";
        for (size_t at = p.output.find(progress); at != std::string::npos;
             at = p.output.find(progress, at + 1)) {
            const std::string after = p.output.substr(at + progress.size(), 3);
            EXPECT_TRUE(kind.escapes ? after == "\x1b[K" : after == "   ")
                << "a progress text left on the terminal: " << p.output.substr(at, 60);
        }
    }
    const std::string report = kind.reportRedirected ? readFile(dir.file("report.txt")) : p.output;
    EXPECT_TRUE(contains(report, "| Part 4 of 4"));
    EXPECT_EQ(contains(report, "\x1b[0;5;91m W A R N I N G"),
              kind.escapes && !kind.reportRedirected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalType,
    testing::Values(TerminalKind{"Xterm", {{"TERM", "xterm"}}, {}, true, false},
                    TerminalKind{"Dumb", {{"TERM", "dumb"}}, {}, false, false},
                    TerminalKind{"NoTerm", {}, {"TERM"}, false, false},
                    TerminalKind{"EmptyTerm", {{"TERM", ""}}, {}, false, false},
                    TerminalKind{"XtermReportRedirected", {{"TERM", "xterm"}}, {}, true, true},
                    TerminalKind{"DumbReportRedirected", {{"TERM", "dumb"}}, {}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A function key's escape sequence and a UTF-8 character are one key each:
// after the first two pauses the third still waits, and a Ctrl-C there
// ends the run. Were they taken byte by byte, the run would have ended.
TEST(Keys, MultiByteKeysAreConsumedAsOneKey) {
    PtyResult p = runOnTerminal({.args = withArgs({}),
                                 .steps = {{.waitFor = prompt, .send = "\x1b[15~"},
                                           {.waitFor = prompt, .send = "\xc3\xa9"},
                                           {.waitFor = prompt, .send = "\x03"}}});
    ASSERT_TRUE(p.stepsDone) << p.output;
    EXPECT_EQ(p.exitCode, 255) << p.output;
    EXPECT_TRUE(contains(p.output, "| Part 3 of 4"));
    EXPECT_FALSE(contains(p.output, "| Part 4 of 4"));
    EXPECT_TRUE(contains(p.output, prompt + "\r\x1b[K")) << "the prompt is erased after a key";
}

TEST(Keys, AKeyAtEveryPauseRunsToTheEnd) {
    PtyResult p = runOnTerminal({.args = withArgs({}),
                                 .steps = {{.waitFor = prompt, .send = " "},
                                           {.waitFor = prompt, .send = "\x1bOP"},
                                           {.waitFor = prompt, .send = "x"}}});
    ASSERT_TRUE(p.stepsDone) << p.output;
    EXPECT_EQ(p.exitCode, 0) << p.output;
    EXPECT_TRUE(contains(p.output, "| Part 4 of 4"));
    EXPECT_TRUE(sameTerminalSettings(p.after, p.before));
}

// The report redirected to a file, the user at the terminal: the key waits
// are announced on the terminal, and the report stays clean.
TEST(Keys, WithTheReportRedirectedThePromptsStillReachTheTerminal) {
    TempDir dir;
    PtyResult p = runOnTerminal({.args = withArgs({"/FILE"}),
                                 .cwd = dir.path(),
                                 .launcher = {"sh", "-c", "exec \"$0\" \"$@\" > report.txt"},
                                 .steps = {{.waitFor = prompt, .send = "a"},
                                           {.waitFor = prompt, .send = "b"},
                                           {.waitFor = prompt, .send = "c"},
                                           {.waitFor = prompt, .send = "d"}}});
    ASSERT_TRUE(p.stepsDone) << p.output;
    EXPECT_EQ(p.exitCode, 0) << p.output;
    EXPECT_FALSE(contains(p.output, "Part 1 of 4"));
    const std::string report = readFile(dir.file("report.txt"));
    EXPECT_TRUE(contains(report, "| Part 4 of 4"));
    EXPECT_FALSE(contains(report, "Press a key"));
    EXPECT_FALSE(contains(report, "Calculating"));
    EXPECT_FALSE(contains(report, "\x1b"));
}

class EndOfInput : public testing::TestWithParam<Input> {};

TEST_P(EndOfInput, LetsEveryKeyWaitEndAtOnce) {
    TempDir dir;
    RunResult r =
        runProgram({.args = withArgs({"/FILE"}), .cwd = dir.path(), .inputKind = GetParam()});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "| Part 4 of 4"));
    EXPECT_TRUE(contains(readFile(dir.file("CARDPEEK.TXT")), "| Part 4 of 4"));
}

INSTANTIATE_TEST_SUITE_P(EmptyPipeDevNullAndClosed, EndOfInput,
                         testing::Values(Input::Bytes, Input::DevNull, Input::Closed),
                         [](const auto& info) {
                             return std::string(info.param == Input::Bytes     ? "EmptyPipe"
                                                : info.param == Input::DevNull ? "DevNull"
                                                                               : "Closed");
                         });

} // namespace
} // namespace e2e
