// The three switches and the help text. A switch is the whole parameter,
// compared after upper-casing; anything else on the command line is ignored.
#include "driver/switches.h"

#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/run_flags.h"

namespace {

// 1 when any of parameters 1 to 4 is the switch, in any letter case (a run
// that reads its switches has at most three), otherwise 0: the value of
// the flag it sets. (As a bool the DOS build's code grows.)
uint8_t switchGiven(const char* name) {
    uint8_t given = 0;
    for (uint16_t position = 1; position <= 4; ++position) {
        if (getUpperCaseString(paramString(position)) == name) {
            given = 1;
        }
    }
    return given;
}

} // namespace

Text getUpperCaseString(const Text& text) {
    Text result = text;
    for (uint16_t i = 0; i < result.length; ++i) {
        const char c = result.chars[i];
        if (c >= 'a' && c <= 'z') {
            result.chars[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

bool isHelpRequest() {
    const Text first = paramString(1);
    return first == "?" || first == "/?" || getUpperCaseString(first) == "/HELP";
}

void showHelp() {
    writeLnScreen("");
    writeLnScreen("Command line switches/options:");
    writeLnScreen("");
    writeLnScreen("/FILE       Screen output will be copied to a file named CARDPEEK.TXT");
    writeLnScreen("");
    writeLnScreen("/NOPAUSE    Program will not pause for user acknowledgment.");
    writeLnScreen("");
    writeLnScreen("/NOMBCHECK  Program will not try to ID the motherboard's BIOS ROM.");
    writeLnScreen("");
}

void readSwitches() {
    noPause = switchGiven("/NOPAUSE");
    copyToFile = switchGiven("/FILE");
    noMbCheck = switchGiven("/NOMBCHECK");
}
