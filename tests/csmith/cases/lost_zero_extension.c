/* opt: -Os -O1 -Oz
   expect at -O1 -Oz: mismatch: clang
   A csmith program, reduced. clang 14 loses a byte's zero extension in
   its MSP430 code at -O1 and -Oz: the byte *l_106 is spilled and reloaded
   as a whole word, the rrc.b loop of the shift, which would clear its
   high byte, is skipped for a count of 0, and the xor into g_352 then
   takes all 16 bits. clang's own MSP430 code run in mspdebug gives the
   DOS build's checksum; avr-gcc's is the other. The translation does what
   the MSP430 code says. Whether it goes wrong is settled before clang's
   back end: the optimised IR of -O1 or -Oz goes wrong also through llc
   -O2, that of -Os is right also through llc -O1. At -Oz it is the
   rotation of loops without a copy of their header: -Os with -mllvm
   -rotation-max-header-size=0 goes wrong the same way, whatever the
   inliner's threshold. -O1, which copies headers, goes wrong with its own
   threshold of 225, not at 75 or below. At -Os, the DOS build's level,
   the program is right: a change of the build's level to -O1 or -Oz, or a
   clang that mends this, shows here first. */
#include "csmith.h"
int32_t g_36, g_177 = 5, g_127, g_352;
int32_t *g_41;
volatile uint16_t g_328;
int64_t g_350;
void func_61() {
  int32_t l_71 = 0;
  int32_t *l_106;
  for (; g_36 >= 0; g_36 -= 1)
    l_71 -= 1;
  for (; g_127 <= 0; g_127 += 1) {
    g_41 = l_106 = &l_71;
    int t6 = g_328,
        t5 = safe_rshift_func_uint8_t_u_s(*l_106, (g_350 |= t6) >= g_177);
    g_352 ^= t5;
  }
}
int main(int argc, char *argv[]) {
  func_61();
  crc32_gentab();
  transparent_crc(g_352, "", 0);
  platform_main_end(crc32_context, 0);
  return 0;
}
