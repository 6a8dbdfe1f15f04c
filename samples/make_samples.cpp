// Writes the sample machine's ROM images: a Turbo XT family motherboard
// BIOS and a Multi-Floppy BIOS for the XT-FDC card. Both are synthetic:
// they hold only what the report and the ROM map read, in the places a
// real ROM has it.
//
//   make_samples DIR            write the images into DIR
//   make_samples --check DIR    fail unless DIR holds exactly these images
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/image_builder.h"

namespace {

image::Bytes sampleBios() {
    image::Bytes bios = image::motherboardBios(0xFE, "01/15/16");
    const std::string text = "Turbo XT BIOS v2.5 - synthetic sample for the report";
    std::copy(text.begin(), text.end(), bios.begin());
    return bios;
}

// The card's ROM carries a configuration block as the owner's
// configuration program leaves it, so that the ROM map has drives and
// controllers to show: three drives on two controllers that share IRQ 6
// and DMA 2 by the sharing flag, the prompt on boot. It is sound, so the
// map shows no problem for it.
image::Bytes sampleFdcRom() {
    image::FdcRomLayout layout;
    layout.version = "2.2. (synthetic sample)";
    image::Bytes rom = image::multiFloppyRom(layout);
    image::FdcConfigBlock block;
    block.drives[2][0] = 2; // a 1.2 MB drive, physical drive 0 of FDC 1
    block.drives[2][1] = 1;
    block.fdcs[1] = {0x370, 6, 2};
    block.flags = 0x05; // IRQ/DMA shared, prompt on boot
    image::putFdcConfig(rom, block);
    return rom;
}

struct Sample {
    const char* name;
    image::Bytes (*make)();
};

constexpr Sample samples[] = {
    {"turbo-xt-bios.bin", sampleBios},
    {"multi-floppy-bios.bin", sampleFdcRom},
};

bool sameAsFile(const std::string& path, const image::Bytes& bytes) {
    std::ifstream file(path, std::ios::binary);
    const image::Bytes stored{std::istreambuf_iterator<char>(file), {}};
    return file.good() || file.eof() ? stored == bytes : false;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!(argc == 2 || check)) {
        std::fprintf(stderr, "usage: make_samples [--check] DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    int status = 0;
    for (const Sample& sample : samples) {
        const std::string path = dir + "/" + sample.name;
        if (!check) {
            image::writeFile(path, sample.make());
        } else if (!sameAsFile(path, sample.make())) {
            std::fprintf(stderr, "%s differs from what make_samples writes\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
