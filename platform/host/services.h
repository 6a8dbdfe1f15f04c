// The host's run services beyond platform.h (services.cpp): the program's
// parameters and processor model, set by the program's main; the run-time
// error that ends the process, for every file of the host platform; and the
// unfinished file that a failed run must not leave, for the log
// (services.cpp) and the address-space dump (address_space.cpp), removed
// by the signal handlers (signals.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/host/options.h"

// The program's own parameters: the arguments joined with blanks and split
// again at every run of characters 32 or below.
void setProgramParameters(const std::vector<std::string>& args);
void setCpuModel(CpuModel model);
// Ends the process with "Runtime error N (text)" on standard error and N as
// exit code, after the terminal has been put back.
[[noreturn]] void runtimeError(int errorNumber);

// A file being written that must not be left behind by a run that fails:
// it is removed when the run ends by a run-time error, by Ctrl-C or by an
// ending signal. At most one at a time; `name` must stay valid until done.
// Creates the new file `name` (open with `flags` and O_CREAT | O_EXCL,
// mode 0666 less the umask) as that file, known to the signal handlers
// from the moment it exists; its descriptor, or -1 with errno set.
int createUnfinishedFile(const char* name, int flags);
void unfinishedFileDone();
// Removes the unfinished file, if any; safe inside a signal handler.
void removeUnfinishedFile();
