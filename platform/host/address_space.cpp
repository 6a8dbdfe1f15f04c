// The examined PC's real-mode address space: one 1 MiB snapshot, composed
// once at start-up from image files or copied from a memory device, so that
// every read during the run is stable and cannot fail.
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "checksum/crc32_slices.h"
#include "platform/far_bytes_by_peek.h"
#include "platform/host/address_space.h"
#include "platform/host/options.h"
#include "platform/host/saved_memory.h"
#include "platform/host/services.h"
#include "platform/host/signals.h"
#include "platform/host/unfinished_file.h"
#include "platform/host/writes.h"
#include "platform/platform.h"

std::string addressText(uint32_t address) {
    char text[8];
    snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
    return text;
}

namespace {

// The snapshot's storage, all 1 MiB of it written by a dump, is mapped with
// its pages already there: one page fault for each of 256 small pages
// would cost more than reading the dump. Where the system gives huge
// pages, one 2 MiB page holds it: setting up that one page costs a fraction
// of setting up 256 small ones.
constexpr size_t hugePageSize = 2u * 1024u * 1024u;

uint8_t* mapSnapshotOnHugePage() {
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
    // Twice the size, so that an aligned huge page lies inside; the rest is
    // given back.
    void* area = mmap(nullptr, 2 * hugePageSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
        return nullptr;
    }
    const uintptr_t areaStart = reinterpret_cast<uintptr_t>(area);
    const uintptr_t start = (areaStart + hugePageSize - 1) & ~(hugePageSize - 1);
    if (start > areaStart) {
        munmap(area, start - areaStart);
    }
    if (areaStart + hugePageSize > start) {
        munmap(reinterpret_cast<void*>(start + hugePageSize), areaStart + hugePageSize - start);
    }
    void* page = reinterpret_cast<void*>(start);
    if (madvise(page, hugePageSize, MADV_HUGEPAGE) != 0 ||
        madvise(page, addressSpaceSize, MADV_POPULATE_WRITE) != 0) {
        munmap(page, hugePageSize);
        return nullptr;
    }
    return static_cast<uint8_t*>(page);
#else
    return nullptr;
#endif
}

// Where no mapping can be had, and before the first compose: a run that
// reads no machine (help, too many parameters) sets up no pages.
uint8_t unmappedSnapshot[addressSpaceSize];
uint8_t* snapshot = unmappedSnapshot;

void mapSnapshot() {
    if (snapshot != unmappedSnapshot) {
        return;
    }
    if (uint8_t* onHugePage = mapSnapshotOnHugePage()) {
        snapshot = onHugePage;
        return;
    }
    void* pages = mmap(nullptr, addressSpaceSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages != MAP_FAILED) {
        snapshot = static_cast<uint8_t*>(pages);
    }
}

std::string describeErrno(int errorNumber) {
    return strerror(errorNumber);
}

std::string sizeText(uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// read(), retried when a signal other than Ctrl-C interrupts it; -1 with
// errno on an error.
ssize_t readRetrying(int fd, void* buffer, size_t count) {
    ssize_t got;
    do {
        got = waitingCall([&] { return read(fd, buffer, count); });
    } while (got < 0 && errno == EINTR);
    return got;
}

// open() for reading the same way: a FIFO waits for its writer.
int openForReading(const std::string& file) {
    int fd;
    do {
        fd = waitingCall([&] { return open(file.c_str(), O_RDONLY | O_CLOEXEC); });
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads a whole image file of at most `limit` bytes into `target` in large
// reads. Works for pipes too; a regular file's size is checked first so the
// message can give it. On failure `reason` holds the system's or our reason.
bool readImage(const std::string& file, uint8_t* target, uint32_t limit, uint32_t& length,
               std::string& reason) {
    int fd = openForReading(file);
    if (fd < 0) {
        reason = describeErrno(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > limit) {
        reason =
            "file is larger than 1 MiB (" + sizeText(static_cast<uint64_t>(info.st_size)) + ")";
        close(fd);
        return false;
    }
    length = 0;
    for (;;) {
        // Once the target is full, one more byte means the file is too large.
        const bool full = length == limit;
        uint8_t extra;
        ssize_t got =
            full ? readRetrying(fd, &extra, 1) : readRetrying(fd, target + length, limit - length);
        if (got < 0) {
            reason = describeErrno(errno);
            close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        if (full) {
            reason = "file is larger than 1 MiB";
            close(fd);
            return false;
        }
        length += static_cast<uint32_t>(got);
    }
    close(fd);
    if (length == 0) {
        // Nothing at all is a failed transfer, not a machine without ROMs.
        reason = "file is empty";
        return false;
    }
    return true;
}

// A memory device may answer a read of an unbacked page with a bus error;
// while the mapping is copied such a fault ends the copy with a message
// instead of the process.
sigjmp_buf copyFault;
volatile sig_atomic_t copyFaultSignal = 0;

void onCopyFault(int signal) {
    copyFaultSignal = signal;
    siglongjmp(copyFault, 1);
}

// Copies the first MiB of a memory device (or of a file standing in for
// one) into the snapshot through a read-only mapping; plain read() of
// /dev/mem gives zeros on some kernels.
bool readDevice(const std::string& file, std::string& reason, bool& regularFile) {
    int fd = openForReading(file);
    if (fd < 0) {
        reason = describeErrno(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        reason = describeErrno(errno);
        close(fd);
        return false;
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) < addressSpaceSize) {
        // A mapping past the end of a file would fault on first touch.
        reason = "file is shorter than 1 MiB (" + sizeText(static_cast<uint64_t>(info.st_size)) +
                 "); a shorter image goes with --from-dump";
        close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = describeErrno(EISDIR);
        close(fd);
        return false;
    }
    regularFile = S_ISREG(info.st_mode);
    void* mapping = mmap(nullptr, addressSpaceSize, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        reason = "cannot map it: " + describeErrno(errno);
        close(fd);
        return false;
    }
    struct sigaction fault {};
    struct sigaction oldBus {};
    struct sigaction oldSegv {};
    fault.sa_handler = onCopyFault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGBUS, &fault, &oldBus);
    sigaction(SIGSEGV, &fault, &oldSegv);
    bool copied = false;
    if (sigsetjmp(copyFault, 1) == 0) {
        memcpy(snapshot, mapping, addressSpaceSize);
        copied = true;
    }
    sigaction(SIGBUS, &oldBus, nullptr);
    sigaction(SIGSEGV, &oldSegv, nullptr);
    munmap(mapping, addressSpaceSize);
    close(fd);
    if (!copied) {
        reason = std::string("reading the mapping failed (") + strsignal(copyFaultSignal) + ")";
        return false;
    }
    return true;
}

bool liveHostIsX86() {
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

const char* dumpHint = "; to examine a dump made with --dump-bin instead: "
                       "cardpeek --from-dump FILE --cpu TYPE";

bool readLive(const MachineOptions& options, std::string& error,
              std::vector<std::string>& notices) {
    const std::string& file = options.devMemFile;
    if (options.source == SourceKind::LiveDefault && !liveHostIsX86()) {
        error = file + ": this computer is not an x86 PC, its memory holds no PC address space" +
                dumpHint;
        return false;
    }
    if (options.cpu == CpuModel::Live && !liveHostIsX86()) {
        error = file + ": this computer is not an x86 PC, so its processor cannot be tested; "
                       "give --cpu TYPE";
        return false;
    }
    std::string reason;
    bool regularFile = false;
    if (readDevice(file, reason, regularFile)) {
        // A file saved from a memory device (or any dump) says nothing of
        // the processor of the machine it came from, yet the report would
        // judge it by this computer's own. (The ROM map and --dump-bin need
        // no processor.)
        if (regularFile && options.cpu == CpuModel::Live && !options.romMap &&
            options.dumpBinFile.empty()) {
            notices.push_back("--dev-mem " + file +
                              ": a regular file: the CPU class is this computer's; give --cpu, "
                              "or use --from-dump");
        }
        return true;
    }
    std::string subject = options.source == SourceKind::DevMem ? "--dev-mem " + file : file;
    error = subject + ": " + reason;
    if (options.source == SourceKind::LiveDefault) {
        int uid = static_cast<int>(geteuid());
        if (access(file.c_str(), F_OK) != 0) {
            error += " (this system has no memory device)";
        } else if (uid != 0) {
            error += " (reading it needs root)";
        }
        error += dumpHint;
    }
    return false;
}

// The expansion-ROM mark and the size byte at offset 2, in 512-byte units.
constexpr uint8_t romMarkFirst = 0x55;
constexpr uint8_t romMarkSecond = 0xAA;
constexpr uint32_t romSizeUnit = 512;
// Expansion ROMs start at 2 KB boundaries and are a multiple of 2 KB long.
constexpr uint32_t romBlock = 2048;

bool hasRomMark(const uint8_t* image, uint32_t length) {
    return length >= 3 && image[0] == romMarkFirst && image[1] == romMarkSecond;
}

// A ROM image that ends before the size its own header declares: a cut
// transfer or read-out. The report then judges whatever lies behind the
// image as the rest of the ROM, and finds a bad checksum or no ROM at all.
void noteShortRom(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                  std::vector<std::string>& notices) {
    if (!hasRomMark(image, length)) {
        return;
    }
    const uint32_t declared = image[2] * romSizeUnit;
    if (length >= declared) {
        return;
    }
    notices.push_back(rom.option + ": " + sizeText(length) + ", but its size byte declares " +
                      std::to_string(declared) +
                      "; the rest of the ROM is missing from the image (a cut transfer or "
                      "read-out?)");
}

// The smallest block, a multiple of 2 KB, that the whole image repeats at
// least twice; 0 for none. An image of one byte value throughout (an erased
// EEPROM) is left out: it holds no ROM to repeat.
uint32_t repeatedBlock(const uint8_t* image, uint32_t length) {
    if (std::all_of(image, image + length, [image](uint8_t byte) { return byte == image[0]; })) {
        return 0;
    }
    for (uint32_t block = romBlock; block <= length / 2; block += romBlock) {
        if (length % block != 0) {
            continue;
        }
        if (memcmp(image, image + block, length - block) == 0) {
            return block;
        }
    }
    return 0;
}

// A read-out of an EEPROM larger than the part that the card decodes holds
// the ROM once for each such part: the report then finds it at several
// addresses.
void noteRepeatedRom(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                     std::vector<std::string>& notices) {
    const uint32_t block = repeatedBlock(image, length);
    if (block == 0) {
        return;
    }
    notices.push_back(rom.option + ": " + sizeText(length) + ", the same " + std::to_string(block) +
                      "-byte block " + std::to_string(length / block) +
                      " times: the card decodes only part of an EEPROM, so a read-out of a "
                      "larger one holds the ROM once for each part; place one copy (its first " +
                      std::to_string(block) + " bytes)");
}

// A file given as a dump that is not one from 00000: a saved memory of
// CARDMAP /SAVE, or an image of C0000 to FFFFF alone (as CARDMAP.BIN once
// was): 256 KB that end as the upper memory does, with the far jump (EAh)
// of the processor's start address FFFF0 at its offset 3FFF0. The line
// that names the right option, or empty.
std::string otherKindOfImage(const std::string& file, const uint8_t* image, uint32_t length) {
    if (startsAsSavedMemory(image, length)) {
        return "--from-dump " + file +
               ": a memory saved by CARDMAP /SAVE, not a dump from 00000; read it with "
               "--from-save " +
               file;
    }
    constexpr uint32_t upperMemorySize = addressSpaceSize - 0xC0000;
    constexpr uint32_t startJumpAt = 0xFFFF0 - 0xC0000;
    if (length == upperMemorySize && image[startJumpAt] == 0xEA) {
        return "--from-dump " + file +
               ": 262144 bytes, the size of upper memory (C0000 to FFFFF) alone, not a dump "
               "from 00000; place it with --rom C0000=" +
               file;
    }
    return "";
}

const char* cpuClassName(CpuModel model) {
    switch (model) {
    case CpuModel::Class8086:
        return "the 8086 class";
    case CpuModel::Class80286:
        return "the 80286";
    case CpuModel::Class80386:
    case CpuModel::Live:
        break;
    }
    return "80386 or later";
}

// An explicit --cpu is taken over the class that the saved memory names;
// where the two differ, a line says so.
void noteCpuOverSave(const MachineOptions& options, std::vector<std::string>& notices) {
    if (options.cpu == CpuModel::Live || options.cpu == savedMemoryCpu()) {
        return;
    }
    notices.push_back("--cpu " + options.cpuSpelling + ": --from-save " + options.saveFile +
                      " was saved on a machine whose FLAGS test found " +
                      cpuClassName(savedMemoryCpu()) + "; the report takes --cpu, " +
                      cpuClassName(options.cpu));
}

bool composeImage(const MachineOptions& options, std::string& error,
                  std::vector<std::string>& notices) {
    std::string reason;
    uint32_t length = 0;
    if (!options.dumpFile.empty()) {
        if (!readImage(options.dumpFile, snapshot, addressSpaceSize, length, reason)) {
            error = "--from-dump " + options.dumpFile + ": " + reason;
            return false;
        }
        // A saved upper memory taken for a dump from 00000 would put the
        // card's ROM at 10000: said, and under --check refused.
        if (const std::string other = otherKindOfImage(options.dumpFile, snapshot, length);
            !other.empty()) {
            if (options.check) {
                error = other + " (--check judges no such run)";
                return false;
            }
            notices.push_back(other);
        } else if (length < addressSpaceSize) {
            // A cut transfer would otherwise look like a machine with less in it.
            notices.push_back("--from-dump " + options.dumpFile + ": " + sizeText(length) +
                              ", covering " + addressText(0) + " to " + addressText(length - 1) +
                              " only; " + addressText(length) + " to FFFFF reads FFh");
        }
    }
    // What the dump does not cover reads FFh, like an empty ROM socket.
    memset(snapshot + length, 0xFF, addressSpaceSize - length);
    if (!options.saveFile.empty() &&
        !readSavedMemory(options.saveFile, snapshot, reason, notices)) {
        error = "--from-save " + options.saveFile + ": " + reason;
        return false;
    }
    if (!options.saveFile.empty()) {
        noteCpuOverSave(options, notices);
    }
    // Read each image aside first so a failed one leaves no half placement.
    static uint8_t image[addressSpaceSize];
    for (const RomPlacement& rom : options.roms) {
        if (!readImage(rom.file, image, addressSpaceSize, length, reason)) {
            error = rom.option + ": " + reason;
            return false;
        }
        uint32_t address = rom.isBios ? addressSpaceSize - length : rom.address;
        if (!rom.isBios && address + length > addressSpaceSize) {
            error = rom.option + ": a ROM of " + sizeText(length) +
                    " at this address does not fit below 100000 (it may hold at most " +
                    sizeText(addressSpaceSize - address) + ")";
            return false;
        }
        memcpy(snapshot + address, image, length);
        if (!rom.isBios) {
            noteShortRom(rom, image, length, notices);
            noteRepeatedRom(rom, image, length, notices);
        }
    }
    return true;
}

} // namespace

bool composeAddressSpace(const MachineOptions& options, std::string& error,
                         std::vector<std::string>& notices) {
    notices.clear();
    mapSnapshot();
    if (options.source == SourceKind::Image) {
        return composeImage(options, error, notices);
    }
    return readLive(options, error, notices);
}

bool dumpAddressSpace(const std::string& file, std::string& error) {
    // Removed if the run ends before it is complete.
    int fd = createUnfinishedFile(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "--dump-bin " + file + ": " + describeErrno(errno);
        if (errno == EEXIST) {
            error += " (an existing file is never overwritten)";
        }
        return false;
    }
    bool written = writeAll(fd, reinterpret_cast<const char*>(snapshot), addressSpaceSize);
    int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        removeUnfinishedFile();
        error = "--dump-bin " + file + ": " + describeErrno(writeError);
        return false;
    }
    checkInterrupt(); // a Ctrl-C during the close: the file is removed, exit 255
    unfinishedFileDone();
    return true;
}

uint8_t peekByte(uint16_t segment, uint16_t offset) {
    uint32_t physical = (static_cast<uint32_t>(segment) * 16u + offset) & (addressSpaceSize - 1);
    return snapshot[physical];
}

namespace {

const uint8_t* snapshotRun(uint16_t segment, uint16_t offset, uint32_t count) {
    return runOfImage(snapshot, segment, offset, count);
}

} // namespace

void sumFarBytes(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count) {
    if (const uint8_t* bytes = snapshotRun(segment, offset, count)) {
        for (uint16_t i = 0; i < count; ++i) {
            sum += bytes[i];
        }
        return;
    }
    sumBytesByPeek(sum, segment, offset, count);
}

void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count) {
    if (const uint8_t* bytes = snapshotRun(segment, offset, count)) {
        crc = crc32Sliced(crc, bytes, count);
        return;
    }
    crc32BytesByPeek(crc, segment, offset, count, crc32Table);
}

bool findFarByte(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value) {
    if (offset > last) {
        return false;
    }
    const uint32_t span = static_cast<uint32_t>(last) - offset + 1;
    if (const uint8_t* bytes = snapshotRun(segment, offset, span)) {
        const void* hit = memchr(bytes, value, span);
        if (hit == nullptr) {
            return false;
        }
        offset = static_cast<uint16_t>(offset + (static_cast<const uint8_t*>(hit) - bytes));
        return true;
    }
    return findByteByPeek(segment, offset, last, value);
}

bool skipFarBytes(uint16_t segment, uint16_t& offset, uint16_t last, const SkipSearch& search) {
    if (offset > last) {
        return false;
    }
    const uint32_t places = static_cast<uint32_t>(last) - offset + 1;
    if (const uint8_t* bytes = snapshotRun(segment, offset, places + search.reach)) {
        uint32_t at = 0;
        while (at < places) {
            uint8_t skip = search.skips[bytes[at + search.reach]];
            if (skip == 0) {
                if (bytes[at] == search.first) {
                    offset = static_cast<uint16_t>(offset + at);
                    return true;
                }
                skip = search.candidateSkip;
            }
            at += skip;
        }
        offset = static_cast<uint16_t>(offset + at);
        return false;
    }
    return skipBytesByPeek(segment, offset, last, search);
}

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    uint8_t low = peekByte(segment, offset);
    uint8_t high = peekByte(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(low | (high << 8));
}
