// CASES: small functions of 16-, 32- and 64-bit arithmetic, compares,
// shifts, byte operations, multiplication and division, structure copies,
// switch tables and calls through pointers, each run on a table of edge
// values, one line of output per case: "name argument... = result", in hex.
//
// Built twice from this one source: for the host by its own compiler (the
// reference) and as CASES.COM by the DOS build, through clang for the MSP430
// and the translation to 8086 code. tests/dos/dosbox_test.cpp runs both and
// compares their lines. The arguments come from volatile tables and every
// case is a function of its own that is never inlined, so that neither
// compiler can work a result out while compiling.
//
// Every case is defined C++ on both machines, where int has 32 bits on the
// host and 16 bits on the MSP430: sums and products that may wrap are
// computed unsigned, and divisions by zero and the one signed quotient that
// overflows (the most negative value divided by -1) are left out.
#include <stdint.h>

// Table-driven self-check. The five run functions walk tables of named functions over the edge
// values and turn each combination into one line of text, built in order by startLine, putHex,
// resultMark and endLine. The characters gather in one shared buffer, which flushOut passes to the
// writeOut of the build in use. linesWritten and selectorTrace add up over the whole run and are
// printed near its end, so the order of the runs is part of the expected output. A new case needs
// a noinline function and, where its shape has a table, an entry there under the name to be
// printed.
#define CASE __attribute__((noinline))

namespace {

// --- Output ------------------------------------------------------------------

void writeOut(const char* chars, uint16_t count); // at the end, for each build

// Gathers output so that writeOut is called for blocks of up to 512 characters instead of for
// single ones. Lines may be split between two blocks.
char outBuffer[512];
uint16_t outUsed;
// Counts finished lines. runCases prints it in four hex digits, so a run of more than 65535 lines
// would wrap; the present tables give roughly 12,000.
uint16_t linesWritten;

// Does nothing on an empty buffer. put calls it when the buffer is full and runCases once at the
// end; without that last call the tail of the output would be lost.
void flushOut() {
    if (outUsed > 0) {
        writeOut(outBuffer, outUsed);
        outUsed = 0;
    }
}

void put(char c) {
    // The test comes before the store, so outUsed may reach 512 but index 512 is never written.
    if (outUsed == sizeof outBuffer) {
        flushOut();
    }
    outBuffer[outUsed++] = c;
}

void putText(const char* text) {
    while (*text != '\0') {
        put(*text++);
    }
}

// `digits` hex digits of value.
void putDigits(uint32_t value, uint16_t digits) {
    // Room for 8 digits, the most a 32-bit value needs; a larger `digits` would write past the
    // end.
    char text[8];
    // Fills from the right, as the lowest digit comes off first. Digits above the requested width
    // are dropped and missing ones become zeros: 0x2A with 4 digits gives 002A.
    for (uint16_t i = digits; i > 0; --i) {
        text[i - 1] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    for (uint16_t i = 0; i < digits; ++i) {
        put(text[i]);
    }
}

// A blank, then `digits` hex digits of value.
void putHex(uint32_t value, uint16_t digits) {
    put(' ');
    putDigits(value, digits);
}

void putHex64(uint64_t value) {
    // Split into halves because putDigits takes 32 bits. Only the upper half gets the leading
    // blank, so the 16 digits read as one number.
    putHex(static_cast<uint32_t>(value >> 32), 8);
    putDigits(static_cast<uint32_t>(value), 8);
}

void startLine(const char* name) {
    putText(name);
}

// Ends the line with a bare line feed and counts it. The line that reports the count therefore
// isn't included in the number it shows, as the number is read before this runs.
void endLine() {
    put('\n');
    ++linesWritten;
}

// No blank follows the sign, since putHex puts one before each number: "add16 0001 0002 = 0003".
void resultMark() {
    putText(" =");
}

// Right for real arrays only: given a pointer it would still compile, but divide the size of the
// pointer by that of an element.
template <typename T> constexpr uint16_t countOf(const T& array) {
    return static_cast<uint16_t>(sizeof array / sizeof array[0]);
}

// --- Arguments -----------------------------------------------------------------

volatile const uint16_t words[] = {0x0000, 0x0001, 0x0002, 0x007F, 0x0080, 0x00FF,
                                   0x1234, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
// The values sit around the borders of the low word and of the sign, where a carry or borrow
// between the two 16-bit halves goes wrong most easily: 0000FFFF + 00000001 must give 00010000.
volatile const uint32_t longs[] = {0x00000000, 0x00000001, 0x00000002, 0x00007FFF, 0x00008000,
                                   0x0000FFFF, 0x00010000, 0x12345678, 0x7FFFFFFF, 0x80000000,
                                   0x80000001, 0xFFFF0000, 0xFFFF8000, 0xFFFFFFFE, 0xFFFFFFFF};
// Chosen so that carries and borrows run through some or all of the four words: 00000000FFFFFFFF +
// 1 has to reach the third word.
volatile const uint64_t quads[] = {0x0000000000000000, 0x0000000000000001, 0x00000000FFFFFFFF,
                                   0x0000000100000000, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000,
                                   0xFFFFFFFFFFFFFFFF, 0x0000FFFF0000FFFF, 0xFFFF0000FFFF0000,
                                   0x123456789ABCDEF0};
volatile const uint8_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x5A};
// Counts stay below 16, because shifting a 16-bit int by its full width or more is undefined on
// the MSP430. 7, 8 and 9 surround the byte border.
volatile const uint16_t wordCounts[] = {0, 1, 3, 7, 8, 9, 14, 15};
// Counts stay below 32, the width of the value. 15, 16 and 17 surround the border between the two
// words, where bits begin to come wholly from the other half.
volatile const uint16_t longCounts[] = {0, 1, 7, 8, 15, 16, 17, 24, 31};
// Zero checks that nothing is written; the odd and even counts catch code that fills whole words
// and mishandles a last single byte.
volatile const uint16_t fillCounts[] = {0, 1, 2, 7, 16};

// --- 16-bit cases ----------------------------------------------------------------

int16_t s16(uint16_t value) {
    // Reads the same 16 bits as two's complement, so 8001 becomes -32767. The tables hold unsigned
    // values only, and the signed cases convert here.
    return static_cast<int16_t>(value);
}

CASE uint16_t add16(uint16_t a, uint16_t b) {
    // On the host both operands are widened to 32-bit int, on the MSP430 they're not. The cast
    // cuts the host's sum to the 16 bits the other machine gets: FFFF + FFFF is 1FFFE there and
    // becomes FFFE.
    return static_cast<uint16_t>(a + b);
}
CASE uint16_t sub16(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a - b);
}
CASE uint16_t and16(uint16_t a, uint16_t b) {
    return a & b;
}
CASE uint16_t or16(uint16_t a, uint16_t b) {
    return a | b;
}
CASE uint16_t xor16(uint16_t a, uint16_t b) {
    return a ^ b;
}
CASE uint16_t andNot16(uint16_t a, uint16_t b) {
    // On the host ~b is a 32-bit int with its upper bits set; the AND with a, whose upper bits are
    // zero, removes them again.
    return static_cast<uint16_t>(a & ~b);
}
CASE uint16_t mul16(uint16_t a, uint16_t b) {
    // The 1u makes the product unsigned. Without it the host would multiply as signed 32-bit int,
    // and FFFF * FFFF = FFFE0001 overflows that, which is undefined.
    return static_cast<uint16_t>(1u * a * b);
}
CASE uint16_t divu16(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a / b);
}
CASE uint16_t remu16(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a % b);
}
CASE uint16_t divs16(uint16_t a, uint16_t b) {
    // C++ division truncates towards zero: 8001 / 0002 is -32767 / 2 = -16383, printed as C001.
    // The caller must leave out a zero divisor and 8000 / FFFF.
    return static_cast<uint16_t>(s16(a) / s16(b));
}
CASE uint16_t rems16(uint16_t a, uint16_t b) {
    // The remainder takes the sign of the dividend: 8001 % 0002 is -1, printed as FFFF. The same
    // pairs are barred as for divs16.
    return static_cast<uint16_t>(s16(a) % s16(b));
}
// The compares return their truth value as 0 or 1, which makes the compiler build a number from
// the flags; mins16 and those after it choose between values instead.
CASE uint16_t ltu16(uint16_t a, uint16_t b) {
    return a < b;
}
CASE uint16_t leu16(uint16_t a, uint16_t b) {
    return a <= b;
}
CASE uint16_t gtu16(uint16_t a, uint16_t b) {
    return a > b;
}
CASE uint16_t geu16(uint16_t a, uint16_t b) {
    return a >= b;
}
// The signed compares differ from the unsigned ones just where the top bits differ: 8000 is less
// than 7FFF here, but greater in ltu16's reading.
CASE uint16_t lts16(uint16_t a, uint16_t b) {
    return s16(a) < s16(b);
}
CASE uint16_t les16(uint16_t a, uint16_t b) {
    return s16(a) <= s16(b);
}
CASE uint16_t gts16(uint16_t a, uint16_t b) {
    return s16(a) > s16(b);
}
CASE uint16_t ges16(uint16_t a, uint16_t b) {
    return s16(a) >= s16(b);
}
CASE uint16_t eq16(uint16_t a, uint16_t b) {
    return a == b;
}
CASE uint16_t ne16(uint16_t a, uint16_t b) {
    return a != b;
}
// Compares that choose between two values, as branches do.
CASE uint16_t mins16(uint16_t a, uint16_t b) {
    return s16(a) < s16(b) ? a : b;
}
CASE uint16_t maxu16(uint16_t a, uint16_t b) {
    return a > b ? a : b;
}
// The two arms do different arithmetic, so a branch taken the wrong way shows in the result. 0001
// and 0002 take the second arm and give 5A58.
CASE uint16_t pickgeu16(uint16_t a, uint16_t b) {
    if (a >= b) {
        return static_cast<uint16_t>(a - b);
    }
    return static_cast<uint16_t>(b ^ 0x5A5A);
}
// 8000 and 0001 give FFFE, since -32768 isn't greater than 1 and the result is 1 - 3. An unsigned
// compare would give 8003 instead.
CASE uint16_t pickgts16(uint16_t a, uint16_t b) {
    if (s16(a) > s16(b)) {
        return static_cast<uint16_t>(a + 3);
    }
    return static_cast<uint16_t>(b - 3);
}
// A bit test whose result picks a value (BIT, then a jump on Z or C).
CASE uint16_t anyCommon16(uint16_t a, uint16_t b) {
    return (a & b) != 0 ? 0x1111 : 0x2222;
}

