// The report output channel: every line of the report goes to the screen
// and, under /FILE, the very same bytes go to the log with CR LF line ends.
#pragma once

#include "format/text.h"

void writeOut(const Text& text);
void writeLnOut(const Text& text);
void writeOutAlert(const Text& text);   // light red on screen, then colour 7
void writeLnOutAlert(const Text& text); // light red on screen, then colour 7
// The same for a C string, written as the Text made of it would be (cut at
// 255 characters) without building that Text: most report lines are string
// literals, and a Text of each would be a 256-byte copy.
void writeOut(const char* text);
void writeLnOut(const char* text);
void writeOutAlert(const char* text);
void writeLnOutAlert(const char* text);
void pauseForKey(); // nothing under /NOPAUSE

// Colour codes of the console.
constexpr uint8_t colorNormal = 7;       // light grey
constexpr uint8_t colorAlert = 12;       // light red
constexpr uint8_t colorBlinkAlert = 140; // blinking light red

// Screen-only output that never reaches the log: fixed texts only.
void writeScreen(const char* text);
void writeLnScreen(const char* text);

// Progress text of a long computation: shown on the screen only, before the
// computation starts.
void showProgressText(const Text& text);
void showProgressText(const char* text);
// After the computation: back to the start of the line, and, when asked,
// the line cleared (otherwise the result line must cover the progress text).
void endProgressText(bool clearLine);

// The pause prompt "Press a key to continue ", a wait for one key, the key
// discarded; the prompt stays on the screen for the caller to erase.
void promptAndWaitForKey();
