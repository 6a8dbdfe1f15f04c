// Recognition of BIOSes (the Turbo XT family, GLaBIOS) by the texts they carry at
// fixed places of FE000h to FFFFFh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bios_identity.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/test_text.h"

namespace {

// Bytes put into the BIOS image at an offset from FE000h.
struct Put {
    uint16_t offset;
    std::string bytes;
};

// A BIOS image with the model byte, a date at FFFF5h (FFh bytes when the
// date is empty) and the reset jump's EAh at FFFF0h, plus the given bytes.
void placeBios(const std::vector<Put>& puts, const std::string& date) {
    // The reset comes first because the image is placed into the fake's memory afterwards.
    fake::reset();
    image::Bytes bios = image::motherboardBios(0xFE, date);
    for (const Put& put : puts) {
        // Puts are applied in order over the finished image, so a later one wins where they
        // overlap. The copy checks no bounds: offset plus length must stay within the image.
        std::copy(put.bytes.begin(), put.bytes.end(), bios.begin() + put.offset);
    }
    image::place(fake::state.memory, image::biosAddress, bios);
}

// A record left over from an earlier identification: the recognition must
// start from the start values.
BiosIdentity staleIdentity() {
    // Every field set here differs from what a failed recognition must leave, so a field that is
    // not reset shows up in the near-miss test. The expansion ROM field is 0 for the same reason,
    // since both outcomes expect 1.
    BiosIdentity identity{};
    identity.identified = 1;
    identity.supportsExpansionRoms = 0;
    identity.isIbm5150 = identity.isIbm5160 = identity.isIbm5162 = identity.isIbm5170 = 1;
    identity.boardClass = Text("AT");
    identity.line1 = identity.line2 = identity.line3 = identity.line4 = Text("stale");
    return identity;
}

// Used for recognised and unrecognised images alike: these texts never mark a machine as an IBM
// model, and flags left from an earlier record must be cleared.
void expectNoIbmFlags(const BiosIdentity& identity) {
    EXPECT_EQ(identity.isIbm5150, 0);
    EXPECT_EQ(identity.isIbm5160, 0);
    EXPECT_EQ(identity.isIbm5162, 0);
    EXPECT_EQ(identity.isIbm5170, 0);
}

// The length is given explicitly because construction from a plain C string would stop at the
// first zero and give an empty string.
const std::string zeros2("\0\0", 2);

TEST(TurboXtRecognition, RecognisesEachText) {
    struct Case {
        const char* name;
        std::vector<Put> puts;
        std::string date;
        const char* boardClass;
        const char* lines[4];
    };
    const Case cases[] = {
        {"generic at FE000h",
         {{0, "Generic Turbo XT Bios 1987"}},
         "08/15/87",
         "XT",
         {"Generic Turbo XT Bios 1987", "for 8088 or V20 cpu", " (c)Anonymous", "08/15/87"}},
        {"generic behind two blanks",
         {{0, "  Generic Turbo XT Bios 1987"}},
         "",
         "XT",
         {"Generic Turbo XT Bios 1987", "for 8088 or V20 cpu", " (c)Anonymous", "........"}},
        {"GLaBIOS behind a jump",
         {{0, "\xE9GLaBIOS"}, {0x1FE0, "Ver: 0.2.5-8E " + zeros2}},
         "08/15/87",
         "XT",
         {"GLaBIOS", "Ver: 0.2.5-8E ", "08/15/87", ""}},
        {"GLaBIOS behind a letter",
         {{0, "GGLaBIOS"}, {0x1FE0, "Ver: 0.2.5-8TV" + zeros2}},
         "08/15/87",
         "XT",
         {"GLaBIOS", "Ver: 0.2.5-8TV", "08/15/87", ""}},
        {"GLaBIOS with a short version",
         {{0, std::string("\0GLaBIOS", 8)}, {0x1FE0, "Ver: 0.4.0" + zeros2 + zeros2 + zeros2}},
         "",
         "XT",
         {"GLaBIOS", "Ver: 0.4.0....", "........", ""}},
        {"Turbo PC",
         {{0, "Turbo PC BIOS v2.51"}},
         "08/15/87",
         "PC",
         {"Turbo PC BIOS v", "08/15/87", "", ""}},
        {"Super PC",
         {{0, "Super PC BIOS v1.0"}},
         "08/15/8\x07",
         "PC",
         {"Super PC BIOS v", "08/15/8.", "", ""}},
        {"Turbo XT",
         {{0, "Turbo XT BIOS v3.1 "}},
         "",
         "XT",
         {"Turbo XT BIOS v", "........", "", ""}},
        {"Super XT",
         {{0, "Super XT BIOS v"}},
         "08/15/87",
         "XT",
         {"Super XT BIOS v", "08/15/87", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeBios(c.puts, c.date);
        // A fresh stale record for each case keeps one case's result from passing for the next
        // one's.
        BiosIdentity identity = staleIdentity();
        recognizeBiosByTexts(identity);
        EXPECT_EQ(identity.identified, 1);
        EXPECT_EQ(identity.supportsExpansionRoms, 1);
        expectNoIbmFlags(identity);
        // The class follows the text found: "PC" for the two PC texts and "XT" for all others,
        // replacing the stale "AT".
        EXPECT_EQ(str(identity.boardClass), c.boardClass);
        EXPECT_EQ(str(identity.line1), c.lines[0]);
        EXPECT_EQ(str(identity.line2), c.lines[1]);
        EXPECT_EQ(str(identity.line3), c.lines[2]);
        EXPECT_EQ(str(identity.line4), c.lines[3]);
    }
}

TEST(TurboXtRecognition, NearMissesAreNotRecognised) {
    // This is a version text that the recognition accepts elsewhere, so the GLaBIOS images below
    // can fail only because of the name or its position.
    const std::string version = "Ver: 0.2.5-8E " + zeros2;
    // Most of these images differ from a recognised one in a single respect: letter case, position
    // or a missing last character. The match is therefore exact and tied to its place. The generic
    // text is accepted behind no blanks or two, but not behind one or three. The empty entry is an
    // image with no text added.
    const std::vector<std::vector<Put>> images = {
        {},
        {{0, "generic turbo xt bios 1987"}},
        {{0, "GENERIC TURBO XT BIOS 1987"}},
        {{0, "Generic Turbo XT BIOS 1987"}},
        {{0, "Generic Turbo XT Bios 198"}},   // cut short, FFh follows
        {{0, " Generic Turbo XT Bios 1987"}}, // behind one blank
        {{0, "   Generic Turbo XT Bios 1987"}},
        {{0, "GLaBIOS"}, {0x1FE0, version}}, // at FE000h instead of FE001h
        {{0, "\xE9GLABIOS"}, {0x1FE0, version}},
        {{0, "\xE9glabios"}, {0x1FE0, version}},
        {{0, "\xE9GLaBIO"}, {0x1FE0, version}},
        {{0, "TURBO XT BIOS v"}},
        {{0, "turbo pc bios v"}},
        {{0, "Turbo XT BIOS V"}},
        {{0, "Super XT BIOS"}},
        {{0, "Turbo AT BIOS v"}},
        {{0, " Turbo XT BIOS v"}},
    };
    for (size_t i = 0; i < images.size(); ++i) {
        // These images have no names, so the index in the trace tells which entry failed.
        SCOPED_TRACE("image " + std::to_string(i));
        placeBios(images[i], "08/15/87");
        BiosIdentity identity = staleIdentity();
        recognizeBiosByTexts(identity);
        // A failed recognition still rewrites the record: the stale 1 becomes 0, the texts become
        // empty, and expansion ROM support returns to its start value of 1.
        EXPECT_EQ(identity.identified, 0);
        EXPECT_EQ(identity.supportsExpansionRoms, 1);
        expectNoIbmFlags(identity);
        EXPECT_EQ(str(identity.boardClass), "");
        EXPECT_EQ(str(identity.line1), "");
        EXPECT_EQ(str(identity.line2), "");
        EXPECT_EQ(str(identity.line3), "");
        EXPECT_EQ(str(identity.line4), "");
    }
}

} // namespace
