// --rom-map: the map of the expansion ROMs instead of the report, from every
// memory source, shown safely on a terminal and in a pipe.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/e2e_helpers.h"
#include "support/bios_keys.h"
#include "support/test_text.h"

namespace e2e {
namespace {

// Runs the program for its ROM map and checks the text form, the JSON form, the exit codes and the
// error lines. The text tests compare output with literals built here, so a change of the map's
// layout has to reach fdcLines, sampleMap and the README together. The JSON tests write ROM or
// memory images to a temporary directory, run the program there and hand its output to a small
// Python script, whose exit status decides the test. The 13 blanks are the eleven characters of
// "C0000-C7FFF" plus two, so detail lines start under the kind column.
const std::string indent(13, ' ');
// The lines under the test builder's Multi-Floppy BIOS, which has no known
// build and no configuration block.
const std::string fdcLines =
    indent + "Multi-Floppy BIOS, Version 2.2\n" + indent +
    "build    not a known build (built locally or changed)\n" + indent +
    "no configuration block (release 2.5 or older, or not a Multi-Floppy BIOS layout)\n";

// The bundled sample's Multi-Floppy BIOS carries a sound configuration
// block.
const std::string sampleMap =
    "C0000-C7FFF  empty    32 KB     all FFh\n"
    "C8000-C9FFF  rom      8 KB      sum 00 ok   -\n" +
    indent + "Multi-Floppy BIOS, Version 2.2\n" + indent +
    "build    not a known build (built locally or changed)\n" + indent +
    "drive 0  1.44 MB 3.5\", FDC 0, physical drive 0\n" + indent +
    "drive 1  360 KB 5.25\", FDC 0, physical drive 1\n" + indent +
    "drive 2  1.2 MB 5.25\", FDC 1, physical drive 0\n" + indent +
    "FDC 0    base 03F0h, IRQ 6, DMA 2\n" + indent + "FDC 1    base 0370h, IRQ 6, DMA 2\n" +
    indent + "prompt   F2 prompt for 3.0 s if counted in ms, 165.0 s if in 55 ms ticks\n" + indent +
    "flags    IRQ/DMA shared, prompt on boot\n" + indent +
    "moved    timer handler to INT AFh, INT 19h to INT AEh\n" +
    "CA000-F5FFF  empty    176 KB    all FFh\n"
    "C8000-EFFFF  free     PC/XT BIOS scan, 8 KB places: CA000-EFFFF\n"
    "FE000-FFFFF  bios     model FE  date 01/15/16  CRC32 ACDEBA42\n" +
    indent + "Turbo XT BIOS v\n" + indent + "01/15/16\n";

// The program's own switches and --cpu change nothing: no report, no log.
TEST(RomMapOption, PrintsTheMapInsteadOfTheReportAndExits0) {
    // The empty entry is the plain run that the others must equal; the rest mix a processor class,
    // the program's slash switches and its "?" switch.
    const std::vector<std::vector<std::string>> extras = {
        {}, {"--cpu", "286"}, {"/FILE", "/NOPAUSE", "/NOMBCHECK"}, {"?"}};
    // A new directory for each pass keeps a CARDPEEK.TXT written by one run from being blamed on
    // the next.
    for (const auto& extra : extras) {
        TempDir dir;
        RunResult r =
            runProgram({.args = std::vector<std::string>{"--bios", sampleBios, "--rom",
                                                         "C8000=" + sampleFdcRom, "--rom-map"} +
                                extra,
                        .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, sampleMap) << testing::PrintToString(extra);
        EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT")));
    }
}

// README's example map is the sample machine's, as a newcomer gets it: the
// four-blank indented lines after the sentence that introduces it.
TEST(RomMapOption, ReadmeExampleIsTheSampleMachinesMap) {
    const std::string readme = readFile(std::string(CARDPEEK_SOURCE_DIR) + "/README.md");
    // The line break inside the sentence is part of the search text, so rewrapping this README
    // paragraph fails the test even when the example is still right.
    const std::string intro = "The map of\nthe sample machine (the command above) is:\n\n";
    const size_t start = readme.find(intro);
    // This has to stop the test: npos plus the length of the sentence wraps round to a small
    // offset, and the loop would read from the top of the README.
    ASSERT_NE(start, std::string::npos) << "README no longer introduces the sample's map";
    std::string example;
    // Takes lines while they start with four blanks, so the first empty or unindented line ends
    // the example. Just those four are cut off: a detail line with 17 blanks in the README keeps
    // 13, which is what indent gives in sampleMap.
    for (size_t at = start + intro.size(); readme.compare(at, 4, "    ") == 0;) {
        const size_t end = readme.find('\n', at);
        example += readme.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(example, sampleMap);
}

// One machine, given as a dump, as images and as a memory device.
TEST(RomMapOption, GivesTheSameMapFromEverySource) {
    TempDir dir;
    // The size is declared in units of 512 bytes: 40h units are 32 KB, which the map shows as
    // C0000-C7FFF.
    image::Bytes vga = image::expansionRom(0x40, "VGA BIOS V1.2 (C) 1989 Pixel Works Ltd.");
    image::Bytes fdc = image::multiFloppyRom();
    image::Bytes bios = image::knownBios(bios_keys::ibm5160);
    // The same three images go into one full address space and into separate files, so that a
    // difference between the maps can come only from how a source is read.
    image::Bytes space = image::emptyAddressSpace();
    image::place(space, 0xC0000, vga);
    image::place(space, 0xC8000, fdc);
    image::place(space, image::biosAddress, bios);
    image::writeFile(dir.file("vga.bin"), vga);
    image::writeFile(dir.file("fdc.bin"), fdc);
    image::writeFile(dir.file("bios.bin"), bios);
    image::writeFile(dir.file("machine.bin"), space);
    // Written out by hand rather than taken from one of the runs, so that an error common to the
    // three sources still shows. The gap from CA000 to F5FFF is 2C000h bytes, which is 176 KB.
    const std::string expected =
        "C0000-C7FFF  rom      32 KB     sum 00 ok   \"VGA BIOS V1.2 (C) 1989 Pixel Works Ltd.\"\n"
        "C8000-C9FFF  rom      8 KB      sum 00 ok   -\n" +
        fdcLines +
        "CA000-F5FFF  empty    176 KB    all FFh\n"
        "C8000-EFFFF  free     PC/XT BIOS scan, 8 KB places: CA000-EFFFF\n"
        "FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 70F0FF28\n" +
        indent + "IBM revision 01/10/86\n" + indent + "For IBM XT (IBM 5160)\n" + indent +
        "Contains \"62X0851 COPR. IBM 1986\"\n";
    // The memory device is played by the ordinary file machine.bin, the same one that serves as
    // the dump. The first word of an entry names the source in a failure.
    const std::vector<std::vector<std::string>> sources = {
        {"--from-dump", "machine.bin"},
        {"--rom", "C0000=vga.bin", "--rom", "C8000=fdc.bin", "--bios", "bios.bin"},
        {"--dev-mem", "machine.bin"},
    };
    for (const auto& source : sources) {
        RunResult r =
            runProgram({.args = source + std::vector<std::string>{"--rom-map"}, .cwd = dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected) << source[0];
    }
}

// Bytes of a version text: control bytes are dots everywhere, as in the
// report; 80h to FFh are glyphs on a terminal, as in the report there, and
// dots in a pipe, so that every item stays one line of text.
TEST(RomMapOption, ShowsBytesFromMemorySafely) {
    TempDir dir;
    // The version text mixes 01h, an escape sequence that would clear a screen, a line feed and
    // 82h. The closing full stop and blank end the text and are not shown.
    image::writeFile(dir.file("fdc.bin"),
                     image::multiFloppyRom({.version = "2.5\x01\x1B[2J\n\x82. "}));
    const std::vector<std::string> args = {"--rom", "D0000=fdc.bin", "--rom-map"};

    RunResult r = runProgram({.args = args, .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Two dots stand for 01h and 1Bh, then "[2J" is plain text, then two dots stand for the line
    // feed and 82h.
    EXPECT_TRUE(contains(r.out, "Multi-Floppy BIOS, Version 2.5..[2J..\n")) << r.out;
    // Holds whether char is signed or not: a byte from 80h up is either negative, and so below 32,
    // or above 126.
    for (char c : r.out) {
        EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << int(c);
    }

    PtyResult p = runOnTerminal({.args = args, .cwd = dir.path()});
    EXPECT_EQ(p.exitCode, 0) << p.output;
    // On a terminal 82h becomes é, its glyph in code page 437, while the line feed inside the text
    // stays a dot. The line ends in \r\n because the terminal driver puts a carriage return before
    // the program's line feed.
    EXPECT_TRUE(contains(p.output, "Multi-Floppy BIOS, Version 2.5..[2J.é\r\n")) << p.output;
    EXPECT_FALSE(contains(p.output, "\x1B")) << "no escape sequence of any kind";
}

// The dump is the empty /dev/null, yet the message has to name both options: the clash is what
// gets reported, and it leaves no out.bin behind.
TEST(RomMapOption, DoesNotCombineWithDumpBin) {
    TempDir dir;
    RunResult r =
        runProgram({.args = {"--from-dump", "/dev/null", "--rom-map", "--dump-bin", "out.bin"},
                    .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_TRUE(contains(r.err, "--rom-map")) << r.err;
    EXPECT_TRUE(contains(r.err, "--dump-bin out.bin")) << r.err;
    EXPECT_FALSE(fileExists(dir.file("out.bin")));
}

// Error 28 is ENOSPC on Linux, what a write to /dev/full returns. Such an error may surface only
// when buffered output is flushed, so a map that was merely lost must not end with exit code 0.
TEST(RomMapOption, AFullOutputIsARuntimeError) {
    RunResult r = runProgram({.args = sampleMachine() + std::vector<std::string>{"--rom-map"},
                              .outputKind = Output::DevFull});
    EXPECT_EQ(r.exitCode, 28);
    EXPECT_EQ(r.err, "Runtime error 28 (No space left on device)\n");
}

// The two blanks on either side tie the match to the option column of the help; a mention in
// running text would not satisfy it.
TEST(RomMapOption, IsInTheHelp) {
    RunResult r = runProgram({.args = {"--help"}});
    EXPECT_TRUE(contains(r.out, "  --rom-map  ")) << r.out;
    EXPECT_TRUE(contains(r.out, "  --json  ")) << r.out;
}

// --json: the same map as one object that a JSON parser reads, with the
// card's build, configuration and problems, the free places and the BIOS;
// a ROM that runs past FFFFF has the size of the extent shown.
TEST(RomMapOption, JsonIsTheSameMapForAParser) {
    TempDir dir;
    image::Bytes fdc = image::multiFloppyRom({.version = "2.7\x1B\"\\. "});
    // The forced checksum is what makes this image pass for a known build, since a plain test
    // image is reported as not a known one. The configuration block goes in afterwards, and the
    // script still expects 011EF56C as the code's CRC.
    image::forceFdcCodeCrc(fdc, 0x011EF56C);
    image::FdcConfigBlock block;
    // Base, IRQ and DMA channel. With ten address bits decoded, 13F0h is 3F0h, the base of FDC 0,
    // and IRQ 6 is shared without the flag, which makes the two expected problems. DMA 3 differs
    // from the 2 of FDC 0 and so adds no third.
    block.fdcs[1] = {0x13F0, 6, 3};
    image::putFdcConfig(fdc, block);
    image::writeFile(dir.file("fdc.bin"), fdc);
    image::Bytes older = image::multiFloppyRom({.version = "2.6. "});
    image::forceFdcCodeCrc(older, 0x0B36E845);
    image::writeFile(dir.file("older.bin"), older);
    // FFh units of 512 bytes are 130,560 bytes, the 127.5 KB of the message. From F5800 that runs
    // past FFFFF, so the expected size is 100000h - F5800h = A800h, or 43,008 bytes.
    image::writeFile(dir.file("top.bin"), image::expansionRom(0xFF, "TOP ROM TEST", 0, 0x800));
    RunResult r = runProgram({.args = {"--rom", "C8000=fdc.bin", "--rom", "E0000=older.bin",
                                       "--rom", "F5800=top.bin", "--rom-map", "--json"},
                              .cwd = dir.path()});
    // Stops here on failure, because the parser's complaint about missing output would hide the
    // program's own message.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    image::writeFile(dir.file("map.json"), image::Bytes(r.out.begin(), r.out.end()));
    // The delimiter py is needed: the script contains a closing parenthesis followed by a quote,
    // as in "(2022-02-14)", which would end a plain raw string. Being raw, it also hands Python
    // its doubled backslashes unchanged. The asserts carry the value they looked at, so a failure
    // prints it.
    const std::string check = R"py(
import json, sys
m = json.load(open(sys.argv[1]))
items = m["items"]
assert [i["kind"] for i in items] == ["empty", "rom", "empty", "rom", "empty", "rom", "free", "bios"], items
rom = items[1]
assert (rom["start"], rom["end"], rom["size"], rom["sum"], rom["sumOk"]) == ("C8000", "C9FFF", 8192, "00", True), rom
card = rom["multiFloppy"]
assert card["id"] == 'Multi-Floppy BIOS, Version 2.7."\\', card["id"]
assert card["codeCrc32"] == "011EF56C" and card["build"]["version"] == "2.7", card
assert card["build"]["newer"] is None, card
config = card["configuration"]
assert [d["typeName"] for d in config["drives"]] == ['1.44 MB 3.5"', '360 KB 5.25"'], config
assert config["fdcs"][0] == {"fdc": 0, "base": "03F0", "irq": 6, "dma": 2}, config
assert config["fdcs"][1] == {"fdc": 1, "base": "13F0", "irq": 6, "dma": 3}, config
assert config["promptDelayText"] == "3.0 s", config
assert config["problems"] == [
    "FDC 0 and FDC 1 at one base, 03F0h and 13F0h (the PC decodes 10 address bits)",
    "FDC 0 and FDC 1 on IRQ 6 without the sharing flag"], config
assert card["faults"] == config["problems"], card
# The second Multi-Floppy BIOS, at E0000, decides the verdict before the
# first one's faults.
assert m["verdict"] == {"kind": "fault", "section": None, "address": "C8000",
                        "text": "a Multi-Floppy BIOS at more than one address: C8000 E0000"}, m["verdict"]
older = items[3]["multiFloppy"]["build"]
assert older["text"] == "release 2.6 (2022-02-14)", older
assert older["newer"] == "release 2.7 (2025-01-24) is out, where the Multi-Floppy BIOS is published", older
top = items[5]
assert (top["start"], top["end"], top["size"]) == ("F5800", "FFFFF", 0x100000 - 0xF5800), top
assert top["overlaps"][-1] == "declares 127.5 KB, past FFFFF, the end of the address space", top
assert items[6]["places"][0] == "CA000" and items[6]["scan"] == "PC/XT", items[6]
assert items[7]["crc32"] and items[7]["known"] is False, items[7]
print("ok")
)py";
    image::writeFile(dir.file("check.py"), image::Bytes(check.begin(), check.end()));
    const std::string command =
        "python3 " + dir.file("check.py") + " " + dir.file("map.json") + " >&2";
    // A failed assert, output that is not JSON and a missing python3 all give a status other than
    // 0.
    EXPECT_EQ(std::system(command.c_str()), 0) << r.out;
}

// The JSON's verdict on the card, the one CARDMAP.COM's exit code tells,
// read by a JSON parser: sound, no Multi-Floppy BIOS, or the first fault
// of the card, with its address.
struct VerdictCase {
    // Becomes part of the test's name, so it must be unique among the cases and made of letters,
    // digits or underscores.
    const char* name;
    // Start address and image, placed in the listed order into a space that already holds the
    // BIOS.
    std::vector<std::pair<uint32_t, image::Bytes>> roms;
    image::Bytes bios;
    const char* verdict; // the expected object, as Python reads it
};

// GoogleTest finds this by the argument's namespace and uses it in messages; without it, a failing
// case would be shown as a dump of the structure's bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonVerdict : public testing::TestWithParam<VerdictCase> {};

// Compares the whole verdict as a Python dictionary: the order of keys does not matter, but an
// extra or missing key fails the case as a wrong value does.
TEST_P(JsonVerdict, IsTheMapsVerdictOnTheCard) {
    const VerdictCase& c = GetParam();
    TempDir dir;
    image::Bytes space = image::machineWithBios(c.bios);
    for (const auto& [address, rom] : c.roms) {
        image::place(space, address, rom);
    }
    image::writeFile(dir.file("machine.bin"), space);
    RunResult r = runProgram(
        {.args = {"--from-dump", "machine.bin", "--rom-map", "--json"}, .cwd = dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    image::writeFile(dir.file("map.json"), image::Bytes(r.out.begin(), r.out.end()));
    // The expected object is pasted into the script as source text, so it has to be a Python
    // expression, with None where the JSON has null. It may run over two lines, as Python allows
    // that inside braces.
    const std::string check = std::string("import json, sys\n"
                                          "v = json.load(open(sys.argv[1]))['verdict']\n"
                                          "assert v == ") +
                              c.verdict + ", v\n";
    image::writeFile(dir.file("check.py"), image::Bytes(check.begin(), check.end()));
    const std::string command =
        "python3 " + dir.file("check.py") + " " + dir.file("map.json") + " >&2";
    EXPECT_EQ(std::system(command.c_str()), 0) << r.out;
}

// FDC 1 gets its own base, 370h, and its own DMA channel, 3, so that IRQ 6 is the one thing it
// shares with FDC 0 and the verdict can name no other fault.
image::Bytes configuredCard() {
    image::Bytes fdc = image::multiFloppyRom();
    image::FdcConfigBlock block;
    block.fdcs[1] = {0x370, 6, 3};
    image::putFdcConfig(fdc, block);
    return fdc;
}

// The built image sums to 00h modulo 256, so adding 16h to one byte makes the sum 16h. The cast
// lets the byte wrap without changing that: F0h would become 06h, still 16h more modulo 256.
image::Bytes cardSummingTo16() {
    image::Bytes fdc = image::multiFloppyRom();
    fdc.back() = static_cast<uint8_t>(fdc.back() + 0x16);
    return fdc;
}

// The cases lean on the layout around the card. In SteppedOver, 20h units of 512 bytes make the
// disk ROM 16 KB, C8000-CBFFF, which covers the card at CA000. In OutsideTheAtScan, model byte FCh
// marks an AT, whose scan ends at DFFFF; the PC/XT scan would still reach E0000. TwoCards uses two
// sound images, so the fault is their number, and the address given is that of the lower one.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonVerdict,
    testing::Values(
        VerdictCase{"Sound",
                    {{0xC8000, image::multiFloppyRom()}},
                    image::motherboardBios(),
                    R"({"kind": "sound", "section": None, "text": None, "address": "C8000"})"},
        VerdictCase{"NoMultiFloppyBios",
                    {{0xC8000, image::expansionRom(0x10, "Hard Disk BIOS 1.0")}},
                    image::motherboardBios(),
                    R"({"kind": "notFound", "section": None, "address": None,
                        "text": "no Multi-Floppy BIOS from C0000 to F5FFF"})"},
        VerdictCase{"Configuration",
                    {{0xD0000, configuredCard()}},
                    image::motherboardBios(),
                    R"({"kind": "fault", "section": None, "address": "D0000",
                        "text": "FDC 0 and FDC 1 on IRQ 6 without the sharing flag"})"},
        VerdictCase{"SteppedOver",
                    {{0xC8000, image::expansionRom(0x20, "Hard Disk BIOS 1.0", 0, 0x2000)},
                     {0xCA000, image::multiFloppyRom()}},
                    image::motherboardBios(),
                    R"({"kind": "fault", "section": None, "address": "CA000",
                        "text": "inside the ROM at C8000-CBFFF: the BIOS steps over it and never runs it"})"},
        VerdictCase{"OutsideTheAtScan",
                    {{0xE0000, image::multiFloppyRom()}},
                    image::motherboardBios(0xFC),
                    R"({"kind": "fault", "section": None, "address": "E0000",
                        "text": "outside the AT BIOS scan, C8000-DFFFF: the BIOS will not run it"})"},
        VerdictCase{"DamagedSum",
                    {{0xD0000, cardSummingTo16()}},
                    image::motherboardBios(),
                    R"({"kind": "fault", "section": None, "address": "D0000",
                        "text": "damaged Multi-Floppy BIOS: 8-bit sum 16h, not 00h"})"},
        VerdictCase{"TwoCards",
                    {{0xC8000, image::multiFloppyRom()}, {0xD0000, image::multiFloppyRom()}},
                    image::motherboardBios(),
                    R"({"kind": "fault", "section": None, "address": "C8000",
                        "text": "a Multi-Floppy BIOS at more than one address: C8000 D0000"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A --json without the map is refused as a usage error before anything reaches standard output, so
// a script never gets the plain report where it expects JSON.
TEST(RomMapOption, JsonOnlyWithTheMap) {
    RunResult r = runProgram({.args = sampleMachine() + std::vector<std::string>{"--json"}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isOneLine(r.err)) << r.err;
    EXPECT_TRUE(contains(r.err, "--json: only with --rom-map")) << r.err;
}

} // namespace
} // namespace e2e
