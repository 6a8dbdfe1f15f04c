// Reading CARDMAP's saved memory (platform/saved_memory.h) on the host: the
// header checked, the records laid out over C0000h to FFFFFh, the kept
// blocks copied from the file and the fills written, so that the snapshot
// holds the upper memory as CARDMAP saw it.
#include "platform/host/saved_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/address_space.h"
#include "platform/host/image_files.h"
#include "platform/host/signals.h"
#include "platform/saved_memory.h"

namespace {

namespace sm = savedMemory;

// The largest file a version 1 save can be: every record of one block, all
// kept, the blocks' bytes after a padding of up to 64 KB (no save of
// CARDMAP's pads more than 511 bytes).
constexpr uint32_t largestFile =
    sm::headerBytes + sm::blockCount * sm::recordBytes + 0x10000 + sm::blockCount * sm::blockBytes;

// Set together as the last step of a successful readSavedMemory, so a refused file leaves the
// values of the file before it.
CpuModel lastCpu = CpuModel::Class8086;
std::string lastDate;

// Low byte first, put together byte by byte, so neither the host's byte order nor an odd offset
// matters: 34h 12h gives 1234h.
uint16_t get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// The high word is widened before the shift; as a promoted int, a word of 8000h or more would be
// shifted into the sign bit.
uint32_t get32(const uint8_t* at) {
    return get16(at) | static_cast<uint32_t>(get16(at + 2)) << 16;
}

// The whole file, up to one byte more than the largest save (which tells a
// longer file); a FIFO waits for its writer, a Ctrl-C ends the wait.
bool readWholeFile(const std::string& file, std::vector<uint8_t>& bytes, std::string& reason) {
    const int fd = openForReading(file);
    if (fd < 0) {
        reason = strerror(errno);
        return false;
    }
    // A directory can be opened for reading and would fail only at the read, so it is refused
    // here, before the buffer is allocated.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        reason = strerror(EISDIR);
        close(fd);
        return false;
    }
    bytes.assign(largestFile + 1, 0);
    size_t length = 0;
    // One read may bring only part of the file, as from a pipe, so reading goes on until end of
    // file (0) or a full buffer.
    while (length < bytes.size()) {
        const ssize_t got = readRetrying(fd, bytes.data() + length, bytes.size() - length);
        if (got < 0) {
            // The text is taken before close(), which may change errno.
            reason = strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        length += static_cast<size_t>(got);
    }
    close(fd);
    bytes.resize(length);
    return true;
}

// The remainder keeps the text to two digits whatever byte the file holds: 7 gives "07", 123 gives
// "23".
std::string twoDigits(unsigned value) {
    char text[4];
    snprintf(text, sizeof text, "%02u", value % 100);
    return text;
}

} // namespace

bool startsAsSavedMemory(const uint8_t* bytes, uint32_t length) {
    // The length comes first, so that memcmp never reads past the end of a shorter input.
    return length >= sizeof sm::magic && memcmp(bytes, sm::magic, sizeof sm::magic) == 0;
}

