// Report section 3, second half: the placement of the one Multi-Floppy BIOS
// found, its ID/version text, declared size, 8-bit checksum and CRC-32s.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "fdcrom/fdc_rom.h"
#include "report/run_flags.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/report_run.h"
#include "support/test_text.h"

namespace {

using image::Bytes;
using image::FdcRomLayout;

// The count bytes of the range at base, byte i at offset i mod 65536.
Bytes rangeBytes(uint32_t base, uint32_t count) {
    Bytes bytes;
    for (uint32_t i = 0; i < count; ++i) {
        // The offset wraps after 64 KB, so a range longer than one segment reads its start again.
        // Size byte FFh declares 255 * 512 = 130560 bytes, and bytes 65536 to 130559 repeat the
        // first 65024. Without the mask a range at E0000 would run on into segment F.
        bytes.push_back(fake::state.memory[base + (i & 0xFFFF)]);
    }
    return bytes;
}

std::string sumOf(uint32_t base, uint32_t count) {
    // The sum is kept in 32 bits and printed in full; its low byte is the 8-bit checksum. Even
    // 130560 bytes of FFh do not overflow it.
    uint32_t sum = 0;
    for (uint8_t b : rangeBytes(base, count)) {
        sum += b;
    }
    return hex8(sum);
}

std::string crcOf(uint32_t base, uint32_t count) {
    const Bytes bytes = rangeBytes(base, count);
    // A count of 0 hands crc32 an empty range, which the IBM 5170 row with size byte 00h relies
    // on.
    return hex8(image::crc32(bytes.data(), bytes.size()));
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        // The search goes on behind the inserted value, so a value holding its own token could not
        // loop. The token must not be empty, since an empty one is found at every position.
        at += value.size();
    }
}

// Expected texts name the values of the built machine by tokens: <SUM> the
// sum text of the declared size, <CRC> its CRC-32, <CRC1F80> the CRC-32 of
// the first 1F80h bytes.
const std::string idLine = "ID/version string          = Multi-Floppy BIOS, Version 2.2\n";
std::string sizeLine(const std::string& kb, const std::string& hex) {
    // The size is padded to ten columns: "5.5 KB" gets four blanks, "127.5 KB" two. A text longer
    // than ten characters would make the unsigned count wrap and std::string throw.
    return "Declared size              = " + kb + std::string(10 - kb.size(), ' ') +
           "(third byte is " + hex + ")\n";
}
std::string sumLine(const std::string& sum = "<SUM>") {
    return "Checksum of that size      = " + sum + "  (simple byte addition)\n";
}
const std::string crcLines = "CRC32 of that size         = <CRC>\n"
                             "CRC32 of first 1F80 bytes  = <CRC1F80>\n"
                             "\n";
// This is the output before the verdict on size and checksum: a problem block follows it directly,
// while a sound ROM goes on with the CRC lines. The constants are initialized in the order of
// their definition, so one built from others must stay below them.
const std::string judged = idLine + sizeLine("8 KB", "10") + sumLine();
const std::string sound = judged + crcLines;

const std::string abortTail = "\n           Aborting ...\n\n";

const std::string blockAB = "\n\n"
                            " PROBLEM - The Multi-Floppy BIOS is in segment 'A' or segment 'B'.\n"
                            "           That is an invalid location for the BIOS.\n" +
                            abortTail;

// The note is wrapped in std::string because both of its branches are plain literals, and two
// literals cannot be joined with +.
std::string blockF(bool ibm5150Note) {
    return "\n\n"
           " PROBLEM - The Multi-Floppy BIOS is in segment 'F'.\n"
           "           That is not a valid location for the BIOS.\n" +
           std::string(ibm5150Note ? "\n"
                                     "           Note that on the IBM 5150, addresses F0000\n"
                                     "           through F3FFF are in use by the motherboard.\n"
                                   : "") +
           abortTail;
}

