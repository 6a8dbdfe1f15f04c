// The report as the core writes it, passed on by the console (console.cpp)
// to the program that reads its findings off it (the host program's
// findings.cpp defines these): text, line ends and colour codes, before the
// console decides what the terminal gets, so that the findings are read off
// the very bytes of the report.
#pragma once

#include <stdint.h>

void noteReportColor(uint8_t code);
void noteReportText(const char* chars, uint16_t count);
void noteReportLineEnd();
