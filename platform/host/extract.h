// --extract on the host (extract.cpp): a ROM or a range of the composed
// address space written out as a plain image, such as a backup of the
// card's EEPROM taken from a saved memory.
#pragma once

#include <string>

#include "platform/host/options.h"

// Writes each extraction to its new file, in order, with a line on
// standard output for each; false with a message for the first that
// cannot be made (those before it stay, complete).
bool extractImages(const MachineOptions& options, std::string& error);