// Tells allowed which argument pairs a function accepts, so that one pair of loops can serve the
// divisions and everything else.
enum Domain : uint8_t {
    anyPair,
    nonzeroDivisor,
    signedDivisor, // nonzero, and not the most negative value over -1
};

// One table row: the printed name, the function to call through the pointer, and the pairs it may
// be given. The name starts the output line, so changing it changes the expected text.
struct Binary16 {
    const char* name;
    uint16_t (*function)(uint16_t, uint16_t);
    Domain domain;
};

// The domain matters most for the division rows: marking one of them anyPair would run a division
// by zero, as the word table contains 0000.
const Binary16 binary16[] = {
    {"add16", add16, anyPair},
    {"sub16", sub16, anyPair},
    {"and16", and16, anyPair},
    {"or16", or16, anyPair},
    {"xor16", xor16, anyPair},
    {"andnot16", andNot16, anyPair},
    {"mul16", mul16, anyPair},
    {"divu16", divu16, nonzeroDivisor},
    {"remu16", remu16, nonzeroDivisor},
    {"divs16", divs16, signedDivisor},
    {"rems16", rems16, signedDivisor},
    {"ltu16", ltu16, anyPair},
    {"leu16", leu16, anyPair},
    {"gtu16", gtu16, anyPair},
    {"geu16", geu16, anyPair},
    {"lts16", lts16, anyPair},
    {"les16", les16, anyPair},
    {"gts16", gts16, anyPair},
    {"ges16", ges16, anyPair},
    {"eq16", eq16, anyPair},
    {"ne16", ne16, anyPair},
    {"mins16", mins16, anyPair},
    {"maxu16", maxu16, anyPair},
    {"pickgeu16", pickgeu16, anyPair},
    {"pickgts16", pickgts16, anyPair},
    {"anycommon16", anyCommon16, anyPair},
};

// Products and quotients of 16-bit factors with 32-bit results.
CASE uint32_t mulu16to32(uint16_t a, uint16_t b) {
    // One factor is widened before the multiplication. Otherwise the MSP430 would multiply in 16
    // bits and lose the upper half of FFFF * FFFF = FFFE0001.
    return static_cast<uint32_t>(a) * b;
}
CASE uint32_t muls16to32(uint16_t a, uint16_t b) {
    // The sign is extended before multiplying, and the product always fits: the largest is 8000 *
    // 8000, which is 40000000. FFFF * 0002 gives FFFFFFFE, where mulu16to32 gives 0001FFFE.
    return static_cast<uint32_t>(static_cast<int32_t>(s16(a)) * s16(b));
}

