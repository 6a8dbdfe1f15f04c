// The live first MiB read from a memory device (memory_device.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/host/options.h"

// Copies the memory device that the options name into the snapshot. False
// with a message in `error` (with what to try instead); on success a line
// in `notices` for a regular file given to --dev-mem without --cpu.
bool readLive(const MachineOptions& options, std::string& error, std::vector<std::string>& notices);
