// The loops over far memory for the recording platform of the tests: plain
// loops over peekByte, so that every read is seen. The host reads its
// snapshot directly (platform/host/address_space.cpp), the DOS build runs
// 8086 string instructions (platform/dos/far_bytes.*).
#include "checksum/crc32_table.h"
#include "platform/platform.h"

void sumFarBytes(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        sum += peekByte(segment, static_cast<uint16_t>(offset + i));
    }
}

void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = peekByte(segment, static_cast<uint16_t>(offset + i));
        crc = crc32Table.entries[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
}

bool findFarByte(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value) {
    for (uint32_t at = offset; at <= last; ++at) {
        if (peekByte(segment, static_cast<uint16_t>(at)) == value) {
            offset = static_cast<uint16_t>(at);
            return true;
        }
    }
    return false;
}
