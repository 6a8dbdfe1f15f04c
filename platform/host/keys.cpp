// Key input on the host. On a terminal a cursor or function key's escape
// sequence and a UTF-8 character are read as one key. Any other standard
// input gives one key per byte, and its end (or a closed standard input)
// counts as a key that is always waiting. The report so far is written out
// before every wait.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/report_buffer.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace {

// Keyboard input not yet taken as keys.
unsigned char input[4096];
size_t inputStart = 0;
size_t inputEnd = 0;
bool inputEnded = false;

// Waits up to `timeoutMs` (-1: no limit) for keyboard input and takes what
// has arrived. End of input, a closed standard input and a read error all
// end the input for good.
void takeInput(int timeoutMs) {
    if (inputEnded) {
        return;
    }
    if (inputStart == inputEnd) {
        inputStart = 0;
        inputEnd = 0;
    } else if (inputEnd == sizeof input) {
        memmove(input, input + inputStart, inputEnd - inputStart);
        inputEnd -= inputStart;
        inputStart = 0;
    }
    if (inputEnd == sizeof input) {
        return;
    }
    struct pollfd waiting {};
    waiting.fd = STDIN_FILENO;
    waiting.events = POLLIN;
    int ready = waitingCall([&] { return poll(&waiting, 1, timeoutMs); });
    if (ready < 0) {
        if (errno != EINTR) {
            inputEnded = true;
        }
        return;
    }
    if (ready == 0) {
        return;
    }
    if ((waiting.revents & POLLNVAL) != 0) {
        inputEnded = true;
        return;
    }
    ssize_t got =
        waitingCall([] { return read(STDIN_FILENO, input + inputEnd, sizeof input - inputEnd); });
    if (got > 0) {
        inputEnd += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
        inputEnded = true;
    }
}

size_t inputWaiting() {
    return inputEnd - inputStart;
}

// The input byte at `index` from the current key's start, waiting briefly
// for it: the rest of an escape sequence follows the first byte at once.
bool inputByteAt(size_t index, unsigned char& byte) {
    for (int tries = 0; inputWaiting() <= index && !inputEnded && tries < 5; ++tries) {
        takeInput(10);
        checkInterrupt();
    }
    if (inputWaiting() <= index) {
        return false;
    }
    byte = input[inputStart + index];
    return true;
}

// How many bytes the key at the start of the input takes on a terminal.
size_t terminalKeyLength() {
    unsigned char first = input[inputStart];
    unsigned char next = 0;
    if (first == 0x1B) {
        if (!inputByteAt(1, next)) {
            return 1; // the Esc key itself
        }
        if (next == 'O') {
            return inputByteAt(2, next) ? 3 : 2; // SS3: one final byte
        }
        if (next != '[') {
            return 2; // Alt with a key
        }
        size_t length = 2;
        if (inputByteAt(2, next) && next == '[') {
            return inputByteAt(3, next) ? 4 : 3; // Linux console F1..F5: ESC [ [ A
        }
        // CSI: parameter and intermediate bytes, then one final byte.
        while (length < 32 && inputByteAt(length, next)) {
            ++length;
            if (next >= 0x40 && next <= 0x7E) {
                break;
            }
        }
        return length;
    }
    size_t continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    size_t length = 1;
    while (continuation > 0 && inputByteAt(length, next) && (next & 0xC0) == 0x80) {
        ++length;
        --continuation;
    }
    return length;
}

} // namespace

bool keyPressed() {
    beginConsoleCall();
    flushReport(); // all of the report so far is there before a wait
    if (inputWaiting() == 0 && !inputEnded) {
        takeInput(50); // a short wait, so that a polling loop does not spin
        checkInterrupt();
    }
    return inputWaiting() > 0 || inputEnded;
}

void readKey() {
    beginConsoleCall();
    flushReport();
    while (inputWaiting() == 0 && !inputEnded) {
        takeInput(100);
        checkInterrupt();
    }
    if (inputWaiting() == 0) {
        return;
    }
    size_t length = terminalKind().inputIsTerminal ? terminalKeyLength() : 1;
    inputStart += length < inputWaiting() ? length : inputWaiting();
}
