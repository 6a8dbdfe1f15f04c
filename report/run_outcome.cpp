// The run's outcome, recorded as the report writes its problem blocks.
#include "report/run_outcome.h"

RunOutcome runOutcome;

namespace {

uint8_t sectionRunning;
uint8_t recording; // a problem block is open
uint8_t atLineStart;

void appendOutcomeChar(char c) {
    if (runOutcome.textLength < outcomeTextCapacity) {
        runOutcome.text[runOutcome.textLength] = c;
        ++runOutcome.textLength;
    }
}

} // namespace

void resetRunOutcome() {
    runOutcome.kind = outcomeSound;
    runOutcome.section = 0;
    runOutcome.segment = 0;
    runOutcome.textLength = 0;
    sectionRunning = 0;
    recording = 0;
}

void noteReportSection(uint8_t section) {
    sectionRunning = section;
}

void beginProblemText(uint8_t kind) {
    if (runOutcome.kind != outcomeSound) {
        return; // a problem is recorded already
    }
    runOutcome.kind = kind;
    runOutcome.section = sectionRunning;
    runOutcome.textLength = 0;
    recording = 1;
    atLineStart = 1;
}

void endProblemText() {
    recording = 0;
}

// A line's leading blanks are left out, and a line that is not the first
// and holds more than blanks is set apart from the text before it by one
// blank; empty lines add nothing.
void noteAlertText(const char* chars, uint8_t length) {
    if (!recording) {
        return;
    }
    uint8_t first = 0;
    if (atLineStart) {
        while (first < length && chars[first] == ' ') {
            ++first;
        }
        if (first == length) {
            return;
        }
        if (runOutcome.textLength > 0) {
            appendOutcomeChar(' ');
        }
        atLineStart = 0;
    }
    for (uint8_t i = first; i < length; ++i) {
        appendOutcomeChar(chars[i]);
    }
}

void noteAlertLineEnd() {
    atLineStart = 1;
}

void setRunOutcome(uint8_t kind, uint16_t segment, const Text& text) {
    runOutcome.kind = kind;
    runOutcome.section = 0;
    runOutcome.segment = segment;
    runOutcome.textLength = 0;
    for (uint8_t i = 0; i < text.length; ++i) {
        appendOutcomeChar(text.chars[i]);
    }
}