struct Widening16 {
    const char* name;
    uint32_t (*function)(uint16_t, uint16_t);
};

const Widening16 widening16[] = {
    {"mulu16to32", mulu16to32},
    {"muls16to32", muls16to32},
};

CASE uint16_t neg16(uint16_t a) {
    return static_cast<uint16_t>(0u - a);
}
CASE uint16_t not16(uint16_t a) {
    return static_cast<uint16_t>(~a);
}
CASE uint16_t inc16(uint16_t a) {
    return static_cast<uint16_t>(a + 1);
}
CASE uint16_t dec16(uint16_t a) {
    return static_cast<uint16_t>(a - 1);
}
CASE uint16_t swapBytes16(uint16_t a) {
    // Each shift moves one byte into the other's place and the cast drops what the host keeps
    // above bit 15: 1234 becomes 3412.
    return static_cast<uint16_t>((a << 8) | (a >> 8));
}
CASE uint16_t lowByte16(uint16_t a) {
    return a & 0xFF;
}
CASE uint16_t highByte16(uint16_t a) {
    return a >> 8;
}
CASE uint16_t signExtend8(uint16_t a) {
    // Only the low byte counts; its bit 7 fills the upper one. 0080 becomes FF80, and 1234 becomes
    // 0034.
    return static_cast<uint16_t>(static_cast<int8_t>(a));
}
CASE uint16_t shl1(uint16_t a) {
    return static_cast<uint16_t>(a << 1);
}
CASE uint16_t shl4(uint16_t a) {
    return static_cast<uint16_t>(a << 4);
}
CASE uint16_t shl8(uint16_t a) {
    return static_cast<uint16_t>(a << 8);
}
CASE uint16_t shl15(uint16_t a) {
    // Only bit 0 survives, as bit 15. On the host the widened value stays in range too: FFFF << 15
    // is 7FFF8000, still a positive int.
    return static_cast<uint16_t>(a << 15);
}
CASE uint16_t shr1(uint16_t a) {
    return a >> 1;
}
CASE uint16_t shr7(uint16_t a) {
    return a >> 7;
}
CASE uint16_t shr8(uint16_t a) {
    return a >> 8;
}
CASE uint16_t shr15(uint16_t a) {
    return a >> 15;
}
CASE uint16_t sar1(uint16_t a) {
    return static_cast<uint16_t>(s16(a) >> 1);
}
CASE uint16_t sar4(uint16_t a) {
    return static_cast<uint16_t>(s16(a) >> 4);
}
CASE uint16_t sar9(uint16_t a) {
    // Copies of the sign bit come in from the left: 8000 gives FFC0, where a logical shift would
    // give 0040. The count of 9 goes one bit past a byte move.
    return static_cast<uint16_t>(s16(a) >> 9);
}
CASE uint16_t sar15(uint16_t a) {
    return static_cast<uint16_t>(s16(a) >> 15);
}
CASE uint16_t rotl3(uint16_t a) {
    // The three bits pushed out at the top return at the bottom: 8001 gives 0008 from the left
    // shift and 0004 from the right one, together 000C.
    return static_cast<uint16_t>((a << 3) | (a >> 13));
}
CASE uint16_t bitCount16(uint16_t a) {
    uint16_t count = 0;
    // a & (a - 1) clears the lowest set bit, so the loop runs once for each set bit and not at all
    // for zero. 1234 takes five rounds.
    for (; a != 0; a = static_cast<uint16_t>(a & (a - 1))) {
        ++count;
    }
    return count;
}
CASE uint16_t isNegative16(uint16_t a) {
    return s16(a) < 0 ? 0xAAAA : 0x5555;
}
CASE uint16_t isZero16(uint16_t a) {
    return a == 0 ? 0x0F0F : 0xF0F0;
}

struct Unary16 {
    const char* name;
    uint16_t (*function)(uint16_t);
};

const Unary16 unary16[] = {
    {"neg16", neg16},
    {"not16", not16},
    {"inc16", inc16},
    {"dec16", dec16},
    {"swapbytes16", swapBytes16},
    {"lowbyte16", lowByte16},
    {"highbyte16", highByte16},
    {"signextend8", signExtend8},
    {"shl1", shl1},
    {"shl4", shl4},
    {"shl8", shl8},
    {"shl15", shl15},
    {"shr1", shr1},
    {"shr7", shr7},
    {"shr8", shr8},
    {"shr15", shr15},
    {"sar1", sar1},
    {"sar4", sar4},
    {"sar9", sar9},
    {"sar15", sar15},
    {"rotl3", rotl3},
    {"bitcount16", bitCount16},
    {"isnegative16", isNegative16},
    {"iszero16", isZero16},
};

CASE uint32_t signExtend16(uint16_t a) {
    // The detour through int32_t copies bit 15 into the upper word: 8000 becomes FFFF8000, while
    // zeroExtend16 gives 00008000.
    return static_cast<uint32_t>(static_cast<int32_t>(s16(a)));
}
CASE uint32_t zeroExtend16(uint16_t a) {
    return a;
}

struct Extend16 {
    const char* name;
    uint32_t (*function)(uint16_t);
};

const Extend16 extend16[] = {
    {"signextend16", signExtend16},
    {"zeroextend16", zeroExtend16},
};

// Shifts by a count known only when running.
CASE uint16_t shl16(uint16_t a, uint16_t n) {
    return static_cast<uint16_t>(a << n);
}
CASE uint16_t shr16(uint16_t a, uint16_t n) {
    return static_cast<uint16_t>(a >> n);
}
CASE uint16_t sar16(uint16_t a, uint16_t n) {
    return static_cast<uint16_t>(s16(a) >> n);
}

// Reuses the Binary16 row with the count as second argument. The loop over this table doesn't look
// at the domain, which is filled in only to complete the row.
const Binary16 shifts16[] = {
    {"shl16", shl16, anyPair},
    {"shr16", shr16, anyPair},
    {"sar16", sar16, anyPair},
};

// --- 32-bit cases ---------------------------------------------------------------

int32_t s32(uint32_t value) {
    return static_cast<int32_t>(value);
}

