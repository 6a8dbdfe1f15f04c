// Whole reports of test machines, compared in full with reviewed logs in
// tests/e2e/golden/. The machines (support/test_machines.cpp) are built from
// ROM images; the time stamp of the log header is the only part not compared.
//
// After a deliberate change of the report, CARDPEEK_UPDATE_GOLDEN=1 rewrites
// the logs; review the difference before committing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "support/image_builder.h"
#include "support/test_machines.h"

namespace {

class GoldenReport : public ::testing::TestWithParam<test_machines::Machine> {};

TEST_P(GoldenReport, LogEqualsTheReviewedOne) {
    const test_machines::Machine& machine = GetParam();
    e2e::TempDir dir;
    image::writeFile(dir.file("machine.bin"), machine.build());
    std::vector<std::string> args{"--from-dump", "machine.bin", "--cpu", machine.cpu};
    args.insert(args.end(), machine.switches.begin(), machine.switches.end());

    const e2e::RunResult run = e2e::runProgram({.args = args, .cwd = dir.path(), .input = "k"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string log = e2e::maskTimeStamp(e2e::readFile(dir.file("CARDPEEK.TXT")));
    ASSERT_FALSE(log.empty());

    e2e::compareWithGolden(log, std::string(machine.name) + ".txt");
    e2e::compareWithGolden(run.out, std::string(machine.name) + ".stdout");
}

INSTANTIATE_TEST_SUITE_P(Machines, GoldenReport, ::testing::ValuesIn(test_machines::machines()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
