// The DOS command tail split into the program's parameters: every run of
// characters 32 or below separates, there is no quoting, and DOS's 127
// characters at most are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace {

struct TailCase {
    const char* name;
    std::string tail;
    std::vector<std::string> parameters;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const TailCase& value, std::ostream* out) {
    *out << value.name;
}

// Copies exactly length characters, so the comparison does not depend on a terminating zero.
std::string text(const Text& value) {
    return std::string(value.chars, value.length);
}

class DosCommandTail : public testing::TestWithParam<TailCase> {};

// splitCommandTail returns nothing here; paramCount and paramString take no tail and answer for
// the last one split, so the split must come first in each test.
TEST_P(DosCommandTail, SplitsAtRunsOfControlCharactersAndBlanks) {
    const TailCase& c = GetParam();
    splitCommandTail(c.tail.data(), static_cast<uint16_t>(c.tail.size()));
    // Stops the test on a wrong count, since the loop below would then compare parameters that do
    // not match up.
    ASSERT_EQ(paramCount(), c.parameters.size());
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        EXPECT_EQ(text(paramString(static_cast<uint16_t>(i + 1))), c.parameters[i]);
    }
    // Parameters count from 1; index 0 and the index after the last both give an empty text.
    EXPECT_EQ(text(paramString(0)), "");
    EXPECT_EQ(text(paramString(static_cast<uint16_t>(c.parameters.size() + 1))), "");
}

// The blank after \x80 and after \x1F also ends the hex escape, which would otherwise take in any
// hex digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Tails, DosCommandTail,
    testing::Values(TailCase{"Empty", "", {}}, TailCase{"OnlyABlank", " ", {}},
                    TailCase{"OneSwitch", " /FILE", {"/FILE"}},
                    TailCase{"TwoSwitches", " /file /NoPause", {"/file", "/NoPause"}},
                    TailCase{"ControlCharacters", "\t/FILE\x01\x1F /X \r", {"/FILE", "/X"}},
                    TailCase{"NoLeadingBlank", "/?", {"/?"}},
                    TailCase{"NoQuoting", " \"a b\"", {"\"a", "b\""}},
                    TailCase{"HighBytesKept", " a\xFF\x80 b!", {"a\xFF\x80", "b!"}},
                    TailCase{"FourParameters", " A B C D", {"A", "B", "C", "D"}}),
    [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// The blank at index 127 is the 128th character, just past the limit. If the split read on, the 72
// letters after it would count as a second parameter.
TEST(DosCommandTail, TakesAtMost127Characters) {
    std::string tail(200, 'x');
    tail[127] = ' ';
    splitCommandTail(tail.data(), static_cast<uint16_t>(tail.size()));
    ASSERT_EQ(paramCount(), 1);
    EXPECT_EQ(text(paramString(1)), std::string(127, 'x'));
}

TEST(DosCommandTail, HoldsTheMostParametersATailCanHave) {
    // 64 one-letter parameters fill the 127 characters; a 65th is cut off.
    std::string tail = "A";
    // The first letter and 63 pairs of blank and letter make 1 + 2 * 63 = 127 characters, so the "
    // Z" added afterwards lies wholly beyond the limit.
    for (int i = 1; i < 64; ++i) {
        tail += ' ';
        tail += static_cast<char>('A' + i % 26);
    }
    tail += " Z";
    splitCommandTail(tail.data(), static_cast<uint16_t>(tail.size()));
    ASSERT_EQ(paramCount(), 64);
    EXPECT_EQ(text(paramString(1)), "A");
    // The last letter was added with i = 63, and 63 % 26 is 11, so parameter 64 is "L"; a "Z" here
    // would mean the cut came too late.
    EXPECT_EQ(text(paramString(64)), std::string(1, static_cast<char>('A' + 63 % 26)));
    EXPECT_EQ(text(paramString(65)), "");
}

} // namespace
