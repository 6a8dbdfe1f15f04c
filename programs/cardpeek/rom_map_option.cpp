// --rom-map on the host: the map of the expansion ROMs of the composed
// snapshot, written to standard output instead of the report, as text or,
// with --json, as one JSON object.
//
// The map is plain text, one line per item, for a terminal and a pipe
// alike. The only bytes read from memory that are not already printable
// are the bytes 80h to FFh of a Multi-Floppy BIOS version text (its
// control bytes are dots already): on a terminal they are shown as the
// report shows them there (code page 437 glyphs in UTF-8); anywhere else,
// and in JSON, each becomes ".", so that a pipe or file gets plain ASCII.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "board/bios_identity.h"
#include "fdcrom/fdc_rom.h"
#include "format/format.h"
#include "platform/host/glyphs.h"
#include "platform/host/options.h"
#include "platform/host/services.h"
#include "platform/host/writes.h"
#include "programs/cardpeek/rom_map_option.h"
#include "report/run_outcome.h"
#include "rommap/rom_map.h"

namespace {

// Set by printRomMap just before the text map is written and read by collectLine for each line.
// The JSON path never consults it, because jsonString dots its bytes wherever the output goes.
bool toTerminal = false;
// Holds the complete output until printRomMap writes it in one go. It lives at file scope because
// collectLine, the callback that fills it, receives nothing but the line.
std::string mapText;

void appendDotted(std::string& out, const char* chars, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // One byte in gives one character out, so columns stay aligned. The inner cast keeps 80h
        // to FFh as those values where char is signed.
        out += static_cast<char>(getDottedByte(static_cast<uint8_t>(chars[i])));
    }
}

void collectLine(const Text& line) {
    if (toTerminal) {
        appendTerminalText(mapText, line.chars, line.length);
    } else {
        appendDotted(mapText, line.chars, line.length);
    }
    mapText += '\n';
}

// --- JSON ------------------------------------------------------------------

