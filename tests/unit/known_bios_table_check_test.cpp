// The table of known motherboard BIOSes checked as data: every key 8
// upper-case hex digits and no key twice, every board class PC, XT or AT,
// every row with a line 1, and every line a text within the 80 characters
// that a description line holds. The check is shown to find each kind of
// fault in small tables, then run over the program's own table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/bios_identity.h"
#include "board/known_bios_table.h"

namespace {

// Lower-case letters are refused because the search for repeated keys compares characters exactly:
// one key spelled in both cases would otherwise pass as two.
bool isKeyDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Taking the array by reference keeps its size of 9 in the type, so strnlen stays inside it even
// when no terminator is there. Such a key measures 9 and is refused, just like one that is too
// short.
bool isSoundKey(const char (&key)[9]) {
    if (strnlen(key, sizeof key) != 8) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (!isKeyDigit(key[i])) {
            return false;
        }
    }
    return true;
}

// The match is exact, so "at" and "AT " both fail. Null is turned away first because strcmp may
// not be given it.
bool isBoardClass(const char* boardClass) {
    if (boardClass == nullptr) {
        return false;
    }
    for (const char* known : {"PC", "XT", "AT"}) {
        if (std::strcmp(boardClass, known) == 0) {
            return true;
        }
    }
    return false;
}

// Every fault of the rows, one line each, naming the row by its position
// (from 1) and its key; empty when the rows are sound.
std::string checkKnownBiosRows(const KnownBiosRow* rows, size_t count) {
    // Faults are gathered rather than ending the check, so one run shows everything wrong with the
    // table, in row order.
    std::string faults;
    for (size_t i = 0; i < count; ++i) {
        const KnownBiosRow& row = rows[i];
        // The length is bounded by the array, so a key without a terminator can still be printed
        // in the message.
        const std::string key(row.key, strnlen(row.key, sizeof row.key));
        const std::string name = "row " + std::to_string(i + 1) + " \"" + key + "\": ";
        if (!isSoundKey(row.key)) {
            faults += name + "the key is not 8 upper-case hex digits\n";
        }
        // Only earlier rows are searched, so a repeated key is reported at its later row. The
        // break names just the first match: a third copy points to row 1, not to rows 1 and 2.
        for (size_t earlier = 0; earlier < i; ++earlier) {
            if (std::strncmp(rows[earlier].key, row.key, sizeof row.key) == 0) {
                faults += name + "the key of row " + std::to_string(earlier + 1) + " again\n";
                break;
            }
        }
        if (!isBoardClass(row.boardClass)) {
            faults += name + "the board class is not PC, XT or AT\n";
        }
        for (int n = 0; n < 4; ++n) {
            const std::string line = "line " + std::to_string(n + 1);
            if (row.lines[n] == nullptr) {
                faults += name + line + " is missing (an empty line is \"\")\n";
            } else if (std::strlen(row.lines[n]) > descriptionLineBound) {
                faults += name + line + " is longer than " + std::to_string(descriptionLineBound) +
                          " characters\n";
            } else if (n == 0 && *row.lines[0] == '\0') {
                faults += name + "line 1 is empty\n";
            }
        }
    }
    return faults;
}

KnownBiosRow makeRow(const char* key, const char* boardClass, const char* line1,
                     const char* line4 = "") {
    KnownBiosRow row{.key = {}, .boardClass = boardClass, .lines = {line1, "", "", line4}};
    // strncpy fills the rest of the array with zeros, so a key of up to 8 characters is
    // terminated. Faulty keys are copied as they are, which lets the cases below build bad rows.
    std::strncpy(row.key, key, sizeof row.key);
    return row;
}

