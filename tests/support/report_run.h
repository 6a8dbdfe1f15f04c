// A report section's run in a unit test, set up as the driver leaves it
// before the sections: fresh platform and program state, the examined
// machine's memory, and the run under /FILE with CARDPEEK.TXT open.
//
//   ASSERT_NO_FATAL_FAILURE(report_run::start(space, bios_keys::ibm5170));
//   sectionFdcRom();
#pragma once

#include <cstdint>
#include <optional>

#include "support/image_builder.h"

namespace report_run {

// The run goes on under /FILE with the log open: what the report writes
// also reaches fake::state.log.
void openLog();

// Fresh fake platform and program state, `space` as the examined machine's
// memory, and openLog(). With `biosKey`, section 2's verdict on the
// motherboard BIOS is the known-BIOS row of that key, as the sections after
// it find it; a fatal test failure where the table has no such row.
void start(const image::Bytes& space, std::optional<uint32_t> biosKey = std::nullopt);

} // namespace report_run
