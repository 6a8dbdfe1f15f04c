// Builds test machines: a 1 MiB address space where empty space reads FFh,
// ROM images placed at physical addresses, checksums fixed up, and the
// CRC-32 of a range forced to a wanted value through four free bytes
// (CRC-32 is affine over GF(2), so four bytes can steer it anywhere).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t addressSpaceSize = 1u << 20;

Bytes emptyAddressSpace(); // 1 MiB of FFh

void place(Bytes& space, uint32_t address, const Bytes& rom);
void putText(Bytes& space, uint32_t address, const std::string& text);

uint32_t crc32(const uint8_t* data, size_t length);
uint8_t byteSum(const uint8_t* data, size_t length);

// Sets the byte at fixAt (inside the range) so that the range sums to 0 mod 256.
void fixChecksum(Bytes& data, size_t start, size_t length, size_t fixAt);
// Sets the four bytes at patchAt..patchAt+3 (inside the range) so that the
// CRC-32 of the range equals wanted.
void forceCrc32(Bytes& data, size_t start, size_t length, size_t patchAt, uint32_t wanted);

// The file CARDMAP /SAVE writes for the upper memory (C0000h to FFFFFh) of
// `space`: each 2 KB block of all FFh or all 00h a fill, every other block
// kept (from byte 512 of the file on, or a later multiple of 512), runs of
// blocks of one kind in one record; `cpuClass` 0 for the 8086
// class, 1 for the 80286, 2 for 80386 or later.
Bytes savedMemoryFile(const Bytes& space, uint8_t cpuClass);

// A motherboard BIOS for FE000h..FFFFFh: 8 KB of FFh with the model byte
// at its offset 1FFEh and a date text at 1FF5h.
Bytes motherboardBios(uint8_t modelByte = 0xFE, const std::string& date = "01/10/86");
// The same, with its CRC-32 forced to a key of the known-BIOS table through
// the four bytes at offset 1000h (FF000h), which the report never reads.
Bytes knownBios(uint32_t crcKey, uint8_t modelByte = 0xFE, const std::string& date = "01/10/86");
constexpr uint32_t biosAddress = 0xFE000;
// An empty address space with this motherboard BIOS at biosAddress.
Bytes machineWithBios(const Bytes& bios);

struct FdcRomLayout {
    uint8_t sizeByte = 0x10;       // 8 KB
    size_t length = 8192;          // bytes of the image
    uint16_t signatureAt = 0x1396; // 0 for no signature
    std::string version = "2.2. "; // what follows the signature
    bool mark = true;              // 55h AAh at the start
    bool checksumFixed = true;     // sum of sizeByte*512 bytes is 0
};
// A Multi-Floppy BIOS image; with checksumFixed the last byte of the
// declared size makes its 8-bit sum 00.
Bytes multiFloppyRom(const FdcRomLayout& layout = FdcRomLayout());

// The configuration block of a Multi-Floppy BIOS (release 2.6 and later),
// in the last 64 bytes of its 8 KB image. The defaults: a 1.44 MB drive and
// a 360 KB drive on the primary controller at 3F0h, IRQ 6, DMA 2, the
// secondary absent, the prompt on boot for 3000 ms, the stubs INT AFh and
// INT AEh.
struct FdcConfigBlock {
    uint8_t drives[8][4] = {{4, 0, 0, 0}, {1, 0, 1, 0}};
    struct Fdc {
        uint16_t base;
        uint8_t irq;
        uint8_t dma;
    } fdcs[2] = {{0x3F0, 6, 2}, {0, 0, 0}};
    uint16_t delay = 3000;
    uint8_t flags = 0x04;
    uint8_t timerInt = 0xAF;
    uint8_t bootInt = 0xAE;
};
// Writes the block into an 8 KB image and makes its 8-bit sum 00 again
// through the correction byte at 1FC0h, as the configuration program does.
void putFdcConfig(Bytes& rom, const FdcConfigBlock& block);
// Forces the CRC-32 of the image's first 1F80h bytes (its code, which keys
// the known builds) to `key` through four bytes at 0100h, then makes the
// sum 00 again through the byte at 1FC0h.
void forceFdcCodeCrc(Bytes& rom, uint32_t key);

// The shortest start of a Multi-Floppy BIOS that the search takes: 55h AAh,
// the size byte 10h, five FFh, then the full signature and "2.2. " at
// offset 8, the first place the search looks.
Bytes markedSignature();

// Any other expansion ROM (a video, disk or network card's): 55h AAh, the
// size byte, a far return as its initialisation, `text` at offset 5 and
// otherwise bytes that are neither printable nor FFh nor 00h. The image is
// `length` bytes long (0: the declared size) and its last byte makes its
// 8-bit sum `checksum`.
Bytes expansionRom(uint8_t sizeByte, const std::string& text, uint8_t checksum = 0,
                   size_t length = 0);

void writeFile(const std::string& path, const Bytes& bytes);

} // namespace image
