// Texts that the report takes from the examined memory (the ID/version
// text behind the Multi-Floppy BIOS signature, the BIOS date, a Turbo XT
// BIOS's version text) hold whatever bytes a ROM holds. Escape sequences,
// BEL, CR, BS and NUL among them must not reach a terminal, a pipe's
// reader or the log: every control byte shows as "." in each output, and
// bytes from 80h on stay as they are (glyphs on a terminal).
#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/program_texts.h"
#include "support/test_text.h"

namespace e2e {
namespace {

struct MemoryText {
    const char* name;
    image::Bytes (*build)();
    std::string line;       // the report's line, as a redirected report and the log hold it
    std::string onTerminal; // the same line as a terminal shows it
};

void PrintTo(const MemoryText& c, std::ostream* os) {
    *os << c.name;
}

// The sample machine's BIOS and a Multi-Floppy BIOS at C8000 whose version
// text is `version`.
image::Bytes withVersion(const std::string& version) {
    image::Bytes space = image::machineWithBios(image::motherboardBios());
    image::place(space, 0xC8000, image::multiFloppyRom({.version = version}));
    return space;
}

// A BIOS dated `date` (8 bytes at FFFF5h) and a sound Multi-Floppy BIOS.
image::Bytes withDate(const std::string& date) {
    image::Bytes space = image::machineWithBios(image::motherboardBios(0xFE, date));
    image::place(space, 0xC8000, image::multiFloppyRom());
    return space;
}

// A BIOS recognised by its name at FE001h (GLaBIOS), whose version
// text at FFFE0h (14 bytes) the report shows.
image::Bytes withGlaBiosVersion(const std::string& version) {
    image::Bytes space = withDate("08/15/87");
    image::putText(space, 0xFE000, "\xE9GLaBIOS");
    image::putText(space, 0xFFFE0, version);
    return space;
}

const std::string versionLabel = "ID/version string          = Multi-Floppy BIOS, Version ";
const std::string dateLabel = "Date at FFFF5         = ";
const std::string noDate = "(some clones have no date there)";
const std::string identityIndent = "                        ";

const MemoryText cases[] = {
    // ESC ] 2 ; ... BEL sets a terminal's title.
    {"VersionThatSetsTheTitle", [] { return withVersion("\x1B]2;PWNED\x07"); },
     versionLabel + ".]2;PWNED.", versionLabel + ".]2;PWNED."},
    // Clears the screen and homes the cursor, then CR, BS and NUL.
    {"VersionThatClearsTheScreen",
     [] { return withVersion(std::string("\x1B[2J\x1B[H\r\b\0", 10)); },
     versionLabel + ".[2J.[H...", versionLabel + ".[2J.[H..."},
    // Bytes from 80h on are kept; 7Fh is a control byte too.
    {"VersionWithBytesFrom80h", [] { return withVersion(std::string("\x07\x82\0\xE9\x7F. ", 7)); },
     versionLabel + ".\x82.\xE9.", versionLabel + ".é.Θ."},
    {"DateWithControlBytes", [] { return withDate(std::string("\x1B[2J\0\x07\r\b", 8)); },
     dateLabel + ".[2J....  " + noDate, dateLabel + ".[2J....  " + noDate},
    {"TurboXtVersionWithControlBytes",
     [] { return withGlaBiosVersion(std::string("Ver: \x1B]2;X\x07\r\b\0", 14)); },
     identityIndent + "Ver: .]2;X....", identityIndent + "Ver: .]2;X...."},
};

// Bytes that a ROM's text must never bring into an output.
const std::string hostile[] = {"\x1B]", "\x1B[2J", "\x1B[H", "\x07", "\b", std::string(1, '\0'),
                               "\x7F"};

// No control byte but the line ends of `lineEnd` ("\n", or "\r\n" whole).
void expectNoControlBytes(const std::string& text, const std::string& lineEnd, const char* what) {
    const bool pairs = lineEnd == "\r\n";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if ((byte == '\n' && (!pairs || (i > 0 && text[i - 1] == '\r'))) ||
            (pairs && byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            continue;
        }
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << what << ": byte " << int(byte) << " at " << i;
    }
}

class MemoryTextInTheReport : public testing::TestWithParam<MemoryText> {
  protected:
    void SetUp() override { image::writeFile(dir.file("machine.bin"), GetParam().build()); }
    const std::vector<std::string> args = {"--from-dump", "machine.bin", "--cpu",
                                           "8088",        "/FILE",       "/NOPAUSE"};
    TempDir dir;
};

TEST_P(MemoryTextInTheReport, ShowsControlBytesAsDotsOnATerminal) {
    PtyResult p = runOnTerminal({.args = args,
                                 .cwd = dir.path(),
                                 .steps = {{.waitFor = program_texts::keyPrompt, .send = "k"}}});
    ASSERT_FALSE(p.timedOut);
    ASSERT_EQ(p.exitCode, 0) << p.output;
    EXPECT_TRUE(contains(p.output, GetParam().onTerminal + "\r\n")) << p.output;
    for (const std::string& bytes : hostile) {
        EXPECT_FALSE(contains(p.output, bytes)) << "on the terminal: " << int(bytes.back());
    }
    const std::string log = readFile(dir.file("CARDPEEK.TXT"));
    EXPECT_TRUE(contains(log, GetParam().line + "\r\n")) << log;
    expectNoControlBytes(log, "\r\n", "the log");
}

TEST_P(MemoryTextInTheReport, ShowsControlBytesAsDotsInARedirectedReportAndItsLog) {
    RunResult r = runProgram({.args = args, .cwd = dir.path(), .input = "k"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, GetParam().line + "\n")) << r.out;
    expectNoControlBytes(r.out, "\n", "the redirected report");
    const std::string log = readFile(dir.file("CARDPEEK.TXT"));
    EXPECT_TRUE(contains(log, GetParam().line + "\r\n")) << log;
    expectNoControlBytes(log, "\r\n", "the log");
}

TEST_P(MemoryTextInTheReport, ShowsControlBytesAsDotsInAFileWithThePromptsOnATerminal) {
    PtyResult p = runOnTerminal({.args = args,
                                 .cwd = dir.path(),
                                 .launcher = {"sh", "-c", "exec \"$0\" \"$@\" > report.txt"},
                                 .steps = {{.waitFor = program_texts::keyPrompt, .send = "k"}}});
    ASSERT_FALSE(p.timedOut);
    ASSERT_EQ(p.exitCode, 0) << p.output;
    const std::string report = readFile(dir.file("report.txt"));
    EXPECT_TRUE(contains(report, GetParam().line + "\n")) << report;
    expectNoControlBytes(report, "\n", "the report in a file");
    for (const std::string& bytes : hostile) {
        EXPECT_FALSE(contains(p.output, bytes)) << "on the terminal: " << int(bytes.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryTextInTheReport, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
