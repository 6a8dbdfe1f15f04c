// The fuzzer's input format and its reuse of one fake machine: what the
// records place, that restoring leaves an empty machine, and that a run on
// a reused machine reports what a run on a fresh one does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cardpeek.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_run.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"

namespace {

using image::Bytes;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Runs of bytes expected at an address (wrapping at 1 MiB) in an empty space.
struct Span {
    uint32_t address;
    Bytes bytes;
    uint32_t copies = 1;
    uint32_t step = 0;
};

struct FormatCase {
    const char* name;
    Bytes records; // after the control byte
    std::vector<Span> expected;
};

const FormatCase formatCases[] = {
    {"plain_record", {0x0C, 0x80, 0x00, 2, 0x55, 0xAA}, {{0xC8000, {0x55, 0xAA}}}},
    {"plain_record_wraps_past_fffff",
     {0x0F, 0xFF, 0xFE, 4, 1, 2, 3, 4},
     {{0xFFFFE, {1, 2}}, {0x00000, {3, 4}}}},
    {"plain_record_ignores_address_bits_20_to_22", {0x7F, 0xFF, 0xFE, 1, 9}, {{0xFFFFE, {9}}}},
    {"cut_record_places_what_is_there", {0x00, 0x10, 0x00, 5, 7, 8}, {{0x01000, {7, 8}}}},
    {"two_records_the_later_over_the_earlier",
     {0x00, 0x00, 0x10, 2, 1, 2, 0x00, 0x00, 0x11, 1, 9},
     {{0x00010, {1, 9}}}},
    {"repeat_count_times",
     {0x8C, 0x80, 0x00, 2, 3, 0x40, 0x55, 0xAA},
     {{0xC8000, {0x55, 0xAA}, 3, 0x400}}},
    {"repeat_up_to_the_top_when_count_is_0",
     {0x8F, 0xF0, 0x00, 3, 0, 0x40, 1, 2, 3},
     {{0xFF000, {1, 2, 3}, 4, 0x400}}},
    {"repeat_end_to_end_when_step_is_0",
     {0x80, 0x01, 0x00, 2, 3, 0, 5, 6},
     {{0x00100, {5, 6}, 3, 2}}},
    {"repeat_fills_to_the_top", {0x8F, 0xFF, 0x00, 1, 0, 0, 0}, {{0xFFF00, {0}, 256, 1}}},
    {"repeat_copies_start_below_the_top",
     {0x8F, 0xFF, 0xE0, 2, 0, 1, 1, 2},
     {{0xFFFE0, {1, 2}, 2, 16}}},
    {"repeat_copy_wraps_past_fffff",
     {0x8F, 0xFF, 0xF0, 18, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
     {{0xFFFF0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}}}},
    {"repeat_without_its_count_and_step_places_nothing", {0x80, 0x00, 0x00, 1, 0}, {}},
    {"repeat_of_no_bytes_places_nothing", {0x80, 0x00, 0x00, 0, 0, 0}, {}},
    {"short_record_header_places_nothing", {0x00, 0x00, 0x00}, {}},
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, PlacesTheRecordsBytesAndRestoreEmptiesTheSpace) {
    const FormatCase& c = GetParam();
    const Bytes input = concat({{0x00}, c.records});
    Bytes expected = image::emptyAddressSpace();
    for (const Span& span : c.expected) {
        for (uint32_t copy = 0; copy < span.copies; ++copy) {
            for (size_t i = 0; i < span.bytes.size(); ++i) {
                expected[(span.address + copy * span.step + i) % image::addressSpaceSize] =
                    span.bytes[i];
            }
        }
    }
    Bytes space = image::emptyAddressSpace();
    fuzz_input::apply(input.data(), input.size(), space);
    EXPECT_TRUE(space == expected);
    fuzz_input::restore(input.data(), input.size(), space);
    EXPECT_TRUE(space == image::emptyAddressSpace());
}

INSTANTIATE_TEST_SUITE_P(Records, Format, ::testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatBudget, AnInputPlacesAtMostTwiceTheAddressSpace) {
    // Three records that each fill the whole space with one byte value.
    const Bytes fill = {0x80, 0x00, 0x00, 1, 0, 0};
    const Bytes input = concat({{0x00}, fill, {0x11}, fill, {0x22}, fill, {0x33}});
    size_t placed = fuzz_input::forEachPlacedRun(input.data(), input.size(),
                                                 [](uint32_t, const uint8_t*, size_t) {});
    EXPECT_EQ(placed, fuzz_input::writeBudget);
    Bytes space = image::emptyAddressSpace();
    fuzz_input::apply(input.data(), input.size(), space);
    EXPECT_TRUE(space == Bytes(image::addressSpaceSize, 0x22)); // the third never lands
}

TEST(FormatEncode, RecordsOfAnImageRebuildIt) {
    Bytes machine = image::emptyAddressSpace();
    image::place(machine, image::biosAddress, image::motherboardBios());
    image::place(machine, 0xC8000, image::multiFloppyRom());
    const Bytes input = fuzz_input::encode(0x00, machine);
    Bytes space = image::emptyAddressSpace();
    fuzz_input::apply(input.data(), input.size(), space);
    EXPECT_TRUE(space == machine);
}

// The header and full signature of a Multi-Floppy BIOS at every 1 KB from
// start to the top, in one repeat record.
Bytes signaturesEveryKbFrom(uint32_t start) {
    return concat({{0x00}, fuzz_input::repeatRecord(start, 0, 0x40, image::markedSignature())});
}

// A run as the unit tests make one: a fresh machine, everything recorded.
void runFresh(const Bytes& input) {
    fake::reset();
    fake::setParams({"/FILE", "/NOPAUSE"});
    fuzz_input::apply(input.data(), input.size(), fake::state.memory);
    runCardpeek();
}

TEST(ShortInput, OneRepeatRecordOverflowsTheHitList) {
    // 1 KB steps from 7DC00h: 513 segments below FE00 carry the signature;
    // the 512th, FD80, is the last one listed.
    const Bytes input = signaturesEveryKbFrom(0x7DC00);
    EXPECT_LT(input.size(), 50u);
    runFresh(input);
    EXPECT_NE(fake::state.log.find("           Address = FD800\r\n"
                                   "           (list cut here: 1 more addresses not shown)"),
              std::string::npos);
}

TEST(ReusedMachine, RunsReportWhatFreshMachinesDo) {
    Bytes turboXt = image::motherboardBios();
    const std::string text = "Turbo XT BIOS v2.5";
    std::copy(text.begin(), text.end(), turboXt.begin());
    Bytes found = image::emptyAddressSpace();
    image::place(found, image::biosAddress, turboXt);
    image::place(found, 0xC8000, image::multiFloppyRom());
    const std::vector<Bytes> inputs = {
        fuzz_input::encode(0x00, found),
        signaturesEveryKbFrom(0x00000),
        {0x00},
        fuzz_input::encode(0x00, found),
    };
    std::vector<std::string> freshLogs;
    std::vector<uint32_t> freshReads;
    for (const Bytes& input : inputs) {
        runFresh(input);
        freshLogs.push_back(fake::state.log);
        freshReads.push_back(fake::state.highestRead);
    }
    // One machine for all runs, as the fuzzer runs its inputs.
    fake::reset();
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fuzz_input::run(inputs[i].data(), inputs[i].size()), 0);
        EXPECT_EQ(fake::state.log, freshLogs[i]);
        EXPECT_EQ(fake::state.highestRead, freshReads[i]);
        EXPECT_EQ(fake::state.logCreates, 1);
        EXPECT_EQ(fake::state.logCloses, 1);
        EXPECT_TRUE(fake::state.consoleStream.empty()); // the screen is not recorded
        EXPECT_TRUE(fake::state.memory == image::emptyAddressSpace());
    }
    EXPECT_NE(freshLogs[0], freshLogs[1]);
    EXPECT_NE(freshLogs[0].find("Identified as         = Turbo XT BIOS v"), std::string::npos);
}

} // namespace
