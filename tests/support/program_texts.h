// Texts of the program that unit and end-to-end tests both expect whole,
// each written out once.
#pragma once

#include <string>

namespace program_texts {

// The help that ?, /? and /HELP show.
inline const std::string help =
    "\n"
    "Command line switches/options:\n"
    "\n"
    "/FILE       Screen output will be copied to a file named CARDPEEK.TXT\n"
    "\n"
    "/NOPAUSE    Program will not pause for user acknowledgment.\n"
    "\n"
    "/NOMBCHECK  Program will not try to ID the motherboard's BIOS ROM.\n"
    "\n";

// What ends a run with more than three parameters.
inline const std::string tooManyParameters =
    "\nMore than 3 parameters in command line.\nAborting ...\n";

// The self-test line of the start-up banner when the buffers pass.
inline const std::string selfTestPassed = "Testing this program's data buffers ... PASSED\n";

// The prompt of every pause, up to the cursor.
inline const std::string keyPrompt = "Press a key to continue ";

// The end of the notice that the log is being written, where the run waits
// for a key before it creates the log.
inline const std::string logNotice = "to a file named CARDPEEK.TXT\n\n";

} // namespace program_texts
