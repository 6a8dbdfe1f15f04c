// A sample for the test of check_8086_only.py: each bad_<kind> label holds
// one instruction that needs an 80186 or later, or that an 8086 runs
// differently, which the checker must reject with the reason that <kind>
// names (see check_8086_only_test.py);
// each good_ label holds 8086 instructions that look alike (or, in
// .rodata, the bytes of rejected ones as data), which it must let pass. Assembled for the i386 in 16-bit mode, so that the assembler
// takes every one of them, and linked like a DOS program.

    .code16
    .arch i386
    .text

good_shifts:
    shl     %ax                 // D1h /4: by 1
    shl     $1, %bx             // the assembler's D1h too
    sar     %cl, %dx            // D3h: by CL
    rcr     %cl, %si
    rol     %al
good_stack:
    push    %bp
    push    %ax
    pushw   2(%bx)
    push    %es
    pushf
    popf
    pop     %es
    pop     %ax
good_segments:
    mov     %es, %ax
    mov     %ax, %ds
    mov     %ss, 4(%bx)
    mov     %es:(%di), %al
    mov     %cs:6(%bx,%si), %dx
good_strings:
    rep movsb
    rep stosw
    movsb   %es:(%si), %es:(%di) // an override without a repeat
    repne scasb
    lodsw
    stosb
    in      $0x60, %al
    out     %al, %dx
good_arithmetic:
    imul    %bx                 // F7h /5: the one-operand form
    mul     %cx
    div     %bx
    idiv    %cx
    cbw
    cwd
    les     (%bx), %ax
    lds     (%si), %dx
    ret     $2
    int     $0x21
    iret
good_push_memory:
    pushw   (%si)               // FFh /6 with r/m 100, SP's number, as [SI]
    pushw   2(%si)
    pushw   0x1234(%si)
    push    %si
    pushw   (%bp,%si)
good_ascii_adjust:
    aam                         // D4h 0Ah
    aam     $10
    aad
    aad     $10
    .arch   i8086               // the jump relaxed as for the 8086
good_relaxed_jump:
    jz      1f                  // JNZ over a near JMP: too far for a short jump
    .rept   130
    nop
    .endr
1:  ret
    .arch   i386

bad_operand_size_prefix:
    mov     %eax, %ebx
bad_address_size_prefix:
    mov     (%esi), %ax
bad_fs_prefix:
    mov     %fs:(%bx), %ax
bad_gs_prefix:
    mov     %ax, %gs:2(%si)
bad_fs_register:
    mov     %fs, %ax            // 8Ch /4: no prefix at all
bad_gs_register:
    mov     %ax, %gs
bad_0f_opcode:
    movzbw  %al, %ax
bad_0f_push_fs:
    push    %fs
bad_pusha:
    pusha
bad_popa:
    popa
bad_enter:
    enter   $4, $0
bad_leave:
    leave
bad_push_immediate:
    push    $0x1234
bad_push_immediate_byte:
    push    $5
bad_shift_by_immediate:
    shl     $4, %ax
bad_rotate_by_immediate:
    rol     $3, %bl
bad_shift_by_immediate_one:
    shl     $one, %ax           // C1h /4 ib: the count is not yet known here
bad_imul_immediate:
    imul    $300, %ax, %bx
bad_imul_immediate_byte:
    imul    $3, %cx
bad_bound:
    bound   %ax, (%bx)
bad_ins:
    insb
bad_outs:
    rep outsw
bad_push_sp:
    push    %sp
bad_repeat_with_override:
    rep movsb %cs:(%si), %es:(%di)
bad_aam_base:
    aam     $16
bad_aad_base:
    aad     $7
bad_two_statements:
    push    %bx; pop %ax        // the listing shows one start for both
    .set    one, 1

    // Bytes of the rejected instructions as data, where no processor runs them.
    .section .rodata
good_table:
    .byte   0xC1, 0xE0, 0x01, 0x60, 0xFF, 0xF4, 0xD4, 0x10, 0x54, 0x0F

    .section .note.GNU-stack, "", @progbits
