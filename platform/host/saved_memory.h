// The saved memory file of CARDMAP /SAVE on the host (saved_memory.cpp):
// read into the snapshot for --from-save, recognised in a file given to
// --from-dump. The file's layout is in platform/saved_memory.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/options.h"

// True when the bytes start with the saved file's magic.
bool startsAsSavedMemory(const uint8_t* bytes, uint32_t length);

// Reads the saved file into `snapshot` (1 MiB), whose C0000h to FFFFFh it
// fills; the rest is left as it is. False with the reason (without the
// option and file name) on a file that is not one, or whose header or
// records do not hold together. A file cut short is read as far as it goes
// (the rest reading FFh), with a line for standard error in `notices`, as
// is a file longer than its header says.
bool readSavedMemory(const std::string& file, uint8_t* snapshot, std::string& reason,
                     std::vector<std::string>& notices);

// The processor class the last file read was saved with (never Live).
CpuModel savedMemoryCpu();
// The date and time of the save in the last file read, as
// yyyy-mm-dd hh:mm:ss.
std::string savedMemoryDate();
