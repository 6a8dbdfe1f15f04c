// A Multi-Floppy BIOS's configuration block and its build: the problems
// found in a block, the prompt's delay in each unit, the table of known
// builds and its keys recomputed from images of the test builder, and the
// lines the ROM map writes under the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rommap/fdc_config.h"
#include "rommap/fdc_releases.h"
#include "rommap/rom_map.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/test_text.h"

namespace {

using image::Bytes;
using image::FdcConfigBlock;

// The linear address and the real-mode segment of one place: C800h * 16 = C8000h. The image is
// placed by the address and read back by the segment, so the two must change together.
constexpr uint32_t cardAddress = 0xC8000;
constexpr uint16_t cardSegment = 0xC800;

// A null `block` leaves the image without a configuration block, and a `codeCrc` of 0 leaves the
// CRC as the image has it, so 0 itself cannot be asked for. The block is put in after the CRC is
// forced; the builds test below relies on the CRC staying the same through that step.
Bytes cardRom(const FdcConfigBlock* block, uint32_t codeCrc = 0,
              const std::string& version = "2.7. ") {
    Bytes rom = image::multiFloppyRom({.version = version});
    if (codeCrc != 0) {
        image::forceFdcCodeCrc(rom, codeCrc);
    }
    if (block != nullptr) {
        image::putFdcConfig(rom, *block);
    }
    return rom;
}

// Starts from a fresh platform, so the reset has to come before the memory is set. The machine
// image goes in first and the card over it. With `bios` 0 the motherboard gets the builder's
// default BIOS, otherwise the known BIOS of that key with model byte FCh. Empty `rom` bytes give a
// machine without a card.
void loadCard(const Bytes& rom, uint32_t bios = 0) {
    fake::reset();
    fake::state.memory = bios != 0 ? image::machineWithBios(image::knownBios(bios, 0xFC))
                                   : image::machineWithBios(image::motherboardBios());
    image::place(fake::state.memory, cardAddress, rom);
}

// The collector receives nothing but the text, so what it gathers has to live outside it. Whoever
// starts a new collection clears the list first.
std::vector<std::string> problems;

void collectProblem(const Text& problem) {
    problems.push_back(str(problem));
}

// Takes the block through the whole path: into a ROM image, into memory, read back by segment,
// then judged. The check of `present` keeps an empty result meaningful: it then means a block
// without problems and not a block that was not found.
std::vector<std::string> problemsOf(const FdcConfigBlock& block) {
    loadCard(cardRom(&block));
    FdcConfig config{};
    readFdcConfig(cardSegment, config);
    EXPECT_TRUE(config.present);
    problems.clear();
    writeFdcConfigProblems(config, collectProblem);
    return problems;
}

TEST(FdcConfig, NamesEveryProblemOfTheBlock) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // changes a default block, so a case spells out only what differs from the defaults.
        void (*change)(FdcConfigBlock& block);
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"the defaults", [](FdcConfigBlock&) {}, {}},
        {"a hole in the drive list",
         [](FdcConfigBlock& b) {
             // Byte 0 of a drive entry is its type, and 0 means no drive. The defaults have drives
             // 0 and 1, so clearing drive 1 and giving drive 2 a type leaves the gap between them.
             b.drives[1][0] = 0;
             b.drives[2][0] = 3;
         },
         {"drive 2: follows a drive that is not present; the list has a hole"}},
        {"an unknown type",
         [](FdcConfigBlock& b) { b.drives[1][0] = 5; },
         {"drive 1: unknown drive type 05h"}},
        // The BIOS counts no drive after an entry it takes for none.
        {"a drive after an unknown type",
         [](FdcConfigBlock& b) {
             // Type 5 is unknown but not 0, so drive 2 gets the message about the end of the count
             // and not the one about a hole.
             b.drives[1][0] = 5;
             b.drives[2][0] = 3;
         },
         {"drive 1: unknown drive type 05h",
          "drive 2: after a drive of unknown type, where the BIOS stops counting"}},
        {"a physical unit above 3",
         [](FdcConfigBlock& b) { b.drives[0][2] = 4; },
         {"drive 0: physical drive 4, but 0 to 3 exist"}},
        {"a reserved byte, of an absent drive too",
         [](FdcConfigBlock& b) {
             b.drives[1][3] = 1;
             b.drives[7][3] = 0x80;
         },
         {"drive 1: reserved byte 01h, must be 00h", "drive 7: reserved byte 80h, must be 00h"}},
        {"a drive on the absent secondary",
         [](FdcConfigBlock& b) { b.drives[1][1] = 1; },
         {"drive 1: on FDC 1, whose base is 0"}},
        {"a third controller",
         [](FdcConfigBlock& b) { b.drives[1][1] = 2; },
         {"drive 1: FDC 2, but only FDC 0 and FDC 1 exist"}},
        {"two controllers at one base",
         [](FdcConfigBlock& b) {
             // The fields are base, IRQ and DMA channel. IRQ 7 and DMA 3 differ from the 6 and 2
             // of the default FDC 0, so the equal base is the only problem to be named.
             b.fdcs[1] = {0x3F0, 7, 3};
         },
         {"FDC 0 and FDC 1 at one base, 03F0h"}},
        {"two bases that the PC's 10-bit port decoding makes one",
         [](FdcConfigBlock& b) {
             // 13F0h AND 3FFh is 3F0h, the base of FDC 0. As the full values differ, the message
             // gives both.
             b.fdcs[1] = {0x13F0, 7, 3};
         },
         {"FDC 0 and FDC 1 at one base, 03F0h and 13F0h (the PC decodes 10 address bits)"}},
        {"two bases apart in the low 10 bits",
         [](FdcConfigBlock& b) {
             // The low 10 bits are 3F0h and 3F8h here, so a high bit set in one base alone is no
             // conflict.
             b.fdcs[0] = {0x13F0, 6, 2};
             b.fdcs[1] = {0x3F8, 7, 3};
         },
         {}},
        {"an IRQ and a DMA channel beyond the PC's",
         [](FdcConfigBlock& b) {
             // FDC 1 has the first values past the limits, 16 and 4. The expected lines go
             // controller by controller, IRQ before DMA.
             b.fdcs[0] = {0x3F0, 200, 9};
             b.fdcs[1] = {0x370, 16, 4};
         },
         {"FDC 0: IRQ 200, but the PC's IRQs are 0 to 15",
          "FDC 0: DMA 9, but the 8-bit DMA channels are 0 to 3",
          "FDC 1: IRQ 16, but the PC's IRQs are 0 to 15",
          "FDC 1: DMA 4, but the 8-bit DMA channels are 0 to 3"}},
        {"the highest IRQ and DMA channel, and any of an absent controller",
         [](FdcConfigBlock& b) {
             // 15 and 3 are the last values allowed. Base 0 makes FDC 1 absent, so its 200 and 9
             // are not judged.
             b.fdcs[0] = {0x3F0, 15, 3};
             b.fdcs[1] = {0, 200, 9};
         },
         {}},
        {"one IRQ and one DMA channel without the sharing flag",
         [](FdcConfigBlock& b) {
             // The same IRQ 6 and DMA 2 as the default FDC 0 at another base: IRQ and DMA are
             // reported on separate lines.
             b.fdcs[1] = {0x370, 6, 2};
         },
         {"FDC 0 and FDC 1 on IRQ 6 without the sharing flag",
          "FDC 0 and FDC 1 on DMA 2 without the sharing flag"}},
        {"one IRQ and one DMA channel shared",
         [](FdcConfigBlock& b) {
             b.fdcs[1] = {0x370, 6, 2};
             // The flag is added to the default flags, so the rest of the block's settings stay as
             // in the case before.
             b.flags |= fdcFlagShareIrqDma;
         },
         {}},
        {"a reserved flag bit",
         [](FdcConfigBlock& b) { b.flags = 0x24; },
         {"reserved flag bits set: 20h"}},
    };
    for (const Case& c : cases) {
        FdcConfigBlock block;
        c.change(block);
        // Whole lists are compared, so an extra message, a missing one or another order fails the
        // case too.
        EXPECT_EQ(problemsOf(block), c.problems) << c.name;
    }
}

