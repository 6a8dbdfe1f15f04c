// Report section 1: the CPU type and the motherboard class it implies.
#pragma once

#include "format/text.h"

extern const char cpuText8086[];  // "8086/8088/80186/80188/V20/V30"
extern const char cpuText80286[]; // "80286"
extern const char cpuText80386[]; // "80386 or later"

// The CPU type of report section 1: written by it (cpu_class.cpp), read by
// report section 2 (bios_id_section.cpp) for the class check.
extern Text cpuTypeText;
void resetCpuClassState(); // cpuTypeText empty

// The FLAGS test: which of bits 12 to 15 can be cleared and set.
Text getCpuType();
void sectionMotherboardClass();
// The CPU type line and the class line for whatever cpuTypeText holds.
void writeCpuTypeLines();
