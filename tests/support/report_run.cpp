/*
 * Sets up the state a report section starts from; the reset comes first because it would discard
 * whatever was set before it.
 */
#include "support/report_run.h"

#include <gtest/gtest.h>

#include "board/bios_identity.h"
#include "report/run_flags.h"
#include "support/fake_platform.h"
#include "support/test_text.h"

namespace report_run {

void openLog() {
    fake::state.logOpen = true;
    copyToFile = 1;
}

void start(const image::Bytes& space, std::optional<uint32_t> biosKey) {
    fake::reset();
    fake::state.memory = space;
    if (biosKey.has_value()) {
        lookupKnownBios(biosIdentity, Text(hex8(*biosKey).c_str()));
        // A failed assertion returns from here, so the log stays unopened.
        ASSERT_EQ(biosIdentity.identified, 1) << "no known-BIOS row " << hex8(*biosKey);
    }
    openLog();
}

} // namespace report_run