CASE uint32_t add32(uint32_t a, uint32_t b) {
    return a + b;
}
CASE uint32_t sub32(uint32_t a, uint32_t b) {
    return a - b;
}
CASE uint32_t and32(uint32_t a, uint32_t b) {
    return a & b;
}
CASE uint32_t or32(uint32_t a, uint32_t b) {
    return a | b;
}
CASE uint32_t xor32(uint32_t a, uint32_t b) {
    return a ^ b;
}
CASE uint32_t mul32(uint32_t a, uint32_t b) {
    // Keeps the low 32 bits; unsigned wrapping is defined, so FFFFFFFF * FFFFFFFF gives 00000001
    // on both machines.
    return a * b;
}
CASE uint32_t divu32(uint32_t a, uint32_t b) {
    return a / b;
}
CASE uint32_t remu32(uint32_t a, uint32_t b) {
    return a % b;
}
CASE uint32_t divs32(uint32_t a, uint32_t b) {
    // Needs a nonzero divisor and not 80000000 over FFFFFFFF, whose quotient 2^31 doesn't fit in
    // int32_t. The signedDivisor entry in the table keeps both away.
    return static_cast<uint32_t>(s32(a) / s32(b));
}
CASE uint32_t rems32(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(s32(a) % s32(b));
}
// The 32-bit compares have to look at the high words first and at the low ones when those are
// equal: 0000FFFF is below 00010000 although its low word is larger.
CASE uint32_t ltu32(uint32_t a, uint32_t b) {
    return a < b;
}
CASE uint32_t leu32(uint32_t a, uint32_t b) {
    return a <= b;
}
CASE uint32_t gtu32(uint32_t a, uint32_t b) {
    return a > b;
}
CASE uint32_t geu32(uint32_t a, uint32_t b) {
    return a >= b;
}
CASE uint32_t lts32(uint32_t a, uint32_t b) {
    return s32(a) < s32(b);
}
CASE uint32_t les32(uint32_t a, uint32_t b) {
    return s32(a) <= s32(b);
}
CASE uint32_t gts32(uint32_t a, uint32_t b) {
    return s32(a) > s32(b);
}
CASE uint32_t ges32(uint32_t a, uint32_t b) {
    return s32(a) >= s32(b);
}
CASE uint32_t eq32(uint32_t a, uint32_t b) {
    return a == b;
}
CASE uint32_t ne32(uint32_t a, uint32_t b) {
    return a != b;
}
CASE uint32_t mins32(uint32_t a, uint32_t b) {
    return s32(a) < s32(b) ? a : b;
}
CASE uint32_t maxu32(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

struct Binary32 {
    const char* name;
    uint32_t (*function)(uint32_t, uint32_t);
    Domain domain;
};

const Binary32 binary32[] = {
    {"add32", add32, anyPair},
    {"sub32", sub32, anyPair},
    {"and32", and32, anyPair},
    {"or32", or32, anyPair},
    {"xor32", xor32, anyPair},
    {"mul32", mul32, anyPair},
    {"divu32", divu32, nonzeroDivisor},
    {"remu32", remu32, nonzeroDivisor},
    {"divs32", divs32, signedDivisor},
    {"rems32", rems32, signedDivisor},
    {"ltu32", ltu32, anyPair},
    {"leu32", leu32, anyPair},
    {"gtu32", gtu32, anyPair},
    {"geu32", geu32, anyPair},
    {"lts32", lts32, anyPair},
    {"les32", les32, anyPair},
    {"gts32", gts32, anyPair},
    {"ges32", ges32, anyPair},
    {"eq32", eq32, anyPair},
    {"ne32", ne32, anyPair},
    {"mins32", mins32, anyPair},
    {"maxu32", maxu32, anyPair},
};

CASE uint32_t neg32(uint32_t a) {
    return 0u - a;
}
CASE uint32_t not32(uint32_t a) {
    return ~a;
}
CASE uint32_t inc32(uint32_t a) {
    return a + 1;
}
CASE uint32_t dec32(uint32_t a) {
    return a - 1;
}
CASE uint32_t swapHalves32(uint32_t a) {
    // A rotation by one whole word: 12345678 becomes 56781234.
    return (a << 16) | (a >> 16);
}
CASE uint32_t shl1x32(uint32_t a) {
    return a << 1;
}
CASE uint32_t shl8x32(uint32_t a) {
    return a << 8;
}
CASE uint32_t shl15x32(uint32_t a) {
    return a << 15;
}
// The constant counts lie on both sides of 16. By 17, the low word moves up and then one bit
// further, leaving zeros below: 12345678 becomes ACF00000.
CASE uint32_t shl17x32(uint32_t a) {
    return a << 17;
}
CASE uint32_t shl31x32(uint32_t a) {
    return a << 31;
}
CASE uint32_t shr1x32(uint32_t a) {
    return a >> 1;
}
CASE uint32_t shr8x32(uint32_t a) {
    return a >> 8;
}
CASE uint32_t shr16x32(uint32_t a) {
    return a >> 16;
}
CASE uint32_t shr17x32(uint32_t a) {
    return a >> 17;
}
CASE uint32_t shr31x32(uint32_t a) {
    return a >> 31;
}
CASE uint32_t sar1x32(uint32_t a) {
    return static_cast<uint32_t>(s32(a) >> 1);
}
CASE uint32_t sar9x32(uint32_t a) {
    return static_cast<uint32_t>(s32(a) >> 9);
}
CASE uint32_t sar16x32(uint32_t a) {
    return static_cast<uint32_t>(s32(a) >> 16);
}
// Spreads the sign over the whole value: FFFFFFFF for a negative argument, 00000000 otherwise.
CASE uint32_t sar31x32(uint32_t a) {
    return static_cast<uint32_t>(s32(a) >> 31);
}
CASE uint32_t isNegative32(uint32_t a) {
    // The two results differ in both words, so a choice that loads only one half correctly is
    // visible.
    return s32(a) < 0 ? 0xAAAA5555 : 0x5555AAAA;
}

struct Unary32 {
    const char* name;
    uint32_t (*function)(uint32_t);
};

const Unary32 unary32[] = {
    {"neg32", neg32},
    {"not32", not32},
    {"inc32", inc32},
    {"dec32", dec32},
    {"swaphalves32", swapHalves32},
    {"shl1x32", shl1x32},
    {"shl8x32", shl8x32},
    {"shl15x32", shl15x32},
    {"shl17x32", shl17x32},
    {"shl31x32", shl31x32},
    {"shr1x32", shr1x32},
    {"shr8x32", shr8x32},
    {"shr16x32", shr16x32},
    {"shr17x32", shr17x32},
    {"shr31x32", shr31x32},
    {"sar1x32", sar1x32},
    {"sar9x32", sar9x32},
    {"sar16x32", sar16x32},
    {"sar31x32", sar31x32},
    {"isnegative32", isNegative32},
};

CASE uint32_t shl32(uint32_t a, uint16_t n) {
    return a << n;
}
CASE uint32_t shr32(uint32_t a, uint16_t n) {
    return a >> n;
}
CASE uint32_t sar32(uint32_t a, uint16_t n) {
    return static_cast<uint32_t>(s32(a) >> n);
}

// A type of its own because the count has 16 bits while the value has 32; the argument layout thus
// differs from Binary32.
struct Shift32 {
    const char* name;
    uint32_t (*function)(uint32_t, uint16_t);
};

const Shift32 shifts32[] = {
    {"shl32", shl32},
    {"shr32", shr32},
    {"sar32", sar32},
};

// --- 64-bit cases: carry chains over four words ---------------------------------

CASE uint64_t add64(uint64_t a, uint64_t b) {
    return a + b;
}
CASE uint64_t sub64(uint64_t a, uint64_t b) {
    return a - b;
}
// Returns 0 or 1 widened to 64 bits, so that the compares fit the same table and print 16 digits
// like the sums.
CASE uint64_t ltu64(uint64_t a, uint64_t b) {
    return a < b;
}
CASE uint64_t lts64(uint64_t a, uint64_t b) {
    return static_cast<int64_t>(a) < static_cast<int64_t>(b);
}
CASE uint64_t eq64(uint64_t a, uint64_t b) {
    return a == b;
}

struct Binary64 {
    const char* name;
    uint64_t (*function)(uint64_t, uint64_t);
};

const Binary64 binary64[] = {
    {"add64", add64}, {"sub64", sub64}, {"ltu64", ltu64}, {"lts64", lts64}, {"eq64", eq64},
};

// --- Bytes ------------------------------------------------------------------------

CASE uint8_t add8(uint8_t a, uint8_t b) {
    // Arithmetic on bytes is done in int on both machines; the cast discards the carry, so FF + 01
    // gives 00.
    return static_cast<uint8_t>(a + b);
}
CASE uint8_t sub8(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(a - b);
}
CASE uint8_t and8(uint8_t a, uint8_t b) {
    return a & b;
}
CASE uint8_t or8(uint8_t a, uint8_t b) {
    return a | b;
}
CASE uint8_t xor8(uint8_t a, uint8_t b) {
    return a ^ b;
}
CASE uint8_t mul8(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(1u * a * b);
}
CASE uint8_t ltu8(uint8_t a, uint8_t b) {
    return a < b;
}
// The casts make 80 mean -128, so 80 is less than 7F here while ltu8 says the opposite.
CASE uint8_t lts8(uint8_t a, uint8_t b) {
    return static_cast<int8_t>(a) < static_cast<int8_t>(b);
}
CASE uint8_t eq8(uint8_t a, uint8_t b) {
    return a == b;
}
CASE uint8_t maxu8(uint8_t a, uint8_t b) {
    return a > b ? a : b;
}

struct Binary8 {
    const char* name;
    uint8_t (*function)(uint8_t, uint8_t);
};

const Binary8 binary8[] = {
    {"add8", add8}, {"sub8", sub8}, {"and8", and8}, {"or8", or8}, {"xor8", xor8},
    {"mul8", mul8}, {"ltu8", ltu8}, {"lts8", lts8}, {"eq8", eq8}, {"maxu8", maxu8},
};

// Byte operations with memory as destination, and byte loads.
CASE void bytesInPlace(uint8_t* p, uint8_t b) {
    p[0] = static_cast<uint8_t>(p[0] + b);
    p[1] = static_cast<uint8_t>(p[1] - b);
    p[2] &= b;
    p[3] |= b;
    p[4] ^= b;
    p[5] = static_cast<uint8_t>(p[5] << 1);
    p[6] = static_cast<uint8_t>(p[6] >> 1);
    p[7] = static_cast<uint8_t>(static_cast<int8_t>(p[7]) >> 1);
}

// The sum of bytes read as signed and as unsigned, through a moving pointer.
CASE uint32_t byteSums(const uint8_t* p, uint16_t count) {
    uint16_t unsignedSum = 0;
    int16_t signedSum = 0;
    for (; count > 0; --count, ++p) {
        unsignedSum = static_cast<uint16_t>(unsignedSum + *p);
        signedSum = static_cast<int16_t>(signedSum + static_cast<int8_t>(*p));
    }
    return (static_cast<uint32_t>(unsignedSum) << 16) | static_cast<uint16_t>(signedSum);
}

// --- Memory: structure copies, fills, moves, compares --------------------------------

struct Odd {
    // Seven bytes, so a copy made in words has one byte left over.
    uint8_t b[7];
};

// Mixes field sizes, and its padding may differ between the two machines. For that reason
// runMemory prints the fields and not the raw bytes.
struct Record {
    uint8_t tag;
    uint16_t word;
    uint32_t dword;
    uint8_t tail[5];
};

struct Block {
    // 26 bytes, passed by address to copyBlock so that the assignment there is a copy from memory
    // to memory.
    uint16_t w[13];
};

CASE Odd reversed(Odd in) {
    Odd out = in;
    for (uint16_t i = 0; i < 7; ++i) {
        // Reads from `in`, not from `out`, which already holds new values in its first half after
        // three rounds.
        out.b[i] = in.b[6 - i];
    }
    return out;
}

CASE Record makeRecord(uint16_t seed) {
    Record r{};
    r.tag = static_cast<uint8_t>(seed);
    r.word = static_cast<uint16_t>(seed ^ 0xA55A);
    // Puts the seed into both words: 1234 * 10001 gives 12341234. The cast and the unsigned
    // constant keep the product from being computed as signed int.
    r.dword = static_cast<uint32_t>(seed) * 0x10001u;
    for (uint16_t i = 0; i < 5; ++i) {
        // Wraps at a byte: the seed FFFF gives FF 00 01 02 03.
        r.tail[i] = static_cast<uint8_t>(seed + i);
    }
    return r;
}

CASE void copyBlock(Block* to, const Block* from) {
    *to = *from;
}

CASE void fill(uint8_t* p, uint16_t count, uint8_t value) {
    for (uint16_t i = 0; i < count; ++i) {
        p[i] = value;
    }
}

CASE void move(uint8_t* to, const uint8_t* from, uint16_t count) {
    // memmove and not memcpy, because runMemory passes ranges that overlap in both directions.
    __builtin_memmove(to, from, count);
}

CASE int16_t compare(const uint8_t* a, const uint8_t* b, uint16_t count) {
    const int result = __builtin_memcmp(a, b, count);
    // memcmp promises only the sign of its result, and the size may differ between libraries.
    // Reducing it to -1, 0 or 1 makes the lines comparable.
    return static_cast<int16_t>(result < 0 ? -1 : result > 0 ? 1 : 0);
}

// --- Switches --------------------------------------------------------------------------

uint16_t selectorTrace;

// Returns its argument but leaves a mark: the trace is multiplied by 3 before the value is added,
// so the order of calls counts as well as their number. Starting from 0, calls with 5 and then 1
// leave 16; the other way round they leave 8.
CASE uint16_t identity(uint16_t value) {
    selectorTrace = static_cast<uint16_t>(selectorTrace * 3 + value);
    return value;
}

// Dense cases with different work each: a jump table.
CASE uint16_t dense(uint16_t selector, uint16_t value) {
    switch (selector) {
    case 0:
        return static_cast<uint16_t>(value + 1);
    case 1:
        return static_cast<uint16_t>(1u * value * 3);
    case 2:
        return value ^ 0x55;
    case 3:
        return value >> 2;
    case 4:
        // A call inside one arm of the switch; selector 4 thus also changes selectorTrace. For
        // value 0000 the argument wraps to FFF9.
        return identity(static_cast<uint16_t>(value - 7));
    case 5:
        return value | 0x100;
    case 6:
        return static_cast<uint16_t>(~value);
    case 7:
        return value & 0xF0F0;
    default:
        // Reached by selectors from 8 up; a jump table used without its range check would jump to
        // a wrong place here.
        return 0xDEAD;
    }
}

// Far-apart cases: compares.
CASE uint16_t sparse(uint16_t selector) {
    switch (selector) {
    case 3:
        return 0x0A;
    case 100:
        return 0x0B;
    case 1000:
        return 0x0C;
    case 0x7FFF:
        return 0x0D;
    case 0x8000:
        return 0x0E;
    case 0xFFFF:
        return 0x0F;
    default:
        return 0x00;
    }
}

// Signed cases on both sides of zero.
CASE uint16_t signedRanges(int16_t value) {
    switch (value) {
    case -3:
    case -2:
        return 1;
    case -1:
        return 2;
    case 0:
        return 3;
    case 1:
        return 4;
    case 2:
        return identity(5);
    default:
        return value < 0 ? 6 : 7;
    }
}

// Holds the case values of the three switches and numbers next to them, so that range checks which
// are off by one show.
volatile const uint16_t selectors[] = {0,      1,      2,      3,      4,      5,     6,    7,
                                       8,      9,      99,     100,    101,    999,   1000, 0x7FFE,
                                       0x7FFF, 0x8000, 0x8001, 0xFFFD, 0xFFFE, 0xFFFF};

// --- Calls: through pointers, many arguments, values kept across calls -----------------

using Binary16Function = uint16_t (*)(uint16_t, uint16_t);
// The pointer itself is volatile: it has to be loaded again for the call, and the compiler can't
// replace the indirect call with a direct one.
volatile Binary16Function chosenFunction;

CASE uint16_t callThrough(Binary16Function function, uint16_t a, uint16_t b) {
    return function(a, b);
}

// Six words: four in registers, two on the stack.
CASE uint16_t sixWords(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f) {
    // The arguments enter with different operations, so most mix-ups of two of them alter the
    // result. For 0000 0001 0002 007F 0080 00FF it is 0 - 1 + 6 - 255 + 127 = -123, printed as
    // FF85.
    return static_cast<uint16_t>(a - b + 1u * c * 3 - (d ^ e) + (f >> 1));
}

// Longs and words mixed: some in register pairs, some on the stack.
CASE uint32_t mixed(uint32_t a, uint16_t b, uint32_t c, uint16_t d, uint32_t e) {
    // d is widened before the shift; as a 16-bit value on the MSP430 it could not be shifted by
    // 16. The whole sum is unsigned and wraps modulo 2^32.
    return a + b - c + (static_cast<uint32_t>(d) << 16) + (e ^ 0x0F0F0F0F);
}

// Many values live across a call: they sit in the registers a call keeps.
CASE uint16_t keptAcrossCall(uint16_t a, uint16_t b) {
    const uint16_t v1 = static_cast<uint16_t>(a + 1);
    const uint16_t v2 = a ^ b;
    const uint16_t v3 = static_cast<uint16_t>(1u * b * 5);
    const uint16_t v4 = static_cast<uint16_t>(a - b);
    const uint16_t v5 = a | b;
    const uint16_t v6 = b >> 3;
    const uint16_t v7 = static_cast<uint16_t>(a << 2);
    const uint16_t v8 = static_cast<uint16_t>(a & ~b);
    // The eight values above are computed before this call and used after it. A register lost in
    // between changes the sum. With both arguments zero only v1 and the call contribute: 1 + 5555
    // = 5556.
    const uint16_t called = identity(a ^ 0x5555);
    return static_cast<uint16_t>((v1 ^ v2) + (v3 ^ v4) + (v5 ^ v6) + (v7 ^ v8) + called);
}

CASE uint16_t gcd(uint16_t a, uint16_t b) {
    // Each step passes on the divisor and the remainder, so the second argument shrinks until it's
    // zero; the test for zero comes before the division. With a < b the first step just swaps
    // them. 00FF and 1234 end at 5, two zeros at 0.
    return b == 0 ? a : gcd(b, static_cast<uint16_t>(a % b));
}

// --- The runs ---------------------------------------------------------------------------

bool allowed(Domain domain, uint32_t a, uint32_t b, uint32_t mostNegative, uint32_t minusOne) {
    // The callers pass the limits for their own width, 8000 and FFFF or 80000000 and FFFFFFFF, as
    // the arguments arrive zero-extended and look the same at 32 bits.
    if (domain == anyPair) {
        return true;
    }
    if (b == 0) {
        return false;
    }
    // The zero divisor is already out, so only the signed functions lose a further pair, the one
    // whose quotient would overflow.
    return domain == nonzeroDivisor || !(a == mostNegative && b == minusOne);
}

void runWords() {
    for (const Binary16& c : binary16) {
        for (uint16_t i = 0; i < countOf(words); ++i) {
            for (uint16_t j = 0; j < countOf(words); ++j) {
                const uint16_t a = words[i];
                const uint16_t b = words[j];
                // A skipped pair prints nothing. With 12 words an unsigned division yields 132
                // lines of the 144 pairs and a signed one 131.
                if (!allowed(c.domain, a, b, 0x8000, 0xFFFF)) {
                    continue;
                }
                startLine(c.name);
                putHex(a, 4);
                putHex(b, 4);
                resultMark();
                putHex(c.function(a, b), 4);
                endLine();
            }
        }
    }
    for (const Widening16& c : widening16) {
        for (uint16_t i = 0; i < countOf(words); ++i) {
            for (uint16_t j = 0; j < countOf(words); ++j) {
                startLine(c.name);
                putHex(words[i], 4);
                putHex(words[j], 4);
                resultMark();
                putHex(c.function(words[i], words[j]), 8);
                endLine();
            }
        }
    }
    for (const Unary16& c : unary16) {
        for (uint16_t i = 0; i < countOf(words); ++i) {
            startLine(c.name);
            putHex(words[i], 4);
            resultMark();
            putHex(c.function(words[i]), 4);
            endLine();
        }
    }
    for (const Extend16& c : extend16) {
        for (uint16_t i = 0; i < countOf(words); ++i) {
            startLine(c.name);
            putHex(words[i], 4);
            resultMark();
            putHex(c.function(words[i]), 8);
            endLine();
        }
    }
    for (const Binary16& c : shifts16) {
        for (uint16_t i = 0; i < countOf(words); ++i) {
            for (uint16_t j = 0; j < countOf(wordCounts); ++j) {
                startLine(c.name);
                putHex(words[i], 4);
                // The count is printed with 2 digits and the operand with 4, which sets the shift
                // lines apart from those of the binary cases.
                putHex(wordCounts[j], 2);
                resultMark();
                putHex(c.function(words[i], wordCounts[j]), 4);
                endLine();
            }
        }
    }
}

void runLongs() {
    for (const Binary32& c : binary32) {
        for (uint16_t i = 0; i < countOf(longs); ++i) {
            for (uint16_t j = 0; j < countOf(longs); ++j) {
                const uint32_t a = longs[i];
                const uint32_t b = longs[j];
                // Same filter as for words, with the 32-bit limits; passing the 16-bit ones would
                // let the overflowing quotient through.
                if (!allowed(c.domain, a, b, 0x80000000, 0xFFFFFFFF)) {
                    continue;
                }
                startLine(c.name);
                putHex(a, 8);
                putHex(b, 8);
                resultMark();
                putHex(c.function(a, b), 8);
                endLine();
            }
        }
    }
    for (const Unary32& c : unary32) {
        for (uint16_t i = 0; i < countOf(longs); ++i) {
            startLine(c.name);
            putHex(longs[i], 8);
            resultMark();
            putHex(c.function(longs[i]), 8);
            endLine();
        }
    }
    for (const Shift32& c : shifts32) {
        for (uint16_t i = 0; i < countOf(longs); ++i) {
            for (uint16_t j = 0; j < countOf(longCounts); ++j) {
                startLine(c.name);
                putHex(longs[i], 8);
                putHex(longCounts[j], 2);
                resultMark();
                putHex(c.function(longs[i], longCounts[j]), 8);
                endLine();
            }
        }
    }
    for (const Binary64& c : binary64) {
        for (uint16_t i = 0; i < countOf(quads); ++i) {
            for (uint16_t j = 0; j < countOf(quads); ++j) {
                startLine(c.name);
                putHex64(quads[i]);
                putHex64(quads[j]);
                resultMark();
                putHex64(c.function(quads[i], quads[j]));
                endLine();
            }
        }
    }
}

void putBytes(const uint8_t* p, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        putHex(p[i], 2);
    }
}

