// What the reports of sections 3 and 4 share: the frame of their problem
// and warning blocks, and the ID/version text of the ROM found. The search
// (fdc_search.cpp), the checks (fdc_checks.cpp), section 4 (ibm5170.cpp)
// and the ROM map call these; nothing here calls back into them.
#include "fdcrom/fdc_rom.h"
#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/run_flags.h"
#include "report/run_outcome.h"

void beginFdcBlock() {
    writeLnOut("");
    writeLnOut("");
}

void beginFdcProblem(uint8_t kind) {
    beginFdcBlock();
    beginProblemText(kind);
}

void endFdcProblem(const char* abortLine) {
    endProblemText();
    writeLnOutAlert("");
    writeLnOutAlert(abortLine);
    writeLnOutAlert("");
    abortRun = 1;
}

Text getIdVersionString(uint16_t segment, uint16_t offset) {
    const uint16_t versionStart = static_cast<uint16_t>(offset + fullSignatureLength);
    Text version;
    for (uint16_t i = 0; i < 10; ++i) {
        const uint8_t byte = peekByte(segment, static_cast<uint16_t>(versionStart + i));
        const uint8_t next = peekByte(segment, static_cast<uint16_t>(versionStart + i + 1));
        if (byte == '.' && next == ' ') {
            break;
        }
        // No byte read from a ROM may act on a terminal, a pipe's reader or
        // a program that reads the log.
        appendChar(version, static_cast<char>(getControlDottedByte(byte)));
    }
    return getMemoryString(segment, offset, fullSignatureLength, true) + version;
}