// Every check that can refuse the file comes before the first write to the snapshot, so on false
// the snapshot and the notices are as the caller left them.
bool readSavedMemory(const std::string& file, uint8_t* snapshot, std::string& reason,
                     std::vector<std::string>& notices) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(file, bytes, reason)) {
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    if (length == 0) {
        reason = "file is empty";
        return false;
    }
    if (!startsAsSavedMemory(bytes.data(), length)) {
        reason = "not a memory saved by CARDMAP /SAVE (it does not start with CARDMAP and 1Ah)";
        if (length == sm::endAddress - sm::firstAddress) {
            reason += "; a 256 KB image of C0000 to FFFFF goes in with --rom C0000=FILE";
        }
        return false;
    }
    // The magic alone may fit in a shorter file; past this check the header fields can be read at
    // their fixed offsets.
    if (length < sm::headerBytes) {
        reason = "cut short: " + sizeText(length) + ", less than its " +
                 std::to_string(sm::headerBytes) + "-byte header";
        return false;
    }
    const uint8_t* head = bytes.data();
    const uint16_t version = get16(head + sm::versionAt);
    if (version != sm::version) {
        reason = "saved in version " + std::to_string(version) +
                 " of the format; this program reads version " + std::to_string(sm::version);
        return false;
    }
    const uint16_t headerBytes = get16(head + sm::headerBytesAt);
    const uint16_t records = get16(head + sm::recordCountAt);
    const uint8_t cpu = head[sm::cpuClassAt];
    const uint32_t declared = get32(head + sm::fileBytesAt);
    // A header longer than the known one is accepted, and the records are then looked for after
    // its stated length. Each record takes at least one block, so there cannot be more records
    // than blocks.
    if (headerBytes < sm::headerBytes || records == 0 || records > sm::blockCount ||
        cpu > sm::cpu80386) {
        reason = "its header does not hold together (header length " + std::to_string(headerBytes) +
                 ", " + std::to_string(records) + " records, processor class " +
                 std::to_string(cpu) + ")";
        return false;
    }
    const uint32_t tableEnd = headerBytes + static_cast<uint32_t>(records) * sm::recordBytes;
    // The record table must be there in full, since the loops below read it without looking at the
    // length again. Only the blocks after it may be cut short.
    if (length < tableEnd) {
        reason = "cut short: " + sizeText(length) + ", but its header says " + sizeText(declared) +
                 ", and its records end at byte " + std::to_string(tableEnd);
        return false;
    }
    // The records, checked before anything is placed: in address order,
    // within C0000h to FFFFFh, each of whole blocks.
    uint32_t next = sm::firstAddress;
    // Bytes that the kept blocks take up in the file; fill records add nothing.
    uint32_t dataBytes = 0;
    for (uint16_t i = 0; i < records; ++i) {
        const uint8_t* record = head + headerBytes + i * sm::recordBytes;
        const uint32_t address = get32(record + sm::recordAddressAt);
        const uint32_t blocks = get16(record + sm::recordBlocksAt);
        const uint8_t kind = record[sm::recordKindAt];
        const uint32_t end = address + blocks * sm::blockBytes;
        if (address < next || address % sm::blockBytes != 0 || blocks == 0 ||
            end > sm::endAddress || kind > sm::kindFill) {
            reason = "record " + std::to_string(i + 1) + " does not hold together (address " +
                     addressText(address) + ", " + std::to_string(blocks) + " blocks, kind " +
                     std::to_string(kind) + ")";
            return false;
        }
        // The next record may start here or higher, so gaps are allowed but overlaps are not:
        // after one that ends at C8000h, an address of C7E00h is refused.
        next = end;
        if (kind == sm::kindBytes) {
            dataBytes += blocks * sm::blockBytes;
        }
    }
    // Padding may lie between the table and the blocks. The declared size is compared with the
    // records, not with the file's real length, so that a cut file still gets through to be
    // placed.
    const uint32_t dataOffset = get32(head + sm::dataOffsetAt);
    if (dataOffset < tableEnd || declared != dataOffset + dataBytes) {
        reason = "its header says " + sizeText(declared) + " with the blocks from byte " +
                 std::to_string(dataOffset) + ", but its records end at byte " +
                 std::to_string(tableEnd) + " and hold " + sizeText(dataBytes);
        return false;
    }
    // Placed: what the file does not hold (beyond the records, or past
    // its end) reads FFh.
    memset(snapshot + sm::firstAddress, 0xFF, sm::endAddress - sm::firstAddress);
    // Position in the file of the next kept block; only records with kept bytes move it on.
    uint32_t at = dataOffset;
    uint32_t firstMissing = 0;
    for (uint16_t i = 0; i < records; ++i) {
        const uint8_t* record = head + headerBytes + i * sm::recordBytes;
        const uint32_t address = get32(record + sm::recordAddressAt);
        const uint32_t size = get16(record + sm::recordBlocksAt) * sm::blockBytes;
        // The fill value stands in the record itself, so a fill is placed whole even when the
        // file's blocks are cut short.
        if (record[sm::recordKindAt] == sm::kindFill) {
            memset(snapshot + address, record[sm::recordFillAt], size);
            continue;
        }
        // Testing `at` first keeps the unsigned subtraction from wrapping. With 1000 bytes in the
        // file, `at` 800 and size 512, 200 bytes are copied and the other 312 stay FFh.
        const uint32_t present = at >= length ? 0 : std::min(size, length - at);
        memcpy(snapshot + address, head + at, present);
        // 0 can mean "nothing missing yet" because kept blocks lie at C0000h or above. A record at
        // C8000h with 200 bytes present gives C80C8h.
        if (present < size && firstMissing == 0) {
            firstMissing = address + present;
        }
        // Moved on by the full size even after a short copy, so that the kept records after it
        // find nothing left to copy.
        at += size;
    }
    if (length < declared) {
        notices.push_back("--from-save " + file + ": " + sizeText(length) +
                          ", but its header says " + sizeText(declared) +
                          ": the file is cut short; " + addressText(firstMissing) +
                          " on, where it ends, reads FFh (copy it again from the vintage machine)");
    } else if (length > declared) {
        notices.push_back("--from-save " + file + ": " + sizeText(length) + ", longer than the " +
                          sizeText(declared) + " its header says; the rest is not read");
    }
    // The header check has refused classes above cpu80386, so the last case takes no unknown
    // value.
    lastCpu = cpu == sm::cpu8086    ? CpuModel::Class8086
              : cpu == sm::cpu80286 ? CpuModel::Class80286
                                    : CpuModel::Class80386;
    // Year as a word, then one byte each for month, day, hour, minute and second, not checked for
    // range: C9 07 0C 1F 17 3B 3A gives 1993-12-31 23:59:58.
    const uint8_t* date = head + sm::dateAt;
    lastDate = std::to_string(get16(date)) + "-" + twoDigits(date[2]) + "-" + twoDigits(date[3]) +
               " " + twoDigits(date[4]) + ":" + twoDigits(date[5]) + ":" + twoDigits(date[6]);
    return true;
}

// Class8086 until a file has been read, so it tells something only after readSavedMemory has
// returned true.
CpuModel savedMemoryCpu() {
    return lastCpu;
}

// Empty until a file has been read successfully.
std::string savedMemoryDate() {
    return lastDate;
}
