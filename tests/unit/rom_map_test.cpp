// The ROM map: composed machines and the map each one gives, the names
// found in a ROM's first 512 bytes, and the motherboard BIOS line for every
// BIOS the table knows.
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

const std::string vgaName = "VGA BIOS V1.2 (C) 1989 Pixel Works Ltd. All rights reserved";
const std::string noName = "-" + std::string(43, ' '); // the name column before an ID/version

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
         return "C0000-F5FFF  empty    216 KB    all FFh\n" + unknownBiosLine(space);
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
                "C8000-C9FFF  rom      8 KB      sum 00 ok   " +
                noName +
                "Multi-Floppy BIOS, Version 2.2\n"
                "CA000-F5FFF  empty    176 KB    all FFh\n"
                "FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 70F0FF28  "
                "IBM revision 01/10/86; For IBM XT (IBM 5160); "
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
                "C8000-CBFFF  overlap  runs into the ROM at CA000-CBFFF\n"
                "CA000-CBFFF  rom      8 KB      sum 00 ok   \"Network Boot ROM 2.1\"\n"
                "CC000-F5FFF  empty    168 KB    all FFh\n" +
                unknownBiosLine(space);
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
                unknownBiosLine(space);
     }},
    // On a machine that reads 00h everywhere, the largest size byte at the
    // last boundary: 127.5 KB run past FFFFF (the sum wraps within the
    // segment, as every sum of a range does, and takes the 2 KB image twice).
    {"LargestSizeAtTheLastBoundaryOfAZeroMachine",
     [] {
         Bytes space(image::addressSpaceSize, 0x00);
         image::place(space, 0xF5800, image::expansionRom(0xFF, "TOP ROM TEST", 0, 0x800));
         return space;
     },
     [](const Bytes& space) {
         return "C0000-F57FF  empty    214 KB    all 00h\n"
                "F5800-1155FF rom      127.5 KB  sum 00 ok   \"TOP ROM TEST\"\n"
                "F5800-1155FF overlap  runs into the motherboard BIOS at FE000-FFFFF\n" +
                unknownBiosLine(space, "00", "........");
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
                "D2000-F5FFF  empty    144 KB    all FFh\n"
                "FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 " +
                crcOfLastEightKb(space) + "  Turbo XT BIOS v; 01/10/86\n";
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
                "C8800-CA7FF  rom      8 KB      sum 00 ok   " +
                noName +
                "Multi-Floppy BIOS, Version 2.2\n"
                "CA800-F5FFF  empty    174 KB    all FFh\n" +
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
                "D0800-F5FFF  empty    150 KB    all FFh\n"
                "FE000-FFFFF  bios     model FF  date 04/24/81  CRC32 12D33FB8  "
                "IBM revision 04/24/81; First revision BIOS for IBM PC (IBM 5150); "
                "ROM has '5700051' printed on it; does not scan for expansion ROMs\n";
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
                unknownBiosLine(space);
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
                "E0000-E1FFF  rom      8 KB      sum 00 ok   " +
                noName +
                "Multi-Floppy BIOS, Version 2.5..[0m.\x82\n"
                "E2000-F5FFF  empty    80 KB     all FFh\n" +
                unknownBiosLine(space);
     }},
};

class RomMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(RomMap, ListsRomsOverlapsEmptySpaceAndTheBios) {
    const MapCase& c = GetParam();
    const Bytes space = c.build();
    EXPECT_EQ(mapOf(space), c.expected(space));
}

INSTANTIATE_TEST_SUITE_P(Machines, RomMap, ::testing::ValuesIn(mapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RomMap, RecordsTheMarkedBoundariesAndReadsNothingBeyondTheSpace) {
    Bytes space = machineWith();
    image::place(space, 0xC0000, image::expansionRom(0x40, vgaName));
    image::place(space, 0xC4000, image::expansionRom(0x04, "A ROM inside the first"));
    image::place(space, 0xF5800, image::multiFloppyRom({.length = 0x800, .signatureAt = 0x0008}));
    mapOf(space);
    ASSERT_EQ(mappedRomCount, 3);
    EXPECT_EQ(mappedRomSegments[0], 0xC000);
    EXPECT_EQ(mappedRomSegments[1], 0xC400);
    EXPECT_EQ(mappedRomSegments[2], 0xF580);
    // The signature search of the last ROM reads past F5FFF, not past FFFFF.
    EXPECT_LT(fake::state.highestRead, image::addressSpaceSize);
}

TEST(RomName, IsTheFirstRunOfEightPrintableBytesInTheFirst512) {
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

// The BIOS line is one text; every identity of the table fits in it whole.
TEST(RomMapBiosLine, HoldsEveryKnownBiosWhole) {
    for (uint16_t i = 0; i < knownBiosCount; ++i) {
        const KnownBiosRow& row = knownBiosTable[i];
        const Bytes space = machineWith(image::knownBios(bios_keys::fromText(row.key)));
        const std::string map = mapOf(space);
        const std::string line = map.substr(map.rfind('\n', map.size() - 2) + 1);
        std::string last;
        for (const char* description : row.lines) {
            if (description[0] != '\0') {
                last = std::string(description)
                           .substr(std::string(description).find_first_not_of(' '));
            }
        }
        const std::string ending =
            last + (row.flags & rowNoExpansionRoms ? "; does not scan for expansion ROMs\n" : "\n");
        EXPECT_LT(line.size(), 255u) << row.key;
        ASSERT_GE(line.size(), ending.size()) << row.key;
        EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << row.key;
        EXPECT_NE(line.find(std::string("CRC32 ") + row.key + "  "), std::string::npos) << row.key;
    }
}

} // namespace