TEST(FdcConfig, IsAbsentWithoutEitherStub) {
    for (uint16_t at : {fdcConfigTimerStubOffset, fdcConfigBootStubOffset}) {
        for (uint16_t byte : {0, 2}) {
            const FdcConfigBlock block;
            // The image is built anew in each round, so exactly one byte is damaged at a time:
            // byte 0 or byte 2 of one stub, four images in all. One wrong byte in either stub must
            // be enough to make the block count as absent.
            Bytes rom = cardRom(&block);
            rom[at + byte] = 0x90;
            loadCard(rom);
            FdcConfig config{};
            readFdcConfig(cardSegment, config);
            EXPECT_FALSE(config.present) << at << "+" << byte;
        }
    }
}

// The text is rounded to the nearest tenth of a second, not cut off: 18 * 55 = 990 ms gives 1.0 s,
// not 0.9 s. The product needs more than 16 bits: 1192 * 55 = 65560 ms gives 65.6 s, where a
// wrapped product would be 24 ms and read 0.0 s. With an unknown unit both readings are shown.
TEST(FdcConfig, TellsTheDelayInTheUnitOfTheRelease) {
    struct Case {
        uint16_t delay;
        FdcDelayUnit unit;
        const char* text;
    };
    const Case cases[] = {
        {55, fdcDelayUnit55Ms, "3.0 s"}, // 3025 ms
        {18, fdcDelayUnit55Ms, "1.0 s"}, // 990 ms
        {0, fdcDelayUnit55Ms, "0.0 s"},
        {3000, fdcDelayUnit1Ms, "3.0 s"},
        {65535, fdcDelayUnit1Ms, "65.5 s"}, // 65.535 s
        {65535, fdcDelayUnit55Ms, "3604.4 s"},
        // Products past 65535 ms, which a 16-bit product would wrap.
        {1192, fdcDelayUnit55Ms, "65.6 s"},
        {3000, fdcDelayUnit55Ms, "165.0 s"},
        {3000, fdcDelayUnitUnknown, "3.0 s if counted in ms, 165.0 s if in 55 ms ticks"},
        {65535, fdcDelayUnitUnknown, "65.5 s if counted in ms, 3604.4 s if in 55 ms ticks"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(getFdcDelayString(c.delay, c.unit)), c.text) << c.delay;
    }
}

