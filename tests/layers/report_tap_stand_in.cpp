// The one call that runs upward today, known and named: the host console
// passes the report to --check's reading of it (platform/host/report_tap.h),
// which the host program defines (programs/cardpeek/findings.cpp). The
// layers' link stands empty functions in for the program's. Built only
// while the tap's header exists: when --check takes the run's outcome from
// the core and the tap goes, this file goes too.
#include "platform/host/report_tap.h"

void noteReportColor(uint8_t) {}
void noteReportText(const char*, uint16_t) {}
void noteReportLineEnd() {}
