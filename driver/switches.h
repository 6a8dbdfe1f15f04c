// Command-line switches and the help text.
#pragma once

#include "format/text.h"

Text getUpperCaseString(const Text& text);
// Parameter 1 is "?" or "/?" as typed, or "/HELP" in any letter case.
bool isHelpRequest();
void showHelp();
// Sets noPause, copyToFile and noMbCheck from the parameters (at most three
// in a run that gets here).
void readSwitches();