// Every build but the newest release is told of that release, on a line
// of its own that fits the map's 100 characters too.
TEST(FdcBuilds, TableHasUniqueKeysAndOneNewestRelease) {
    std::set<uint32_t> keys;
    int newest = 0;
    const std::string newer =
        "release 2.7 (2025-01-24) is out, where the Multi-Floppy BIOS is published";
    for (uint16_t i = 0; i < fdcBuildCount; ++i) {
        const FdcBuild& build = fdcBuilds[i];
        // `insert` reports false for a key already in the set, which is how a duplicate row shows
        // up.
        EXPECT_TRUE(keys.insert(build.codeCrc).second) << std::hex << build.codeCrc;
        EXPECT_NE(std::string(build.version), "") << std::hex << build.codeCrc;
        const std::string text = str(getFdcBuildString(&build));
        // A line of the map has 13 columns of indent and 9 of label before this text, so 78
        // characters fill it to 100.
        EXPECT_LE(text.size(), 78u) << text;
        const bool isNewest = text.find("the newest release") != std::string::npos;
        newest += isNewest;
        EXPECT_EQ(str(getFdcNewerReleaseString(&build)), isNewest ? "" : newer) << text;
        // Compares addresses: the search must return the table's own row, which also fails if an
        // earlier row has the same key.
        EXPECT_EQ(findFdcBuild(build.codeCrc), &build);
    }
    EXPECT_EQ(newest, 1);
    EXPECT_LE(newer.size(), 78u);
    // A build that is not in the table is passed as null and gets no line about a newer release.
    EXPECT_EQ(str(getFdcNewerReleaseString(nullptr)), "");
}

// The key is recomputed by the map from an image's first 1F80h bytes, and
// an owner's change of the configuration block leaves it as it is.
TEST(FdcBuilds, AreFoundByTheCrcOfTheCodeOfAComposedImage) {
    struct Case {
        uint32_t key;
        const char* line;
    };
    const Case cases[] = {
        {0x011EF56C, "release 2.7 (2025-01-24), the newest release"},
        {0x0B36E845, "release 2.6 (2022-02-14)"},
        {0xCB9F2167, "a development build of 2.7a (2023-05-31), made before release 2.7"},
        {0x5E8FA768, "a development build of 2.7 (2025-01-23/24), made before release 2.7"},
        {0xD09CA2A5, "2.2 as distributed with an XT emulator's disk images"},
        {0x12345678, "not a known build (built locally or changed)"},
    };
    for (const Case& c : cases) {
        FdcConfigBlock block;
        // Gives drive 2 a type, so that the block is not the default one and stands for an owner's
        // change.
        block.drives[2][0] = 2;
        // Each key is tried without a block and with the changed one. The casts give both list
        // elements one type, which the braced list needs for its type to be deduced.
        for (const FdcConfigBlock* config : {static_cast<const FdcConfigBlock*>(nullptr),
                                             static_cast<const FdcConfigBlock*>(&block)}) {
            loadCard(cardRom(config, c.key));
            MappedRom rom{};
            getMappedRom(cardSegment, rom);
            EXPECT_EQ(rom.codeCrc, c.key);
            EXPECT_EQ(str(getFdcBuildString(rom.build)), c.line);
            // Neither the forced CRC nor the block may upset the ROM's checksum: its bytes still
            // add up to 00.
            EXPECT_EQ(rom.sum, 0);
        }
    }
}

