// Report section 1: the processor generation from the FLAGS test and the
// motherboard class it implies.
#include <gtest/gtest.h>

#include <string>

#include "board/cpu_class.h"
#include "report/run_flags.h"
#include "support/fake_platform.h"
#include "support/report_run.h"
#include "support/test_text.h"

namespace {

const std::string frame = "+--------------------------------------------------+\n";

TEST(MotherboardClassSection, EachProcessorGeneration) {
    struct Case {
        fake::Cpu cpu;
        const char* cpuType;
        const char* classLine;
        int flagsProbes;
    };
    const Case cases[] = {
        {fake::Cpu::i8086, "8086/8088/80186/80188/V20/V30",
         "Motherboard class  = PC or XT class (based on CPU type)", 1},
        {fake::Cpu::i80286, "80286", "Motherboard class  = AT class (based on CPU type)", 2},
        {fake::Cpu::i80386, "80386 or later", "Motherboard class  = AT class (based on CPU type)",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpuType);
        fake::reset();
        fake::state.cpu = c.cpu;
        report_run::openLog();
        sectionMotherboardClass();

        const std::string report =
            "\n" + frame + "| Part 1 of 4 - Motherboard class                  |\n" + frame +
            "CPU type           = " + c.cpuType + "\n" + c.classLine + "\n\n";
        EXPECT_EQ(str(cpuTypeText), c.cpuType);
        // Seven plain lines: no colour, no pause, and the same in the log.
        EXPECT_EQ(fake::state.consoleStream, report);
        EXPECT_EQ(fake::state.log, crlf(report));
        // An 8086-class processor is known after the first probe.
        EXPECT_EQ(fake::state.flagsProbes, c.flagsProbes);
        EXPECT_EQ(abortRun, 0);
    }
}

TEST(MotherboardClassSection, AnyOtherCpuTypeTextHasNoClass) {
    for (const char* cpuType : {"Z80", "80386", "8086", "80286 ", ""}) {
        fake::reset();
        cpuTypeText = Text(cpuType);
        writeCpuTypeLines();
        EXPECT_EQ(fake::plainScreen(),
                  std::string("CPU type           = ") + cpuType + "\n????????????\n");
    }
}

} // namespace
