// The table of known motherboard BIOSes: its rows as the report must know
// them, the lookup by CRC-32 text, and every row found through a BIOS image
// whose last 8 KB has that row's CRC-32.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/bios_identity.h"
#include "board/known_bios_table.h"
#include "driver/run_flags.h"
#include "format/format.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/test_text.h"

namespace {

enum class Ibm { none, pc5150, xt5160, xt286, at5170 };

struct RowKey {
    int number;
    const char* key;
    const char* boardClass;
    bool supportsExpansionRoms;
    Ibm ibm;
};

// Every row in its place: key, class and the booleans it sets.
// clang-format off
const RowKey rowKeys[] = {
    { 1, "12D33FB8", "PC", false, Ibm::pc5150},
    { 2, "B7D4EC46", "PC", false, Ibm::pc5150},
    { 3, "8B6AE505", "PC", true, Ibm::pc5150},
    { 4, "9B791D3E", "PC", true, Ibm::pc5150},
    { 5, "E88792B3", "PC", true, Ibm::pc5150},
    { 6, "5C3F0256", "XT", true, Ibm::xt5160},
    { 7, "19F624A8", "XT", true, Ibm::xt5160},
    { 8, "6A08AB25", "XT", true, Ibm::xt5160},
    { 9, "70F0FF28", "XT", true, Ibm::xt5160},
    {10, "2FE57EA0", "XT", true, Ibm::xt5160},
    {11, "DA4618DE", "AT", true, Ibm::xt286},
    {12, "51E2AC41", "AT", true, Ibm::xt286},
    {13, "7EDD3233", "AT", true, Ibm::at5170},
    {14, "8DEDE3AE", "AT", true, Ibm::at5170},
    {15, "3784DEF6", "AT", true, Ibm::at5170},
    {16, "E33F5E6B", "AT", true, Ibm::at5170},
    {17, "0A6121D3", "XT", true, Ibm::none},
    {18, "0B5BEBA9", "XT", true, Ibm::none},
    {19, "0BCAFD1F", "XT", true, Ibm::none},
    {20, "123AC8E2", "XT", true, Ibm::none},
    {21, "15117381", "XT", true, Ibm::none},
    {22, "16F4FDC8", "XT", true, Ibm::none},
    {23, "1BC6CB0E", "PC", true, Ibm::none},
    {24, "1D1CDFE4", "PC", true, Ibm::none},
    {25, "1D1F7C38", "PC", true, Ibm::none},
    {26, "1FA122FB", "AT", true, Ibm::none},
    {27, "1FCE495D", "AT", true, Ibm::none},
    {28, "22CA9D52", "XT", true, Ibm::none},
    {29, "26727FFD", "AT", true, Ibm::none},
    {30, "3AD8B503", "PC", true, Ibm::none},
    {31, "3BBD295B", "XT", true, Ibm::none},
    {32, "3F2D2A76", "XT", true, Ibm::none},
    {33, "3FEF0B0B", "PC", true, Ibm::none},
    {34, "466F4E9A", "XT", true, Ibm::none},
    {35, "49A68552", "PC", true, Ibm::none},
    {36, "4C243424", "PC", true, Ibm::none},
    {37, "4C6E23F3", "XT", true, Ibm::none},
    {38, "5619F8CB", "XT", true, Ibm::none},
    {39, "56890807", "PC", true, Ibm::none},
    {40, "5B3953E5", "XT", true, Ibm::none},
    {41, "6828C8C7", "AT", true, Ibm::none},
    {42, "6AA1C7A0", "XT", true, Ibm::none},
    {43, "6B3872CA", "PC", true, Ibm::none},
    {44, "6BB83A39", "XT", true, Ibm::none},
    {45, "6EE6F4B8", "AT", true, Ibm::none},
    {46, "77F8CD98", "AT", true, Ibm::none},
    {47, "7B3C960D", "AT", true, Ibm::none},
    {48, "836235BB", "PC", true, Ibm::none},
    {49, "882D2AF4", "AT", true, Ibm::none},
    {50, "8AACA1E3", "XT", true, Ibm::none},
    {51, "8C4F4604", "XT", true, Ibm::none},
    {52, "8FB1D407", "AT", true, Ibm::none},
    {53, "93213E22", "PC", true, Ibm::none},
    {54, "96A56814", "XT", true, Ibm::none},
    {55, "9B7E9C40", "XT", true, Ibm::none},
    {56, "A6E5A45E", "AT", true, Ibm::none},
    {57, "AADD8397", "XT", true, Ibm::none},
    {58, "AC79DBF9", "AT", true, Ibm::none},
    {59, "AEC96E13", "XT", true, Ibm::none},
    {60, "B0E1B8EE", "PC", true, Ibm::none},
    {61, "B21A2589", "XT", true, Ibm::none},
    {62, "B282870E", "AT", true, Ibm::none},
    {63, "B45A7DD3", "XT", true, Ibm::none},
    {64, "BA7797DB", "XT", true, Ibm::none},
    {65, "BBE7DC12", "XT", true, Ibm::none},
    {66, "C58DAF4D", "XT", true, Ibm::none},
    {67, "C8A64B29", "XT", true, Ibm::none},
    {68, "CD0FC034", "PC", true, Ibm::none},
    {69, "CF5CF87E", "PC", true, Ibm::none},
    {70, "D319FEA7", "XT", true, Ibm::none},
    {71, "D4E32BC2", "PC", true, Ibm::none},
    {72, "D861C857", "PC", true, Ibm::none},
    {73, "DFA1C0C9", "PC", true, Ibm::none},
    {74, "E30B2683", "AT", true, Ibm::none},
    {75, "E9A055B2", "PC", false, Ibm::none},
    {76, "EADCE6BF", "PC", true, Ibm::none},
    {77, "FEB4BBF8", "PC", true, Ibm::none},
};
// clang-format on
constexpr int rowCount = sizeof rowKeys / sizeof rowKeys[0];

void expectFlags(const BiosIdentity& identity, bool supportsExpansionRoms, Ibm ibm) {
    EXPECT_EQ(identity.supportsExpansionRoms, supportsExpansionRoms ? 1 : 0);
    EXPECT_EQ(identity.isIbm5150, ibm == Ibm::pc5150 ? 1 : 0);
    EXPECT_EQ(identity.isIbm5160, ibm == Ibm::xt5160 ? 1 : 0);
    EXPECT_EQ(identity.isIbm5162, ibm == Ibm::xt286 ? 1 : 0);
    EXPECT_EQ(identity.isIbm5170, ibm == Ibm::at5170 ? 1 : 0);
}

void expectStartValues(const BiosIdentity& identity) {
    EXPECT_EQ(identity.identified, 0);
    expectFlags(identity, true, Ibm::none);
    EXPECT_EQ(str(identity.boardClass), "");
    EXPECT_EQ(str(identity.line1), "");
    EXPECT_EQ(str(identity.line2), "");
    EXPECT_EQ(str(identity.line3), "");
    EXPECT_EQ(str(identity.line4), "");
}

TEST(KnownBiosTable, HoldsEveryRowInItsOrder) {
    ASSERT_EQ(knownBiosCount, rowCount);
    size_t longest = 0;
    for (int i = 0; i < rowCount; ++i) {
        const KnownBiosRow& row = knownBiosTable[i];
        EXPECT_STREQ(row.key, rowKeys[i].key) << "row " << rowKeys[i].number;
        for (const char* line : row.lines) {
            longest = std::max(longest, std::string(line).size());
        }
    }
    EXPECT_EQ(longest, 49u); // no text comes near the 80-character bound
}

struct FullRow {
    int number;
    const char* key;
    const char* boardClass;
    bool supportsExpansionRoms;
    Ibm ibm;
    const char* lines[4];
};

// Rows written out in full, the leading blanks, the unpaired quote and the
// missing line 2 among them.
const FullRow fullRows[] = {
    {1,
     "12D33FB8",
     "PC",
     false,
     Ibm::pc5150,
     {"IBM revision 04/24/81", "First revision BIOS for IBM PC (IBM 5150)",
      "ROM has '5700051' printed on it", ""}},
    {7,
     "19F624A8",
     "XT",
     true,
     Ibm::xt5160,
     {"IBM revision 11/08/82", "For IBM Portable PC (IBM 5155)", "   and early IBM XT (IBM 5160)",
      "Contains \"1501512 COPR. IBM 1981\""}},
    {8,
     "6A08AB25",
     "XT",
     true,
     Ibm::xt5160,
     {"IBM revision 11/08/82", "For IBM Portable PC (IBM 5155)", "   and early IBM XT (IBM 5160)",
      "Contains \"1501512 COPR. IBM 1982\""}},
    {11,
     "DA4618DE",
     "AT",
     true,
     Ibm::xt286,
     {"IBM revision 04/21/86", "For IBM XT Model 286 (IBM 5162)",
      "Contains \"78X7462 COPR. IBM 1981, 1986\"", "Note: Computer is AT-class, not XT-class\""}},
    {12,
     "51E2AC41",
     "AT",
     true,
     Ibm::xt286,
     {"\"78X7462COPR. IBM CORP.\"", "\"286 MOD IBM Internal Use Only\"",
      "Modified BIOS for IBM 5162", ""}},
    {14,
     "8DEDE3AE",
     "AT",
     true,
     Ibm::at5170,
     {"IBM revision 06/10/85", "For IBM AT (IBM 5170)", "Contains \"6480090 COPR. IBM 1981, 1985\"",
      ""}},
    {17,
     "0A6121D3",
     "XT",
     true,
     Ibm::none,
     {"\"Central Point Software\"", "\"BIOS V1.11\"", "Known to be used on VTech Laser Turbo XT",
      ""}},
    {21,
     "15117381",
     "XT",
     true,
     Ibm::none,
     {"\"80286 CPU BIOS VERSION 3.28f\"", "Used in a 286 based XT clone", "", ""}},
    {26,
     "1FA122FB",
     "AT",
     true,
     Ibm::none,
     {"8088/86 Modular BIOS Version 3.0F", "", "HEADSTART PLUS ver. 2.0",
      "Seen used on Vendex Headstart Plus"}},
    {45,
     "6EE6F4B8",
     "AT",
     true,
     Ibm::none,
     {"Compaq BIOS", "Revision of ??????", "Known to be used on Compaq SLT 386s/20", ""}},
    {48,
     "836235BB",
     "PC",
     true,
     Ibm::none,
     {"Contains \"1.10 Copyright (c) Hitachi, Ltd. 1985.\"", "Contains \"06/03/88\"",
      "32 KB sized EPROM (a 27C256)", "Known to be used on Olivetti M15 Plus"}},
    {70,
     "D319FEA7",
     "XT",
     true,
     Ibm::none,
     {"\"EXCEL-TURBO Computer\"", " \"9/20/1985 Version 3.1\"", "", ""}},
    {75,
     "E9A055B2",
     "PC",
     false,
     Ibm::none,
     {"Compaq BIOS", "Revision B", "Known to be used on Compaq Portable", ""}},
    {77,
     "FEB4BBF8",
     "PC",
     true,
     Ibm::none,
     {"Columbia Data Products", "Version 4.33", "Known to be used on 1600VP and MPC 1600-1", ""}},
};

TEST(KnownBiosTable, RowsWordForWord) {
    for (const FullRow& row : fullRows) {
        SCOPED_TRACE("row " + std::to_string(row.number));
        BiosIdentity identity{};
        lookupKnownBios(identity, Text(row.key));
        EXPECT_EQ(identity.identified, 1);
        EXPECT_EQ(str(identity.boardClass), row.boardClass);
        expectFlags(identity, row.supportsExpansionRoms, row.ibm);
        EXPECT_EQ(str(identity.line1), row.lines[0]);
        EXPECT_EQ(str(identity.line2), row.lines[1]);
        EXPECT_EQ(str(identity.line3), row.lines[2]);
        EXPECT_EQ(str(identity.line4), row.lines[3]);
    }
}

TEST(KnownBiosLookup, OnlyTheExactKeyMatches) {
    for (const char* text : {"0a6121d3", "0A6121d3", "A6121D3", "", "0A6121D", "0A6121D30",
                             " 0A6121D3", "0A6121D3 ", "00000000", "FFFFFFFF"}) {
        BiosIdentity identity{};
        lookupKnownBios(identity, Text(text));
        SCOPED_TRACE(std::string("'") + text + "'");
        expectStartValues(identity);
    }
}

TEST(KnownBiosLookup, EachLookupStartsAfresh) {
    BiosIdentity identity{};
    lookupKnownBios(identity, Text("12D33FB8")); // row 1: no expansion ROMs, IBM 5150
    ASSERT_EQ(identity.identified, 1);
    lookupKnownBios(identity, Text("12D33FB9"));
    expectStartValues(identity);

    lookupKnownBios(identity, Text("19F624A8")); // row 7: four lines
    lookupKnownBios(identity, Text("0BCAFD1F")); // row 19: line 1 only
    EXPECT_EQ(str(identity.line1), "\"8088-BIOS (C) 1985,1986, AMI\"");
    EXPECT_EQ(str(identity.line2), "");
    EXPECT_EQ(str(identity.line3), "");
    EXPECT_EQ(str(identity.line4), "");
    expectFlags(identity, true, Ibm::none);
}

TEST(BiosIdentityFields, TextsAreCutToTheirBounds) {
    BiosIdentity identity{};
    setBoardClass(identity, Text("ABCDEFGHIJKLMN"));
    EXPECT_EQ(str(identity.boardClass), "ABCDEFGHIJ");
    setDescriptionLine(identity.line2, getSpacesString(79) + "xyz");
    EXPECT_EQ(str(identity.line2), std::string(79, ' ') + "x");
    setDescriptionLine(identity.line3, Text("short"));
    EXPECT_EQ(str(identity.line3), "short");
}

// Each row found by report section 2 from the CRC-32 of a BIOS image, and
// its lines printed under the first one.
TEST(KnownBiosLookup, EveryRowIsFoundByTheCrcOfItsImage) {
    for (int i = 0; i < rowCount; ++i) {
        const RowKey& row = rowKeys[i];
        SCOPED_TRACE("row " + std::to_string(row.number));
        fake::reset();
        image::place(fake::state.memory, image::biosAddress,
                     image::knownBios(uint32_t(std::stoul(row.key, nullptr, 16))));
        noPause = 1;
        sectionBiosId();

        EXPECT_EQ(biosIdentity.identified, 1);
        EXPECT_EQ(str(biosIdentity.boardClass), row.boardClass);
        expectFlags(biosIdentity, row.supportsExpansionRoms, row.ibm);
        const KnownBiosRow& tableRow = knownBiosTable[i];
        EXPECT_EQ(str(biosIdentity.line1), tableRow.lines[0]);
        EXPECT_EQ(str(biosIdentity.line2), tableRow.lines[1]);
        EXPECT_EQ(str(biosIdentity.line3), tableRow.lines[2]);
        EXPECT_EQ(str(biosIdentity.line4), tableRow.lines[3]);

        std::string lines = "CRC32 of last 8 KB    = " + std::string(row.key) + "        \n" +
                            "CRC32 indicates       = " + tableRow.lines[0] + "\n";
        for (int n = 1; n < 4; ++n) {
            if (*tableRow.lines[n] != '\0') {
                lines += std::string(24, ' ') + tableRow.lines[n] + "\n";
            }
        }
        lines += "\n"; // the empty line that follows the identity lines
        EXPECT_NE(fake::plainScreen().find(lines), std::string::npos) << fake::plainScreen();
        EXPECT_EQ(abortRun, row.supportsExpansionRoms ? 0 : 1);
    }
}

} // namespace
