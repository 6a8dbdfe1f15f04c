/* Memory layout of a DOS .COM program: one segment, the PSP at 0000h to
   00FFh, the image loaded from offset 0100h, then the zeroed data and the
   stack. Everything, stack included, must lie below 10000h. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The DOS stack test prints how deep the longest run goes. */
STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x2000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        . = ALIGN(2);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* The guard words right below the stack (start.S reserves and writes
       them, dosCheckStack reads them): a stack that grows past its bottom
       overwrites them before it reaches the zeroed data. */
    .stack (NOLOAD) : {
        . = ALIGN(16);
        dosStackGuard = .;
        KEEP(*(.stack_guard))
        __stack_bottom = .;
        . += STACK_SIZE;
        __stack_top = .;
    }
    _end = .;
    __image_paragraphs = (_end + 15) >> 4;
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}
ASSERT(_end <= 0x10000, "code, data and stack do not fit in the 64 KB of a .COM program")
ASSERT(_end <= 0xFFF0, "no room left between the stack and the end of the segment")
