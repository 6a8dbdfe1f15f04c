// Writes the sample machine's ROM images: a Turbo XT family motherboard
// BIOS and a Multi-Floppy BIOS for the XT-FDC card. Both are synthetic:
// they hold only what the report reads, in the places a real ROM has it.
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

image::Bytes sampleFdcRom() {
    image::FdcRomLayout layout;
    layout.version = "2.2. (synthetic sample)";
    return image::multiFloppyRom(layout);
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
