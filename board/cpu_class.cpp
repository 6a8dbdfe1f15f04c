// Report section 1: the processor generation from the FLAGS test, and the
// motherboard class it implies.
#include "board/cpu_class.h"

#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/report_layout.h"

const char cpuText8086[] = "8086/8088/80186/80188/V20/V30";
const char cpuText80286[] = "80286";
const char cpuText80386[] = "80386 or later";

Text cpuTypeText;

void resetCpuClassState() {
    cpuTypeText = Text();
}

Text getCpuType() {
    // 8086-class processors have bits 12 to 15 stuck at 1.
    if ((probeFlags(false) & 0xF000u) == 0xF000u) {
        return Text(cpuText8086);
    }
    // The 80286 in real mode keeps them at 0; later processors let some be set.
    if ((probeFlags(true) & 0xF000u) == 0) {
        return Text(cpuText80286);
    }
    return Text(cpuText80386);
}

void sectionMotherboardClass() {
    writeLnOut("");
    writeLnOut(sectionFrameLine);
    writeLnOut("| Part 1 of 4 - Motherboard class                  |");
    writeLnOut(sectionFrameLine);
    cpuTypeText = getCpuType();
    writeCpuTypeLines();
    writeLnOut("");
}

void writeCpuTypeLines() {
    writeLnOut(Text("CPU type           = ") + cpuTypeText);
    if (cpuTypeText == cpuText8086) {
        writeLnOut("Motherboard class  = PC or XT class (based on CPU type)");
    } else if (cpuTypeText == cpuText80286 || cpuTypeText == cpuText80386) {
        writeLnOut("Motherboard class  = AT class (based on CPU type)");
    } else {
        writeLnOut("????????????");
    }
}
