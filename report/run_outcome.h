// What a run found, recorded by the core as it goes: the report's first
// problem (its section and its whole text, the lines joined), a failed
// self-test, a run that ends before the report, or, when the ROM map
// judges the card, the map's verdict on it. The host's --check, the map's
// JSON and CARDMAP.COM's exit code are made from it; nothing reads the
// report's output back.
#pragma once

#include <stdint.h>

#include "format/text.h"

enum RunOutcomeKind : uint8_t {
    outcomeSound,          // the Multi-Floppy BIOS found, sound and well configured
    outcomeNotFound,       // no Multi-Floppy BIOS
    outcomeProblem,        // a PROBLEM of the report
    outcomeCardFault,      // a fault of the card that the ROM map knows
    outcomeSelfTestFailed, // the run ended at the failed buffer test
    outcomeNoReport        // the run ended before the report (help, parameters)
};

// A problem's text as the report writes it, cut here: the longest, that of
// the report that finds no Multi-Floppy BIOS, takes 590 characters; only
// the list of a problem with many addresses is ever cut.
constexpr uint16_t outcomeTextCapacity = 640;

struct RunOutcome {
    uint8_t kind;                   // RunOutcomeKind
    uint8_t section;                // the report section (1 to 4) of a problem; 0 for none
    uint16_t segment;               // the card's segment, where there is one; 0 otherwise
    uint16_t textLength;            // the text: the problem's lines, each without its
    char text[outcomeTextCapacity]; // leading blanks, joined by one blank
};

extern RunOutcome runOutcome;
void resetRunOutcome(); // sound, no section, no card, no text

// The report section that is running, for a problem it records.
void noteReportSection(uint8_t section);

// A problem block of the report: from beginProblemText to endProblemText
// every alert text the output channel writes is added to the outcome's
// text (kind outcomeProblem, or outcomeNotFound for the report that finds
// no Multi-Floppy BIOS). Only the run's first problem is recorded.
void beginProblemText(uint8_t kind = outcomeProblem);
void endProblemText();
// Called by the output channel for each alert text and line end.
void noteAlertText(const char* chars, uint8_t length);
void noteAlertLineEnd();

// Sets the outcome to `kind` with the card's segment and the text (a
// fault of the ROM map's, or none), replacing what it held.
void setRunOutcome(uint8_t kind, uint16_t segment, const Text& text);
