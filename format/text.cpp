// The joins of texts. A copy of the whole record would move all 256 bytes,
// which an 8088 pays for at every step of a chain of +: the left text's
// length and the characters that are read are copied instead.
#include "format/text.h"

namespace {

void copyTextChars(Text& target, const Text& source) {
    target.length = source.length;
    __builtin_memcpy(target.chars, source.chars, source.length);
}

} // namespace

Text operator+(const Text& left, const Text& right) {
    Text result;
    copyTextChars(result, left);
    appendText(result, right);
    return result;
}

Text operator+(const Text& left, const char* right) {
    Text result;
    copyTextChars(result, left);
    appendText(result, right);
    return result;
}
