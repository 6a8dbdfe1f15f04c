// The card's places: for every class of motherboard BIOS and every row of
// the known-BIOS table, the ROM map lists a free 8 KB place exactly where
// the run with the card moved there finds it sound (no PROBLEM of the
// report, no fault of the card). The run is the whole program in this
// process, on a machine with a disk ROM at C8000 that declares 16 KB but
// is 8 KB long, so that CA000 reads empty and is stepped over; on the AT
// machines segment E also holds a byte of data, so that it does not sum to
// 00. Every 8 KB boundary from C0000 to F4000 is tried but C8000, where
// that ROM starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/known_bios_table.h"
#include "driver/cardpeek.h"
#include "fdcrom/fdc_rom.h"
#include "report/run_outcome.h"
#include "rommap/rom_map.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/test_text.h"

namespace {

using image::Bytes;

constexpr uint32_t diskRomAddress = 0xC8000;
constexpr uint32_t segmentEData = 0xE8000;

struct BiosCase {
    std::string name;
    Bytes bios;
    bool at; // an AT-class board: the run's CPU is an 80286
};

std::vector<BiosCase> biosCases() {
    std::vector<BiosCase> cases;
    for (uint16_t i = 0; i < knownBiosCount; ++i) {
        const KnownBiosRow& row = knownBiosTable[i];
        const bool at = std::string(row.boardClass) == "AT";
        cases.push_back({std::string("row ") + row.key,
                         image::knownBios(std::stoul(row.key, nullptr, 16), at ? 0xFC : 0xFE), at});
    }
    cases.push_back({"unknown BIOS, model FE", image::motherboardBios(0xFE), false});
    cases.push_back({"unknown BIOS, model FC", image::motherboardBios(0xFC), true});
    Bytes turbo = image::motherboardBios();
    image::putText(turbo, 0, "Turbo XT BIOS v2.5");
    cases.push_back({"Turbo XT BIOS by its texts", turbo, false});
    return cases;
}

Bytes machineOf(const BiosCase& bios) {
    Bytes space = image::machineWithBios(bios.bios);
    image::place(space, diskRomAddress, image::expansionRom(0x20, "Hard Disk BIOS 1.0", 0, 0x2000));
    if (bios.at) {
        space[segmentEData] = 0x12;
    }
    return space;
}

std::vector<uint32_t> listedPlaces(const Bytes& space) {
    fake::reset();
    fake::state.memory = space;
    buildRomMap();
    std::vector<uint32_t> places;
    for (uint8_t i = 0; i < romMap.freePlaceCount; ++i) {
        places.push_back(static_cast<uint32_t>(romMap.freePlaces[i]) * 16);
    }
    return places;
}

// The outcome of the whole run, as --check completes it.
bool runIsSound(const Bytes& space, bool at) {
    fake::reset();
    fake::state.recording = fake::Recording::logAndCounters;
    fake::state.memory = space;
    fake::state.cpu = at ? fake::Cpu::i80286 : fake::Cpu::i8086;
    fake::setParams({"/NOPAUSE"});
    runCardpeek();
    if (runOutcome.kind == outcomeSound && fdcRomFound) {
        judgeFoundCard(fdcRomSegment);
    }
    return runOutcome.kind == outcomeSound;
}

TEST(CardPlaces, TheMapListsExactlyThePlacesWhereTheMovedCardIsSound) {
    const Bytes card = image::multiFloppyRom();
    size_t listedCount = 0;
    for (const BiosCase& bios : biosCases()) {
        SCOPED_TRACE(bios.name);
        const Bytes space = machineOf(bios);
        const std::vector<uint32_t> listed = listedPlaces(space);
        listedCount += listed.size();
        for (uint32_t place = 0xC0000; place <= 0xF4000; place += 0x2000) {
            if (place == diskRomAddress) {
                continue;
            }
            Bytes moved = space;
            image::place(moved, place, card);
            const bool isListed = std::find(listed.begin(), listed.end(), place) != listed.end();
            EXPECT_EQ(runIsSound(moved, bios.at), isListed)
                << "card at " << hex8(place) << ": "
                << std::string(runOutcome.text, runOutcome.textLength);
        }
    }
    // The property holds for lists that are not all empty: PC/XT boards list
    // CC000 to EE000, AT boards CC000 to DE000, and IBM 5170s no E0000 here.
    EXPECT_GT(listedCount, 0u);
}

} // namespace
