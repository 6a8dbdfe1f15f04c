// Throughput of the byte sum and the CRC-32 over the ranges the report
// uses: the last 8 KB (the motherboard BIOS) and 128 KB (the largest
// declared size of an expansion ROM wraps in its segment up to 130560 bytes).
#include <benchmark/benchmark.h>

#include "checksum/checksum.h"
#include "support/fake_platform.h"

namespace {

void fillMemory() {
    fake::reset();
    for (uint32_t i = 0; i < fake::addressSpaceSize; ++i) {
        fake::state.memory[i] = uint8_t(i * 31 + (i >> 9));
    }
}

void byteSum(benchmark::State& state) {
    fillMemory();
    const auto count = int32_t(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(getCs32BitString(0xE000, count));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}

void crc32(benchmark::State& state) {
    fillMemory();
    const auto count = int32_t(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(getCrc32longInt(0xE000, count));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}

BENCHMARK(byteSum)->Arg(8 * 1024)->Arg(128 * 1024);
BENCHMARK(crc32)->Arg(8 * 1024)->Arg(128 * 1024);

} // namespace

BENCHMARK_MAIN();
