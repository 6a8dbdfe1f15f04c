// The real machine under DOS: reads of the 1 MB real-mode address space and
// the FLAGS test on the processor the program runs on.
#include "platform/dos.h"
#include "platform/platform.h"

namespace {

// Reads one byte through FS, which nothing else in the program uses. The
// segment and offset are first turned into a physical address, wrapped at
// 1 MiB as on an 8088 (so FFFF:0010 reads 00000h whatever the A20 gate
// does), and then into the segment and offset 0..15 of that address.
uint8_t readPhysical(uint32_t address) {
    address &= 0xFFFFFu;
    const uint16_t segment = static_cast<uint16_t>(address >> 4);
    const uint32_t offset = address & 0xFu;
    uint8_t value;
    __asm__ volatile("movw %w1, %%fs\n\t"
                     "movb %%fs:(%2), %0"
                     : "=q"(value)
                     : "r"(segment), "r"(offset)
                     : "memory");
    return value;
}

uint32_t physicalAddress(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

} // namespace

uint8_t peekByte(uint16_t segment, uint16_t offset) {
    return readPhysical(physicalAddress(segment, offset));
}

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    const uint8_t low = readPhysical(physicalAddress(segment, offset));
    const uint8_t high = readPhysical(physicalAddress(segment, static_cast<uint16_t>(offset + 1)));
    return static_cast<uint16_t>(low | (high << 8));
}

// PUSHF/POPF on the real processor's 16-bit FLAGS; bits 0 to 11 are loaded
// back as read, and FLAGS is put back as it was found afterwards.
uint16_t probeFlags(bool setHighBits) {
    uint16_t result;
    uint16_t saved;
    uint16_t scratch;
    // Bits 12 to 15 are cleared, then ORed with `high`.
    const uint16_t high = setHighBits ? 0xF000 : 0x0000;
    __asm__ volatile("pushfw\n\t"
                     "popw %w1\n\t"
                     "movw %w1, %w2\n\t"
                     "andw $0x0FFF, %w2\n\t"
                     "orw %w3, %w2\n\t"
                     "pushw %w2\n\t"
                     "popfw\n\t"
                     "pushfw\n\t"
                     "popw %w0\n\t"
                     "pushw %w1\n\t"
                     "popfw"
                     : "=&r"(result), "=&r"(saved), "=&r"(scratch)
                     : "r"(high)
                     : "cc", "memory");
    return result;
}

uint16_t programSegment() {
    uint16_t segment;
    __asm__("movw %%ds, %0" : "=r"(segment));
    return segment;
}
