/*
 * Holds a table of named test machines, each pairing a processor with a function that builds its
 * memory image on demand. A builder starts from a machine with a motherboard BIOS, and all but two
 * then place a floppy ROM in it, varying its address, layout or size byte. Changes to single bytes
 * or text come last, on top of the placed ROM. Lookup by name searches the same table, so both
 * ways in give the same entries.
 */
#include "support/test_machines.h"

#include <stdexcept>

#include "support/bios_keys.h"

namespace test_machines {

namespace {

using image::Bytes;
using image::machineWithBios;

// The machine is built first because it supplies the address space that the ROM is then written
// into. An omitted layout means the default ROM.
Bytes xtWithRomAt(uint32_t address, image::FdcRomLayout layout = {}) {
    Bytes space = machineWithBios(image::knownBios(bios_keys::ibm5160));
    image::place(space, address, image::multiFloppyRom(layout));
    return space;
}

} // namespace

const std::vector<Machine>& machines() {
    // Built once, on the first call, so references to its entries stay valid afterwards. The
    // images are not built here: each call of an entry's function makes a new one, which a test
    // may change freely. A ROM's size byte counts 512-byte units, so 0x44 goes with a length of 68
    // * 512 = 0x8800.
    static const std::vector<Machine> all = {
        {"typical_xt_c8000", "8088", [] { return xtWithRomAt(0xC8000); }},
        {"nothing_found", "8088", [] { return machineWithBios(image::motherboardBios()); }},
        {"bios_without_expansion_roms", "8088",
         [] { return machineWithBios(image::knownBios(bios_keys::ibm5150First)); }},
        {"class_mismatch_80286_xt_bios", "80286", [] { return xtWithRomAt(0xC8000); }},
        {"no_line_2_at_class_80386", "80386",
         [] {
             Bytes space = machineWithBios(image::knownBios(bios_keys::modularNoLine2, 0xFC));
             image::place(space, 0xD0000, image::multiFloppyRom());
             return space;
         }},
        {"four_lines_xt", "V20",
         [] {
             Bytes space = machineWithBios(image::knownBios(bios_keys::fourLines));
             image::place(space, 0xC8000, image::multiFloppyRom());
             return space;
         }},
        {"multiple_addresses", "8088",
         [] {
             Bytes space = xtWithRomAt(0xC8000);
             // The second copy starts 0x10000 above the first, so the two do not overlap.
             image::place(space, 0xD8000, image::multiFloppyRom());
             return space;
         }},
        {"signature_without_mark_d0000", "8088",
         [] {
             image::FdcRomLayout layout;
             layout.mark = false;
             return xtWithRomAt(0xD0000, layout);
         }},
        {"signature_without_mark_f4000_ibm5150", "8088",
         [] {
             image::FdcRomLayout layout;
             layout.mark = false;
             Bytes space = machineWithBios(image::knownBios(bios_keys::ibm5150Late, 0xFF));
             image::place(space, 0xF4000, image::multiFloppyRom(layout));
             return space;
         }},
        {"partial_signature_1445", "8088",
         [] {
             image::FdcRomLayout layout;
             layout.signatureAt = 0;
             Bytes space = xtWithRomAt(0xD0000, layout);
             // Goes in after the ROM, at offset 0x1445 from its start at 0xD0000; placing the ROM
             // later could overwrite it.
             image::putText(space, 0xD1445, "Multi-Floppy DISK");
             return space;
         }},
        {"segment_b", "8088", [] { return xtWithRomAt(0xB0000); }},
        {"segment_f_ibm5150", "8088",
         [] {
             Bytes space = machineWithBios(image::knownBios(bios_keys::ibm5150Late, 0xFF));
             image::place(space, 0xF4000, image::multiFloppyRom());
             return space;
         }},
        {"not_2kb_aligned_c8400", "8088", [] { return xtWithRomAt(0xC8400); }},
        {"not_8kb_aligned_c9000", "8088", [] { return xtWithRomAt(0xC9000); }},
        {"conventional_memory_90000", "8088", [] { return xtWithRomAt(0x90000); }},
        {"size_00", "8088", [] { return xtWithRomAt(0xC8000, {.sizeByte = 0x00}); }},
        {"size_0b", "8088", [] { return xtWithRomAt(0xC8000, {.sizeByte = 0x0B}); }},
        {"size_06", "8088", [] { return xtWithRomAt(0xC8000, {.sizeByte = 0x06}); }},
        {"size_44", "8088",
         [] { return xtWithRomAt(0xC8000, {.sizeByte = 0x44, .length = 0x8800}); }},
        {"size_04", "8088", [] { return xtWithRomAt(0xC8000, {.sizeByte = 0x04}); }},
        {"bad_checksum", "8088",
         [] {
             Bytes space = xtWithRomAt(0xC8000);
             // The cast keeps the addition modulo 256, so the sum moves by 7F whatever the byte
             // held: 0x90 would become 0x0F.
             space[0xC9FFF] = uint8_t(space[0xC9FFF] + 0x7F); // the sum ends in 7F
             return space;
         }},
        {"ibm5170_e0000_segment_sums_00", "80286",
         [] {
             Bytes space = machineWithBios(image::knownBios(bios_keys::ibm5170, 0xFC));
             image::place(space, 0xE0000, image::multiFloppyRom({.sizeByte = 0x00}));
             // Must follow the placing of the ROM, since the sum covers the whole 64 KB segment.
             // The byte adjusted is the segment's last, 0xE0000 + 0x10000 - 1 = 0xEFFFF.
             image::fixChecksum(space, 0xE0000, 0x10000, 0xEFFFF);
             return space;
         }},
        {"ibm5170_e0000_segment_sums_3c", "80386",
         [] {
             Bytes space = machineWithBios(image::knownBios(bios_keys::ibm5170, 0xFC));
             image::place(space, 0xE0000, image::multiFloppyRom());
             image::fixChecksum(space, 0xE0000, 0x10000, 0xEFFFF);
             // Starting from the corrected sum of 00, adding 3C to one byte makes the segment sum
             // to 3C.
             space[0xEFFFF] = uint8_t(space[0xEFFFF] + 0x3C);
             return space;
         }},
        {"ibm5170_c8000", "80286",
         [] {
             Bytes space = machineWithBios(image::knownBios(bios_keys::ibm5170, 0xFC));
             image::place(space, 0xC8000, image::multiFloppyRom());
             return space;
         }},
        {"nombcheck",
         "8088",
         [] { return xtWithRomAt(0xC8000); },
         {"/nombcheck", "/file", "/nopause"}},
    };
    return all;
}

// Compares names in table order, so the first of two equal names would win. The reference points
// into the static table and needs no copy.
const Machine& named(const std::string& name) {
    for (const Machine& machine : machines()) {
        if (machine.name == name) {
            return machine;
        }
    }
    // An unknown name throws with that name in the message, so a misspelt one cannot pass for
    // another machine.
    throw std::runtime_error("no test machine " + name);
}

} // namespace test_machines
