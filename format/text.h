// Text: the program's one string type.
//
// A text is at most 255 single-byte characters held by value. Whatever
// would make it longer is cut at 255 without error, so no operation on a
// text can fail or write past its storage. Bytes are kept as they are
// (a text read from memory may hold any byte value, NUL included).
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint16_t textCapacity = 255;

struct Text {
    uint8_t length;
    char chars[textCapacity];

    // Only the first `length` characters are ever read, so the rest is
    // left as it is: making a text costs no fill of its 255 bytes.
    constexpr Text() : length(0) {}
    // A text from a C string literal (cut at 255 characters).
    Text(const char* source);

    constexpr char operator[](uint16_t index) const { return chars[index]; }
};

// Appends one byte; nothing happens once the text is full.
constexpr void appendChar(Text& text, char c) {
    if (text.length < textCapacity) {
        text.chars[text.length] = c;
        text.length = text.length + 1;
    }
}

// Appends as much of the tail as fits (format/text.cpp, with the
// constructor above: a whole run of characters copied at once, where a loop
// of appendChar costs an 8088 a test and a store of the length each).
void appendText(Text& text, const Text& tail);

// Appends a C string: no text of 255 bytes is made for it, which counts
// on the 8 KB stack of the DOS build.
void appendText(Text& text, const char* tail);

// The result is built in place of the value returned, so that a chain of
// + keeps one text per step on the stack, not two; only the characters of
// the left text that are read are copied (format/text.cpp).
Text operator+(const Text& left, const Text& right);
Text operator+(const Text& left, const char* right);

// Exact equality: same length, same bytes, letter case counts.
constexpr bool operator==(const Text& left, const Text& right) {
    if (left.length != right.length) {
        return false;
    }
    for (uint16_t i = 0; i < left.length; ++i) {
        if (left.chars[i] != right.chars[i]) {
            return false;
        }
    }
    return true;
}

inline bool operator==(const Text& left, const char* right) {
    return left == Text(right);
}

// A text cut to a smaller bound, for record fields narrower than 255.
constexpr Text boundedText(const Text& source, uint8_t bound) {
    Text result = source;
    if (result.length > bound) {
        result.length = bound;
    }
    return result;
}
