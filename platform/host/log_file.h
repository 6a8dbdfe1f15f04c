// The log on the host (log_file.cpp): the core writes it through platform.h;
// the process exit (services.cpp) gives the closed log its name once the
// whole report is out.
#pragma once

// Renames the closed log over CARDPEEK.TXT, where a run closed one; an error
// ends the run as a run-time error.
void nameFinishedLog();
