/* The MSP430 side of a random test program in mspdebug's simulator: the
   checksum line is kept in csmith_output, which the campaign script reads
   from the simulator's memory. */
char csmith_output[32];
static unsigned used;

int csmith_main(void);

void csmith_write(const char *text, unsigned length) {
    while (length-- > 0 && used < sizeof csmith_output - 1) {
        csmith_output[used++] = *text++;
    }
}

int main(void) {
    csmith_main();
    return 0;
}