const std::string warningConventional =
    "\n\n"
    " WARNING - The Multi-Floppy BIOS is located in conventional\n"
    "           memory (the first 640 KB).\n"
    "           That is not normal.\n"
    "           However, maybe you loaded the Multi-Floppy BIOS\n"
    "           there via 'optromloader' software.\n"
    "\n\n\n";

// The last line is spelled out because it is indented by six blanks, where abortTail has eleven.
// C8400 is off the 8 KB grid too, yet this block alone is expected: the 2 KB test comes first and
// ends the run.
const std::string block2Kb = "\n\n"
                             " PROBLEM - The Multi-Floppy BIOS is located at an address\n"
                             "           that is not a multiple of 2 KB [800 hex].\n"
                             "\n      Aborting ...\n\n";

const std::string warning8KbBeforePause =
    "\n\n"
    " WARNING - The Multi-Floppy BIOS is located at an address\n"
    "           that is not a multiple of 8 KB [2000 hex].\n"
    "\n"
    "           That is unusual because the ROM address switches/jumpers\n"
    "           on XT-FDC cards set an address that is a multiple of 8 KB.\n"
    "           E.g. D0000, D2000, D4000, ...\n"
    "\n";
// The extra line end is written after the pause, and the pause prompt is cleared off the screen,
// so in the plain text the two parts join.
const std::string warning8Kb = warning8KbBeforePause + "\n";

const std::string blockSize00 =
    "\n\n"
    " PROBLEM - The size byte (third byte) of the BIOS expansion ROM is 00h\n"
    "           A size of 0 KB is illegal.\n"
    "           The BIOS expansion ROM is corrupt.\n" +
    abortTail;

std::string sizeProblemLine(const std::string& hex, const std::string& kb) {
    return "\n\n PROBLEM - The size byte (third byte) is " + hex + " which equates to " + kb + "\n";
}

std::string blockNotWhole(const std::string& hex, const std::string& kb) {
    return sizeProblemLine(hex, kb) + "           " + kb + " is not a whole number (1,2,3,...)\n" +
           "           I have never encountered that in a BIOS expansion ROM.\n"
           "           I highly suspect that the BIOS expansion ROM is corrupt.\n" +
           abortTail;
}

// Size byte 46h is 70 * 512 = 35 KB, which also exceeds the 32 KB limit, but this is the block
// expected for it: the 2 KB rule is applied before the limit.
std::string blockNot2Kb(const std::string& hex, const std::string& kb) {
    return sizeProblemLine(hex, kb) + "           " + kb + " is not a multiple of 2 KB.\n" +
           "           All BIOS expansion ROM's that I have encountered, have a size\n"
           "           byte that equates to a multiple of 2 KB.\n"
           "           That is because of the way that the IBM PC's POST is coded\n"
           "           (searches for expansion ROM's in 2 KB increments).\n"
           "           I highly suspect that the BIOS expansion ROM is corrupt.\n" +
           abortTail;
}

// The limits themselves are accepted: 40h, 32 KB, and 08h, 4 KB, reach the CRC lines, while 44h,
// 34 KB, and 04h, 2 KB, abort.
std::string blockTooLarge(const std::string& hex, const std::string& kb) {
    return sizeProblemLine(hex, kb) +
           "           The largest ROM size for the XT-IDE card is 32 KB.\n"
           "           The BIOS expansion ROM must be corrupt.\n" +
           abortTail;
}

std::string blockTooSmall(const std::string& hex, const std::string& kb) {
    return sizeProblemLine(hex, kb) +
           "           The smallest ROM size for the XT-IDE card is 4 KB.\n"
           "           The BIOS expansion ROM must be corrupt.\n" +
           abortTail;
}

const std::string blockChecksum7F = "\n\n"
                                    " PROBLEM - The 8-bit checksum of the declared size is 7F.\n"
                                    "           Instead, it must be 00.\n" +
                                    abortTail;

