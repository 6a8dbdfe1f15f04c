// The snapshot of the examined PC's first MiB (snapshot.cpp), which the
// platform's memory reads serve: written once at start-up by the
// composition (address_space.cpp) or the copy of a memory device
// (memory_device.cpp), read by the dump file (dump_file.cpp).
#pragma once

#include <stdint.h>

#include "platform/host/address_space.h"

// The 1 MiB snapshot; before mapSnapshot(), storage that sets up no pages.
extern uint8_t* snapshot;

// Gives the snapshot its pages (on a huge page where the system has one);
// once, before the first write of it.
void mapSnapshot();
