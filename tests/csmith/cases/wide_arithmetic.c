/* opt: -Os
   The 64-bit helpers of the random programs (products, quotients and
   remainders, signed and unsigned, and shifts by a variable count) and the
   32-bit ones, on a table of edge values. */
#include "csmith.h"

/* Volatile makes the program load each operand at run time, so the compiler cannot work out the
   results itself and the arithmetic really runs. The values sit on both sides of the 8, 16, 32 and
   63-bit limits, where carries and signs go wrong first. */
static volatile uint64_t values[] = {
    0, 1, 2, 3, 7, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x12345678,
    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ULL, 0x123456789ABCDEFULL,
    0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFEULL,
    0xFEDCBA9876543210ULL,
};
/* Counts stay below 64, because shifting a 64-bit value by its full width or more is undefined in
   C. */
static volatile int counts[] = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 48, 63};

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

int main(void) {
    unsigned i, j;
    crc32_gentab();
    for (i = 0; i < COUNT(values); i++) {
        for (j = 0; j < COUNT(values); j++) {
            uint64_t a = values[i], b = values[j];
            int64_t sa = (int64_t)a, sb = (int64_t)b;
            uint32_t a32 = (uint32_t)a, b32 = (uint32_t)b;
            int32_t sa32 = (int32_t)a32, sb32 = (int32_t)b32;
            transparent_crc(a * b, "mul", 0);
            transparent_crc(a32 * b32, "mul32", 0);
            if (b != 0) {
                transparent_crc(a / b, "divu", 0);
                transparent_crc(a % b, "remu", 0);
                /* The quotient of INT64_MIN by -1 would be 2^63, which int64_t cannot hold; C
                   leaves both the division and the remainder undefined there, so both are skipped. */
                if (!(sa == INT64_MIN && sb == -1)) {
                    transparent_crc((uint64_t)(sa / sb), "divs", 0);
                    transparent_crc((uint64_t)(sa % sb), "rems", 0);
                }
            }
            /* Needs its own zero test: b = 0x100000000 passes the 64-bit one, yet its low half b32
               is 0. */
            if (b32 != 0) {
                transparent_crc(a32 / b32, "divu32", 0);
                transparent_crc(a32 % b32, "remu32", 0);
                if (!(sa32 == INT32_MIN && sb32 == -1)) {
                    transparent_crc((uint32_t)(sa32 / sb32), "divs32", 0);
                    transparent_crc((uint32_t)(sa32 % sb32), "rems32", 0);
                }
            }
        }
        for (j = 0; j < COUNT(counts); j++) {
            int n = counts[j];
            transparent_crc(values[i] << n, "shl", 0);
            transparent_crc(values[i] >> n, "shr", 0);
            transparent_crc((uint64_t)((int64_t)values[i] >> n), "sar", 0);
            /* The 32-bit shifts are undefined from a count of 32 on, so 32, 33, 48 and 63 are used
               for the 64-bit shifts alone. */
            if (n < 32) {
                uint32_t v = (uint32_t)values[i];
                transparent_crc(v << n, "shl32", 0);
                transparent_crc(v >> n, "shr32", 0);
                transparent_crc((uint32_t)((int32_t)v >> n), "sar32", 0);
            }
        }
    }
    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, 0);
    return 0;
}
