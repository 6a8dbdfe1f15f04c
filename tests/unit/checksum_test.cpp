/*
 * Checks the program's byte sum and CRC-32 against fixed values and against the image builder's
 * separate CRC-32. The tests write bytes into the fake memory at linear addresses and pass the
 * functions a segment, which is the address divided by 16: C8000h is read through C800h. The
 * fixture resets the platform before each test, so memory, screen and log start fresh. The tests
 * of negative counts open the log first, because the two functions differ in where their message
 * goes.
 */
#include <gtest/gtest.h>

#include <string>

#include "checksum/checksum.h"
#include "checksum/crc32_slices.h"
#include "report/run_flags.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/report_run.h"
#include "support/test_text.h"

namespace {

class Checksum : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(Checksum, CrcCheckValueAndEmptySocket) {
    image::putText(fake::state.memory, 0xC8000, "123456789");
    // CBF43926h is the standard check value of CRC-32 for the text "123456789".
    EXPECT_EQ(uint32_t(getCrc32longInt(0xC800, 9)), 0xCBF43926u);
    // After a reset the range reads as FFh, like an empty socket: 8192 * FFh = 1FE000h.
    EXPECT_EQ(str(getCs32BitString(0xFE00, 8192)), "001FE000");
    std::fill(fake::state.memory.begin() + 0xFE000, fake::state.memory.end(), 0);
    EXPECT_EQ(str(getCs32BitString(0xFE00, 8192)), "00000000");
}

TEST_F(Checksum, CrcAgreesWithTheBuilderOverLongRanges) {
    for (uint32_t i = 0; i < 0x10000; ++i) {
        // i * 7 alone would repeat every 256 bytes. Adding the page number makes neighbouring
        // pages differ, so a page read twice or out of order changes the CRC-32.
        fake::state.memory[0xE0000 + i] = uint8_t(i * 7 + (i >> 8));
    }
    const uint8_t* segmentE = fake::state.memory.data() + 0xE0000;
    EXPECT_EQ(uint32_t(getCrc32longInt(0xE000, 65536)), image::crc32(segmentE, 65536));
    EXPECT_EQ(uint32_t(getCrc32longInt(0xE000, 8064)), image::crc32(segmentE, 8064));
}

// Both values are the two single ones, for a prefix of a few bytes, of
// the whole range, of a piece's length, and past the end of the segment.
TEST_F(Checksum, CrcWithItsPrefixEqualsTheTwoSingleValues) {
    for (uint32_t i = 0; i < 0x10000; ++i) {
        fake::state.memory[0xE0000 + i] = uint8_t(i * 13 + (i >> 9));
    }
    const struct {
        int32_t count, prefix;
    } cases[] = {{8192, 0x1F80}, {8192, 1}, {8192, 8192}, {65536, 0x8000}, {65537, 0x8001}};
    for (const auto& c : cases) {
        int32_t prefixCrc = 0;
        const int32_t crc = getCrc32longIntAndPrefix(0xE000, c.count, c.prefix, prefixCrc);
        EXPECT_EQ(crc, getCrc32longInt(0xE000, c.count)) << c.count << " " << c.prefix;
        EXPECT_EQ(prefixCrc, getCrc32longInt(0xE000, c.prefix)) << c.count << " " << c.prefix;
    }
}

// The host's eight-bytes-a-step loop gives the builder's value for every
// length and start, the bytes left over after the last full step included.
TEST(Crc32Slices, AgreesWithTheBuilderForEveryLengthAndStart) {
    uint8_t bytes[80];
    for (uint32_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = uint8_t(i * 151 + 17);
    }
    for (uint32_t start = 0; start < 8; ++start) {
        // The limit keeps start + count inside the array: from start 7 the longest run is 73
        // bytes. Count 0 is included and must leave the running value unchanged.
        for (uint32_t count = 0; count + start <= sizeof bytes; ++count) {
            const uint32_t expected = image::crc32(bytes + start, count);
            // crc32Sliced() works on the bare running value, so the caller supplies the inversion
            // at both ends: all ones going in, and the complement of what comes out.
            EXPECT_EQ(~crc32Sliced(~0u, bytes + start, count), expected)
                << "start " << start << ", count " << count;
        }
    }
}

// A count past 65536 reads the segment again from offset 0, in both functions.
TEST_F(Checksum, CountsZeroAndWrappingPastTheSegment) {
    fake::state.memory[0xE0000] = 0x42;
    EXPECT_EQ(str(getCs32BitString(0xE000, 0)), "00000000");
    EXPECT_EQ(getCrc32longInt(0xE000, 0), 0);

    const Text whole = getCs32BitString(0xE000, 65536);
    EXPECT_EQ(str(whole), "00FEFF43"); // 65535 * FFh + 42h
    // The extra byte is the 42h at offset 0 again: FEFF43h + 42h = FEFF85h. Reading on into
    // F0000h, which holds FFh, would give 00FF0042.
    EXPECT_EQ(str(getCs32BitString(0xE000, 65537)), "00FEFF85");

    // Builds the wrapped range as one flat run of 65537 bytes, the segment followed by its own
    // first byte, for the builder's CRC-32.
    image::Bytes twice(fake::state.memory.begin() + 0xE0000, fake::state.memory.begin() + 0xF0000);
    twice.push_back(0x42);
    EXPECT_EQ(uint32_t(getCrc32longInt(0xE000, 65537)), image::crc32(twice.data(), twice.size()));
    // The segment's last byte is the range's, not the byte at F0000h.
    fake::state.memory[0xF0000] = 0x00;
    EXPECT_EQ(str(getCs32BitString(0xE000, 65537)), "00FEFF85");
}

TEST_F(Checksum, NegativeCountInTheSumGoesThroughTheChannelAndPauses) {
    report_run::openLog();
    // The error text is eight characters wide, like the hex digits it replaces.
    EXPECT_EQ(str(getCs32BitString(0xC800, -1)), "[Error] ");
    const std::string block = "\n\n"
                              " CRITICAL ERROR:\n"
                              "    Programmer mistake.\n"
                              "    Location: Function 'getCs32BitString'\n"
                              "    Problem: Passed a negative count.\n"
                              "             Passed was :-1\n"
                              "    Aborting ...\n"
                              "\n";
    EXPECT_EQ(fake::plainScreen(), block);
    std::string logged = block;
    // Each LF becomes two characters, so the search moves on by 2. With a step of 1 it would find
    // the same LF again without end.
    for (size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 2) {
        logged.replace(at, 1, "\r\n");
    }
    EXPECT_EQ(fake::state.log, logged);
    EXPECT_NE(fake::state.consoleStream.find("{c12} CRITICAL ERROR:"), std::string::npos);
    EXPECT_EQ(fake::state.keysRead, 1);
}

TEST_F(Checksum, NegativeCountInTheCrcGoesToTheScreenOnly) {
    report_run::openLog();
    // The log is open, yet this message must not reach it. It also comes without a colour change
    // or a key wait, and abortRun stays 0 in spite of the "Aborting ..." text.
    EXPECT_EQ(getCrc32longInt(0xC800, -130560), 0);
    EXPECT_EQ(fake::state.consoleStream, "\n\n"
                                         " CRITICAL ERROR:\n"
                                         "    Programmer mistake.\n"
                                         "    Location: Function 'getCrc32longInt'\n"
                                         "    Problem: Passed a negative count\n"
                                         "             Passed was :-130560\n"
                                         "    Aborting ...\n"
                                         "\n");
    EXPECT_EQ(fake::state.log, "");
    EXPECT_EQ(fake::state.keysRead, 0);
    EXPECT_EQ(abortRun, 0);
}

} // namespace
