// Report section 4: the IBM 5170 question and, with the Multi-Floppy BIOS
// at E0000 on such a machine, the 8-bit checksum of the whole of segment E.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fdcrom/fdc_rom.h"
#include "report/run_flags.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/report_run.h"
#include "support/test_text.h"

namespace {

using image::Bytes;

const std::string heading = "+--------------------------------------------------+\n"
                            "| Part 4 of 4 - Some IBM 5170 stuff                |\n"
                            "+--------------------------------------------------+\n";

// The 32-bit byte sum of E0000 to EFFFF as 8 hex digits.
std::string segmentESum() {
    uint32_t sum = 0;
    for (uint32_t at = 0xE0000; at <= 0xEFFFF; ++at) {
        sum += fake::state.memory[at];
    }
    return hex8(sum);
}

struct MachineCase {
    const char* name;
    std::optional<uint32_t> biosKey; // known-BIOS key of the motherboard
    uint32_t romAt;
    uint8_t sizeByte;
    int segmentEExtra;  // added to the byte at EFFFF after segment E was made to sum to 00
    std::string output; // section 4 after its heading; <SUM> is the sum of segment E
    uint8_t abort;
};

void PrintTo(const MachineCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string answerYes = "IBM BIOS for IBM 5170 ?  = Yes\n";
const std::string answerNo = "IBM BIOS for IBM 5170 ?  = No\n";
const std::string checksumLine = "Checksum of segment E  = <SUM>  (simple byte addition)\n";

const MachineCase machineCases[] = {
    {"UnidentifiedBiosRomAtE0000", std::nullopt, 0xE0000, 0x10, 0x3C, answerNo, 0},
    {"Ibm5150RomAtE0000", bios_keys::ibm5150Late, 0xE0000, 0x10, 0x3C, answerNo, 0},
    {"Ibm5170RomAtC8000", bios_keys::ibm5170, 0xC8000, 0x10, 0x3C, answerYes, 0},
    {"Ibm5170RomAtE0000SegmentSums00", bios_keys::ibm5170, 0xE0000, 0x10, 0,
     answerYes + checksumLine, 0},
    {"Ibm5170RomAtE0000SizeByte00", bios_keys::ibm5170, 0xE0000, 0x00, 0, answerYes + checksumLine,
     0},
    {"Ibm5170RomAtE0000SegmentSums3C", bios_keys::ibm5170, 0xE0000, 0x10, 0x3C,
     answerYes + checksumLine +
         "\n\n"
         " PROBLEM - Condition: IBM 5170 BIOS, and the Multi-Floppy BIOS is at E0000.\n"
         "           Therefore, the 8-bit checksum of segment E must be 00.\n"
         "           It is 3C, not 00.\n"
         "           Aborting ...\n"
         "\n",
     1},
};

class Ibm5170 : public ::testing::TestWithParam<MachineCase> {};

// Report sections 3 and 4 as the driver runs them.
TEST_P(Ibm5170, AnswersAndChecksSegmentE) {
    const MachineCase& c = GetParam();
    Bytes space = image::emptyAddressSpace();
    image::FdcRomLayout layout;
    layout.sizeByte = c.sizeByte;
    image::place(space, c.romAt, image::multiFloppyRom(layout));
    // Something in segment E besides the ROM, so that its sum is its own.
    space[0xE4000] = 0x12;
    image::fixChecksum(space, 0xE0000, 0x10000, 0xEFFFF);
    space[0xEFFFF] = uint8_t(space[0xEFFFF] + c.segmentEExtra);
    space[0xF0000] = 0x01; // just past segment E
    ASSERT_NO_FATAL_FAILURE(report_run::start(space, c.biosKey));

    sectionFdcRom();
    ASSERT_EQ(abortRun, 0) << fake::plainScreen();
    const size_t screenBefore = fake::plainScreen().size();
    const size_t logBefore = fake::state.log.size();
    const size_t streamBefore = fake::state.consoleStream.size();
    const int keysBefore = fake::state.keysRead;

    sectionIbm5170();

    std::string wanted = heading + c.output;
    const size_t token = wanted.find("<SUM>");
    if (token != std::string::npos) {
        wanted.replace(token, 5, segmentESum());
    }
    EXPECT_EQ(fake::plainScreen().substr(screenBefore), wanted);
    EXPECT_EQ(fake::state.log.substr(logBefore), crlf(wanted));
    EXPECT_EQ(abortRun, c.abort);
    EXPECT_EQ(fake::state.keysRead, keysBefore); // no pause
    if (token != std::string::npos) {
        EXPECT_NE(fake::state.consoleStream.find("{t:Checksum of segment E  = Calculating ... }"
                                                 "{cr}{clr}Checksum of segment E  = ",
                                                 streamBefore),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, Ibm5170, ::testing::ValuesIn(machineCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