std::string mapLines;

// Lines arrive without their line end. Adding one to each lets a test look for several lines in a
// row as one string, and also ends the last line.
void collectLine(const Text& line) {
    mapLines += str(line) + "\n";
}

// Maps whatever the fake memory holds at the moment, so `loadCard` and any change to the memory
// must come first.
std::string mapOfMemory() {
    mapLines.clear();
    writeRomMap(collectLine);
    return mapLines;
}

// The width of an address range and its two spaces, such as "C8000-C9FFF  ", so that the lines
// about a card start under the block's kind.
const std::string indent(13, ' ');

TEST(RomMapCard, ShowsTheBuildTheConfigurationAndTheAtScansFreePlaces) {
    FdcConfigBlock block;
    // Shares IRQ 6 with FDC 0 but not its DMA channel, so the card gets one problem line, for the
    // IRQ alone.
    block.fdcs[1] = {0x370, 6, 3};
    block.drives[2][0] = 6;
    block.drives[2][1] = 1;
    loadCard(cardRom(&block, 0x011EF56C), bios_keys::ibm5170);
    const std::string map = mapOfMemory();
    const std::string card =
        "C8000-C9FFF  rom      8 KB      sum 00 ok   -\n" + indent +
        "Multi-Floppy BIOS, Version 2.7\n" + indent +
        "build    release 2.7 (2025-01-24), the newest release\n" + indent +
        "drive 0  1.44 MB 3.5\", FDC 0, physical drive 0\n" + indent +
        "drive 1  360 KB 5.25\", FDC 0, physical drive 1\n" + indent +
        "drive 2  2.88 MB 3.5\", FDC 1, physical drive 0\n" + indent +
        "FDC 0    base 03F0h, IRQ 6, DMA 2\n" + indent + "FDC 1    base 0370h, IRQ 6, DMA 3\n" +
        indent + "prompt   F2 prompt for 3.0 s\n" + indent + "flags    prompt on boot\n" + indent +
        "moved    timer handler to INT AFh, INT 19h to INT AEh\n" + indent +
        "problem  FDC 0 and FDC 1 on IRQ 6 without the sharing flag\n"
        "CA000-F5FFF  empty    176 KB    all FFh\n"
        "C8000-EFFFF  free     AT BIOS scan, 8 KB places: CA000-E1FFF\n"
        "FE000-FFFFF  bios     model FC";
    // The expected text is one run of lines, so their order and the absence of other lines between
    // them are checked as well. It stops after "model FC", which leaves the rest of that line
    // open.
    EXPECT_NE(map.find(card), std::string::npos) << map;
}

std::vector<std::pair<std::string, std::string>> configLines;

void collectConfigLine(const Text& label, const Text& text) {
    configLines.emplace_back(str(label), str(text));
}

// A base is shown with all four of its hex digits: 13F0h is not 3F0h, and
// 8000h is not the base 0 of a controller that is not there.
TEST(FdcConfig, ShowsEveryDigitOfABase) {
    // The low 10 bits of 8000h are 0 and those of 13F0h are 3F0h. Code that masked the base before
    // showing it or before testing it for 0 would fail here.
    FdcConfigBlock block;
    block.fdcs[0] = {0x8000, 6, 2};
    block.fdcs[1] = {0x13F0, 7, 3};
    loadCard(cardRom(&block));
    FdcConfig config{};
    readFdcConfig(cardSegment, config);
    configLines.clear();
    writeFdcConfigLines(config, fdcDelayUnit1Ms, collectConfigLine);
    using Line = std::pair<std::string, std::string>;
    EXPECT_NE(std::find(configLines.begin(), configLines.end(),
                        Line{"FDC 0", "base 8000h, IRQ 6, DMA 2"}),
              configLines.end());
    EXPECT_NE(std::find(configLines.begin(), configLines.end(),
                        Line{"FDC 1", "base 13F0h, IRQ 7, DMA 3"}),
              configLines.end());
}

