// A file being written that must not be left behind by a run that fails
// (unfinished_file.cpp): it is removed when the run ends by a run-time
// error, by Ctrl-C or by an ending signal. For the log (log_file.cpp) and
// the address-space dump (dump_file.cpp), which create it; the run's
// end (services.cpp) and the signal handlers (signals.cpp) remove it.
#pragma once

#include <signal.h>

// At most one at a time; `name` must stay valid until done. Creates the new
// file `name` (open with `flags` and O_CREAT | O_EXCL, mode 0666 less the
// umask) as that file, known to the signal handlers from the moment it
// exists; its descriptor, or -1 with errno set.
int createUnfinishedFile(const char* name, int flags);
void unfinishedFileDone();
// Removes the unfinished file, if any; safe inside a signal handler.
void removeUnfinishedFile();

// Every signal that could end the run waits while this lives: from just
// before a file comes into being or changes its name until the handlers
// know of it. Faults of the processor are left out: they cannot wait.
// errno is kept.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous_;
};
