// Writes the fuzzer's seed inputs, in the fuzzer's input format, into the
// directory given: every test machine of the report tests, the bundled
// sample machine, BIOSes recognised by their texts, the model bytes the
// test machines lack, two placements that only matter with a known BIOS, and
// hit lists that fill up and overflow, and a configured card for the map.
//
//   make_fuzz_seeds DIR SAMPLES_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_input.h"
#include "support/bios_keys.h"
#include "support/image_builder.h"
#include "support/test_machines.h"

namespace {

using image::Bytes;

constexpr uint8_t cpu8086 = 0;
constexpr uint8_t noMbCheck = 4;
constexpr uint8_t romMapToo = 8;

Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(file), {}};
    if (!file.good() && !file.eof()) {
        throw std::runtime_error("cannot read " + path);
    }
    if (bytes.empty()) {
        throw std::runtime_error(path + " is missing or empty");
    }
    return bytes;
}

void write(const std::string& dir, const std::string& name, const Bytes& input) {
    image::writeFile(dir + "/" + name, input);
}

// A sound Multi-Floppy BIOS at C8000 under the given motherboard BIOS, so
// that the run goes on to the end of the report.
Bytes machineWithBiosAndCard(const Bytes& bios) {
    Bytes space = image::emptyAddressSpace();
    image::place(space, image::biosAddress, bios);
    image::place(space, 0xC8000, image::multiFloppyRom());
    return space;
}

// A BIOS image with texts put at offsets from FE000h.
struct BiosText {
    const char* name;
    uint16_t offset;
    std::string text;
    uint16_t versionOffset = 0; // 0: no version text
    std::string version = "";
};

const BiosText biosTexts[] = {
    {"bios_turbo_pc", 0x0000, "Turbo PC BIOS v1.0"},
    {"bios_super_pc", 0x0000, "Super PC BIOS v3.1"},
    {"bios_turbo_xt", 0x0000, "Turbo XT BIOS v2.5"},
    {"bios_super_xt", 0x0000, "Super XT BIOS v3.1"},
    {"bios_generic_1987", 0x0000, "Generic Turbo XT Bios 1987"},
    {"bios_generic_1987_behind_blanks", 0x0000, "  Generic Turbo XT Bios 1987"},
    {"bios_glabios", 0x0000, "\xE9GLaBIOS", 0x1FE0, std::string("Ver: 0.2.5-8E \0\0", 16)},
};

// Known BIOSes with the Multi-Floppy BIOS where the checks ask which BIOS it
// is: an IBM 5150 with the ROM outside segment F, an IBM XT with it inside.
struct KnownBiosMachine {
    const char* name;
    uint32_t crcKey;
    uint8_t modelByte;
    uint32_t romAddress;
    bool mark;
};

const KnownBiosMachine knownBiosMachines[] = {
    {"signature_without_mark_d0000_ibm5150", bios_keys::ibm5150Late, 0xFF, 0xD0000, false},
    {"segment_f_ibm5160", bios_keys::ibm5160, 0xFE, 0xF4000, true},
};

// A Multi-Floppy BIOS header and signature every 1 KB from start up to the
// top, then an XT BIOS over FE000h to FFFFFh.
Bytes hitsFrom(uint32_t start) {
    Bytes input = fuzz_input::repeatRecord(start, 0, 0x40, image::markedSignature());
    Bytes bios = image::emptyAddressSpace();
    image::place(bios, image::biosAddress, image::motherboardBios());
    const Bytes biosRecords = fuzz_input::encode(cpu8086, bios);
    input.insert(input.begin(), cpu8086);
    input.insert(input.end(), biosRecords.begin() + 1, biosRecords.end());
    return input;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR SAMPLES_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string samples = argv[2];

    for (const test_machines::Machine& machine : test_machines::machines()) {
        const std::string cpu = machine.cpu;
        // Every test machine is mapped as well: they hold the ROMs the map
        // has to tell apart.
        uint8_t control = cpu == "80286" ? 1 : cpu == "80386" ? 2 : cpu8086;
        control |= romMapToo;
        for (const std::string& s : machine.switches) {
            if (s == "/nombcheck" || s == "/NOMBCHECK") {
                control |= noMbCheck;
            }
        }
        write(dir, machine.name, fuzz_input::encode(control, machine.build()));
    }

    // The sample machine of the README: its two ROM images, an 8088.
    Bytes sample = image::emptyAddressSpace();
    const Bytes sampleBios = readFile(samples + "/turbo-xt-bios.bin");
    image::place(sample, uint32_t(image::addressSpaceSize - sampleBios.size()), sampleBios);
    image::place(sample, 0xC8000, readFile(samples + "/multi-floppy-bios.bin"));
    write(dir, "sample_machine", fuzz_input::encode(cpu8086, sample));

    for (const BiosText& text : biosTexts) {
        Bytes bios = image::motherboardBios(0xFE, "08/15/87");
        std::copy(text.text.begin(), text.text.end(), bios.begin() + text.offset);
        std::copy(text.version.begin(), text.version.end(), bios.begin() + text.versionOffset);
        write(dir, text.name, fuzz_input::encode(cpu8086, machineWithBiosAndCard(bios)));
    }

    for (uint8_t model : {0xFD, 0xFB, 0xF9}) {
        char name[16];
        std::snprintf(name, sizeof name, "model_%02x", model);
        write(dir, name,
              fuzz_input::encode(cpu8086, machineWithBiosAndCard(image::motherboardBios(model))));
    }

    for (const KnownBiosMachine& machine : knownBiosMachines) {
        Bytes space = image::emptyAddressSpace();
        image::place(space, image::biosAddress,
                     image::knownBios(machine.crcKey, machine.modelByte));
        image::FdcRomLayout layout;
        layout.mark = machine.mark;
        image::place(space, machine.romAddress, image::multiFloppyRom(layout));
        write(dir, machine.name, fuzz_input::encode(cpu8086, space));
    }

    // For the map: a configured release at C8000 and a card off the 2 KB
    // grid at D0400, under an AT's BIOS (the AT's scan range).
    {
        Bytes card = image::multiFloppyRom({.version = "2.7. "});
        image::forceFdcCodeCrc(card, 0x011EF56C);
        image::FdcConfigBlock block;
        block.fdcs[1] = {0x370, 6, 2};
        image::putFdcConfig(card, block);
        Bytes space = image::emptyAddressSpace();
        image::place(space, image::biosAddress, image::knownBios(bios_keys::ibm5170, 0xFC));
        image::place(space, 0xC8000, card);
        image::place(space, 0xD0400, image::multiFloppyRom());
        write(dir, "map_configured_card", fuzz_input::encode(1 | romMapToo, space));
    }

    // 1016 hits (512 listed), exactly 512 (the list just full) and 513 (one
    // not listed); 1 KB steps from 00000h, 7E000h and 7DC00h up to FDC00h.
    write(dir, "hits_every_kb", hitsFrom(0x00000));
    write(dir, "hits_512", hitsFrom(0x7E000));
    write(dir, "hits_513", hitsFrom(0x7DC00));
    return 0;
}
