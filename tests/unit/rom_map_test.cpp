// The ROM map: composed machines and the map each one gives, the names
// found in a ROM's first 512 bytes, the free places, a Multi-Floppy BIOS's
// build and configuration, and the motherboard BIOS lines for every BIOS
// the table knows.
#include <gtest/gtest.h>

#include <string>

#include "board/known_bios_table.h"
#include "rommap/rom_map.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/test_text.h"

namespace {

using image::Bytes;

std::string mapLines;

void collectLine(const Text& line) {
    mapLines += str(line) + "\n";
}

std::string mapOf(const Bytes& space) {
    fake::reset();
    fake::state.memory = space;
    mapLines.clear();
    writeRomMap(collectLine);
    return mapLines;
}

// The first line longer than 100 characters, or empty.
std::string longestLine(const std::string& map) {
    size_t start = 0;
    for (size_t end = map.find('\n'); end != std::string::npos; end = map.find('\n', start)) {
        if (end - start > 100) {
            return map.substr(start, end - start);
        }
        start = end + 1;
    }
    return std::string();
}

std::string crcOfLastEightKb(const Bytes& space) {
    return hex8(image::crc32(space.data() + image::biosAddress, 8192));
}

// The machines' motherboard BIOS, unless a case names another: model FE,
// a date, and a CRC-32 that no table row has.
Bytes machineWith(const Bytes& bios = image::motherboardBios()) {
    return image::machineWithBios(bios);
}

std::string unknownBiosLine(const Bytes& space, const std::string& model = "FE",
                            const std::string& date = "01/10/86") {
    return "FE000-FFFFF  bios     model " + model + "  date " + date + "  CRC32 " +
           crcOfLastEightKb(space) + "  unknown\n";
}

std::string freeLine(const std::string& places) {
    return "C8000-EFFFF  free     PC/XT BIOS scan, 8 KB places: " + places + "\n";
}

const std::string vgaName = "VGA BIOS V1.2 (C) 1989 Pixel Works Ltd. All rights reserved";
const std::string indent(13, ' ');
// The lines under a Multi-Floppy BIOS of the test builder: no known build,
// no configuration block.
const std::string plainFdcLines =
    indent + "build    not a known build (built locally or changed)\n" + indent +
    "no configuration block (release 2.5 or older, or not a Multi-Floppy BIOS layout)\n";

struct MapCase {
    const char* name;
    Bytes (*build)();
    std::string (*expected)(const Bytes& space);
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

const MapCase mapCases[] = {
    {"EmptyMachine", [] { return machineWith(); },
     [](const Bytes& space) {
         return "C0000-F5FFF  empty    216 KB    all FFh\n" + freeLine("C8000-EFFFF") +
                unknownBiosLine(space);
     }},
    {"VgaAtC0000AndTheCardAtC8000",
     [] {
         Bytes space = machineWith(image::knownBios(bios_keys::ibm5160));
         image::place(space, 0xC0000, image::expansionRom(0x40, vgaName));
         image::place(space, 0xC8000, image::multiFloppyRom());
         return space;
     },
     [](const Bytes&) -> std::string {
         return "C0000-C7FFF  rom      32 KB     sum 00 ok   "
                "\"VGA BIOS V1.2 (C) 1989 Pixel Works Ltd. \"\n"
                "C8000-C9FFF  rom      8 KB      sum 00 ok   -\n" +
                indent + "Multi-Floppy BIOS, Version 2.2\n" + plainFdcLines +
                "CA000-F5FFF  empty    176 KB    all FFh\n" + freeLine("CA000-EFFFF") +
                "FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 70F0FF28\n" + indent +
                "IBM revision 01/10/86\n" + indent + "For IBM XT (IBM 5160)\n" + indent +
                "Contains \"62X0851 COPR. IBM 1986\"\n";
     }},
    // The disk ROM declares 16 KB but is 8 KB long; the network ROM sits in
    // its upper half.
    {"TwoRomsOverlapping",
     [] {
         Bytes space = machineWith();
         image::place(space, 0xC8000, image::expansionRom(0x20, "Hard Disk BIOS 1.0", 0, 0x2000));
         image::place(space, 0xCA000, image::expansionRom(0x10, "Network Boot ROM 2.1"));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-C7FFF  empty    32 KB     all FFh\n"
                "C8000-CBFFF  rom      16 KB     sum 00 ok   \"Hard Disk BIOS 1.0\"\n"
                "C8000-CBFFF  overlap  runs into the ROM at CA000-CBFFF, which the BIOS never "
                "runs\n"
                "CA000-CBFFF  rom      8 KB      sum 00 ok   \"Network Boot ROM 2.1\"\n"
                "CC000-F5FFF  empty    168 KB    all FFh\n" +
                freeLine("CC000-EFFFF") + unknownBiosLine(space);
     }},
    // 60 KB from F0000 end at FEFFF; the blocks from F2000 on hold that ROM.
    {"RomRunningIntoTheMotherboardBios",
     [] {
         Bytes space = machineWith();
         image::place(space, 0xF0000, image::expansionRom(0x78, "ROM BASIC C1.10", 0, 0x2000));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-EFFFF  empty    192 KB    all FFh\n"
                "F0000-FEFFF  rom      60 KB     sum 00 ok   \"ROM BASIC C1.10\"\n"
                "F0000-FEFFF  overlap  runs into the motherboard BIOS at FE000-FFFFF\n" +
                freeLine("C8000-EFFFF") + unknownBiosLine(space);
     }},
    // On a machine that reads 00h everywhere, the largest size byte at the
    // last boundary: 127.5 KB run past FFFFF, shown as ending there with a
    // line that says so (the sum wraps within the segment, as every sum of
    // a range does, and takes the 2 KB image twice).
    {"LargestSizeAtTheLastBoundaryOfAZeroMachine",
     [] {
         Bytes space(image::addressSpaceSize, 0x00);
         image::place(space, 0xF5800, image::expansionRom(0xFF, "TOP ROM TEST", 0, 0x800));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-F57FF  empty    214 KB    all 00h\n"
                "F5800-FFFFF  rom      127.5 KB  sum 00 ok   \"TOP ROM TEST\"\n"
                "F5800-FFFFF  overlap  runs into the motherboard BIOS at FE000-FFFFF\n"
                "F5800-FFFFF  overlap  declares 127.5 KB, past FFFFF, the end of the address "
                "space\n" +
                freeLine("C8000-EFFFF") + unknownBiosLine(space, "00", "........");
     }},
    {"RomWithABadChecksumAndATurboXtBios",
     [] {
         Bytes bios = image::motherboardBios();
         image::putText(bios, 0, "Turbo XT BIOS v2.5");
         Bytes space = machineWith(bios);
         image::place(space, 0xD0000, image::expansionRom(0x10, "SCSI BIOS 3.1", 0x3C));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-CFFFF  empty    64 KB     all FFh\n"
                "D0000-D1FFF  rom      8 KB      sum 3C bad  \"SCSI BIOS 3.1\"\n"
                "D2000-F5FFF  empty    144 KB    all FFh\n" +
                freeLine("C8000-CFFFF, D2000-EFFFF") +
                "FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 " + crcOfLastEightKb(space) +
                "\n" + indent + "Turbo XT BIOS v\n" + indent + "01/10/86\n";
     }},
    // A 2 KB boundary the BIOS does look at, though jumpers rarely give it.
    {"TheCardAt2KbBoundaryThatIsNoMultipleOfItsSize",
     [] {
         Bytes space = machineWith();
         image::place(space, 0xC8800, image::multiFloppyRom());
         return space;
     },
     [](const Bytes& space) {
         return "C0000-C87FF  empty    34 KB     all FFh\n"
                "C8800-CA7FF  rom      8 KB      sum 00 ok   -\n" +
                indent + "Multi-Floppy BIOS, Version 2.2\n" + plainFdcLines +
                "CA800-F5FFF  empty    174 KB    all FFh\n" + freeLine("CC000-EFFFF") +
                unknownBiosLine(space);
     }},
    {"RomMarkWithSize0OnABiosThatDoesNotScanForRoms",
     [] {
         Bytes space = machineWith(image::knownBios(bios_keys::ibm5150First, 0xFF, "04/24/81"));
         image::place(space, 0xD0000, image::expansionRom(0x00, "Option ROM without size", 0, 512));
         return space;
     },
     [](const Bytes&) -> std::string {
         return "C0000-CFFFF  empty    64 KB     all FFh\n"
                "D0000        rom      0 KB      sum --      \"Option ROM without size\"\n"
                "D0800-F5FFF  empty    150 KB    all FFh\n" +
                freeLine("none") +
                "FE000-FFFFF  bios     model FF  date 04/24/81  CRC32 12D33FB8\n" + indent +
                "IBM revision 04/24/81\n" + indent + "First revision BIOS for IBM PC (IBM 5150)\n" +
                indent + "ROM has '5700051' printed on it\n" + indent +
                "does not scan for expansion ROMs\n";
     }},
    // At C8400 the BIOS never sees the card: its blocks are used, not a ROM.
    // Zeroed RAM at D0000 is empty space of its own kind.
    {"RomAt1KbBoundaryAndZeroedRam",
     [] {
         Bytes space = machineWith();
         image::place(space, 0xC8400, image::expansionRom(0x10, "Off the 2 KB grid"));
         image::place(space, 0xD0000, Bytes(0x10000, 0x00));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-C7FFF  empty    32 KB     all FFh\n"
                "C8000-CA7FF  used     10 KB     not empty, no ROM mark\n"
                "CA800-CFFFF  empty    22 KB     all FFh\n"
                "D0000-DFFFF  empty    64 KB     all 00h\n"
                "E0000-F5FFF  empty    88 KB     all FFh\n" +
                freeLine("CC000-EFFFF") + unknownBiosLine(space);
     }},
    // The version text is taken as the report takes it: its control bytes
    // as ".", its bytes 80h to FFh as read (showing those is the caller's part).
    {"VersionTextWithControlBytes",
     [] {
         Bytes space = machineWith();
         image::place(space, 0xE0000, image::multiFloppyRom({.version = "2.5\x01\x1B[0m\n\x82. "}));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-DFFFF  empty    128 KB    all FFh\n"
                "E0000-E1FFF  rom      8 KB      sum 00 ok   -\n" +
                indent + "Multi-Floppy BIOS, Version 2.5..[0m.\x82\n" + plainFdcLines +
                "E2000-F5FFF  empty    80 KB     all FFh\n" + freeLine("C8000-DFFFF, E2000-EFFFF") +
                unknownBiosLine(space);
     }},
    // The report's 1 KB search finds a card inside another ROM's declared
    // size; the map names it there too.
    {"CardAt1KbInsideAnotherRomsDeclaredSize",
     [] {
         Bytes space = machineWith();
         image::place(space, 0xC8000, image::expansionRom(0x20, "Hard Disk BIOS 1.0", 0, 0x2000));
         image::place(space, 0xCA400, image::multiFloppyRom());
         return space;
     },
     [](const Bytes& space) {
         return "C0000-C7FFF  empty    32 KB     all FFh\n"
                "C8000-CBFFF  rom      16 KB     sum 63 bad  \"Hard Disk BIOS 1.0\"\n"
                "CA400-CC3FF  fdc      8 KB      sum 00 ok   -\n" +
                indent + "not at a 2 KB boundary: the BIOS will not run it\n" + indent +
                "Multi-Floppy BIOS, Version 2.2\n" + plainFdcLines +
                "CC000-CC7FF  used     2 KB      not empty, no ROM mark\n"
                "CC800-F5FFF  empty    166 KB    all FFh\n" +
                freeLine("CE000-EFFFF") + unknownBiosLine(space);
     }},
    // The Multi-Floppy signature in ROMs the report calls corrupted: a bad
    // sum, no mark, the signature cut short, a size byte it rejects.
    {"DamagedMultiFloppyBioses",
     [] {
         Bytes space = machineWith();
         Bytes badSum = image::multiFloppyRom();
         badSum.back() = static_cast<uint8_t>(badSum.back() + 0x16);
         image::place(space, 0xC8000, badSum);
         image::place(space, 0xD0000, image::multiFloppyRom({.mark = false}));
         image::place(space, 0xD8000, image::multiFloppyRom({.signatureAt = 0}));
         image::putText(space, 0xD9445, "Multi-Floppy DISK");
         image::place(space, 0xE0000, image::multiFloppyRom({.sizeByte = 0x06}));
         return space;
     },
     [](const Bytes& space) {
         const std::string card = indent + "Multi-Floppy BIOS, Version 2.2\n" + plainFdcLines;
         return "C0000-C7FFF  empty    32 KB     all FFh\n"
                "C8000-C9FFF  rom      8 KB      sum 16 bad  -\n" +
                indent + "damaged Multi-Floppy BIOS: 8-bit sum 16h, not 00h\n" + card +
                "CA000-CFFFF  empty    24 KB     all FFh\n"
                "D0000-D07FF  used     2 KB      not empty, no ROM mark\n"
                "D0000-D1FFF  fdc      8 KB      sum 00 ok   -\n" +
                indent + "damaged Multi-Floppy BIOS: no ROM mark (55h AAh)\n" + card +
                "D0800-D0FFF  empty    2 KB      all FFh\n"
                "D1000-D1FFF  used     4 KB      not empty, no ROM mark\n"
                "D2000-D7FFF  empty    24 KB     all FFh\n"
                "D8000-D9FFF  rom      8 KB      sum 0E bad  -\n" +
                indent +
                "damaged Multi-Floppy BIOS: \"Multi-Floppy\" without \" BIOS, Version \"\n"
                "DA000-DFFFF  empty    24 KB     all FFh\n"
                "E0000-E0BFF  rom      3 KB      sum 00 ok   -\n" +
                indent +
                "damaged Multi-Floppy BIOS: size byte 06h (3 KB), not 4 to 32 KB in 2 KB steps\n" +
                card +
                "E1000-E17FF  used     2 KB      not empty, no ROM mark\n"
                "E1800-F5FFF  empty    82 KB     all FFh\n" +
                freeLine("CA000-CFFFF, D2000-D7FFF, DA000-DFFFF,\n" + std::string(52, ' ') +
                         "E2000-EFFFF") +
                unknownBiosLine(space);
     }},
    // Segment E under AT-class BIOSes: outside the scan of any but IBM's
    // own 5170 BIOS, which runs a ROM at E0000 when segment E sums to 00.
    {"CardAtE0000UnderAnAtBios",
     [] {
         Bytes space = machineWith(image::motherboardBios(0xFC));
         image::place(space, 0xE0000, image::multiFloppyRom());
         return space;
     },
     [](const Bytes& space) {
         return "C0000-DFFFF  empty    128 KB    all FFh\n"
                "E0000-E1FFF  rom      8 KB      sum 00 ok   -\n" +
                indent + "outside the AT BIOS scan, C8000-DFFFF: the BIOS will not run it\n" +
                indent + "Multi-Floppy BIOS, Version 2.2\n" + plainFdcLines +
                "E2000-F5FFF  empty    80 KB     all FFh\n"
                "C8000-DFFFF  free     AT BIOS scan, 8 KB places: C8000-DFFFF\n" +
                unknownBiosLine(space, "FC");
     }},
    {"CardAtE0000UnderAnIbm5170BiosWithSegmentENotSummingTo00",
     [] {
         Bytes space = machineWith(image::knownBios(bios_keys::ibm5170, 0xFC));
         image::place(space, 0xE0000, image::multiFloppyRom());
         space[0xE8000] = 0x12;
         return space;
     },
     [](const Bytes&) -> std::string {
         return "C0000-DFFFF  empty    128 KB    all FFh\n"
                "E0000-E1FFF  rom      8 KB      sum 00 ok   -\n" +
                indent + "segment E sums to 13h, not 00h: the IBM 5170 BIOS will not run it\n" +
                indent + "Multi-Floppy BIOS, Version 2.2\n" + plainFdcLines +
                "E2000-E7FFF  empty    24 KB     all FFh\n"
                "E8000-E87FF  used     2 KB      not empty, no ROM mark\n"
                "E8800-F5FFF  empty    54 KB     all FFh\n"
                "C8000-EFFFF  free     AT BIOS scan, 8 KB places: C8000-DFFFF\n"
                "FE000-FFFFF  bios     model FC  date 01/10/86  CRC32 7EDD3233\n" +
                indent + "IBM revision 01/10/84\n" + indent + "For IBM AT (IBM 5170)\n" + indent +
                "Contains \"6181028 COPR. IBM 1984\"\n";
     }},
};

class RomMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(RomMap, ListsRomsOverlapsEmptySpaceAndTheBios) {
    const MapCase& c = GetParam();
    const Bytes space = c.build();
    const std::string map = mapOf(space);
    EXPECT_EQ(map, c.expected(space));
    EXPECT_EQ(longestLine(map), std::string());
}

INSTANTIATE_TEST_SUITE_P(Machines, RomMap, ::testing::ValuesIn(mapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RomMap, RecordsTheMarkedBoundariesAndReadsNothingBeyondTheSpace) {
    Bytes space = machineWith();
    image::place(space, 0xC0000, image::expansionRom(0x40, vgaName));
    image::place(space, 0xC4000, image::expansionRom(0x04, "A ROM inside the first"));
    image::place(space, 0xF5800, image::multiFloppyRom({.length = 0x800, .signatureAt = 0x0008}));
    mapOf(space);
    ASSERT_EQ(romMap.romCount, 3);
    EXPECT_EQ(romMap.romSegments[0], 0xC000);
    EXPECT_EQ(romMap.romSegments[1], 0xC400);
    EXPECT_EQ(romMap.romSegments[2], 0xF580);
    // The signature search of the last ROM reads past F5FFF, not past FFFFF.
    EXPECT_LT(fake::state.highestRead, image::addressSpaceSize);
}

TEST(RomName, IsTheFirstReadableRunOfEightPrintableBytesInTheFirst512) {
    struct Case {
        uint16_t at;       // where the bytes go in the ROM
        std::string bytes; // between bytes that are not printable
        std::string name;
    };
    const Case cases[] = {
        {3, "ABCDEFG", ""},
        {3, "ABCDEFGH", "ABCDEFGH"},
        {3, "(C) 1989 " + std::string(50, 'x'), "(C) 1989 " + std::string(31, 'x')},
        {3, "short\x01Long enough", "Long enough"},
        {3,
         "1234\x7F"
         "5678",
         ""},
        {3,
         "1234\x1F"
         "56789ABC",
         "56789ABC"},
        {100, "blanks  count too", "blanks  count too"},
        // Code bytes that happen to be printable (66h 57h 66h 56h ...: 32-bit
        // pushes) are no name; the text after them is.
        {3, "fWfVfSfSfWfV", ""},
        {3, "fWfVfSfSf\x01Video BIOS 2.0", "Video BIOS 2.0"},
        {3, "SeaVGABios (C) 2024", "SeaVGABios (C) 2024"},
        {504, "ABCDEFGH", "ABCDEFGH"}, // ends at the last of the 512 bytes
        {505, "ABCDEFGH", ""},         // only 7 of them lie inside
    };
    for (const Case& c : cases) {
        fake::reset();
        Bytes& memory = fake::state.memory;
        std::fill(memory.begin() + 0xD0000, memory.begin() + 0xD0400, 0x80);
        memory[0xD0000] = 0x55;
        memory[0xD0001] = 0xAA;
        memory[0xD0002] = 0x40; // "@": the size byte is no part of a name
        image::putText(memory, 0xD0000 + c.at, c.bytes);
        EXPECT_EQ(str(getRomNameString(0xD000)), c.name) << c.bytes;
    }
}

// The BIOS line and one line for each description line of its row, whole
// and within 100 characters, for every BIOS the table knows.
TEST(RomMapBiosLines, HoldEveryKnownBiosWhole) {
    for (uint16_t i = 0; i < knownBiosCount; ++i) {
        const KnownBiosRow& row = knownBiosTable[i];
        const Bytes space = machineWith(image::knownBios(bios_keys::fromText(row.key)));
        std::string expected = std::string("CRC32 ") + row.key + "\n";
        for (const char* description : row.lines) {
            const std::string text(description);
            if (!text.empty()) {
                expected += indent + text.substr(text.find_first_not_of(' ')) + "\n";
            }
        }
        if (row.flags & rowNoExpansionRoms) {
            expected += indent + "does not scan for expansion ROMs\n";
        }
        const std::string map = mapOf(space);
        ASSERT_GE(map.size(), expected.size()) << row.key;
        EXPECT_EQ(map.substr(map.size() - expected.size()), expected) << row.key;
        EXPECT_EQ(longestLine(map), std::string()) << row.key;
    }
}

} // namespace
