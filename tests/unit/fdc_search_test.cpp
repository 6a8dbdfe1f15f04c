// Report section 3, first half: the three search passes, their progress
// dots, the problem blocks of the search and the base-address line.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fdcrom/fdc_rom.h"
#include "format/format.h"
#include "report/run_flags.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/report_run.h"
#include "support/test_text.h"

namespace {

using image::Bytes;
using image::FdcRomLayout;

const std::string signature = "Multi-Floppy BIOS, Version ";

// Expected texts mark with '\v' the one line end that reaches the screen but
// not the log (the end of the last dots line after the passes).
std::string onScreen(std::string text) {
    for (char& c : text) {
        if (c == '\v') {
            c = '\n';
        }
    }
    return text;
}

std::string inLog(const std::string& text) {
    std::string log;
    for (char c : text) {
        // The log ends its lines with CR LF. The '\v' mark matches neither branch and is dropped,
        // so an expected text can be written once for screen and log.
        if (c == '\n') {
            log += "\r\n";
        } else if (c != '\v') {
            log += c;
        }
    }
    return log;
}

std::string dots(int count) {
    return std::string(count, '.');
}

std::string address(uint16_t segment) {
    char text[8];
    // A segment with a 0 digit behind it is the linear address: C800h gives C8000, which is C800h
    // * 16.
    std::snprintf(text, sizeof text, "%04X0", segment);
    return text;
}

const std::string heading = "+--------------------------------------------------+\n"
                            "| Part 3 of 4 - Look for XT-FDC card's BIOS ROM    |\n"
                            "|               (Multi-Floppy BIOS)                |\n"
                            "+--------------------------------------------------+\n";

// The dot counts agree with one dot after every ten 1 KB places. Pass 1 covers 1016 places from
// 00000 to FDC00, hence 101 dots, and writes them all even when a ROM was found early.
const std::string pass1 = "Searching for Multi-Floppy BIOS " + dots(101);
std::string pass2(int dotCount) {
    // Passes 2 and 3 stop at their first find. Counted from A0000, D0000 is place 192, which gives
    // 19 dots, and F4000 is place 336, which gives 33; a full pass over 376 places gives 37.
    return "\nPass #2 " + dots(dotCount);
}
std::string pass3(int dotCount) {
    return "\nPass #3 " + dots(dotCount);
}
const std::string allPasses = pass1 + pass2(37) + pass3(37);

const std::string abortTail = "\n      Aborting ...\n\n";

// The mark ends the dots line on the screen. The blocks of noMark and partial begin without it, as
// they interrupt a pass instead of following it.
const std::string found = "\v\n>>> Found\n\n";
std::string baseAddress(uint16_t segment) {
    return "Base address               = " + address(segment) + "\n";
}

const std::string notFound =
    "\v\n\n"
    " PROBLEM - I cannot locate the Multi-Floppy BIOS\n"
    "\n"
    "      Some possibilities:\n"
    "        * EEPROM on XT-FDC not flashed (i.e. is empty).\n"
    "        * EEPROM on XT-FDC not enabled (via appropriate jumper/switch).\n"
    "        * EEPROM on XT-FDC is faulty.\n"
    "        * EEPROM on XT-FDC has corrupted contents.\n"
    "        * EEPROM on XT-FDC at an inappropriate address:\n"
    "               - you set the EEPROM address jumpers/switches wrongly?\n"
    "               - conflicting with something else? - try another address\n"
    "        * Faulty XT-FDC card.\n"
    "        * In the EEPROM is something other than the Multi-Floppy BIOS.\n"
    "        * Updated version of this program required.\n" +
    abortTail;

// The signature's place is given as segment:offset, the start of the ROM as a linear address. The
// possible cause is expected for places in segment F on the IBM 5150 and left out on the IBM 5170.
std::string noMark(const std::string& idVersion, const std::string& at, const std::string& start,
                   bool segmentFCause) {
    return "\n\n"
           " PROBLEM - Corrupted BIOS ?\n"
           "\n"
           "      The string of '" +
           idVersion +
           "' was located\n"
           "      at address " +
           at +
           "\n"
           "      I.e. The BIOS ROM of the XT-FDC starts at " +
           start +
           ".\n"
           "      Problem: The first two bytes of the ROM are not AAh and 55h.\n" +
           (segmentFCause ? "\n      Possible cause: ROM is located in segment F.\n" : "") +
           abortTail;
}

std::string partial(const std::string& start, const std::string& offset) {
    return "\n\n"
           " PROBLEM - Corrupted BIOS ?\n"
           "\n"
           "      There is a BIOS ROM at " +
           start +
           ".\n"
           "      Within that ROM at offset " +
           offset +
           " is \"Multi-Floppy\".\n"
           "      But what I do not see straight after that is \" BIOS, Version \".\n" +
           abortTail;
}

std::string multiple(const std::vector<uint16_t>& segments, int notListed) {
    std::string block = "\n\n"
                        " PROBLEM - The Multi-Floppy BIOS appears at multiple addresses.\n"
                        "           A list of those addresses follows:\n";
    for (uint16_t segment : segments) {
        block += "           Address = " + address(segment) + "\n";
    }
    if (notListed > 0) {
        block += "           (list cut here: " + std::to_string(notListed) +
                 " more addresses not shown)\n";
    }
    return block +
           "\n"
           "      Some possibilities:\n"
           "        * Faulty XT-FDC card.\n"
           "        * xxxxxx.\n"
           "        * xxxxxx.\n"
           "        * xxxxxx.\n" +
           abortTail;
}

void rom(Bytes& space, uint32_t at, FdcRomLayout layout = FdcRomLayout()) {
    image::place(space, at, image::multiFloppyRom(layout));
}

// 55h AAh and the full signature at offset 8 of every 1 KB below FE000.
void everySegmentMarked(Bytes& space) {
    // The bound gives FE000h / 400h = 1016 marked places. The text at offset 8 ends well within
    // its 1 KB, so the mark of the next place stays intact.
    for (uint32_t at = 0; at < 0xFE000; at += 0x400) {
        space[at] = 0x55;
        space[at + 1] = 0xAA;
        image::putText(space, at + 8, signature + "2.2. ");
    }
}

std::string manyHitsOutput() {
    std::vector<uint16_t> listed;
    // The list holds 512 segments. A step of 40h in the segment is 1 KB, so the last one listed is
    // 511 * 40h = 7FC0h, and the other 504 go into the line about the cut.
    for (uint16_t position = 0; position < 512; ++position) {
        listed.push_back(uint16_t(position * 0x40));
    }
    return pass1 + found + multiple(listed, 1016 - 512);
}

struct SearchCase {
    const char* name;
    void (*build)(Bytes& space);
    std::optional<uint32_t> biosKey; // known-BIOS key of the motherboard
    std::string output;              // after the heading
    bool goesOn;                     // output is only the start: the checks follow
    // This is 1 also when the run aborts over several ROMs or a missing mark; a partial signature
    // or none leaves it 0.
    uint8_t romFound;
    uint16_t romSegment;
    uint16_t offset;
    // Counts the hits of pass 1, up to the 512 that fit the list; a signature found by pass 2
    // leaves it 0.
    int16_t hitCount;
    uint8_t abort;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

const SearchCase searchCases[] = {
    {"NothingPresent", [](Bytes&) {}, std::nullopt, allPasses + notFound, false, 0, 0, 0, 0, 1},
    {"OneGoodRom", [](Bytes& s) { rom(s, 0xC8000); }, std::nullopt,
     pass1 + found + baseAddress(0xC800), true, 1, 0xC800, 0x1396, 1, 0},
    {"SignatureAt8AndAt1396",
     [](Bytes& s) {
         // The offset wanted is 1396h, not the lower 0008h, because 1396h is probed first.
         rom(s, 0xC8000, {.signatureAt = 0x0008});
         image::putText(s, 0xC8000 + 0x1396, signature + "2.2. ");
         // The extra text changes the sum of the ROM, so the last byte is corrected again. The
         // checks follow in this case, and a wrong sum would end them in an abort.
         image::fixChecksum(s, 0xC8000, 0x2000, 0xC8000 + 0x1FFF);
     },
     std::nullopt, pass1 + found + baseAddress(0xC800), true, 1, 0xC800, 0x1396, 1, 0},
    {"TwoCopiesListedLowestFirst",
     [](Bytes& s) {
         rom(s, 0xD8000);
         rom(s, 0xC8000);
     },
     std::nullopt, pass1 + found + multiple({0xC800, 0xD800}, 0), false, 1, 0xC800, 0x1396, 2, 1},
    {"MoreHitsThanTheListHolds", everySegmentMarked, std::nullopt, manyHitsOutput(), false, 1,
     0x0000, 0x0008, 512, 1},
    {"MarkWithoutSignatureAfterGoodRom",
     [](Bytes& s) {
         rom(s, 0xC8000);
         rom(s, 0xD0000, {.signatureAt = 0});
     },
     std::nullopt, pass1 + found + baseAddress(0xC800), true, 1, 0xC800, 0x1396, 1, 0},
    {"SignatureWithoutMarkAtD0000",
     [](Bytes& s) { rom(s, 0xD0000, {.version = "2.5\x01(C)2011", .mark = false}); },
     bios_keys::ibm5150Late,
     pass1 + pass2(19) + noMark(signature + "2.5.(C)201", "D000:1396", "D0000", false), false, 1,
     0xD000, 0x1396, 0, 1},
    {"SignatureWithoutMarkInSegmentFOnIbm5150",
     [](Bytes& s) { rom(s, 0xF4000, {.signatureAt = 0x1445, .mark = false}); },
     bios_keys::ibm5150Late,
     pass1 + pass2(33) + noMark(signature + "2.2", "F400:1445", "F4000", true), false, 1, 0xF400,
     0x1445, 0, 1},
    {"SignatureWithoutMarkInSegmentFOnOtherBios",
     [](Bytes& s) { rom(s, 0xF4000, {.signatureAt = 0x1445, .mark = false}); }, bios_keys::ibm5170,
     pass1 + pass2(33) + noMark(signature + "2.2", "F400:1445", "F4000", false), false, 1, 0xF400,
     0x1445, 0, 1},
    // The last place examined: segment FDC0, offset 15FF, version read up to FF225.
    {"SignatureWithoutMarkAtTheLastPlace",
     [](Bytes& s) { image::putText(s, 0xFDC00 + 0x15FF, signature + "2.2. "); },
     bios_keys::ibm5150Late,
     pass1 + pass2(37) + noMark(signature + "2.2", "FDC0:15FF", "FDC00", true), false, 1, 0xFDC0,
     0x15FF, 0, 1},
    {"ConventionalMemorySignatureWithoutMark", [](Bytes& s) { rom(s, 0x90000, {.mark = false}); },
     std::nullopt, allPasses + notFound, false, 0, 0, 0, 0, 1},
    {"PartialSignatureAt1445",
     [](Bytes& s) {
         rom(s, 0xC8000, {.signatureAt = 0});
         // The comma after BIOS is missing, so passes 1 and 2 do not accept the text, while pass 3
         // stops at its "Multi-Floppy". The offset is then set to 1445h although no ROM counts as
         // found.
         image::putText(s, 0xC8000 + 0x1445, "Multi-Floppy BIOS Version 2.2");
     },
     std::nullopt, pass1 + pass2(37) + pass3(16) + partial("C8000", "1445"), false, 0, 0, 0x1445, 0,
     1},
    {"PartialSignatureAt1396IsNotSearched",
     [](Bytes& s) {
         rom(s, 0xC8000, {.signatureAt = 0});
         // 1396h is not a probe of the search for the short text and lies below its window, which
         // starts at 1400h, so the same text as above is not found here.
         image::putText(s, 0xC8000 + 0x1396, "Multi-Floppy BIOS Version 2.2");
     },
     std::nullopt, allPasses + notFound, false, 0, 0, 0, 0, 1},
    {"SignatureAt150CInsideTheWidenedWindow",
     [](Bytes& s) { rom(s, 0xC8000, {.signatureAt = 0x150C, .version = "2.5. "}); }, std::nullopt,
     pass1 + found + baseAddress(0xC800), true, 1, 0xC800, 0x150C, 1, 0},
    {"SignatureAt1600PastTheWindow", [](Bytes& s) { rom(s, 0xC8000, {.signatureAt = 0x1600}); },
     std::nullopt, allPasses + notFound, false, 0, 0, 0, 0, 1},
};

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, ReportsWhatThePassesFind) {
    const SearchCase& c = GetParam();
    Bytes space = image::emptyAddressSpace();
    c.build(space);
    ASSERT_NO_FATAL_FAILURE(report_run::start(space, c.biosKey));

    sectionFdcRom();

    const std::string screen = fake::plainScreen();
    const std::string expectedScreen = heading + onScreen(c.output);
    const std::string expectedLog = inLog(heading + c.output);
    // When the checks go on, their output follows and just the start is compared. With position 0
    // substr cannot throw, so an output that is too short simply fails.
    if (c.goesOn) {
        EXPECT_EQ(screen.substr(0, expectedScreen.size()), expectedScreen);
        EXPECT_EQ(fake::state.log.substr(0, expectedLog.size()), expectedLog);
    } else {
        EXPECT_EQ(screen, expectedScreen);
        EXPECT_EQ(fake::state.log, expectedLog);
    }
    EXPECT_EQ(fdcRomFound, c.romFound);
    EXPECT_EQ(fdcRomSegment, c.romSegment);
    EXPECT_EQ(signatureOffset, c.offset);
    EXPECT_EQ(fdcHitCount, c.hitCount);
    EXPECT_EQ(abortRun, c.abort);
    // The reads stay well inside the address space and never wrap past 1 MiB.
    EXPECT_LT(fake::state.highestRead, 0xFF300u);
}

INSTANTIATE_TEST_SUITE_P(Machines, Search, ::testing::ValuesIn(searchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SearchReads, WalkTheWindowToItsLastOffsetInTheLastSegment) {
    fake::reset();
    // After the reset no place matches, so all three passes run to their end. The exact equality
    // below also forbids reading ahead: a look at the byte behind the last place would raise the
    // highest read above FF1FF.
    sectionFdcRom();
    // Every place of the window of segment FDC0 is tried, up to FDC0:15FF.
    EXPECT_EQ(fake::state.highestRead, 0xFDC00u + 0x15FF);
}

// Places of the full signature in the ROM at D000 and the offset found.
struct OffsetCase {
    std::vector<uint16_t> places;
    // 0 means that nothing was found, which is unambiguous because offset 0 is not searched.
    uint16_t expected;
};

TEST(MultiFloppyBiosOffset, ProbesFirstThenWalksTheWindow) {
    // Rows with two places show the precedence. The probes go 1396h, 1445h, 1417h, 0008h and come
    // before the window, so 0008h wins over 1300h. Within the window the lower place wins, as
    // 1351h does over 14C1h. 12FFh and 1600h lie just outside it, and 0009h is not a probe.
    const OffsetCase cases[] = {
        {{}, 0},
        {{0x0008}, 0x0008},
        {{0x0008, 0x1396}, 0x1396},
        {{0x1417, 0x1445}, 0x1445},
        {{0x1396, 0x1445}, 0x1396},
        {{0x0008, 0x1417}, 0x1417},
        {{0x1300, 0x0008}, 0x0008},
        {{0x1300}, 0x1300},
        {{0x14C1, 0x1351}, 0x1351},
        {{0x150C}, 0x150C},
        {{0x15FF}, 0x15FF},
        {{0x12FF}, 0},
        {{0x1600}, 0},
        {{0x0009}, 0},
    };
    for (const OffsetCase& c : cases) {
        fake::reset();
        for (uint16_t place : c.places) {
            image::putText(fake::state.memory, 0xD0000 + place, signature);
        }
        EXPECT_EQ(getMultiFloppyBiosOffset(0xD000), c.expected)
            << "first place " << (c.places.empty() ? 0 : c.places[0]);
    }
}

// The first place of `text` in the window as a plain walk over every
// place finds it, the probes first (as the report reads memory).
uint16_t firstPlaceByWalk(uint16_t segment, const std::vector<uint16_t>& probes,
                          uint16_t windowStart, const std::string& text) {
    const auto standsAt = [&](uint32_t offset) {
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t byte = fake::state.memory[segment * 16u + offset + i];
            // Bytes are compared as the report would show them, with a control byte as a period.
            // Neither text searched for holds a period, so such a byte is a mismatch here.
            if (getDottedByte(byte) != uint8_t(text[i])) {
                return false;
            }
        }
        return true;
    };
    for (uint16_t probe : probes) {
        if (standsAt(probe)) {
            return probe;
        }
    }
    for (uint32_t offset = windowStart; offset <= 0x15FF; ++offset) {
        if (standsAt(offset)) {
            return uint16_t(offset);
        }
    }
    return 0;
}

// Over memory that holds many near misses (the text with one byte wrong,
// its last character, its first, blanks as on a text screen, bytes that
// read as "."), the search finds what a walk over every place finds, with
// the text at any place of the window and its end, and nowhere.
TEST(SignatureSearch, FindsWhatAWalkOverEveryPlaceFinds) {
    const std::string full = signature;
    const std::string partial = "Multi-Floppy";
    // Some backgrounds hold "Multi-Floppy" themselves, such as the one that lacks just the final
    // blank, so the short search can succeed where the test wrote nothing. That is why the walk
    // supplies the expected value.
    const std::vector<std::string> backgrounds = {
        "\xFF",
        " \x07",
        "M",
        "Multi-Floppy BIOS, Version",
        "Nulti-Floppy BIOS, Version ",
        "Multi-Floppy BIOS. Version ",
        "Multi-Flopp",
        "Multi-Floppz",
        "Mulyi-Floppy BIOS,yVersion ",
        "y y M \x01\x80.",
    };
    for (const std::string& background : backgrounds) {
        // The first step goes from -1, where no text is written, to -1 + 1301h = 1300h; after that
        // every fifth place follows, up to 15FDh. Places below 1400h are inside the window of the
        // full text but before that of the short one.
        for (int place = -1; place <= 0x15FF; place += place < 0x1300 ? 0x1301 : 5) {
            for (bool isFull : {true, false}) {
                fake::reset();
                // The pattern fills 8 KB, which reaches past the last place 15FFh and the text
                // there, and is laid down before the text is written over it.
                for (uint32_t at = 0; at < 0x2000; ++at) {
                    fake::state.memory[0xD0000 + at] = uint8_t(background[at % background.size()]);
                }
                const std::string& text = isFull ? full : partial;
                if (place >= 0) {
                    image::putText(fake::state.memory, 0xD0000 + place, text);
                }
                const uint16_t found =
                    isFull ? getMultiFloppyBiosOffset(0xD000) : getMultiFloppyOffset(0xD000);
                // Probe order and window start differ between the two searches and are given here
                // by hand, so a change of either in the searches has to be made here too.
                const uint16_t walked =
                    isFull
                        ? firstPlaceByWalk(0xD000, {0x1396, 0x1445, 0x1417, 0x0008}, 0x1300, text)
                        : firstPlaceByWalk(0xD000, {0x0008, 0x1445, 0x1417}, 0x1400, text);
                EXPECT_EQ(found, walked) << "background \"" << background << "\" place " << place
                                         << (isFull ? " full" : " partial");
            }
        }
    }
}

TEST(MultiFloppyBiosOffset, WantsTheWholeSignatureInItsCase) {
    for (const char* text : {"multi-Floppy BIOS, Version ", "Multi-Floppy BIOS, version ",
                             "Multi-Floppy BIOS, Version2", "Multi-Floppy BIOS,\x01Version "}) {
        fake::reset();
        // 1396h is a probe and also lies within the window, so the near miss must be refused by
        // both steps of the search.
        image::putText(fake::state.memory, 0xD0000 + 0x1396, text);
        EXPECT_EQ(getMultiFloppyBiosOffset(0xD000), 0) << text;
    }
}

TEST(MultiFloppyOffset, HasItsOwnProbesAndWindow) {
    // The short search tries 0008h first, then 1445h and 1417h, and its window starts at 1400h.
    // 1396h and 1300h, which the full search accepts, therefore give 0 here.
    const OffsetCase cases[] = {
        {{0x0008}, 0x0008},
        {{0x1445, 0x0008}, 0x0008},
        {{0x1417, 0x1445}, 0x1445},
        {{0x1400, 0x1417}, 0x1417},
        {{0x1400}, 0x1400},
        {{0x15FF}, 0x15FF},
        {{0x1396}, 0},
        {{0x13FF}, 0},
        {{0x1300}, 0},
        {{0x1600}, 0},
    };
    for (const OffsetCase& c : cases) {
        fake::reset();
        for (uint16_t place : c.places) {
            image::putText(fake::state.memory, 0xD0000 + place, "Multi-Floppy");
        }
        EXPECT_EQ(getMultiFloppyOffset(0xD000), c.expected) << "first place " << c.places[0];
    }
}

TEST(IdVersionString, TakesUpToTenBytesUntilAPeriodAndBlankWithControlBytesAsDots) {
    // The text ends at a period followed by a blank or after ten bytes: "012345678. " stops at the
    // period, "0123456789. " has its ten bytes before it. The length 10 is passed because the NUL
    // would end the literal. In the last row no blank follows the period, so six FFh bytes of the
    // memory behind it fill up the ten.
    const std::pair<std::string, std::string> cases[] = {
        {"2.2. ", "2.2"},
        {". 2.2", ""},
        {"2.5.1. x", "2.5.1"},
        {"2.7 (C) 2011", "2.7 (C) 20"},
        {"012345678. ", "012345678"},
        {"0123456789. ", "0123456789"},
        // Control bytes show as "."; 80h to FFh stay; a control byte before
        // a blank does not end the text.
        {"\x01\x07\x1B[0m\t\x7F\xFE\r\n", "...[0m..\xFE."},
        {std::string("2\0 3\x1F \x80\xFF. ", 10), "2. 3. \x80\xFF"},
        {"2.2.", "2.2.\xFF\xFF\xFF\xFF\xFF\xFF"},
    };
    for (const auto& [version, expected] : cases) {
        fake::reset();
        image::putText(fake::state.memory, 0xD0000 + 0x1396, signature + version);
        EXPECT_EQ(str(getIdVersionString(0xD000, 0x1396)), signature + expected) << version;
    }
}

} // namespace
