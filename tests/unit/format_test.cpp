/*
 * Checks the functions that turn numbers, memory bytes and strings into report text against
 * expected strings, written out by hand or, for byte decimals, produced by the standard library.
 * Many results are compared through str, while others have their length or single characters read
 * straight from the Text. Only the memory string test uses the fake machine; it resets that state
 * before filling it.
 */
#include <gtest/gtest.h>

#include <string>

#include "format/format.h"
#include "support/fake_platform.h"
#include "support/test_text.h"

namespace {

TEST(Text, IsCutAt255Characters) {
    // Neither part is too long alone; joined they would make 300, so the join itself has to cut.
    // The append then meets a full text.
    Text text = getSpacesString(200) + getSpacesString(100);
    EXPECT_EQ(text.length, 255);
    appendChar(text, 'x');
    EXPECT_EQ(text.length, 255);
    EXPECT_EQ(getSpacesString(300).length, 255);
}

TEST(Format, HexTexts) {
    EXPECT_EQ(str(getHex2String(0)), "00");
    EXPECT_EQ(str(getHex2String(0xAB)), "AB");
    EXPECT_EQ(str(getHex4String(0xFFFF)), "FFFF");
    EXPECT_EQ(str(getHex4String(0x00C8)), "00C8");
    struct Case {
        uint32_t value;
        uint8_t digits;
        const char* text;
    };
    for (const Case& c : {Case{0x1396, 4, "1396"}, Case{0x1396, 2, "96"}, Case{0x1396, 6, "001396"},
                          Case{0x8DEDE3AE, 8, "8DEDE3AE"}, Case{0, 8, "00000000"},
                          Case{0xABC, 0, ""}, Case{0xFFFFFFFF, 10, "00FFFFFFFF"}}) {
        // The low digits are the ones kept: 1396h with 2 digits gives 96. A 32-bit value fills 8
        // digits at most, so the 10-digit case needs two zeros in front.
        EXPECT_EQ(str(getHexNString(c.value, c.digits)), c.text) << c.value << "/" << int(c.digits);
    }
}

TEST(Format, ByteDecimalForEveryValue) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int value = 0; value < 256; ++value) {
        char padded[4];
        std::snprintf(padded, sizeof padded, "%03d", value);
        EXPECT_EQ(str(getByteDecString(uint8_t(value), false)), padded);
        EXPECT_EQ(str(getByteDecString(uint8_t(value), true)), std::to_string(value));
    }
}

TEST(Format, StripLeadingZeros) {
    // Stripping stops at the first character that is not a zero, a blank included, and a text of
    // zeros keeps its last one.
    for (auto [in, out] : {std::pair{"0050", "50"},
                           {"00", "0"},
                           {"0", "0"},
                           {"", ""},
                           {" 05", " 05"},
                           {"100", "100"},
                           {"007 0", "7 0"}}) {
        EXPECT_EQ(str(stripLeadingZeros(in)), out) << in;
    }
}

TEST(Format, SizeInKb) {
    // The size counts half KB: 17 is 8 whole KB and one half, so 8.5 KB.
    for (auto [size, text] : {std::pair{0, "0 KB"},
                              {1, "0.5 KB"},
                              {8, "4 KB"},
                              {16, "8 KB"},
                              {17, "8.5 KB"},
                              {64, "32 KB"},
                              {255, "127.5 KB"},
                              {11, "5.5 KB"}}) {
        EXPECT_EQ(str(getSizeKbString(uint8_t(size))), text) << size;
    }
    // In half KB units 2 KB is 4, so 08h (4 KB) passes while 06h (3 KB) does not.
    EXPECT_TRUE(isMultipleOf2Kb(0x08));
    EXPECT_TRUE(isMultipleOf2Kb(0x00));
    EXPECT_FALSE(isMultipleOf2Kb(0x06));
    EXPECT_FALSE(isMultipleOf2Kb(0x0B));
}

TEST(Format, MemoryStringDotsAndWrap) {
    fake::reset();
    for (int b = 0; b < 256; ++b) {
        fake::state.memory[0xD0000 + b] = uint8_t(b);
    }
    const Text raw = getMemoryString(0xD000, 0, 255, false);
    const Text dotted = getMemoryString(0xD000, 0, 255, true);
    // Stops the test here on a short text, since the loop below indexes 255 characters.
    ASSERT_EQ(raw.length, 255);
    for (int b = 0; b < 255; ++b) {
        // char may be signed, so without the cast bytes from 80h up could compare as negative
        // numbers.
        EXPECT_EQ(uint8_t(raw[b]), b);
        EXPECT_EQ(dotted[b], (b < 32 || b > 126) ? '.' : char(b)) << b;
    }
    // The read wraps inside the segment, never into the next one.
    fake::state.memory[0xDFFFE] = 'A';
    fake::state.memory[0xDFFFF] = 'B';
    fake::state.memory[0xE0000] = 'X';
    // Offsets FFFE and FFFF give A and B, then 0000 and 0001 still hold the 0 and 1 stored above,
    // shown as dots. Reading on into E0000 would show the X.
    EXPECT_EQ(str(getMemoryString(0xD000, 0xFFFE, 4, true)), "AB..");
    EXPECT_EQ(getMemoryString(0xD000, 0, 0, true).length, 0);
    EXPECT_EQ(getMemoryString(0xD000, 0, -3, true).length, 0);
    EXPECT_EQ(getMemoryString(0xD000, 0, 300, true).length, 255);
}

TEST(Format, SpacesLeftAndRight) {
    EXPECT_EQ(str(getSpacesString(3)), "   ");
    EXPECT_EQ(getSpacesString(0).length, 0);
    // Negative counts act as 0, and counts past the end give the whole text.
    EXPECT_EQ(getSpacesString(-4).length, 0);
    EXPECT_EQ(str(getLeftString("ABC", 5)), "ABC");
    EXPECT_EQ(str(getLeftString("ABC", 1)), "A");
    EXPECT_EQ(str(getLeftString("ABC", 0)), "");
    EXPECT_EQ(str(getLeftString("ABC", -1)), "");
    EXPECT_EQ(str(getRightString("ABC", 2)), "BC");
    EXPECT_EQ(str(getRightString("ABC", 9)), "ABC");
    EXPECT_EQ(str(getRightString("ABC", 0)), "");
}

TEST(Format, LongDecimal) {
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negates the
    // value would overflow on it.
    for (auto [value, text] : {std::pair<int32_t, const char*>{0, "0"},
                               {-1, "-1"},
                               {130560, "130560"},
                               {INT32_MIN, "-2147483648"},
                               {INT32_MAX, "2147483647"}}) {
        EXPECT_EQ(str(getLongDecString(value)), text);
    }
}

} // namespace
