// The table of known motherboard BIOSes: every row as the report must know
// it, the lookup by CRC-32 text, and every row found through a BIOS image
// whose last 8 KB has that row's CRC-32.
#include <gtest/gtest.h>

#include <string>

#include "board/bios_identity.h"
#include "board/known_bios_table.h"
#include "format/format.h"
#include "report/run_flags.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/test_text.h"

namespace {

// Names the one IBM model flag a row may set. expectFlags turns it into four separate checks, so a
// row written with one value here also demands that the other three flags are 0, and none demands
// 0 for all four.
enum class Ibm { none, pc5150, xt5160, xt286, at5170 };

struct ExpectedRow {
    // Eight upper-case hex digits. The same text serves as the lookup key, as the source of the
    // test image through bios_keys::fromText, and as the CRC-32 text expected on the screen, so
    // its case and leading zeros matter.
    const char* key;
    const char* boardClass;
    // False for just three rows: 12D33FB8, B7D4EC46 and E9A055B2. The last is not an IBM BIOS, so
    // this value cannot be derived from the ibm field. It also decides the abortRun value expected
    // after report section 2.
    bool supportsExpansionRoms;
    Ibm ibm;
    // Positions count: lines[0] to lines[3] are compared with line1 to line4 one for one, so an
    // empty text in the middle must stay in its place.
    const char* lines[4];
};

// Every known BIOS as the report must know it, in the table's order and
// written out apart from board/known_bios_table.cpp, so that a slip in a
// row's key, class, booleans or text there shows here. Leading blanks,
// unpaired quotes and the missing line 2 of 1FA122FB are part of the texts.
// clang-format off
const ExpectedRow expectedRows[] = {
    {"12D33FB8", "PC", false, Ibm::pc5150,
     {"IBM revision 04/24/81",
      "First revision BIOS for IBM PC (IBM 5150)",
      "ROM has '5700051' printed on it",
      ""}},
    {"B7D4EC46", "PC", false, Ibm::pc5150,
     {"IBM revision 10/19/81",
      "Early revision BIOS for IBM PC (IBM 5150)",
      "ROM has '5700671' printed on it",
      ""}},
    {"8B6AE505", "PC", true, Ibm::pc5150,
     {"IBM revision 08/16/82",
      "A revision of BIOS for IBM PC (IBM 5150)",
      "ROM has '5000024' printed on it",
      "Contains \"5000024 COPR. IBM 1982\""}},
    {"9B791D3E", "PC", true, Ibm::pc5150,
     {"IBM revision 10/27/82",
      "Final revision BIOS for IBM PC (IBM 5150)",
      "ROM has '1501476' printed on it",
      "Contains \"COPR. IBM 1981\""}},
    {"E88792B3", "PC", true, Ibm::pc5150,
     {"IBM revision 10/27/82",
      "Final revision BIOS for IBM PC (IBM 5150)",
      "ROM has '1501476' printed on it",
      "Contains \"COPR. IBM 1982\""}},
    {"5C3F0256", "XT", true, Ibm::xt5160,
     {"IBM revision 08/16/82",
      "Very early IBM XT (IBM 5160)",
      "Contains \"5000026 COPR. IBM 1982\"",
      ""}},
    {"19F624A8", "XT", true, Ibm::xt5160,
     {"IBM revision 11/08/82",
      "For IBM Portable PC (IBM 5155)",
      "   and early IBM XT (IBM 5160)",
      "Contains \"1501512 COPR. IBM 1981\""}},
    {"6A08AB25", "XT", true, Ibm::xt5160,
     {"IBM revision 11/08/82",
      "For IBM Portable PC (IBM 5155)",
      "   and early IBM XT (IBM 5160)",
      "Contains \"1501512 COPR. IBM 1982\""}},
    {"70F0FF28", "XT", true, Ibm::xt5160,
     {"IBM revision 01/10/86",
      "For IBM XT (IBM 5160)",
      "Contains \"62X0851 COPR. IBM 1986\"",
      ""}},
    {"2FE57EA0", "XT", true, Ibm::xt5160,
     {"IBM revision 05/09/86",
      "For IBM XT (IBM 5160)",
      "Contains \"62X0890 COPR. IBM 1986\"",
      ""}},
    {"DA4618DE", "AT", true, Ibm::xt286,
     {"IBM revision 04/21/86",
      "For IBM XT Model 286 (IBM 5162)",
      "Contains \"78X7462 COPR. IBM 1981, 1986\"",
      "Note: Computer is AT-class, not XT-class\""}},
    {"51E2AC41", "AT", true, Ibm::xt286,
     {"\"78X7462COPR. IBM CORP.\"",
      "\"286 MOD IBM Internal Use Only\"",
      "Modified BIOS for IBM 5162",
      ""}},
    {"7EDD3233", "AT", true, Ibm::at5170,
     {"IBM revision 01/10/84",
      "For IBM AT (IBM 5170)",
      "Contains \"6181028 COPR. IBM 1984\"",
      ""}},
    {"8DEDE3AE", "AT", true, Ibm::at5170,
     {"IBM revision 06/10/85",
      "For IBM AT (IBM 5170)",
      "Contains \"6480090 COPR. IBM 1981, 1985\"",
      ""}},
    {"3784DEF6", "AT", true, Ibm::at5170,
     {"IBM revision 11/15/85",
      "For IBM AT (IBM 5170)",
      "Contains \"62X0820 COPR. IBM 1981, 1985\"",
      ""}},
    {"E33F5E6B", "AT", true, Ibm::at5170,
     {"IBM revision 11/15/85",
      "For IBM AT (IBM 5170)",
      "Contains \"61X9266 COPR. IBM 1981, 1985\"",
      ""}},
    {"0A6121D3", "XT", true, Ibm::none,
     {"\"Central Point Software\"",
      "\"BIOS V1.11\"",
      "Known to be used on VTech Laser Turbo XT",
      ""}},
    {"0B5BEBA9", "XT", true, Ibm::none,
     {"\"PattersonLabs IBM(R) compatible ROM BIOS\"",
      "\"Version 1.12Ta\"",
      "Known to be used on Hyundai SUPER-16T",
      ""}},
    {"0BCAFD1F", "XT", true, Ibm::none,
     {"\"8088-BIOS (C) 1985,1986, AMI\"",
      "",
      "",
      ""}},
    {"123AC8E2", "XT", true, Ibm::none,
     {"Xi 8088 BIOS",
      "Version 0.9.0. C",
      "",
      ""}},
    {"15117381", "XT", true, Ibm::none,
     {"\"80286 CPU BIOS VERSION 3.28f\"",
      "Used in a 286 based XT clone",
      "",
      ""}},
    {"16F4FDC8", "XT", true, Ibm::none,
     {"\"Phoenix Technologies Ltd\"",
      "\"ROM BIOS Ver 2.27\"",
      "\"YANGTECH.INC\"",
      ""}},
    {"1BC6CB0E", "PC", true, Ibm::none,
     {"Compaq BIOS",
      "Revision F",
      "Known to be used on Compaq Portable",
      ""}},
    {"1D1CDFE4", "PC", true, Ibm::none,
     {"Commodore PC10-III",
      "ROM version 4.41",
      "",
      ""}},
    {"1D1F7C38", "PC", true, Ibm::none,
     {"Compaq BIOS",
      "Revision C",
      "Known to be used on Compaq Portable Plus",
      ""}},
    {"1FA122FB", "AT", true, Ibm::none,
     {"8088/86 Modular BIOS Version 3.0F",
      "",
      "HEADSTART PLUS ver. 2.0",
      "Seen used on Vendex Headstart Plus"}},
    {"1FCE495D", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision J.2",
      "Known to be used on Compaq SLT/286",
      ""}},
    {"22CA9D52", "XT", true, Ibm::none,
     {"ITT Corporation",
      "Revision 2.00",
      "Known to be used on ITT XTRA",
      ""}},
    {"26727FFD", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision R.2",
      "Known to be used on Compaq Portable III",
      ""}},
    {"3AD8B503", "PC", true, Ibm::none,
     {"Corona/Cordata",
      "Revision 4.33C",
      "Known to be used on Corona PC-400",
      ""}},
    {"3BBD295B", "XT", true, Ibm::none,
     {"\"Hyosung Computer\"",
      "\"SAMTRON 88S Ver 2.0A - SAMSUNG CO.\"",
      "Known to be used on Samtron 88S",
      ""}},
    {"3F2D2A76", "XT", true, Ibm::none,
     {"\"DTK Corp. COMPUTER '88\"",
      "\"DTK/ERSO/BIOS 2.42 (C) 1986\"",
      "",
      ""}},
    {"3FEF0B0B", "PC", true, Ibm::none,
     {"Eagle Computer",
      "Revision 1.9",
      "Known to be used on Eagle PC Spirit",
      ""}},
    {"466F4E9A", "XT", true, Ibm::none,
     {"(C) COMPUTER TURBO",
      "Version 2.0",
      "8 MHz SYSTEM",
      ""}},
    {"49A68552", "PC", true, Ibm::none,
     {"An Olivetti BIOS",
      "Version 1.43",
      "1986 / 16 KB sized",
      "Known to be used on Olivetti M24"}},
    {"4C243424", "PC", true, Ibm::none,
     {"Corona/Cordata",
      "Revision 3.10",
      "Known to be used on Corona PPC-21",
      ""}},
    {"4C6E23F3", "XT", true, Ibm::none,
     {"\"American XT Computer\"",
      "\"American XT BIOS V.1.32\"",
      "",
      ""}},
    {"5619F8CB", "XT", true, Ibm::none,
     {"HEADSTART LX ver. 2.36",
      "(c) 1989 HeadStart Technologies Company",
      "(c) Award Software Inc.",
      ""}},
    {"56890807", "PC", true, Ibm::none,
     {"An Olivetti BIOS",
      "Version 1.44",
      "1987 / 16 KB sized",
      "Known to be used on Olivetti M24"}},
    {"5B3953E5", "XT", true, Ibm::none,
     {"\"XT BIOS V2.05\"",
      "\"COPYRIGHT Award Software Inc. 1986\"",
      "\"SUPERWAVE ELECTRONIC CO., LTD.\"",
      ""}},
    {"6828C8C7", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision G (AT class)",
      "Known to be used on Compaq Portable II",
      ""}},
    {"6AA1C7A0", "XT", true, Ibm::none,
     {"\"PattersonLabs IBM (R)compatible ROM BIOS\"",
      "\"Version 2.00Id\"",
      "Known to be used on Hyundai SUPER-16TE",
      ""}},
    {"6B3872CA", "PC", true, Ibm::none,
     {"\"MITSUBISHI ELECTRIC CORP.\"",
      "\"VER. 4.71\"",
      "Known to be used on Leading Edge Model M",
      ""}},
    {"6BB83A39", "XT", true, Ibm::none,
     {"AMI-8088 BIOS",
      "for SUPERTRON ELECTRIC CO., LTD",
      "05/06/87",
      ""}},
    {"6EE6F4B8", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision of ??????",
      "Known to be used on Compaq SLT 386s/20",
      ""}},
    {"77F8CD98", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision S.1",
      "Known to be used on Compaq Portable II",
      ""}},
    {"7B3C960D", "AT", true, Ibm::none,
     {"Unknown",
      "Known to be used on Alaris LEOPARD 486SLC2",
      "",
      ""}},
    {"836235BB", "PC", true, Ibm::none,
     {"Contains \"1.10 Copyright (c) Hitachi, Ltd. 1985.\"",
      "Contains \"06/03/88\"",
      "32 KB sized EPROM (a 27C256)",
      "Known to be used on Olivetti M15 Plus"}},
    {"882D2AF4", "AT", true, Ibm::none,
     {"Award Software",
      "\"286 Modular BIOS V3.03\"",
      "",
      ""}},
    {"8AACA1E3", "XT", true, Ibm::none,
     {"\"T U R B O - XT 1986\"",
      "\"Speed 4.77/8.00MHz\"",
      "\"Version 3.10\"",
      ""}},
    {"8C4F4604", "XT", true, Ibm::none,
     {"\"ROM BIOS FOR KAYPRO 2000 - Ver j.08X\"",
      "\"ROM BIOS Ver 1.08\"",
      "",
      ""}},
    {"8FB1D407", "AT", true, Ibm::none,
     {"Dell",
      "Revision 3.10 A12",
      "Known to be used on Dell System 200",
      ""}},
    {"93213E22", "PC", true, Ibm::none,
     {"Columbia Data Products",
      "Version 4.34",
      "Known to be used on 1600VP and MPC 1600-1",
      ""}},
    {"96A56814", "XT", true, Ibm::none,
     {"\"Phoenix Technologies Ltd\"",
      "\"ROM BIOS Ver 2.27\"",
      "",
      ""}},
    {"9B7E9C40", "XT", true, Ibm::none,
     {"\"Phoenix Technologies Ltd\"",
      "\"ROM BIOS Ver 2.51\"",
      "\"Micro-Universe ver 1.0B\"",
      ""}},
    {"A6E5A45E", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision P.2",
      "Known to be used on Compaq Portable III",
      ""}},
    {"AADD8397", "XT", true, Ibm::none,
     {"\"Faraday Electronics 1983\"",
      "",
      "",
      ""}},
    {"AC79DBF9", "AT", true, Ibm::none,
     {"Seen on a SupersPORT 286",
      "",
      "",
      ""}},
    {"AEC96E13", "XT", true, Ibm::none,
     {"\"86(C) TD3.86 ID:75102637\"",
      "\"COPAM(C) 1985\"",
      "",
      ""}},
    {"B0E1B8EE", "PC", true, Ibm::none,
     {"\"Copyright (C) Eagle Computer, Inc.\"",
      "\"EPROM VER 2.2\"",
      "Known to be used on Eagle 1600 Model 1630",
      ""}},
    {"B21A2589", "XT", true, Ibm::none,
     {"\"8088/86 Modular BIOS\"",
      "\"Version 3.0 10/21/87\"",
      "\"Copyright (c) Award Software Inc.\"",
      "Used in a Topstar 88T motherboard"}},
    {"B282870E", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision P.1",
      "Known to be used on Compaq Portable II",
      ""}},
    {"B45A7DD3", "XT", true, Ibm::none,
     {"\"Central Point Software\"",
      "\"BIOS v1.26\"",
      "Known to be used on VTech Laser XT/3",
      ""}},
    {"BA7797DB", "XT", true, Ibm::none,
     {"\"Phoenix Technologies Ltd\"",
      "\"ROM BIOS Ver 2.51\"",
      "",
      ""}},
    {"BBE7DC12", "XT", true, Ibm::none,
     {"\"ETHOM Associates Inc.\"",
      "\"Personal Computer Version 1.1F\"",
      "",
      ""}},
    {"C58DAF4D", "XT", true, Ibm::none,
     {"\"S.pecial I.ntegrated D.esigns Co.\"",
      "\"BIOS For PC,XT-16 Version 4.1\"",
      "",
      ""}},
    {"C8A64B29", "XT", true, Ibm::none,
     {"An Olivetti BIOS",
      "Version 2.04",
      "1987 / 32 KB sized",
      "Known to be used on Olivetti M240"}},
    {"CD0FC034", "PC", true, Ibm::none,
     {"\"Copyright (c) 1986 Wilkinson Software\"",
      "\"BIOS VERSION 2.812\"",
      "Known to be used on Eagle PC-2",
      ""}},
    {"CF5CF87E", "PC", true, Ibm::none,
     {"\"MITSUBISHI ELECTRIC CORP.\"",
      "\"VER. 3.30\"",
      "Known to be used on Leading Edge Model M",
      ""}},
    {"D319FEA7", "XT", true, Ibm::none,
     {"\"EXCEL-TURBO Computer\"",
      " \"9/20/1985 Version 3.1\"",
      "",
      ""}},
    {"D4E32BC2", "PC", true, Ibm::none,
     {"An Olivetti BIOS",
      "Version 1.1",
      "1984 / 16 KB sized",
      "Known to be used on AT&T PC 6300"}},
    {"D861C857", "PC", true, Ibm::none,
     {"Compaq BIOS",
      "Revision G (PC class)",
      "Known to be used on Compaq DeskPro",
      ""}},
    {"DFA1C0C9", "PC", true, Ibm::none,
     {"Columbia Data Products",
      "Version 4.35",
      "Known to be used on MPC 1600-1",
      ""}},
    {"E30B2683", "AT", true, Ibm::none,
     {"Compaq BIOS",
      "Revision K",
      "Known to be used on Compaq Portable III",
      ""}},
    {"E9A055B2", "PC", false, Ibm::none,
     {"Compaq BIOS",
      "Revision B",
      "Known to be used on Compaq Portable",
      ""}},
    {"EADCE6BF", "PC", true, Ibm::none,
     {"Corona/Cordata",
      "Revision 4.23CG",
      "Known to be used on Corona PPC-21",
      ""}},
    {"FEB4BBF8", "PC", true, Ibm::none,
     {"Columbia Data Products",
      "Version 4.33",
      "Known to be used on 1600VP and MPC 1600-1",
      ""}},
};
// clang-format on
constexpr int expectedCount = sizeof expectedRows / sizeof expectedRows[0];

