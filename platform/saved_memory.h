// The saved memory file that CARDMAP /SAVE writes (CARDMAP.BIN) and the
// host program reads with --from-save: the upper memory area, C0000h to
// FFFFFh, in 2 KB blocks, of which only those that hold anything carry
// their bytes, with the processor class that CARDMAP's FLAGS test found and
// the date of the save. All numbers are little-endian.
//
//   header, 32 bytes:
//     0   8  magic "CARDMAP" and 1Ah (so that TYPE stops after the name)
//     8   2  version, 1
//    10   2  header length in bytes, 32 (a reader skips what it does not know)
//    12   2  number of records
//    14   1  processor class: 0 the 8086 class, 1 the 80286, 2 80386 or later
//    15   1  0
//    16   2  year, then 1 byte each: month, day, hour, minute, second, 0
//    24   4  length of the whole file in bytes
//    28   4  offset in the file of the first kept byte: the end of the
//            records, with 0 bytes up to a multiple of 512
//   records, 8 bytes each, in address order, covering C0000h to FFFFFh:
//     0   4  physical address of the record's first block (a multiple of 2 KB)
//     4   2  number of 2 KB blocks
//     6   1  kind: 0 the blocks' bytes follow the records, 1 every byte of
//            the blocks is the fill byte
//     7   1  fill byte (kind 1), 0 (kind 0)
//   then, from that offset on, the bytes of the records of kind 0, in record
//   order. On whole 512-byte sectors of the file, they go from memory to the
//   disk without DOS copying each sector through a buffer of its own.
//
// A block whose 2048 bytes are all FFh or all 00h (an empty socket, a gap)
// is a fill; every other block, ROM or anything else, is kept as it is.
#pragma once

#include <stdint.h>

namespace savedMemory {

constexpr char magic[8] = {'C', 'A', 'R', 'D', 'M', 'A', 'P', 0x1A};
constexpr uint16_t version = 1;
constexpr uint16_t headerBytes = 32;
constexpr uint16_t recordBytes = 8;

constexpr uint32_t firstAddress = 0xC0000;
constexpr uint32_t endAddress = 0x100000;
constexpr uint32_t blockBytes = 2048;
constexpr uint16_t blockCount = (endAddress - firstAddress) / blockBytes; // 128

// Offsets into the header.
constexpr uint16_t versionAt = 8;
constexpr uint16_t headerBytesAt = 10;
constexpr uint16_t recordCountAt = 12;
constexpr uint16_t cpuClassAt = 14;
constexpr uint16_t dateAt = 16;
constexpr uint16_t fileBytesAt = 24;
constexpr uint16_t dataOffsetAt = 28;
// The kept bytes start at a multiple of this offset in the file.
constexpr uint16_t dataAlignment = 512;

// Offsets into a record.
constexpr uint16_t recordAddressAt = 0;
constexpr uint16_t recordBlocksAt = 4;
constexpr uint16_t recordKindAt = 6;
constexpr uint16_t recordFillAt = 7;

enum CpuClass : uint8_t { cpu8086 = 0, cpu80286 = 1, cpu80386 = 2 };
enum RecordKind : uint8_t { kindBytes = 0, kindFill = 1 };

} // namespace savedMemory
