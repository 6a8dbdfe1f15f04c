// The few library functions that g++ may call even in freestanding code
// (structure copies, array fills and compares). Written with string
// instructions so that the compiler cannot turn them back into calls of
// themselves. ES equals DS in a .COM program, and the direction flag is
// clear everywhere outside memmove.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* d = destination;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || count == 0) {
        return memcpy(destination, source, count);
    }
    const char* s = static_cast<const char*>(source) + count - 1;
    char* d = static_cast<char*>(destination) + count - 1;
    __asm__ volatile("std\n\t"
                     "rep movsb\n\t"
                     "cld"
                     : "+D"(d), "+S"(s), "+c"(count)
                     :
                     : "memory");
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const uint8_t* a = static_cast<const uint8_t*>(left);
    const uint8_t* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

} // extern "C"