// Rows are counted from 1 in failure messages, while the arrays count from 0: index 0 gives "row 1
// 12D33FB8".
std::string rowName(int index) {
    return "row " + std::to_string(index + 1) + " " + expectedRows[index].key;
}

// Checks every flag for exactly 0 or 1, including those that must be off, so a flag left over from
// an earlier lookup fails as well as a missing one. For Ibm::xt5160, for example, isIbm5160 must
// be 1 and the 5150, 5162 and 5170 flags 0. The checks are EXPECTs, so one wrong flag does not
// hide the others.
void expectFlags(const BiosIdentity& identity, bool supportsExpansionRoms, Ibm ibm) {
    EXPECT_EQ(identity.supportsExpansionRoms, supportsExpansionRoms ? 1 : 0);
    EXPECT_EQ(identity.isIbm5150, ibm == Ibm::pc5150 ? 1 : 0);
    EXPECT_EQ(identity.isIbm5160, ibm == Ibm::xt5160 ? 1 : 0);
    // The XT Model 286 is the IBM 5162; its rows carry the class "AT" although the model name says
    // XT.
    EXPECT_EQ(identity.isIbm5162, ibm == Ibm::xt286 ? 1 : 0);
    EXPECT_EQ(identity.isIbm5170, ibm == Ibm::at5170 ? 1 : 0);
}