// A JSON string of a text: dotted like the redirected map, with the quote
// and the backslash escaped.
std::string jsonString(const char* chars, size_t length) {
    std::string dotted;
    appendDotted(dotted, chars, length);
    std::string out = "\"";
    // Dotting has to come first: it leaves no control bytes or bytes above 7Fh, so these two
    // characters are the only ones JSON still needs escaped. A"B becomes "A\"B" with its outer
    // quotes.
    for (char c : dotted) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string jsonString(const Text& text) {
    return jsonString(text.chars, text.length);
}

std::string jsonString(const char* text) {
    // The text must be non-null and end in a zero byte, as its length is found by scanning for it.
    return jsonString(text, std::char_traits<char>::length(text));
}

std::string hex(uint32_t value, uint8_t digits) {
    const Text text = getHexNString(value, digits);
    // Returned as a quoted string because JSON has no hexadecimal numbers; callers insert it as it
    // is.
    return jsonString(text);
}

// "name": value pairs joined into an object, values into an array.
class JsonList {
  public:
    explicit JsonList(char open) : text_(1, open), close_(open == '{' ? '}' : ']') {}
    // The value must already be JSON, since it goes in unchanged: plain text has to pass through
    // jsonString first.
    JsonList& add(const std::string& value) {
        // text_ starts as the opening bracket alone, so a size above 1 means an element is already
        // there and a comma is due. Adding 1 and then 2 to an array gives [1 and then [1,2.
        text_ += (text_.size() > 1 ? "," : "") + value;
        return *this;
    }
    JsonList& add(const char* name, const std::string& value) {
        return add(jsonString(name) + ":" + value);
    }
    // The closing bracket goes on a copy, so the list itself stays open for further calls of add.
    std::string str() const { return text_ + close_; }

  private:
    std::string text_;
    char close_;
};

std::string number(uint32_t value) {
    return std::to_string(value);
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

// Completes an object the caller has begun and returns it closed. The limit is exclusive but the
// reported end is inclusive: C8000 to a limit of E0000 gives end DFFFF and size 98304. An empty
// range reports its start as its end, so only size 0 tells it from a range of one byte. The limit
// must not lie below the start, as the subtraction is unsigned.
std::string rangeFields(JsonList& item, uint32_t start, uint32_t limit) {
    item.add("start", hex(start, 5));
    item.add("end", limit > start ? hex(limit - 1, 5) : hex(start, 5));
    item.add("size", number(limit - start));
    return item.str();
}

// Shared by collectText and textsOf, because the callback gets only the text and has no other way
// to reach the array.
JsonList textArray('[');

void collectText(const Text& text) {
    textArray.add(jsonString(text));
}

// Runs a writer that reports through collectText and returns its lines as a JSON array, [] if it
// reports none. Calls may follow one another, since each starts afresh and returns its own string,
// but a writer must not call textsOf itself: the inner call would discard the lines collected so
// far.
template <typename Writer> std::string textsOf(Writer writer) {
    textArray = JsonList('[');
    writer();
    return textArray.str();
}

std::string buildJson(const FdcBuild* build) {
    JsonList object('{');
    // For a null build, kind, version and date are left out altogether, while text and newer are
    // still written.
    object.add("known", boolean(build != nullptr));
    if (build != nullptr) {
        object.add("kind", jsonString(build->kind == fdcRelease            ? "release"
                                      : build->kind == fdcDevelopmentBuild ? "development"
                                                                           : "distributed"));
        object.add("version", jsonString(build->version));
        object.add("date", jsonString(build->date));
    }
    object.add("text", jsonString(getFdcBuildString(build)));
    const Text newer = getFdcNewerReleaseString(build);
    object.add("newer", newer.length > 0 ? jsonString(newer) : "null");
    return object.str();
}

std::string configJson(const MappedRom& rom) {
    const FdcConfig& config = rom.config;
    if (!config.present) {
        return "null";
    }
    JsonList drives('[');
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        const FdcConfigDrive& drive = config.drives[i];
        // Drives that are not present are skipped, so the position in the array is not the drive
        // number. With drives 0 and 2 present, the second element carries "drive" 2.
        if (drive.type == fdcDriveNotPresent) {
            continue;
        }
        const char* name = getFdcDriveTypeName(drive.type);
        // A type without a name keeps its number and gets null as typeName.
        drives.add(JsonList('{')
                       .add("drive", number(i))
                       .add("type", number(drive.type))
                       .add("typeName", name[0] != '\0' ? jsonString(name) : "null")
                       .add("fdc", number(drive.fdc))
                       .add("unit", number(drive.unit))
                       .str());
    }
    JsonList fdcs('[');
    // Unlike the drives, no controller is skipped, so here position and number agree.
    for (uint8_t i = 0; i < fdcConfigFdcCount; ++i) {
        const FdcConfigFdc& fdc = config.fdcs[i];
        fdcs.add(JsonList('{')
                     .add("fdc", number(i))
                     .add("base", hex(fdc.base, 4))
                     .add("irq", number(fdc.irq))
                     .add("dma", number(fdc.dma))
                     .str());
    }
    // The unit of the delay depends on the build, so for an unrecognised build only the raw number
    // can be relied on.
    const FdcDelayUnit unit = rom.build != nullptr ? static_cast<FdcDelayUnit>(rom.build->delayUnit)
                                                   : fdcDelayUnitUnknown;
    const std::string problems =
        textsOf([&config] { writeFdcConfigProblems(config, collectText); });
    return JsonList('{')
        .add("drives", drives.str())
        .add("fdcs", fdcs.str())
        .add("promptDelay", number(config.delay))
        .add("promptDelayText", jsonString(getFdcDelayString(config.delay, unit)))
        .add("flags", hex(config.flags, 2))
        .add("flagsText", jsonString(getFdcFlagsString(config.flags)))
        .add("timerInt", hex(config.timerInt, 2))
        .add("bootInt", hex(config.bootInt, 2))
        .add("problems", problems)
        .str();
}

std::string multiFloppyJson(const MappedRom& rom) {
    // The signature decides here, not the kind of the map item.
    if (rom.signature == 0) {
        return "null";
    }
    return JsonList('{')
        .add("id", jsonString(getIdVersionString(rom.segment, rom.signature)))
        .add("atBoundary", boolean(rom.segment % romBoundarySegments == 0))
        .add("codeCrc32", hex(rom.codeCrc, 8))
        .add("build", buildJson(rom.build))
        .add("configuration", configJson(rom))
        .add("faults", textsOf([&rom] { writeCardFaults(rom, collectText); }))
        .str();
}

// romIndex counts only the romMapRom items and is used only for their overlaps; for other kinds
// its value does not matter.
std::string romJson(const RomMapItem& item, uint8_t romIndex) {
    MappedRom rom{};
    getMappedRom(item.segment, rom);
    JsonList object('{');
    object.add("kind", jsonString(item.kind == romMapRom ? "rom" : "fdc"));
    object.add("start", hex(rom.start, 5));
    object.add("end", hex(rom.limit > rom.start ? rom.limit - 1 : rom.start, 5));
    object.add("size", number(rom.limit - rom.start)); // the extent shown, cut at FFFFF
    // A size byte of 0 gives no extent to sum, so sum is null and sumOk false. A reader must look
    // at sum to tell this from a wrong checksum.
    object.add("sum", rom.sizeByte != 0 ? hex(rom.sum, 2) : "null");
    object.add("sumOk", boolean(rom.sizeByte != 0 && rom.sum == 0));
    const Text name = getRomNameString(rom.segment);
    object.add("name", name.length > 0 ? jsonString(name) : "null");
    object.add("overlaps", item.kind == romMapRom
                               ? textsOf([romIndex] { writeRomOverlaps(romIndex, collectText); })
                               : "[]");
    object.add("multiFloppy", multiFloppyJson(rom));
    return object.str();
}

std::string rangeJson(const RomMapItem& item) {
    JsonList object('{');
    object.add("kind", jsonString(item.kind == romMapUsed ? "used" : "empty"));
    object.add("fill", item.kind == romMapEmptyFF   ? jsonString("FF")
                       : item.kind == romMapEmpty00 ? jsonString("00")
                                                    : "null");
    return rangeFields(object, item.start, item.limit);
}

std::string freeJson() {
    JsonList places('[');
    for (uint8_t i = 0; i < romMap.freePlaceCount; ++i) {
        // Places are stored as segments and shown as linear addresses: C800h times 16 is C8000h.
        places.add(hex(static_cast<uint32_t>(romMap.freePlaces[i]) * 16, 5));
    }
    JsonList object('{');
    object.add("kind", jsonString("free"));
    object.add("scan", jsonString(isAtCardScan(romMap.scan) ? "AT" : "PC/XT"));
    object.add("places", places.str());
    // The range is the whole area from C8000 up to the scan limit, not the free bytes in it; those
    // are told by places, which may be empty.
    return rangeFields(object, 0xC8000, romMap.scanLimit);
}

std::string biosJson() {
    const BiosIdentity& identity = romMap.bios.identity;
    const bool known = romMap.bios.source != biosIdUnknown;
    JsonList lines('[');
    for (const Text* line : {&identity.line1, &identity.line2, &identity.line3, &identity.line4}) {
        // Blank lines are dropped, and an unknown BIOS yields an empty array.
        if (known && line->length > 0) {
            lines.add(jsonString(*line));
        }
    }
    JsonList object('{');
    object.add("kind", jsonString("bios"));
    object.add("model", hex(getModelByte(), 2));
    object.add("date", jsonString(getBiosDateString()));
    object.add("crc32", jsonString(romMap.bios.crc));
    object.add("known", boolean(known));
    object.add("identity", lines.str());
    // An unknown BIOS is taken to scan for ROMs; false appears only for a known one whose identity
    // denies it.
    object.add("scansForExpansionRoms", boolean(!known || identity.supportsExpansionRoms));
    return rangeFields(object, 0xFE000, romMapAddressSpaceEnd);
}

// The map's verdict on the card, the one CARDMAP.COM's exit code tells:
// its kind, the report section (none: the map runs no report), the text of
// its fault and the card's address.
std::string verdictJson() {
    // Reads the outcome left by judgeMappedCard, so that must have run. Every kind other than not
    // found and sound becomes "fault".
    const char* kind = runOutcome.kind == outcomeNotFound ? "notFound"
                       : runOutcome.kind == outcomeSound  ? "sound"
                                                          : "fault";
    return JsonList('{')
        .add("kind", jsonString(kind))
        .add("section", runOutcome.section != 0 ? number(runOutcome.section) : "null")
        .add("text", runOutcome.textLength > 0 ? jsonString(runOutcome.text, runOutcome.textLength)
                                               : "null")
        .add("address", runOutcome.kind != outcomeNotFound
                            ? hex(static_cast<uint32_t>(runOutcome.segment) * 16, 5)
                            : "null")
        .str();
}

std::string mapJson() {
    // Must stay first: the items, the free places and the BIOS are read from romMap, and the
    // verdict from runOutcome.
    judgeMappedCard(); // builds the map
    JsonList items('[');
    // Advances on romMapRom items only. For the kinds used, ROM, Multi-Floppy, ROM, the two ROMs
    // get 0 and 1, although their positions are 1 and 3.
    uint8_t rom = 0;
    for (uint8_t i = 0; i < romMap.itemCount; ++i) {
        const RomMapItem& item = romMap.items[i];
        if (item.kind == romMapRom) {
            items.add(romJson(item, rom));
            ++rom;
        } else if (item.kind == romMapFdc) {
            items.add(romJson(item, 0));
        } else {
            items.add(rangeJson(item));
        }
    }
    items.add(freeJson());
    items.add(biosJson());
    return JsonList('{').add("items", items.str()).add("verdict", verdictJson()).str() + "\n";
}

} // namespace

void printRomMap(bool json) {
    mapText.clear();
    if (json) {
        mapText = mapJson();
    } else {
        // Has to precede writeRomMap, whose lines collectLine converts as they arrive.
        toTerminal = isatty(STDOUT_FILENO) == 1;
        writeRomMap(collectLine);
    }
    // Nothing reaches standard output before this point, so the map is complete before its first
    // byte is written.
    if (!writeAll(STDOUT_FILENO, mapText.data(), mapText.size())) {
        runtimeError(errno);
    }
}
