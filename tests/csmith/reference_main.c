/* The reference machine's side of a random test program: an ATmega1284P
   (avr-gcc, run in simavr) with the same integer sizes as the DOS build.
   The checksum line goes out through USART0, which simavr prints; CLI and
   SLEEP end the simulation. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

int csmith_main(void);

void csmith_write(const char *text, unsigned length) {
    while (length-- > 0) {
        while (!(UCSR0A & (1 << UDRE0))) {
        }
        UDR0 = (unsigned char)*text++;
    }
}

int main(void) {
    csmith_main();
    cli();
    sleep_cpu();
    for (;;) {
    }
}