FdcRomLayout sized(uint8_t sizeByte) {
    FdcRomLayout layout;
    layout.sizeByte = sizeByte;
    // Images above 8 KB hold their whole declared size, up to one segment.
    const size_t declared = size_t(sizeByte) * 512;
    // Size bytes up to 10h keep an 8 KB image, so 1F80h bytes can be read from it even when less
    // is declared. FFh declares more than a segment and falls back to 8 KB as well; 46h gets its
    // full 35840 bytes.
    layout.length = (declared > 8192 && declared <= 0x10000) ? declared : 8192;
    return layout;
}

FdcRomLayout checksum7F() {
    FdcRomLayout layout;
    layout.checksumFixed = false;
    return layout;
}

struct CheckCase {
    const char* name;
    uint32_t romAt;
    FdcRomLayout layout;
    std::optional<uint32_t> biosKey; // known-BIOS key of the motherboard
    std::string output;              // after the base-address line
    uint8_t abort;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// Placement is judged before contents, so rows that abort over the address expect no ID line. On
// the IBM 5170 a ROM at E0000 is excused from the size and checksum tests: 00h, FFh and a sum of
// 7F all reach the CRC lines. Both conditions are needed, as the 5150 at E0000 and the 5170 at
// C8000 still abort on 00h.
const CheckCase checkCases[] = {
    {"SoundAtC8000", 0xC8000, {}, std::nullopt, sound, 0},
    {"NotOn2KbAtC8400", 0xC8400, {}, std::nullopt, block2Kb, 1},
    {"NotOn8KbAtC9000", 0xC9000, {}, std::nullopt, warning8Kb + sound, 0},
    {"ConventionalMemoryAt90000", 0x90000, {}, std::nullopt, warningConventional + sound, 0},
    {"ConventionalAndNotOn2KbAt9C400",
     0x9C400,
     {},
     std::nullopt,
     warningConventional + block2Kb,
     1},
    {"SegmentBAtB0000", 0xB0000, {}, std::nullopt, blockAB, 1},
    {"SegmentAAtA4000", 0xA4000, {}, std::nullopt, blockAB, 1},
    {"SegmentFOnIbm5150", 0xF4000, {}, bios_keys::ibm5150Late, blockF(true), 1},
    {"SegmentFOnIbm5170", 0xF4000, {}, bios_keys::ibm5170, blockF(false), 1},
    {"SegmentFUnidentified", 0xF4000, {}, std::nullopt, blockF(false), 1},
    {"SizeByte00", 0xC8000, sized(0x00), std::nullopt,
     idLine + sizeLine("0 KB", "00") + sumLine("00000000") + blockSize00, 1},
    {"SizeByte0B", 0xC8000, sized(0x0B), std::nullopt,
     idLine + sizeLine("5.5 KB", "0B") + sumLine() + blockNotWhole("0B", "5.5 KB"), 1},
    {"SizeByte06", 0xC8000, sized(0x06), std::nullopt,
     idLine + sizeLine("3 KB", "06") + sumLine() + blockNot2Kb("06", "3 KB"), 1},
    {"SizeByte46", 0xC8000, sized(0x46), std::nullopt,
     idLine + sizeLine("35 KB", "46") + sumLine() + blockNot2Kb("46", "35 KB"), 1},
    {"SizeByte04", 0xC8000, sized(0x04), std::nullopt,
     idLine + sizeLine("2 KB", "04") + sumLine() + blockTooSmall("04", "2 KB"), 1},
    {"SizeByte44", 0xC8000, sized(0x44), std::nullopt,
     idLine + sizeLine("34 KB", "44") + sumLine() + blockTooLarge("44", "34 KB"), 1},
    // 4 KB declared: the CRC of 1F80h bytes covers the signature beyond it.
    {"SizeByte08", 0xC8000, sized(0x08), std::nullopt,
     idLine + sizeLine("4 KB", "08") + sumLine() + crcLines, 0},
    {"SizeByte40", 0xC8000, sized(0x40), std::nullopt,
     idLine + sizeLine("32 KB", "40") + sumLine() + crcLines, 0},
    {"ChecksumEndingIn7F", 0xC8000, checksum7F(), std::nullopt, judged + blockChecksum7F, 1},
    {"Ibm5170AtE0000SizeByte00", 0xE0000, sized(0x00), bios_keys::ibm5170,
     idLine + sizeLine("0 KB", "00") + sumLine("00000000") + crcLines, 0},
    {"Ibm5170AtE0000Checksum7F", 0xE0000, checksum7F(), bios_keys::ibm5170, judged + crcLines, 0},
    {"Ibm5170AtE0000SizeByteFF", 0xE0000, sized(0xFF), bios_keys::ibm5170,
     idLine + sizeLine("127.5 KB", "FF") + sumLine() + crcLines, 0},
    {"Ibm5150AtE0000SizeByte00", 0xE0000, sized(0x00), bios_keys::ibm5150Late,
     idLine + sizeLine("0 KB", "00") + sumLine("00000000") + blockSize00, 1},
    {"Ibm5170AtC8000SizeByte00", 0xC8000, sized(0x00), bios_keys::ibm5170,
     idLine + sizeLine("0 KB", "00") + sumLine("00000000") + blockSize00, 1},
};

std::string baseAddressLine(uint32_t at) {
    char text[48];
    std::snprintf(text, sizeof text, "Base address               = %05X\n", at);
    return text;
}

// The helpers depend on an order: build() sets up the machine, the section runs, and expected()
// then computes sums and CRCs from the fake memory.
class Checks : public ::testing::TestWithParam<CheckCase> {
  protected:
    static void build(const CheckCase& c) {
        Bytes space = image::emptyAddressSpace();
        Bytes rom = image::multiFloppyRom(c.layout);
        if (!c.layout.checksumFixed) {
            // An 8-bit sum of 7F over the declared size.
            image::fixChecksum(rom, 0, size_t(c.layout.sizeByte) * 512, rom.size() - 1);
            // The sum was just brought to zero through the last byte, so adding 7Fh to that byte
            // moves the sum to 7F. The cast lets the byte wrap: A0h becomes 1Fh. The last byte
            // must lie within the declared size, or the change would not count.
            rom.back() = uint8_t(rom.back() + 0x7F);
        }
        image::place(space, c.romAt, rom);
        report_run::start(space, c.biosKey);
    }

