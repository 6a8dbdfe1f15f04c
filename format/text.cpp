// The copies and joins of texts. A copy of the whole record would move all
// 256 bytes, which an 8088 pays for at every step of a chain of +, and a
// loop of appendChar a test and a store of the length per character: the
// characters that are read are copied as one run instead.
#include "format/text.h"

namespace {

// Appends count characters, as many as fit; one copy of it, not one in
// each caller.
__attribute__((noinline)) void appendChars(Text& text, const char* chars, uint16_t count) {
    const uint16_t room = static_cast<uint16_t>(textCapacity - text.length);
    if (count > room) {
        count = room;
    }
    __builtin_memcpy(text.chars + text.length, chars, count);
    text.length = static_cast<uint8_t>(text.length + count);
}

} // namespace

Text::Text(const char* source) : length(0) {
    appendText(*this, source);
}

void appendText(Text& text, const Text& tail) {
    appendChars(text, tail.chars, tail.length);
}

void appendText(Text& text, const char* tail) {
    const size_t count = __builtin_strlen(tail);
    appendChars(text, tail, count > textCapacity ? textCapacity : static_cast<uint16_t>(count));
}

Text operator+(const Text& left, const Text& right) {
    Text result;
    appendText(result, left);
    appendText(result, right);
    return result;
}

Text operator+(const Text& left, const char* right) {
    Text result;
    appendText(result, left);
    appendText(result, right);
    return result;
}
