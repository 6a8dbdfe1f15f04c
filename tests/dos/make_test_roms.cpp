// Writes the Multi-Floppy BIOS images that the DOS tests place in DOSBox's
// memory: MFBIOS.BIN, a sound 8 KB ROM (55h AAh, size byte 10h, the
// signature and version "2.2. " at offset 1396h, FFh elsewhere, 8-bit sum
// 00), MFBAD.BIN, the same with a wrong 8-bit sum, MFCONF.BIN, a release
// 2.7 by the CRC-32 of its code with a configuration block whose two
// controllers share IRQ 6 without the sharing flag, and MFCTRL.BIN, a sound
// ROM whose 10 version bytes hold a terminal's title sequence (ESC ] 2 ; X
// BEL), CR, BS, NUL and the byte 82h.
#include <cstdio>
#include <string>

#include "support/image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_roms DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    image::FdcRomLayout sound;
    const image::Bytes good = image::multiFloppyRom(sound);
    image::FdcRomLayout unsound;
    unsound.checksumFixed = false;
    const image::Bytes bad = image::multiFloppyRom(unsound);
    image::FdcRomLayout release;
    release.version = "2.7. ";
    image::Bytes configured = image::multiFloppyRom(release);
    image::forceFdcCodeCrc(configured, 0x011EF56C);
    image::FdcConfigBlock block;
    block.fdcs[1] = {0x370, 6, 3};
    image::putFdcConfig(configured, block);
    image::FdcRomLayout hostile;
    hostile.version = std::string("\x1B]2;X\x07\r\b\0\x82", 10);
    const image::Bytes controls = image::multiFloppyRom(hostile);
    if (image::byteSum(good.data(), good.size()) != 0 ||
        image::byteSum(bad.data(), bad.size()) == 0 ||
        image::byteSum(configured.data(), configured.size()) != 0 ||
        image::byteSum(controls.data(), controls.size()) != 0) {
        std::fprintf(stderr, "make_test_roms: the 8-bit sums are not as intended\n");
        return 1;
    }
    try {
        image::writeFile(directory + "/MFBIOS.BIN", good);
        image::writeFile(directory + "/MFBAD.BIN", bad);
        image::writeFile(directory + "/MFCONF.BIN", configured);
        image::writeFile(directory + "/MFCTRL.BIN", controls);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_test_roms: %s\n", error.what());
        return 1;
    }
    return 0;
}