    std::string expected(const CheckCase& c) {
        const uint32_t declared = uint32_t(c.layout.sizeByte) * 512;
        std::string text = c.output;
        // The order of the three replacements is free: the closing bracket keeps the CRC token
        // from matching inside the CRC1F80 token.
        replaceAll(text, "<SUM>", sumOf(c.romAt, declared));
        replaceAll(text, "<CRC>", crcOf(c.romAt, declared));
        replaceAll(text, "<CRC1F80>", crcOf(c.romAt, 0x1F80));
        return text;
    }

    // What follows the base-address line in text.
    static std::string afterBase(const std::string& text, const std::string& baseLine) {
        const size_t at = text.find(baseLine);
        // Without this test npos plus the length would wrap to a small index and an unrelated tail
        // would be compared. The text returned instead matches no expected output.
        return at == std::string::npos ? "(no base address line)"
                                       : text.substr(at + baseLine.size());
    }
};

TEST_P(Checks, JudgeTheRomFound) {
    const CheckCase& c = GetParam();
    // A fatal assertion inside build() leaves just that function, so the macro is what stops the
    // test before the section runs on a half-built machine.
    ASSERT_NO_FATAL_FAILURE(build(c));
    sectionFdcRom();

    const std::string base = baseAddressLine(c.romAt);
    const std::string wanted = expected(c);
    EXPECT_EQ(afterBase(fake::plainScreen(), base), wanted);
    EXPECT_EQ(afterBase(fake::state.log, crlf(base)), crlf(wanted));
    EXPECT_EQ(abortRun, c.abort);
    // Every progress text was cleared off the screen.
    for (const std::string& line : fake::state.screenLines) {
        EXPECT_EQ(line.find("Calculating"), std::string::npos) << line;
    }
    // A sound ROM ends the section with a pause; a problem does not pause.
    const std::string pause = "{t:Press a key to continue }{key}{cr}{clr}";
    // The comparison works both ways: a sound run that does not pause fails, and so does an
    // aborted one that does.
    EXPECT_EQ(endsWith(fake::state.consoleStream, pause), c.abort == 0);
    // This also covers the wrap at 64 KB: with size byte FFh at E0000 an unwrapped read would go
    // up to FFDFF, beyond the limit.
    EXPECT_LT(fake::state.highestRead, 0xFF300u);
}

INSTANTIATE_TEST_SUITE_P(Machines, Checks, ::testing::ValuesIn(checkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChecksStream, SoundRomShowsProgressTextsThenPauses) {
    fake::reset();
    image::place(fake::state.memory, 0xC8000, image::multiFloppyRom());
    sectionFdcRom();
    const std::string& stream = fake::state.consoleStream;
    // Progress texts are temporary: one is written, then wiped by a carriage return and a clear
    // before the result appears under the same label.
    const std::string tail = "Base address               = C8000\n"
                             "ID/version string          = Multi-Floppy BIOS, Version 2.2\n"
                             "Declared size              = 8 KB      (third byte is 10)\n"
                             "{t:Checksum of that size      = Calculating ... }{cr}{clr}"
                             "Checksum of that size      = " +
                             sumOf(0xC8000, 0x2000) +
                             "  (simple byte addition)\n"
                             "{t:CRC32 of that size         = Calculating ... }{cr}{clr}"
                             "CRC32 of that size         = " +
                             crcOf(0xC8000, 0x2000) +
                             "\n"
                             "{t:CRC32 of first 1F80 bytes  = Calculating ... }{cr}{clr}"
                             "CRC32 of first 1F80 bytes  = " +
                             crcOf(0xC8000, 0x1F80) +
                             "\n"
                             "\n"
                             "{t:Press a key to continue }{key}{cr}{clr}";
    // A stream shorter than the tail would make the subtraction below wrap and substr throw; the
    // assertion ends the test first.
    ASSERT_GE(stream.size(), tail.size());
    EXPECT_EQ(stream.substr(stream.size() - tail.size()), tail);
    EXPECT_EQ(sumOf(0xC8000, 0x2000).substr(6), "00");
}

TEST(ChecksStream, The8KbWarningPausesBeforeTheChecksGoOn) {
    fake::reset();
    // C9000 is a multiple of 2 KB but not of 8 KB, so the run is warned about and goes on.
    image::place(fake::state.memory, 0xC9000, image::multiFloppyRom());
    sectionFdcRom();
    const std::string& stream = fake::state.consoleStream;
    const std::string around = "{c12}           E.g. D0000, D2000, D4000, ...\n{c7}"
                               "{c12}\n{c7}"
                               "{t:Press a key to continue }{key}{cr}{clr}"
                               "\n"
                               "ID/version string          = ";
    EXPECT_NE(stream.find(around), std::string::npos) << stream;
    // One key is for the pause after the warning, one for the pause at the end of the section.
    EXPECT_EQ(fake::state.keysRead, 2);
    EXPECT_EQ(abortRun, 0);
}

TEST(ChecksStream, TheSizeLineIsOneLightRedLineInTwoParts) {
    fake::reset();
    image::place(fake::state.memory, 0xC8000, image::multiFloppyRom(sized(0x0B)));
    sectionFdcRom();
    // The two parts are coloured separately, with a return to colour 7 between them.
    EXPECT_NE(fake::state.consoleStream.find("{c12} PROBLEM - The size byte (third byte) is 0B{c7}"
                                             "{c12} which equates to 5.5 KB\n{c7}"),
              std::string::npos);
    EXPECT_EQ(fake::state.keysRead, 0);
}

} // namespace
