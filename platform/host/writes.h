// Writes to file descriptors on the host (writes.cpp), for every file of
// the host platform and the program's --rom-map.
#pragma once

#include <stddef.h>

// Writes all bytes to a file descriptor, retrying after other signals and
// short writes; false with errno set on an error.
bool writeAll(int fd, const char* bytes, size_t count);
// For the way out (errors, Ctrl-C, signals): writeForExit
// (platform/host/exit_write.h).
