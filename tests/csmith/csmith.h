/* The run-time header of the random test programs, in place of the
   generator's own: the same CRC-32 over every global variable and the same
   checksum line, with nothing from a C library. The programs are built by
   two compilers for two machines (the DOS build and the reference); each
   supplies csmith_write(), which writes the bytes of the checksum line, and
   calls the program's main() under the name csmith_main.

   Integer sizes on both: char 8, short 16, int 16, long 32, long long 64
   bits, pointers 16 bits. */
#ifndef CSMITH_RUNTIME_H
#define CSMITH_RUNTIME_H

#include <float.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

void csmith_write(const char* text, unsigned length);

/* The programs print per-variable lines only when print_hash_value is set,
   which it never is here (they are generated without argc). */
#define printf(...) ((void)0)

/* What the generator's safe arithmetic wrappers expect around them. The
   floating-point ones are never called (the programs have no floating
   point) and so never compiled into code. */
#define fabsf __builtin_fabsf
#define fabs __builtin_fabs
#define STATIC static
#define UNDEFINED(value) (value)
#define LOG_INDEX
#define LOG_EXEC
#define FUNC_NAME(x) (safe_##x)
#include <safe_math.h>
#undef FUNC_NAME
#define INT_BIT (sizeof(int) * CHAR_BIT)
#define _CSMITH_BITFIELD(x) (((x) > INT_BIT) ? ((x) % INT_BIT) : (x))

static uint32_t crc32_tab[256];
static uint32_t crc32_context = 0xFFFFFFFFUL;

static void crc32_gentab(void) {
    const uint32_t poly = 0xEDB88320UL;
    int i, j;
    for (i = 0; i < 256; i++) {
        uint32_t crc = (uint32_t)i;
        for (j = 8; j > 0; j--) {
            crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
        }
        crc32_tab[i] = crc;
    }
}

static void crc32_byte(uint8_t b) {
    crc32_context = ((crc32_context >> 8) & 0x00FFFFFF) ^ crc32_tab[(crc32_context ^ b) & 0xFF];
}

static void crc32_8bytes(uint64_t val) {
    int i;
    for (i = 0; i < 64; i += 8) {
        crc32_byte((uint8_t)(val >> i));
    }
}

static void transparent_crc(uint64_t val, char* vname, int flag) {
    (void)vname;
    (void)flag;
    crc32_8bytes(val);
}

static void transparent_crc_bytes(char* ptr, int nbytes, char* vname, int flag) {
    int i;
    (void)vname;
    (void)flag;
    for (i = 0; i < nbytes; i++) {
        crc32_byte((uint8_t)ptr[i]);
    }
}

static void platform_main_begin(void) {}

/* "checksum = XXXXXXXX" and a line end. */
static void platform_main_end(uint32_t crc, int flag) {
    static const char prefix[] = "checksum = ";
    char line[sizeof prefix - 1 + 8 + 1];
    unsigned i;
    (void)flag;
    for (i = 0; i < sizeof prefix - 1; i++) {
        line[i] = prefix[i];
    }
    for (i = 0; i < 8; i++) {
        line[sizeof prefix - 1 + i] = "0123456789ABCDEF"[(crc >> (28 - 4 * i)) & 0xF];
    }
    line[sizeof line - 1] = '\n';
    csmith_write(line, sizeof line);
}

#endif
