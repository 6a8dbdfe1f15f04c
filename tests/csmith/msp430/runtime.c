/* The run time of the MSP430 build of the random test programs, apart
   from the DOS one: the multiplication, division and shift helpers that
   clang calls, and the memory functions, written plainly (loops of single
   shifts, additions and compares, which clang compiles without calling a
   helper). Compiled with -fno-builtin. */
typedef unsigned long long u64; typedef long long s64;
typedef unsigned long u32; typedef long s32; typedef unsigned u16; typedef int s16;
/* Adds a shifted copy of a for each set bit of b: for 5 * 6 it skips 5, then adds 10 and 20. The
   low bits of a product are the same for signed and unsigned operands, so one routine serves both. */
static u64 mul(u64 a, u64 b) { u64 r = 0; while (b) { if (b & 1) r += a; a <<= 1; b >>= 1; } return r; }
/* Long division, one bit of n at a time from the top. Before each shift r holds at most 63 bits
   taken from n, so the shift loses nothing. With d = 0 every compare succeeds: the quotient is all
   ones and the remainder is n. */
static u64 udiv(u64 n, u64 d, u64 *rem) {
    u64 q = 0, r = 0; int i;
    for (i = 63; i >= 0; i--) {
        r = (r << 1) | ((n >> 63) & 1); n <<= 1; q <<= 1;
        if (r >= d) { r -= d; q |= 1; }
    }
    *rem = r; return q;
}
/* Divides the magnitudes and puts the signs back, rounding toward zero as C does: -7 / 2 gives 3
   and 1, returned as -3 and -1. Negating as u64 keeps the most negative value defined. */
static s64 sdiv(s64 n, s64 d, s64 *rem) {
    int qn = (n < 0) != (d < 0), rn = n < 0; u64 un = n < 0 ? -(u64)n : (u64)n, ud = d < 0 ? -(u64)d : (u64)d, r;
    u64 q = udiv(un, ud, &r);
    *rem = rn ? -(s64)r : (s64)r; return qn ? -(s64)q : (s64)q;
}
/* The u16 casts widen with zeros, so a negative b takes at most 16 rounds in mul instead of 64. */
s16 __mspabi_mpyi(s16 a, s16 b) { return (s16)mul((u16)a, (u16)b); }
s32 __mspabi_mpyl(s32 a, s32 b) { return (s32)mul((u32)a, (u32)b); }
u64 rt_mpyll(u64 b, u64 a) { return mul(a, b); }
u16 __mspabi_divu(u16 a, u16 b) { u64 r; return (u16)udiv(a, b, &r); }
u16 __mspabi_remu(u16 a, u16 b) { u64 r; udiv(a, b, &r); return (u16)r; }
s16 __mspabi_divi(s16 a, s16 b) { s64 r; return (s16)sdiv(a, b, &r); }
s16 __mspabi_remi(s16 a, s16 b) { s64 r; sdiv(a, b, &r); return (s16)r; }
u32 __mspabi_divul(u32 a, u32 b) { u64 r; return (u32)udiv(a, b, &r); }
u32 __mspabi_remul(u32 a, u32 b) { u64 r; udiv(a, b, &r); return (u32)r; }
s32 __mspabi_divli(s32 a, s32 b) { s64 r; return (s32)sdiv(a, b, &r); }
s32 __mspabi_remli(s32 a, s32 b) { s64 r; sdiv(a, b, &r); return (s32)r; }
/* The divisor is the first parameter in the four 64-bit division helpers, unlike the __mspabi_
   ones, so the arguments are swapped for udiv and sdiv. */
u64 rt_divull(u64 d, u64 n) { u64 r; return udiv(n, d, &r); }
u64 rt_remull(u64 d, u64 n) { u64 r; udiv(n, d, &r); return r; }
s64 rt_divlli(s64 d, s64 n) { s64 r; return sdiv(n, d, &r); }
s64 rt_remlli(s64 d, s64 n) { s64 r; sdiv(n, d, &r); return r; }
u32 __mspabi_slll(u32 a, s16 n) { while (n-- > 0) a <<= 1; return a; }
u32 __mspabi_srll(u32 a, s16 n) { while (n-- > 0) a >>= 1; return a; }
/* Shifts in a zero, then puts the old sign bit back: 0x80000000 becomes 0xC0000000 after one
   round. A count of zero or less returns a unchanged. */
s32 __mspabi_sral(s32 a, s16 n) { while (n-- > 0) a = (s32)((u32)a >> 1) | (a & (s32)0x80000000L); return a; }
u64 __ashldi3(u64 a, s16 n) { while (n-- > 0) a <<= 1; return a; }
u64 __lshrdi3(u64 a, s16 n) { while (n-- > 0) a >>= 1; return a; }
s64 __ashrdi3(s64 a, s16 n) { while (n-- > 0) a = (s64)((u64)a >> 1) | (a & (s64)0x8000000000000000ULL); return a; }
/* The volatile destination keeps the compiler from replacing the loop with a call to memcpy, which
   would be this function calling itself. */
void *memcpy(void *d, const void *s, u16 n) { volatile char *dd = d; const char *ss = s; while (n--) *dd++ = *ss++; return d; }
void *memmove(void *d, const void *s, u16 n) { volatile char *dd = d; const char *ss = s;
    /* Copies upwards when the target lies below the source and downwards otherwise, so overlapping
       bytes are read before they are overwritten. */
    if (dd < ss) { while (n--) *dd++ = *ss++; } else { dd += n; ss += n; while (n--) *--dd = *--ss; } return d; }
void *memset(void *d, int c, u16 n) { volatile char *dd = d; while (n--) *dd++ = (char)c; return d; }
int memcmp(const void *a, const void *b, u16 n) { const unsigned char *x = a, *y = b;
    for (; n; n--, x++, y++) if (*x != *y) return *x < *y ? -1 : 1; return 0; }
