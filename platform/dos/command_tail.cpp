// The command line under DOS: the command tail from the PSP, split into
// parameters at every run of characters 32 or below (there is no quoting).
//
// DOS keeps at most 127 characters of the tail, ended by a carriage return
// (13, itself a separator here). The tail is copied at start-up, before
// anything could overwrite the PSP's buffer (it is also the default disk
// transfer area).
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/split_parameters.h"

namespace {

constexpr uint16_t tailCapacity = 127;

char tailCopy[tailCapacity];
uint8_t parameterStart[tailCapacity / 2 + 1];
uint8_t parameterLength[tailCapacity / 2 + 1];
uint16_t parameterTotal;

} // namespace

extern "C" void splitCommandTail(const char* tail, uint16_t length) {
    if (length > tailCapacity) {
        length = tailCapacity;
    }
    for (uint16_t i = 0; i < length; ++i) {
        tailCopy[i] = tail[i];
    }
    parameterTotal = 0;
    splitParameters(tailCopy, length, [](uint16_t start, uint16_t count) {
        parameterStart[parameterTotal] = static_cast<uint8_t>(start);
        parameterLength[parameterTotal] = static_cast<uint8_t>(count);
        parameterTotal = static_cast<uint16_t>(parameterTotal + 1);
    });
}

uint16_t commandParameterCount() {
    return parameterTotal;
}

const char* commandParameter(uint16_t position, uint8_t& length) {
    if (position < 1 || position > parameterTotal) {
        length = 0;
        return tailCopy;
    }
    length = parameterLength[position - 1];
    return tailCopy + parameterStart[position - 1];
}

uint16_t paramCount() {
    return commandParameterCount();
}

Text paramString(uint16_t position) {
    uint8_t length = 0;
    const char* chars = commandParameter(position, length);
    Text text;
    for (uint8_t i = 0; i < length; ++i) {
        appendChar(text, chars[i]);
    }
    return text;
}