void runBytes() {
    for (const Binary8& c : binary8) {
        for (uint16_t i = 0; i < countOf(bytes); ++i) {
            for (uint16_t j = 0; j < countOf(bytes); ++j) {
                startLine(c.name);
                putHex(bytes[i], 2);
                putHex(bytes[j], 2);
                resultMark();
                putHex(c.function(bytes[i], bytes[j]), 2);
                endLine();
            }
        }
    }
    for (uint16_t j = 0; j < countOf(bytes); ++j) {
        // Filled anew for each operand, since bytesInPlace overwrites it. Its 8 elements match the
        // length of the byte table.
        uint8_t p[8];
        for (uint16_t i = 0; i < 8; ++i) {
            p[i] = bytes[i];
        }
        bytesInPlace(p, bytes[j]);
        startLine("bytesinplace");
        putHex(bytes[j], 2);
        resultMark();
        putBytes(p, 8);
        endLine();
    }
    // A plain copy, because byteSums takes a pointer to non-volatile bytes.
    uint8_t all[countOf(bytes)];
    for (uint16_t i = 0; i < countOf(bytes); ++i) {
        all[i] = bytes[i];
    }
    // Runs up to and including the full length, so the empty sum and the sum of all 8 bytes are
    // both covered.
    for (uint16_t count = 0; count <= countOf(all); ++count) {
        startLine("bytesums");
        putHex(count, 2);
        resultMark();
        putHex(byteSums(all, count), 8);
        endLine();
    }
}

