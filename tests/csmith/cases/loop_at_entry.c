/* opt: -Os
   A copy loop whose header is the function's first instruction, reached
   by its own back edge only: the translator starts every function with
   its flags unknown, so the loop translates and must run as the reference
   does. The random programs meet this form at -O2, -Os and -Oz. */
#include "csmith.h"

static uint8_t source[7] = {1, 2, 3, 250, 5, 6, 7};
static uint8_t target[7];
static volatile uint16_t length = 7;

void copy(uint8_t *d, const uint8_t *s, uint16_t n);
__attribute__((noinline)) void copy(uint8_t *d, const uint8_t *s, uint16_t n) {
    while (n--)
        *d++ = *s++;
}

int main(void) {
    int i;
    crc32_gentab();
    copy(target, source, length);
    for (i = 0; i < 7; i++)
        transparent_crc(target[i], "target", 0);
    platform_main_end(crc32_context ^ 0xFFFFFFFFUL, 0);
    return 0;
}
