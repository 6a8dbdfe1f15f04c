// The examined address space on the host (address_space.cpp): the snapshot
// of a PC's first MiB that the platform's memory reads serve (snapshot.h),
// composed for the program's main from its machine options.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/options.h"

constexpr uint32_t addressSpaceSize = 0x100000;

// The program's word on a ROM image placed with --rom: called with the
// bytes read from the file, once they are placed; adds its lines to
// `notices`.
using RomImageNotices = void (*)(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                                 std::vector<std::string>& notices);

// Composes the snapshot from the options (dump, ROMs, BIOS, or the live
// memory device). False with a message in `error` on bad input (an empty
// image file is one). On success `notices` gets a line for standard error
// for each input that is accepted but worth a word: a dump shorter than
// 1 MiB (the range it covers), a regular file given to --dev-mem without
// --cpu, and what `noteRomImage` (when not null) says of each ROM image.
bool composeAddressSpace(const MachineOptions& options, std::string& error,
                         std::vector<std::string>& notices, RomImageNotices noteRomImage);
// Writes the composed snapshot to a new file (dump_file.cpp); false with a
// message.
bool dumpAddressSpace(const std::string& file, std::string& error);
// Writes the bytes to a new file, never over an existing one; a failed
// write, or a Ctrl-C before the file is closed, removes it (exit 255 for
// the Ctrl-C). False with the system's reason.
bool writeNewFile(const std::string& file, const char* bytes, size_t count, std::string& reason);

// A physical address as five hex digits, as the report prints them.
std::string addressText(uint32_t address);
