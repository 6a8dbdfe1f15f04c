#include "support/image_builder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace image {

Bytes emptyAddressSpace() {
    return Bytes(addressSpaceSize, 0xFF);
}

Bytes machineWithBios(const Bytes& bios) {
    Bytes space = emptyAddressSpace();
    place(space, biosAddress, bios);
    return space;
}

void place(Bytes& space, uint32_t address, const Bytes& rom) {
    // A ROM may end exactly at the end of the space: FE000h + 2000h = 100000h still fits. The
    // check comes before the copy, so a failure leaves the space unchanged.
    if (address + rom.size() > space.size()) {
        throw std::out_of_range("ROM does not fit");
    }
    std::copy(rom.begin(), rom.end(), space.begin() + address);
}

Bytes savedMemoryFile(const Bytes& space, uint8_t cpuClass) {
    constexpr uint32_t first = 0xC0000;
    constexpr uint32_t block = 2048;
    auto put = [](Bytes& out, size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    struct Record {
        uint32_t address;
        uint16_t blocks;
        uint8_t kind;
        uint8_t fill;
    };
    std::vector<Record> records;
    for (uint32_t address = first; address < addressSpaceSize; address += block) {
        const auto start = space.begin() + address;
        const bool allFF = std::all_of(start, start + block, [](uint8_t b) { return b == 0xFF; });
        const bool all00 = std::all_of(start, start + block, [](uint8_t b) { return b == 0x00; });
        const uint8_t kind = allFF || all00 ? 1 : 0;
        const uint8_t fill = allFF ? 0xFF : 0x00;
        if (!records.empty() && records.back().kind == kind && records.back().fill == fill) {
            ++records.back().blocks;
        } else {
            records.push_back(Record{address, 1, kind, fill});
        }
    }
    Bytes out(32 + records.size() * 8, 0);
    const char magic[] = "CARDMAP\x1A";
    std::copy(magic, magic + 8, out.begin());
    put(out, 8, 1, 2);
    put(out, 10, 32, 2);
    put(out, 12, static_cast<uint32_t>(records.size()), 2);
    out[14] = cpuClass;
    put(out, 16, 2027, 2);
    out[18] = 1;  // month
    out[19] = 4;  // day
    out[20] = 18; // hour
    out[21] = 30;
    out[22] = 5;
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t at = 32 + i * 8;
        put(out, at, records[i].address, 4);
        put(out, at + 4, records[i].blocks, 2);
        out[at + 6] = records[i].kind;
        out[at + 7] = records[i].fill;
    }
    // The kept bytes from a multiple of 512 on.
    out.resize((out.size() + 511) / 512 * 512, 0);
    put(out, 28, static_cast<uint32_t>(out.size()), 4);
    for (const Record& record : records) {
        if (record.kind == 0) {
            out.insert(out.end(), space.begin() + record.address,
                       space.begin() + record.address + record.blocks * block);
        }
    }
    put(out, 24, static_cast<uint32_t>(out.size()), 4);
    return out;
}

void putText(Bytes& space, uint32_t address, const std::string& text) {
    place(space, address, Bytes(text.begin(), text.end()));
}

uint32_t crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Takes the lowest bit first, hence the right shift and the bit-reversed polynomial.
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

uint8_t byteSum(const uint8_t* data, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum = uint8_t(sum + data[i]);
    }
    return sum;
}

void fixChecksum(Bytes& data, size_t start, size_t length, size_t fixAt) {
    // Cleared first so that its old value does not count in the sum. If the other bytes sum to
    // 30h, it becomes D0h; if they sum to 0, the cast turns 100h into 00h.
    data[fixAt] = 0;
    data[fixAt] = uint8_t(0x100 - byteSum(data.data() + start, length));
}

void forceCrc32(Bytes& data, size_t start, size_t length, size_t patchAt, uint32_t wanted) {
    // crc(patch x) = crc(patch 0) ^ M x, with M linear in the 32 bits of x:
    // measure M column by column, then solve M x = wanted ^ crc(patch 0).
    auto crcWith = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i) {
            data[patchAt + i] = uint8_t(x >> (8 * i));
        }
        return crc32(data.data() + start, length);
    };
    // Each call of crcWith overwrites the four patch bytes in data itself, so nothing of their
    // earlier content survives.
    const uint32_t base = crcWith(0);
    std::array<uint32_t, 32> columns{};
    for (int bit = 0; bit < 32; ++bit) {
        // The XOR with base removes the part that does not depend on the patch and leaves just the
        // CRC bits that this patch bit flips.
        columns[bit] = crcWith(1u << bit) ^ base;
    }
    // Gaussian elimination over GF(2) on the augmented rows (one per CRC bit).
    std::array<uint64_t, 32> rows{};
    const uint32_t target = wanted ^ base;
    for (int r = 0; r < 32; ++r) {
        uint64_t row = 0;
        for (int c = 0; c < 32; ++c) {
            row |= uint64_t((columns[c] >> r) & 1u) << c;
        }
        // Bits 0 to 31 hold the coefficients of the patch bits, bit 32 the wanted change of CRC
        // bit r, so one XOR of rows treats both sides of the equation.
        rows[r] = row | uint64_t((target >> r) & 1u) << 32;
    }
    for (int c = 0; c < 32; ++c) {
        int pivot = c;
        while (pivot < 32 && !((rows[pivot] >> c) & 1u)) {
            ++pivot;
        }
        if (pivot == 32) {
            // Reached, for example, when the patch bytes lie outside the range: every column is
            // then 0. The data keeps the last trial patch.
            throw std::runtime_error("CRC-32 cannot be forced through these bytes");
        }
        std::swap(rows[c], rows[pivot]);
        for (int r = 0; r < 32; ++r) {
            // Clears the column in the rows above the pivot too, so the matrix ends as the
            // identity and bit 32 of row c is simply bit c of x.
            if (r != c && ((rows[r] >> c) & 1u)) {
                rows[r] ^= rows[c];
            }
        }
    }
    uint32_t x = 0;
    for (int c = 0; c < 32; ++c) {
        x |= uint32_t((rows[c] >> 32) & 1u) << c;
    }
    // This call also leaves the solution in the data.
    if (crcWith(x) != wanted) {
        throw std::logic_error("forced CRC-32 does not hold");
    }
}

