// The host's run services beyond platform.h (services.cpp): the program's
// parameters, set by the program's main, and the run-time error that ends
// the process, for every file of the host platform and the program.
#pragma once

#include <string>
#include <vector>

// The program's own parameters: the arguments joined with blanks and split
// again at every run of characters 32 or below.
void setProgramParameters(const std::vector<std::string>& args);
// Ends the process with "Runtime error N (text)" on standard error and N as
// exit code, after the terminal has been put back.
[[noreturn]] void runtimeError(int errorNumber);
