// Report section 2: the model byte, the date, the sum and CRC-32 of the last
// 8 KB, what the BIOS is, and the two problems that end the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bios_identity.h"
#include "board/cpu_class.h"
#include "report/run_flags.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/report_run.h"
#include "support/test_text.h"

namespace {

using image::Bytes;

// Lines written in the alert colour, as the console sees them.
std::string alert(const std::vector<std::string>& lines) {
    // The line end stands before the change back to {c7}, and each line switches the colour for
    // itself: "a", "b" give {c12}a, line end, {c7}{c12}b, line end, {c7}. An empty line gets both
    // colour changes too.
    std::string stream;
    for (const std::string& line : lines) {
        stream += "{c12}" + line + "\n{c7}";
    }
    return stream;
}

// The plain form of the same lines, as the log holds them before crlf(). The last line gets its
// line end too, so an empty string at the end of a list stands for a blank line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// As wide as "CRC32 indicates       = " and "Identified as         = ", 24 characters each, so
// that further lines start under the first one's text.
const std::string indent(24, ' ');
const std::string cpu8086 = "8086/8088/80186/80188/V20/V30";
const std::string heading = "+--------------------------------------------------+\n"
                            "| Part 2 of 4 - ID the motherboard's BIOS ROM      |\n"
                            "+--------------------------------------------------+\n";
// What a section that ends normally leaves on the screen: the prompt, one key read, then the
// prompt's line cleared. The expected log texts leave it out.
const std::string pausePrompt = "{t:Press a key to continue }{key}{cr}{clr}";

// Report section 2 on a machine with this BIOS at FE000h, under /FILE.
void runSection(const Bytes& bios, const std::string& cpuType) {
    // Section 1 is not run here, so the text it would have stored in cpuTypeText is set by hand.
    // The section then works from the image and that text alone.
    report_run::start(image::machineWithBios(bios));
    cpuTypeText = Text(cpuType.c_str());
    sectionBiosId();
}

// The key is given as 8 hex digits, the form in which the report shows a CRC-32.
Bytes knownBios(const char* key) {
    return image::knownBios(bios_keys::fromText(key));
}

// A BIOS that only the recognition by texts knows.
Bytes turboBios(const std::string& text) {
    // The text overwrites the image from its first byte, which is FE000h once placed. std::copy
    // checks no bounds, so the text must be shorter than the image. The date given here comes back
    // as the last identity line of these BIOSes.
    Bytes bios = image::motherboardBios(0xFE, "08/15/87");
    std::copy(text.begin(), text.end(), bios.begin());
    return bios;
}

// The 32-bit byte sum and the CRC-32 of FE000h to FFFFFh as placed.
std::string biosSum() {
    // Reads the fake memory, so it must be called after runSection() has placed the image. The sum
    // cannot overflow: 8192 bytes of FFh give 001FE000h.
    uint32_t sum = 0;
    for (uint32_t a = image::biosAddress; a < image::addressSpaceSize; ++a) {
        sum += fake::state.memory[a];
    }
    return hex8(sum);
}

std::string biosCrc() {
    // The value comes from the image builder's own CRC-32, not from the program's, so the report
    // is compared with a second computation. Like biosSum(), it needs the image in place first.
    return hex8(image::crc32(&fake::state.memory[image::biosAddress], 8192));
}

TEST(BiosIdSection, UnidentifiedBiosReportInFull) {
    runSection(image::motherboardBios(0xFE, "01/10/86"), cpu8086);
    const std::string model = "Model byte at FFFFE   = FE        (XT)\n";
    const std::string date =
        "Date at FFFF5         = 01/10/86  (in clones, do not trust this date)\n";
    const std::string sumLine = "Checksum of last 8 KB = " + biosSum() + "  (simple byte addition)";
    // The eight blanks at the end belong to the result. With them the line is 24 + 8 + 8 = 40
    // characters, just as long as "CRC32 of last 8 KB    = Calculating ... ", so nothing of the
    // progress text stays visible.
    const std::string crcLine = "CRC32 of last 8 KB    = " + biosCrc() + "        ";
    const std::string verdict = "BIOS identified as    = [UNABLE TO IDENTIFY]\n";

    EXPECT_EQ(fake::state.log,
              crlf(heading + model + date + sumLine + "\n" + crcLine + "\n" + verdict + "\n"));
    // The screen gets more than the log: both progress texts, each followed by a carriage return
    // so that the result is written over it, and the key prompt at the end.
    EXPECT_EQ(fake::state.consoleStream,
              heading + model + date + "{t:Checksum of last 8 KB = Calculating ... }{cr}" +
                  sumLine + "\n{t:CRC32 of last 8 KB    = Calculating ... }{cr}" + crcLine + "\n" +
                  verdict + "\n" + pausePrompt);
    // Each result line covers its progress text completely.
    ASSERT_GE(fake::state.screenLines.size(), 7u);
    EXPECT_EQ(fake::state.screenLines[5], sumLine);
    EXPECT_EQ(fake::state.screenLines[6], crcLine);
    EXPECT_EQ(crcLine.size(), 40u);
    EXPECT_EQ(fake::state.keysRead, 1);
    EXPECT_EQ(abortRun, 0);
    EXPECT_EQ(biosIdentity.identified, 0);
}

TEST(BiosIdSection, ModelByteTexts) {
    struct Case {
        uint8_t modelByte;
        const char* line;
    };
    // FAh and F8h stand on either side of F9h, and both must be unknown: a test for a range of
    // values instead of single ones would fail here.
    const Case cases[] = {
        {0xFF, "Model byte at FFFFE   = FF        (PC, or 08/16/82 BIOS of IBM XT)"},
        {0xFE, "Model byte at FFFFE   = FE        (XT)"},
        {0xFD, "Model byte at FFFFE   = FD        (PCjr)"},
        {0xFC, "Model byte at FFFFE   = FC        (AT or XT-286)"},
        {0xFB, "Model byte at FFFFE   = FB        (XT)"},
        {0xFA, "Model byte at FFFFE   = FA        (Unknown - some clones have none)"},
        {0xF9, "Model byte at FFFFE   = F9        (PC Convertible)"},
        {0xF8, "Model byte at FFFFE   = F8        (Unknown - some clones have none)"},
        {0x00, "Model byte at FFFFE   = 00        (Unknown - some clones have none)"},
    };
    for (const Case& c : cases) {
        runSection(image::motherboardBios(c.modelByte), cpu8086);
        // Starting the search text with the heading and ending it with CR LF pins the line to its
        // place, directly below the heading, and rules out extra text after the note.
        EXPECT_NE(fake::state.log.find(crlf(heading) + c.line + "\r\n"), std::string::npos)
            << fake::state.log;
    }
}

TEST(BiosIdSection, DateNotes) {
    const std::string trust = "(in clones, do not trust this date)";
    const std::string noDate = "(some clones have no date there)";
    struct Case {
        std::string bytes; // at FFFF5h; FFh where none are given
        std::string shown;
        std::string note;
    };
    // Where the date is accepted, the third byte is a slash, even in "xx/"; the others have FFh,
    // "1" or "-" there. Bytes that cannot be printed appear as dots: "1/10/86" is seven bytes
    // long, so the FFh behind it gives the eighth character, and 1Fh and 7Fh give "../10/86".
    const Case cases[] = {
        {"01/10/86", "01/10/86", trust},       {"", "........", noDate},
        {"1/10/86", "1/10/86.", noDate},       {"86-01-10", "86-01-10", noDate},
        {"\x1F\x7F/10/86", "../10/86", trust}, {"xx/", "xx/.....", trust},
    };
    for (const Case& c : cases) {
        runSection(image::motherboardBios(0xFE, c.bytes), cpu8086);
        const std::string line = "Date at FFFF5         = " + c.shown + "  " + c.note + "\r\n";
        EXPECT_NE(fake::state.log.find("\r\n" + line), std::string::npos) << fake::state.log;
    }
}

// The lines that tell what the BIOS is, up to the section's end.
TEST(BiosIdSection, IdentityLinesStandUnderTheFirst) {
    struct Case {
        const char* name;
        Bytes bios;
        std::string cpuType;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"row 48, four lines",
         knownBios("836235BB"),
         cpu8086,
         {"CRC32 indicates       = Contains \"1.10 Copyright (c) Hitachi, Ltd. 1985.\"",
          indent + "Contains \"06/03/88\"", indent + "32 KB sized EPROM (a 27C256)",
          indent + "Known to be used on Olivetti M15 Plus"}},
        {"row 26, no line 2",
         knownBios("1FA122FB"),
         "80286",
         {"CRC32 indicates       = 8088/86 Modular BIOS Version 3.0F",
          indent + "HEADSTART PLUS ver. 2.0", indent + "Seen used on Vendex Headstart Plus"}},
        {"row 19, line 1 only",
         knownBios("0BCAFD1F"),
         cpu8086,
         {"CRC32 indicates       = \"8088-BIOS (C) 1985,1986, AMI\""}},
        {"row 7, leading blanks",
         knownBios("19F624A8"),
         cpu8086,
         {"CRC32 indicates       = IBM revision 11/08/82",
          indent + "For IBM Portable PC (IBM 5155)", indent + "   and early IBM XT (IBM 5160)",
          indent + "Contains \"1501512 COPR. IBM 1981\""}},
        {"generic 1987",
         turboBios("  Generic Turbo XT Bios 1987"),
         cpu8086,
         {"Identified as         = Generic Turbo XT Bios 1987", indent + "for 8088 or V20 cpu",
          indent + " (c)Anonymous", indent + "08/15/87"}},
        {"Super PC",
         turboBios("Super PC BIOS v2.0"),
         cpu8086,
         {"Identified as         = Super PC BIOS v", indent + "08/15/87"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runSection(c.bios, c.cpuType);
        // Starts at the CRC-32 line, so that nothing can slip in between it and the first identity
        // line. It has to be built after the run, because biosCrc() reads the placed image.
        const std::string tail =
            "CRC32 of last 8 KB    = " + biosCrc() + "        \n" + joined(c.lines) + "\n";
        EXPECT_TRUE(endsWith(fake::state.log, crlf(tail))) << fake::state.log;
        EXPECT_TRUE(endsWith(fake::state.consoleStream, tail + pausePrompt))
            << fake::state.consoleStream;
        EXPECT_EQ(biosIdentity.identified, 1);
        EXPECT_EQ(abortRun, 0);
    }
}

// Has no empty line at the front, unlike the block of the class mismatch: here that line is
// written separately, in the normal colour and not to the log.
const std::vector<std::string> noExpansionRomsBlock = {
    " PROBLEM - That particular motherboard BIOS is known NOT to support",
    "           BIOS expansion ROM's.",
    "           Support is needed because the BIOS used for the XT-FDC",
    "           card, the Multi-Floppy BIOS, takes the form of a",
    "           BIOS expansion ROM.",
    "",
    "           Aborting ...",
    "",
};

// Known not to scan for expansion ROMs: the problem, whatever the CPU, and
// no class check after it.
TEST(BiosIdSection, BiosWithoutExpansionRomSupport) {
    const std::vector<std::string> row1 = {"CRC32 indicates       = IBM revision 04/24/81",
                                           indent + "First revision BIOS for IBM PC (IBM 5150)",
                                           indent + "ROM has '5700051' printed on it"};
    const std::vector<std::string> row75 = {"CRC32 indicates       = Compaq BIOS",
                                            indent + "Revision B",
                                            indent + "Known to be used on Compaq Portable"};
    struct Case {
        const char* key;
        std::string cpuType;
        const std::vector<std::string>& lines;
    };
    // One BIOS under three CPU types must end in the same way each time. The comparison reaches
    // the last character, so a class mismatch block after this one would make it fail.
    const Case cases[] = {{"12D33FB8", cpu8086, row1},
                          {"12D33FB8", "80286", row1},
                          {"12D33FB8", "80386 or later", row1},
                          {"E9A055B2", "80386 or later", row75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.cpuType);
        runSection(knownBios(c.key), c.cpuType);
        // The empty line before the block reaches the screen only.
        EXPECT_TRUE(endsWith(fake::state.log, crlf(joined(c.lines) + joined(noExpansionRomsBlock))))
            << fake::state.log;
        EXPECT_TRUE(endsWith(fake::state.consoleStream,
                             joined(c.lines) + "\n" + alert(noExpansionRomsBlock)))
            << fake::state.consoleStream;
        // A problem ends the section without the key prompt. The value 1 in abortRun is what tells
        // the caller to leave out the sections that follow.
        EXPECT_EQ(fake::state.keysRead, 0);
        EXPECT_EQ(abortRun, 1);
    }
}

TEST(BiosIdSection, ClassMismatchForEachCpuType) {
    struct Bios {
        const char* name;
        Bytes image;
        std::string lastLine; // the last line before the problem or the pause
    };
    const Bios pcBios{"PC row 23", knownBios("1BC6CB0E"),
                      indent + "Known to be used on Compaq Portable"};
    const Bios xtBios{"XT row 17", knownBios("0A6121D3"),
                      indent + "Known to be used on VTech Laser Turbo XT"};
    const Bios atBios{"AT row 41", knownBios("6828C8C7"),
                      indent + "Known to be used on Compaq Portable II"};
    // Although its own text speaks of a 286 based clone, this BIOS counts as XT-class, so an 80286
    // is still reported as a mismatch.
    const Bios xtClone286{"XT row 21", knownBios("15117381"),
                          indent + "Used in a 286 based XT clone"};
    const Bios turboPc{"Turbo PC", turboBios("Turbo PC BIOS v2.5"), indent + "08/15/87"};
    // Carries the AT model byte FCh but is not identified. It must pass with an 8086 as well,
    // which shows that the class is not taken from the model byte.
    const Bios unknown{"unidentified", image::motherboardBios(0xFC),
                       "BIOS identified as    = [UNABLE TO IDENTIFY]"};
    struct Case {
        std::string cpuType;
        const Bios& bios;
        const char* biosClassText; // empty: no mismatch
    };
    // An 8086-class CPU accepts PC and XT BIOSes and refuses AT ones; the 80286 and the 80386 do
    // the reverse. An unidentified BIOS has no class to compare, and a CPU text that is none of
    // the three known ones, such as "Z80", raises no problem with either BIOS tried.
    const Case cases[] = {
        {cpu8086, pcBios, ""},
        {cpu8086, xtBios, ""},
        {cpu8086, atBios, "AT-class"},
        {cpu8086, turboPc, ""},
        {cpu8086, unknown, ""},
        {"80286", pcBios, "PC-class"},
        {"80286", xtBios, "XT-class"},
        {"80286", xtClone286, "XT-class"},
        {"80286", atBios, ""},
        {"80286", unknown, ""},
        {"80386 or later", pcBios, "PC-class"},
        {"80386 or later", xtBios, "XT-class"},
        {"80386 or later", turboPc, "PC-class"},
        {"80386 or later", atBios, ""},
        {"80386 or later", unknown, ""},
        {"Z80", atBios, ""},
        {"Z80", pcBios, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpuType + " with " + c.bios.name);
        runSection(c.bios.image, c.cpuType);
        const std::string classText = c.biosClassText;
        if (classText.empty()) {
            // The blank line directly after the last identity line leaves no room for a problem
            // block.
            EXPECT_TRUE(endsWith(fake::state.log, crlf(c.bios.lastLine + "\n\n")))
                << fake::state.log;
            EXPECT_TRUE(endsWith(fake::state.consoleStream, c.bios.lastLine + "\n\n" + pausePrompt))
                << fake::state.consoleStream;
            EXPECT_EQ(abortRun, 0);
            continue;
        }
        // The empty first line is part of this block: it is written in the alert colour and goes
        // to the log too, so both comparisons below include it.
        const std::vector<std::string> block = {
            "",
            " PROBLEM - The CPU is an " + c.cpuType,
            "           but the motherboard BIOS is an " + classText + " one.",
            "           !!!!!!!!!!!!!!!!",
            "",
            "           Aborting ...",
            "",
        };
        EXPECT_TRUE(endsWith(fake::state.log, crlf(c.bios.lastLine + "\n" + joined(block))))
            << fake::state.log;
        EXPECT_TRUE(endsWith(fake::state.consoleStream, c.bios.lastLine + "\n" + alert(block)))
            << fake::state.consoleStream;
        EXPECT_EQ(fake::state.keysRead, 0);
        EXPECT_EQ(abortRun, 1);
    }
}

TEST(BiosIdSection, NoMbCheckSkipsTheIdentification) {
    // The same XT BIOS with an 80286 is a mismatch in the test above. That abortRun stays 0 at the
    // end therefore shows that the switch skips the class check along with the identification.
    report_run::start(image::machineWithBios(knownBios("0A6121D3")));
    cpuTypeText = Text("80286");
    noMbCheck = 1;
    sectionBiosId();

    const std::string report =
        heading +
        "\n>>> Skipping this part because '/nombcheck' used as a command line switch.\n\n";
    EXPECT_EQ(fake::state.log, crlf(report));
    // The pause is kept even though the section did nothing, so the user can read the notice.
    EXPECT_EQ(fake::state.consoleStream, report + pausePrompt);
    EXPECT_EQ(fake::state.highestRead, 0u); // nothing was read
    // The record keeps its zeroed state from program start.
    EXPECT_EQ(biosIdentity.identified, 0);
    EXPECT_EQ(biosIdentity.supportsExpansionRoms, 0);
    // The flags are joined with a bitwise OR, so a single one that is set makes the result
    // nonzero.
    EXPECT_EQ(biosIdentity.isIbm5150 | biosIdentity.isIbm5160 | biosIdentity.isIbm5162 |
                  biosIdentity.isIbm5170,
              0);
    // The joined text is empty only if both parts are.
    EXPECT_EQ(str(biosIdentity.boardClass) + str(biosIdentity.line1), "");
    EXPECT_EQ(abortRun, 0);
}

} // namespace
