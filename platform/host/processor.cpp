// The processor test on the host: the FLAGS register of this computer's
// own processor, or of the processor generation that --cpu names,
// simulated.
#include "platform/host/processor.h"

#include "platform/platform.h"

namespace {

CpuModel cpuModel = CpuModel::Live;
// The simulated processor's FLAGS register; bit 1 always reads 1 on x86.
uint16_t simulatedFlags = 0x0002;

uint16_t loadSimulatedFlags(uint16_t value) {
    switch (cpuModel) {
    case CpuModel::Class8086:
        value = static_cast<uint16_t>(value | 0xF000); // bits 12 to 15 always read 1
        break;
    case CpuModel::Class80286:
        value = static_cast<uint16_t>(value & 0x0FFF); // always 0 in real mode
        break;
    case CpuModel::Class80386:
    case CpuModel::Live:
        value = static_cast<uint16_t>(value & 0x7FFF); // bits 12 to 14 kept, 15 reads 0
        break;
    }
    simulatedFlags = value;
    return simulatedFlags;
}

// The FLAGS test on this computer's own processor; FLAGS is put back as it
// was found. In user mode the I/O privilege bits (12, 13)
// do not change, the nested-task bit (14) does, so an x86-64 host counts as
// "80386 or later".
uint16_t probeLiveFlags(bool setHighBits) {
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's own FLAGS builtins: each is a PUSHF or POPF that the
    // compiler knows of, so that nothing is pushed below the stack pointer
    // behind its back (into the red zone of a function that keeps locals
    // there).
#if defined(__x86_64__)
    const uint64_t saved = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64((saved & ~uint64_t(0xF000)) | (setHighBits ? 0xF000 : 0));
    const uint64_t result = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(saved);
#else
    const uint32_t saved = __builtin_ia32_readeflags_u32();
    __builtin_ia32_writeeflags_u32((saved & ~uint32_t(0xF000)) | (setHighBits ? 0xF000 : 0));
    const uint32_t result = __builtin_ia32_readeflags_u32();
    __builtin_ia32_writeeflags_u32(saved);
#endif
    return static_cast<uint16_t>(result);
#else
    // Not reached: without an x86 processor every run that tests the
    // processor has --cpu (an image needs it, and readLive insists on it).
    return loadSimulatedFlags(setHighBits ? 0xF002 : 0x0002);
#endif
}

} // namespace

void setCpuModel(CpuModel model) {
    cpuModel = model;
}

uint16_t probeFlags(bool setHighBits) {
    if (cpuModel == CpuModel::Live) {
        return probeLiveFlags(setHighBits);
    }
    uint16_t read = simulatedFlags;
    uint16_t value =
        setHighBits ? static_cast<uint16_t>(read | 0xF000) : static_cast<uint16_t>(read & 0x0FFF);
    return loadSimulatedFlags(value);
}