void runMemory() {
    Odd odd;
    for (uint16_t i = 0; i < 7; ++i) {
        odd.b[i] = bytes[i];
    }
    const Odd back = reversed(odd);
    startLine("reversed");
    // The argument is printed after the call, so a `reversed` that damaged the caller's copy would
    // show as well.
    putBytes(odd.b, 7);
    resultMark();
    putBytes(back.b, 7);
    endLine();

    for (uint16_t i = 0; i < countOf(words); ++i) {
        const Record r = makeRecord(words[i]);
        startLine("makerecord");
        putHex(words[i], 4);
        resultMark();
        putHex(r.tag, 2);
        putHex(r.word, 4);
        putHex(r.dword, 8);
        putBytes(r.tail, 5);
        endLine();
    }

    Block from;
    Block to;
    for (uint16_t i = 0; i < 13; ++i) {
        // 13 elements are taken from 12 words, so the index wraps; the XOR with i keeps the last
        // element, 000C, different from the first, 0000.
        from.w[i] = static_cast<uint16_t>(words[i % countOf(words)] ^ i);
        // Cleared first so that a word the copy leaves out appears as 0000 and not as leftover
        // stack contents.
        to.w[i] = 0;
    }
    copyBlock(&to, &from);
    startLine("copyblock");
    resultMark();
    for (uint16_t i = 0; i < 13; ++i) {
        putHex(to.w[i], 4);
    }
    endLine();

    // Fills of odd and even lengths at odd and even addresses.
    for (uint16_t start = 0; start < 2; ++start) {
        for (uint16_t k = 0; k < countOf(fillCounts); ++k) {
            const uint16_t count = fillCounts[k];
            // The longest fill ends at 1 + 16 = 17, so at least three bytes stay untouched. All 20
            // are printed to show writes outside the range.
            uint8_t area[20];
            for (uint16_t i = 0; i < 20; ++i) {
                area[i] = bytes[i % countOf(bytes)];
            }
            // k picks the fill value as well as the count; for k = 4 it is 81 ^ 3C = BD, written
            // 16 times.
            fill(area + start, count, static_cast<uint8_t>(bytes[k] ^ 0x3C));
            startLine("fill");
            putHex(start, 2);
            putHex(count, 2);
            resultMark();
            putBytes(area, 20);
            endLine();
        }
    }

    // Moves forwards and backwards over themselves.
    for (uint16_t to = 0; to < 4; ++to) {
        for (uint16_t from = 0; from < 4; ++from) {
            uint8_t area[16];
            for (uint16_t i = 0; i < 16; ++i) {
                area[i] = static_cast<uint8_t>(0x40 + i);
            }
            // 11 bytes from a start of at most 3 end at 14 and stay inside the 16. From 0 to 1 the
            // result must be 40 40 41 up to 4A, then 4C; a plain forward copy would smear 40 over
            // the range.
            move(area + to, area + from, 11);
            startLine("move");
            putHex(to, 2);
            putHex(from, 2);
            resultMark();
            putBytes(area, 16);
            endLine();
        }
    }

    for (uint16_t i = 0; i < countOf(bytes); ++i) {
        for (uint16_t j = 0; j < countOf(bytes); ++j) {
            // Only the middle byte can differ, so the compare has to go past an equal first byte
            // and stop before the last. It is unsigned: 7F against 80 gives -1, printed as FFFF.
            const uint8_t a[3] = {0x10, bytes[i], 0x30};
            const uint8_t b[3] = {0x10, bytes[j], 0x30};
            startLine("compare");
            putHex(bytes[i], 2);
            putHex(bytes[j], 2);
            resultMark();
            putHex(static_cast<uint16_t>(compare(a, b, 3)), 4);
            endLine();
        }
    }
}

