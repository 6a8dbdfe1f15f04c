// Image files read whole (image_files.cpp) for the composition of the
// address space and the copy of a memory device, and the texts that their
// messages share.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

// The system's text for an errno value.
std::string describeErrno(int errorNumber);

// "1 byte", "4096 bytes".
std::string sizeText(uint64_t bytes);

// read(), retried when a signal other than Ctrl-C interrupts it; -1 with
// errno on an error.
ssize_t readRetrying(int fd, void* buffer, size_t count);

// open() for reading the same way: a FIFO waits for its writer.
int openForReading(const std::string& file);

// Reads a whole image file of at most `limit` bytes into `target` in large
// reads. Works for pipes too; a regular file's size is checked first so the
// message can give it. On failure `reason` holds the system's or our reason.
bool readImage(const std::string& file, uint8_t* target, uint32_t limit, uint32_t& length,
               std::string& reason);