TEST(KnownBiosTableCheck, FindsEachKindOfFaultAndNamesTheRow) {
    // One text exactly at the bound and one a single character over it, to pin down where the
    // check changes its answer. Both must live as long as the rows that point into them.
    const std::string longest(descriptionLineBound, 'x');
    const std::string tooLong(descriptionLineBound + 1, 'x');
    const KnownBiosRow first = makeRow("0A6121D3", "XT", "first");
    const KnownBiosRow second = makeRow("FEB4BBF8", "PC", "second");
    KnownBiosRow linesMissing = makeRow("8B6AE505", "PC", "x");
    linesMissing.lines[0] = nullptr;
    linesMissing.lines[2] = nullptr;
    struct Case {
        const char* fault;
        KnownBiosRow bad; // placed between two sound rows, so it is row 2
        std::string message;
    };
    // Apart from the row with two missing lines, each bad row has a single fault, so its message
    // must appear alone. The expected texts spell out 80, and would have to change along with
    // descriptionLineBound.
    const Case cases[] = {
        {"sound", makeRow("12D33FB8", "AT", "x", longest.c_str()), ""},
        {"lower-case hex", makeRow("0a6121d4", "XT", "x"),
         "row 2 \"0a6121d4\": the key is not 8 upper-case hex digits\n"},
        {"not hex", makeRow("0A6121G3", "XT", "x"),
         "row 2 \"0A6121G3\": the key is not 8 upper-case hex digits\n"},
        {"leading zero left out", makeRow("A6121D3", "XT", "x"),
         "row 2 \"A6121D3\": the key is not 8 upper-case hex digits\n"},
        {"no key", makeRow("", "XT", "x"), "row 2 \"\": the key is not 8 upper-case hex digits\n"},
        {"key twice", makeRow("0A6121D3", "PC", "x"),
         "row 2 \"0A6121D3\": the key of row 1 again\n"},
        {"unknown class", makeRow("12D33FB8", "PS", "x"),
         "row 2 \"12D33FB8\": the board class is not PC, XT or AT\n"},
        {"lower-case class", makeRow("12D33FB8", "at", "x"),
         "row 2 \"12D33FB8\": the board class is not PC, XT or AT\n"},
        {"class with a blank", makeRow("12D33FB8", "AT ", "x"),
         "row 2 \"12D33FB8\": the board class is not PC, XT or AT\n"},
        {"no class", makeRow("12D33FB8", nullptr, "x"),
         "row 2 \"12D33FB8\": the board class is not PC, XT or AT\n"},
        {"empty line 1", makeRow("12D33FB8", "PC", ""), "row 2 \"12D33FB8\": line 1 is empty\n"},
        {"line 1 too long", makeRow("12D33FB8", "PC", tooLong.c_str()),
         "row 2 \"12D33FB8\": line 1 is longer than 80 characters\n"},
        {"line 4 too long", makeRow("12D33FB8", "PC", "x", tooLong.c_str()),
         "row 2 \"12D33FB8\": line 4 is longer than 80 characters\n"},
        {"lines left out", linesMissing,
         "row 2 \"8B6AE505\": line 1 is missing (an empty line is \"\")\n"
         "row 2 \"8B6AE505\": line 3 is missing (an empty line is \"\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The neighbours show that a fault is pinned to row 2 and that sound rows add nothing. The
        // first row also supplies the key that the "key twice" case repeats.
        const KnownBiosRow rows[] = {first, c.bad, second};
        EXPECT_EQ(checkKnownBiosRows(rows, 3), c.message);
    }
}

TEST(KnownBiosTableCheck, NamesEveryBadRowOfATable) {
    // Rows 2 and 4 have two faults each, and row 3 is sound although row 4 repeats its key. Within
    // a row the expected order is that of the checks: key, repeated key, board class, then lines.
    const KnownBiosRow rows[] = {makeRow("0A6121D3", "XT", "a"), makeRow("0A6121D3", "XT", ""),
                                 makeRow("15117381", "XT", "c"), makeRow("15117381", "pc", "d")};
    EXPECT_EQ(checkKnownBiosRows(rows, 4),
              "row 2 \"0A6121D3\": the key of row 1 again\n"
              "row 2 \"0A6121D3\": line 1 is empty\n"
              "row 4 \"15117381\": the key of row 3 again\n"
              "row 4 \"15117381\": the board class is not PC, XT or AT\n");
}

TEST(KnownBiosTableCheck, TheProgramsTableIsSound) {
    // An empty report means no faults. On a failure the test output shows the report itself, with
    // the position and key of each row to correct.
    EXPECT_EQ(checkKnownBiosRows(knownBiosTable, knownBiosCount), "");
}

} // namespace