// Every field at its widest still gives lines of at most 100 characters.
TEST(RomMapCard, LinesOfTheWidestBlockFitIn100Characters) {
    FdcConfigBlock block;
    for (auto& drive : block.drives) {
        std::fill(drive, drive + 4, 0xFF);
    }
    block.fdcs[0] = block.fdcs[1] = {0xFFFF, 255, 255};
    // FBFFh AND 3FFh is 3FFh, as for FFFFh. Two different bases that decode as one bring out the
    // longer message, which names both and adds the note on the 10 bits; equal bases would give
    // the short one.
    block.fdcs[1].base = 0xFBFF; // one base with FFFFh in the 10 bits the PC decodes
    block.delay = 0xFFFF;
    // Sets the four flags that have names and the four reserved bits, which the line then shows as
    // F0h.
    block.flags = 0xFF;
    block.timerInt = block.bootInt = 0xFF;
    loadCard(cardRom(&block, 0, "2.7\x01\x02\x03\x04\x05\x06\x07"));
    const std::string map = mapOfMemory();
    EXPECT_NE(map.find(indent + "flags    IRQ/DMA shared, prompt at init, prompt on boot, own IPL, "
                                "reserved bits F0h\n"),
              std::string::npos)
        << map;
    size_t start = 0;
    // `end - start` is the length without the line end. The last line is measured too, because
    // `collectLine` ends it like the others.
    for (size_t end = map.find('\n'); end != std::string::npos; end = map.find('\n', start)) {
        EXPECT_LE(end - start, 100u) << map.substr(start, end - start);
        start = end + 1;
    }
}

// Off the 2 KB grid the report's 1 KB search finds the card and the BIOS
// does not: the map names it within the used blocks.
TEST(RomMapCard, NamesACardOffThe2KbGrid) {
    // Sets up the machine without a card, as `loadCard` would put it at C8000.
    loadCard(Bytes());
    // D0400h is a multiple of 1 KB but lies 400h past a 2 KB boundary. The 8 KB card then reaches
    // to D23FF, across two 8 KB places.
    image::place(fake::state.memory, 0xD0400, cardRom(nullptr, 0x74976021, "2.5. "));
    const std::string map = mapOfMemory();
    const std::string card = "D0000-D07FF  used     2 KB      not empty, no ROM mark\n"
                             "D0400-D23FF  fdc      8 KB      sum 00 ok   -\n" +
                             indent + "not at a 2 KB boundary: the BIOS will not run it\n" +
                             indent + "Multi-Floppy BIOS, Version 2.5\n" + indent +
                             "build    release 2.5 (2022-01-20)\n" + indent +
                             "newer    release 2.7 (2025-01-24) is out, where the Multi-Floppy "
                             "BIOS is published\n" +
                             indent +
                             "no configuration block (release 2.5 or older, or not a "
                             "Multi-Floppy BIOS layout)\n"
                             "D0800-D0FFF  empty    2 KB      all FFh\n";
    // The card touches the places at D0000 and D2000, so both drop out and the free range resumes
    // at D4000. Neighbouring free places are joined into one range: C8000-CFFFF is four of them.
    const std::string free = "C8000-EFFFF  free     PC/XT BIOS scan, 8 KB places: C8000-CFFFF, "
                             "D4000-EFFFF\n";
    EXPECT_NE(map.find(card), std::string::npos) << map;
    EXPECT_NE(map.find(free), std::string::npos) << map;
}

// Free places alternating with used ones wrap within 100 characters.
TEST(RomMapFreePlaces, WrapUnderTheFirstPlace) {
    loadCard(Bytes());
    // One byte that is not FFh is enough to make an 8 KB place used. Steps of 16 KB from CA000
    // spoil every second place, so no two free ones can be joined and the list becomes as long as
    // it can.
    for (uint32_t address = 0xCA000; address < 0xF6000; address += 0x4000) {
        fake::state.memory[address] = 0x12;
    }
    const std::string map = mapOfMemory();
    // The first place starts at column 52, and the following lines are indented to match. Three
    // places with their commas end at column 90; a fourth would need 12 more and pass 100. The ten
    // free places therefore take four lines, and the list ends with EC000 because the scan stops
    // at EFFFF.
    const std::string places =
        "C8000-EFFFF  free     PC/XT BIOS scan, 8 KB places: C8000-C9FFF, CC000-CDFFF, "
        "D0000-D1FFF,\n" +
        std::string(52, ' ') + "D4000-D5FFF, D8000-D9FFF, DC000-DDFFF,\n" + std::string(52, ' ') +
        "E0000-E1FFF, E4000-E5FFF, E8000-E9FFF,\n" + std::string(52, ' ') + "EC000-EDFFF\n";
    EXPECT_NE(map.find(places), std::string::npos) << map;
}

} // namespace
