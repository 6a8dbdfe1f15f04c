/* The MSP430 build of a random test program in mspdebug's simulator: code
   and data from 0400h (above the peripheral registers), the stack below
   FF00h, the reset vector at FFFEh. */
ENTRY(_start)
SECTIONS
{
    . = 0x0400;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    . = 0xFFFE;
    .vectors : { KEEP(*(.vectors)) }
}
