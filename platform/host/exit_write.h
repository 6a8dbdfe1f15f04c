// The write of the way out (exit_write.cpp): for errors, Ctrl-C and the
// signal handlers, beneath everything else of the host platform that
// writes, so that the terminal and the signal handling can use it.
#pragma once

#include <stddef.h>

// Writes what it can and gives up at the first error or signal, without
// retrying. Safe inside a signal handler.
void writeForExit(int fd, const char* bytes, size_t count);
