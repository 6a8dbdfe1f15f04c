/* opt: -O2
   expect: mismatch: clang
   csmith seed 341, reduced by cvise. clang 14 compiles this wrongly for the
   MSP430 at -O2 only: its own MSP430 code run in mspdebug gives the DOS
   build's checksum; avr-gcc (-O0 and -Os), clang for the MSP430 at -Os and
   -O1, and clang for x86-64 (-O1 under the sanitizers, -O2) agree on the
   other. Not a fault of the translation; the DOS build compiles at -Os. */
#include "csmith.h"
struct U0 {
    unsigned f2
};
int32_t g_3;
int16_t g_52;
uint32_t g_108[3][3] = {
    {},
    0xA5BFF831L,
    0x2B617F2EL,
};
int16_t g_159;
uint8_t g_161[3];
struct U0 g_199;
static int32_t g_384;
int8_t g_870[4][3];
int32_t func_1() {
    int32_t* l_4 = &g_3;
    uint32_t* l_818 = &g_108[1][2];
    uint32_t** l_817 = &l_818;
    uint32_t l_819 = 0x6BB85A99L;
    uint32_t* l_827 = &g_108[1][1];
    uint8_t* l_831 = &g_161[1];
    int i;
    if ((safe_mul_func_int8_t_s_s(
            ((((((g_199, ((((*l_817))))),
                 (((((((((*l_831) = (safe_div_func_uint32_t_u_u(((*l_827)--), 0))))))))))))))),
            g_159)))
        ;
    else {
        uint8_t l_847;
        i = 0;
        for (; i < 1;) {
            250UL;
            int32_t l_871[1];
            for (0; i < 4; i++)
                for (l_819 = 0; (l_819 <= 0); l_819 += 1) {
                    for (0; (g_52 <= 1); g_52 += 1) {
                        uint8_t* l_868 = &l_847;
                        l_871[0] &=
                            ((((((((((*l_827) = (safe_mod_func_uint64_t_u_u(
                                         g_161[g_52],
                                         (safe_rshift_func_uint8_t_u_u(
                                             ((*l_868) = (((((((((((**l_817)))))))))), 0xF9L)),
                                             g_384))))))),
                                  g_870[2][2]))))));
                        for (0; 0; 1)
                            ;
                    }
                }
        }
    }
    return 0;
}
void main() {
    int i, j;
    int print_hash_value = 0;
    crc32_gentab();
    func_1();
    i = 0;
    for (; i < 3; i++) {
        j = 0;
        for (; j < 3; j++)
            transparent_crc(g_108[i][j], "g_108", 0);
    }
    platform_main_end(crc32_context, print_hash_value);
}