// States what a lookup without a match must leave behind. Nearly everything is 0 or empty, but
// supportsExpansionRoms must be 1: a BIOS that is not in the table counts as one that supports
// expansion ROMs, and only a matching row can say otherwise.
void expectStartValues(const BiosIdentity& identity) {
    EXPECT_EQ(identity.identified, 0);
    expectFlags(identity, true, Ibm::none);
    EXPECT_EQ(str(identity.boardClass), "");
    EXPECT_EQ(str(identity.line1), "");
    EXPECT_EQ(str(identity.line2), "");
    EXPECT_EQ(str(identity.line3), "");
    EXPECT_EQ(str(identity.line4), "");
}

// Compares the table directly, by position. The lookup tests would still pass if two rows changed
// places, so this is the test that notices a changed order.
TEST(KnownBiosTable, HoldsEveryRowInItsOrder) {
    // Must be an ASSERT: the loop below indexes both arrays up to expectedCount, and with a
    // shorter table it would read past the end.
    ASSERT_EQ(knownBiosCount, expectedCount);
    for (int i = 0; i < expectedCount; ++i) {
        EXPECT_STREQ(knownBiosTable[i].key, expectedRows[i].key) << "row " << i + 1;
    }
}

// Goes through lookupKnownBios instead of the table's own fields, so it covers the copying into
// BiosIdentity as well as the stored data.
TEST(KnownBiosTable, EveryRowWordForWord) {
    for (int i = 0; i < expectedCount; ++i) {
        const ExpectedRow& row = expectedRows[i];
        // The checks in expectFlags report that helper's own lines; the trace adds which row was
        // being examined.
        SCOPED_TRACE(rowName(i));
        // A new object for each row, so a value left by the row before cannot make this one pass.
        // Reuse of one object is tested separately in EachLookupStartsAfresh.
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
    // Most of these are near misses of row 17, 0A6121D3: lower or mixed case, the leading zero
    // dropped, one digit too few or too many, and a blank before or after. Together they rule out
    // case folding, trimming, numeric comparison and prefix matching. The empty text and the last
    // two are keys that no row has.
    for (const char* text : {"0a6121d3", "0A6121d3", "A6121D3", "", "0A6121D", "0A6121D30",
                             " 0A6121D3", "0A6121D3 ", "00000000", "FFFFFFFF"}) {
        BiosIdentity identity{};
        lookupKnownBios(identity, Text(text));
        // The quotes make the empty text and the keys with a leading or trailing blank
        // recognisable in a failure message.
        SCOPED_TRACE(std::string("'") + text + "'");
        expectStartValues(identity);
    }
}

// Reuses one BiosIdentity for several lookups, which shows that each call clears the old result
// first, whether or not it then finds a row.
TEST(KnownBiosLookup, EachLookupStartsAfresh) {
    BiosIdentity identity{};
    lookupKnownBios(identity, Text("12D33FB8")); // row 1: no expansion ROMs, IBM 5150
    // Without this match there would be nothing to clear, and the check after the next lookup
    // would prove nothing.
    ASSERT_EQ(identity.identified, 1);
    // Differs from the key before in its last digit alone and is in no row. The failed lookup must
    // turn isIbm5150 from 1 back to 0 and supportsExpansionRoms from 0 back to 1, besides emptying
    // the class and the lines.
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
    // Fourteen letters go in and the first ten stay, so the class holds at most 10 characters.
    setBoardClass(identity, Text("ABCDEFGHIJKLMN"));
    EXPECT_EQ(str(identity.boardClass), "ABCDEFGHIJ");
    // The 79 blanks put "x" in position 80 and "yz" beyond it. Keeping the "x" and losing the rest
    // fixes the bound of a description line at exactly 80; a limit one lower or one higher would
    // fail.
    setDescriptionLine(identity.line2, getSpacesString(79) + "xyz");
    EXPECT_EQ(str(identity.line2), std::string(79, ' ') + "x");
    // A text below the bound must come back as it is, without being filled up with blanks.
    setDescriptionLine(identity.line3, Text("short"));
    EXPECT_EQ(str(identity.line3), "short");
}

// Each row found by report section 2 from the CRC-32 of a BIOS image, and
// its lines printed under the first one.
TEST(KnownBiosLookup, EveryRowIsFoundByTheCrcOfItsImage) {
    for (int i = 0; i < expectedCount; ++i) {
        const ExpectedRow& row = expectedRows[i];
        SCOPED_TRACE(rowName(i));
        // Nothing may carry over between rounds: rows 1 and 2 end with abortRun at 1, and row 3
        // must end with it at 0.
        fake::reset();
        // The section is never given the key. It has to work out the CRC-32 from the bytes in
        // memory and turn it into the same eight digits before the lookup can succeed.
        image::place(fake::state.memory, image::biosAddress,
                     image::knownBios(bios_keys::fromText(row.key)));
        // With this flag set, pauseForKey prints no prompt and waits for no key, so a pause cannot
        // break up the text searched for below.
        noPause = 1;
        sectionBiosId();

        // The section leaves its result in the global biosIdentity, which is read here in place of
        // the local object the lookup tests use.
        EXPECT_EQ(biosIdentity.identified, 1);
        EXPECT_EQ(str(biosIdentity.boardClass), row.boardClass);
        expectFlags(biosIdentity, row.supportsExpansionRoms, row.ibm);

        // Both labels are 24 characters long including "= ", so the values start in the same
        // column. The key is followed by eight blanks, which belong to the expected text.
        std::string lines = "CRC32 of last 8 KB    = " + std::string(row.key) + "        \n" +
                            "CRC32 indicates       = " + row.lines[0] + "\n";
        for (int n = 1; n < 4; ++n) {
            if (*row.lines[n] != '\0') {
                lines += std::string(24, ' ') + row.lines[n] + "\n";
            }
        }
        lines += "\n"; // the empty line that follows the identity lines
        // The block may stand anywhere on the screen but must be unbroken. Since it ends with the
        // empty line, an extra description line after the last expected one would fail too. The
        // whole screen is printed on failure.
        EXPECT_NE(fake::plainScreen().find(lines), std::string::npos) << fake::plainScreen();
        // A BIOS without support for expansion ROMs must make the section ask for the run to end;
        // for all other rows the flag must be 0.
        EXPECT_EQ(abortRun, row.supportsExpansionRoms ? 0 : 1);
    }
}

} // namespace
