// The program's parameters as DOS gives a command line: the runs of
// characters above 32, in order; blanks and control characters separate
// them and there is no quoting. Both platforms split with this: DOS its
// command tail, the host its arguments joined by blanks. Plain C++ for both
// builds.
#pragma once

#include <stdint.h>

// Calls take(start, length) for each parameter of line[0] to
// line[length - 1].
template <typename Size, typename Take>
void splitParameters(const char* line, Size length, Take take) {
    Size start = 0;
    bool inParameter = false;
    for (Size i = 0; i < length; ++i) {
        const bool separator = static_cast<uint8_t>(line[i]) <= 32;
        if (separator && inParameter) {
            take(start, static_cast<Size>(i - start));
            inParameter = false;
        } else if (!separator && !inParameter) {
            start = i;
            inParameter = true;
        }
    }
    if (inParameter) {
        take(start, static_cast<Size>(length - start));
    }
}
