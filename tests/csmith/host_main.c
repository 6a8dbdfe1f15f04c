/* A random test program built for this machine under the sanitizers, only
   to refuse a reduced program that reads memory it must not or that is not
   initialised (int has 32 bits here, so the checksum is not compared). */
#include <stdio.h>

int csmith_main(void);

void csmith_write(const char *text, unsigned length) {
    fwrite(text, 1, length, stdout);
}

int main(void) {
    csmith_main();
    return 0;
}