void runSwitchesAndCalls() {
    for (uint16_t i = 0; i < countOf(selectors); ++i) {
        for (uint16_t j = 0; j < 3; ++j) {
            // Picks words 0, 5 and 10, that is 0000, 00FF and FFFE.
            const uint16_t value = words[j * 5];
            startLine("dense");
            putHex(selectors[i], 4);
            putHex(value, 4);
            resultMark();
            putHex(dense(selectors[i], value), 4);
            endLine();
        }
        startLine("sparse");
        putHex(selectors[i], 4);
        resultMark();
        putHex(sparse(selectors[i]), 4);
        endLine();
        startLine("signedranges");
        putHex(selectors[i], 4);
        resultMark();
        putHex(signedRanges(s16(selectors[i])), 4);
        endLine();
    }

    for (uint16_t k = 0; k < countOf(binary16); ++k) {
        // The operands are fixed here and allowed isn't asked, so the divisions are left out by
        // their domain.
        if (binary16[k].domain != anyPair) {
            continue;
        }
        chosenFunction = binary16[k].function;
        startLine("callthrough");
        putText(" ");
        putText(binary16[k].name);
        putHex(words[3], 4);
        putHex(words[9], 4);
        resultMark();
        putHex(callThrough(chosenFunction, words[3], words[9]), 4);
        endLine();
    }

    // Slides a window of six neighbours over the table; the bound stops it at the last full one,
    // which makes 7 lines.
    for (uint16_t i = 0; i + 5 < countOf(words); ++i) {
        startLine("sixwords");
        for (uint16_t k = 0; k < 6; ++k) {
            putHex(words[i + k], 4);
        }
        resultMark();
        putHex(sixWords(words[i], words[i + 1], words[i + 2], words[i + 3], words[i + 4],
                        words[i + 5]),
               4);
        endLine();
    }
    for (uint16_t i = 0; i + 2 < countOf(longs); ++i) {
        startLine("mixed");
        putHex(longs[i], 8);
        // There are 15 longs but 12 words, so the word index has to wrap. The offset of 7 gives
        // the two word arguments different values.
        putHex(words[i % countOf(words)], 4);
        putHex(longs[i + 1], 8);
        putHex(words[(i + 7) % countOf(words)], 4);
        putHex(longs[i + 2], 8);
        resultMark();
        putHex(mixed(longs[i], words[i % countOf(words)], longs[i + 1],
                     words[(i + 7) % countOf(words)], longs[i + 2]),
               8);
        endLine();
    }
    for (uint16_t i = 0; i < countOf(words); ++i) {
        for (uint16_t j = 0; j < countOf(words); ++j) {
            startLine("keptacrosscall");
            putHex(words[i], 4);
            putHex(words[j], 4);
            resultMark();
            putHex(keptAcrossCall(words[i], words[j]), 4);
            endLine();
            startLine("gcd");
            putHex(words[i], 4);
            putHex(words[j], 4);
            resultMark();
            putHex(gcd(words[i], words[j]), 4);
            endLine();
        }
    }
    // Printed after the last call of identity. A missing, repeated or reordered call anywhere
    // before changes this number even if the line of that case looks right.
    startLine("selectortrace");
    resultMark();
    putHex(selectorTrace, 4);
    endLine();
}

void runCases() {
    runWords();
    runLongs();
    runBytes();
    runMemory();
    runSwitchesAndCalls();
    // Closing line with the number of lines before it, by which a run that was cut short can be
    // told from a complete one.
    putText("cases");
    putHex(linesWritten, 4);
    endLine();
    flushOut();
}

} // namespace

#if defined(__MSP430__)

#include "platform/dos/dos.h"

namespace {
void writeOut(const char* chars, uint16_t count) {
    // Handle 1 is standard output in DOS.
    writeAllOrFail(1, chars, count);
}
} // namespace

extern "C" uint8_t dosProgramMain() {
    runCases();
    return 0;
}

#else

#include <cstdio>

namespace {
void writeOut(const char* chars, uint16_t count) {
    std::fwrite(chars, 1, count, stdout);
}
} // namespace

int main() {
    runCases();
    // stdout has a buffer of its own behind outBuffer; flushing it here lets a failed final write
    // turn into exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

#endif