Bytes motherboardBios(uint8_t modelByte, const std::string& date) {
    Bytes bios(8192, 0xFF);
    // A reset jump at FFFF0h, as a real BIOS has.
    bios[0x1FF0] = 0xEA;
    // Eight characters fill 1FF5h to 1FFCh, short of the model byte; more than 11 would run past
    // the image.
    std::copy(date.begin(), date.end(), bios.begin() + 0x1FF5);
    bios[0x1FFE] = modelByte;
    return bios;
}

Bytes knownBios(uint32_t crcKey, uint8_t modelByte, const std::string& date) {
    Bytes bios = motherboardBios(modelByte, date);
    // Comes last because the model byte and the date are part of the summed range.
    forceCrc32(bios, 0, bios.size(), 0x1000, crcKey);
    return bios;
}

Bytes multiFloppyRom(const FdcRomLayout& layout) {
    Bytes rom(layout.length, 0xFF);
    if (layout.mark) {
        rom[0] = 0x55;
        rom[1] = 0xAA;
    }
    rom[2] = layout.sizeByte;
    if (layout.signatureAt != 0) {
        const std::string text = "Multi-Floppy BIOS, Version " + layout.version;
        std::copy(text.begin(), text.end(), rom.begin() + layout.signatureAt);
    }
    const size_t declared = size_t(layout.sizeByte) * 512;
    // A size byte of 10h declares 8192 bytes, with the correction at 1FFFh. A declared size of 0
    // or beyond the image has no such byte, and the sum is left alone.
    if (layout.checksumFixed && declared > 0 && declared <= rom.size()) {
        fixChecksum(rom, 0, declared, declared - 1);
    }
    return rom;
}

void putFdcConfig(Bytes& rom, const FdcConfigBlock& block) {
    for (size_t drive = 0; drive < 8; ++drive) {
        std::copy(block.drives[drive], block.drives[drive] + 4, rom.begin() + 0x1FC1 + 4 * drive);
    }
    for (size_t fdc = 0; fdc < 2; ++fdc) {
        const size_t at = 0x1FE1 + 4 * fdc;
        rom[at] = static_cast<uint8_t>(block.fdcs[fdc].base);
        rom[at + 1] = static_cast<uint8_t>(block.fdcs[fdc].base >> 8);
        rom[at + 2] = block.fdcs[fdc].irq;
        rom[at + 3] = block.fdcs[fdc].dma;
    }
    rom[0x1FE9] = static_cast<uint8_t>(block.delay);
    rom[0x1FEA] = static_cast<uint8_t>(block.delay >> 8);
    rom[0x1FEB] = block.flags;
    // Two stubs of three bytes each: CDh and a number is INT, CFh is IRET.
    const uint8_t stubs[6] = {0xCD, block.timerInt, 0xCF, 0xCD, block.bootInt, 0xCF};
    std::copy(stubs, stubs + 6, rom.begin() + 0x1FEC);
    fixChecksum(rom, 0, 0x2000, 0x1FC0);
}

void forceFdcCodeCrc(Bytes& rom, uint32_t key) {
    // The CRC range ends at 1F7Fh, so the correction at 1FC0h does not disturb it. The other order
    // would spoil the sum.
    forceCrc32(rom, 0, 0x1F80, 0x0100, key);
    fixChecksum(rom, 0, 0x2000, 0x1FC0);
}

Bytes markedSignature() {
    Bytes bytes{0x55, 0xAA, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::string signature = "Multi-Floppy BIOS, Version 2.2. ";
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    return bytes;
}

Bytes expansionRom(uint8_t sizeByte, const std::string& text, uint8_t checksum, size_t length) {
    Bytes rom(length != 0 ? length : size_t(sizeByte) * 512);
    // Room for five header bytes, the text and the checksum byte; size byte 0 with length 0 fails
    // here as well.
    if (rom.size() < 5 + text.size() + 1) {
        throw std::length_error("expansion ROM too short for its text");
    }
    for (size_t i = 0; i < rom.size(); ++i) {
        rom[i] = uint8_t(0x80 + i % 0x7F); // 80h..FEh
    }
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = sizeByte;
    rom[3] = 0xCB; // its initialisation: RETF
    rom[4] = 0x90;
    std::copy(text.begin(), text.end(), rom.begin() + 5);
    fixChecksum(rom, 0, rom.size(), rom.size() - 1);
    // The sum is 0 at this point, so adding to one byte makes it exactly checksum. It covers the
    // whole image, even where length differs from the declared size.
    rom.back() = uint8_t(rom.back() + checksum);
    return rom;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        throw std::runtime_error("cannot create " + path);
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing comes first in the condition so that the file is closed after a short write too;
    // buffered data may also fail only at this point.
    if (std::fclose(file) != 0 || written != bytes.size()) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace image
