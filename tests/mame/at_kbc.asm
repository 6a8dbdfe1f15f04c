; A stand-in program for the IBM AT's 8042 keyboard controller, written for
; the MAME test of the IBM 5170 (assembled by mcs48_asm.py at test time).
; It answers the BIOS as the controller does, and plays the keyboard too:
; MAME's AT runs here with no keyboard attached (-kbd ""), so the bytes a
; keyboard would send back to the BIOS's commands come from here.
;
; Host side: port 60h is the data buffer (F1 = 0 after a write), port 64h
; the command (F1 = 1) and the status register: OBF bit 0, IBF bit 1, the
; system flag F0 bit 2, the command/data flag F1 bit 3, and bit 4 the
; keyboard inhibit switch (set: not inhibited), copied from P17.
;
; Output port P2: P20 the processor's reset line (low resets), P21 the A20
; gate, P24 IRQ 1 (high while the keyboard's byte waits in the output
; buffer, when the command byte's bit 0 enables it; not for the
; controller's own answers), P26 and P27 the
; keyboard's clock and data lines (released: P26 low, P27 high).
; Input port P1: P14 the second 256 KB of system board memory, P15 the
; manufacturing jumper, P16 the display switch (low: colour), P17 the key
; lock.
;
; The keyboard: what it sends waits while it is inhibited (its clock line
; held low, by command ADh or the command byte's bit 4); a byte written to
; it (port 60h) enables it again. After power-on it has AAh to send (its
; self-test passed); reset (FFh) it answers FAh, then AAh; echo (EEh) EEh;
; anything else FAh. Each byte follows about 2.5 ms after the host has
; taken the one before, as a keyboard needs that long to send it.
;
; Registers: R2 the command byte, R3 the command whose data byte is awaited
; (60h or D1h, else 0), R5 the keyboard's next byte and R4 the one after it
; (0: none), R6 the byte being handled, R7 the output port as written.

PORT_START  EQU 0CFh    ; no reset, A20 on, no IRQ, the keyboard inhibited
IRQ_BIT     EQU 10h
CLOCK_BIT   EQU 40h     ; P26: the keyboard's clock held low
INHIBIT_BIT EQU 10h     ; the command byte's "keyboard disabled"

        ORG 0
        JMP start

        ORG 10h
start:  MOV A, #PORT_START
        MOV R7, A
        OUTL P2, A
        MOV R2, #INHIBIT_BIT
        MOV R3, #0
        MOV R5, #0AAh       ; the keyboard's power-on self-test passed
        MOV R4, #0
        CLR F0
        EN FLAGS            ; P24 shows OBF (while its latch is 1): IRQ 1
                            ; falls as soon as the host takes the byte

loop:   IN A, P1            ; status bit 4: the keyboard inhibit switch
        ANL A, #80h
        SWAP A
        RL A
        MOV STS, A
        JOBF waiting        ; the host has not taken the last byte yet
        MOV A, R7           ; taken (or none): IRQ 1 low
        ANL A, #0FFh - IRQ_BIT
        MOV R7, A
        OUTL P2, A
        MOV A, R5           ; a keyboard byte queued after the last one,
        JZ waiting          ; sent once the keyboard may send
        MOV A, R7
        JB6 waiting
        CALL pause          ; as a keyboard takes its time
        MOV A, R4
        XCH A, R5
        MOV R4, #0
        CALL keyboard_byte
        JMP loop
waiting: JNIBF loop
        IN A, DBB
        MOV R6, A
        JF1 command

; A data byte: for a command that awaits one, or else for the keyboard.
        MOV A, R3
        XRL A, #60h
        JNZ not_command_byte
        MOV A, R6           ; the command byte; its bit 2 is the system flag,
        MOV R2, A           ; its bit 4 inhibits the keyboard
        MOV R3, #0
        CLR F0
        JB2 system_flag
        JMP set_inhibit
system_flag: CPL F0
        JMP set_inhibit
not_command_byte: MOV A, R3
        XRL A, #0D1h
        JNZ to_keyboard
        MOV R3, #0          ; the output port: the reset line and A20 gate
        MOV A, R6
        ANL A, #03h
        MOV R1, A
        MOV A, R7
        ANL A, #0FCh
        ORL A, R1
        MOV R7, A
        OUTL P2, A
        JMP loop
to_keyboard: MOV A, R2      ; a byte for the keyboard enables it
        ANL A, #0FFh - INHIBIT_BIT
        MOV R2, A
        CALL clock_as_asked
        MOV R5, #0FAh
        MOV A, R6
        XRL A, #0FFh
        JNZ not_reset
        MOV R4, #0AAh
        JMP loop
not_reset: MOV A, R6
        XRL A, #0EEh
        JNZ answered
        MOV R5, #0EEh
answered: JMP loop

; A command byte (port 64h).
command: MOV R3, #0
        MOV A, R6
        XRL A, #0AAh        ; self-test: passed
        JNZ not_self_test
        MOV A, #55h
        JMP reply
not_self_test: MOV A, R6
        XRL A, #0ABh        ; keyboard interface test: no fault
        JNZ not_interface_test
        CLR A
        JMP reply
not_interface_test: MOV A, R6
        XRL A, #20h         ; read the command byte
        JNZ not_read_command
        MOV A, R2
        JMP reply
not_read_command: MOV A, R6
        XRL A, #60h         ; write the command byte: data follows
        JZ await_data
        MOV A, R6
        XRL A, #0D1h        ; write the output port: data follows
        JZ await_data
        MOV A, R6
        XRL A, #0C0h        ; read the input port
        JNZ not_input_port
        IN A, P1
        JMP reply
not_input_port: MOV A, R6
        XRL A, #0D0h        ; read the output port
        JNZ not_output_port
        MOV A, R7
        JMP reply
not_output_port: MOV A, R6
        XRL A, #0ADh        ; disable the keyboard
        JNZ not_disable
        MOV A, R2
        ORL A, #INHIBIT_BIT
        MOV R2, A
        JMP set_inhibit
not_disable: MOV A, R6
        XRL A, #0AEh        ; enable the keyboard
        JNZ not_enable
        MOV A, R2
        ANL A, #0FFh - INHIBIT_BIT
        MOV R2, A
        JMP set_inhibit
not_enable: MOV A, R6
        XRL A, #0E0h        ; read the test inputs: T0 the keyboard's
        JNZ not_test_inputs ; clock, T1 its data line
        CLR A
        JNT0 clock_low
        ORL A, #01h
clock_low: JNT1 data_low
        ORL A, #02h
data_low: JMP reply
not_test_inputs: MOV A, R6
        ANL A, #0F0h        ; F0h-FFh: the output port's bits 0-3 whose
        XRL A, #0F0h        ; bit in the command is 0 pulse low (FEh: the
        JNZ ignored         ; processor's reset)
        MOV A, R6
        ORL A, #0F0h
        ANL A, R7
        OUTL P2, A
        MOV R0, #4          ; about 6 microseconds
pulse:  DJNZ R0, pulse
        MOV A, R7
        OUTL P2, A
ignored: JMP loop
await_data: MOV A, R6
        MOV R3, A
        JMP loop
reply:  OUT DBB, A           ; the controller's answer: no IRQ 1
        MOV A, R7
        ANL A, #0FFh - IRQ_BIT
        MOV R7, A
        OUTL P2, A
        JMP loop

; The keyboard's clock line as the command byte's bit 4 asks: held low
; (inhibited) or released. (The subroutines begin the next page.)
        ORG 100h
set_inhibit: CALL clock_as_asked
        JMP loop
clock_as_asked: MOV A, R2
        JB4 inhibit
        MOV A, R7
        ANL A, #0FFh - CLOCK_BIT
        JMP set_clock
inhibit: MOV A, R7
        ORL A, #CLOCK_BIT
set_clock: MOV R7, A
        OUTL P2, A
        RET

; The keyboard's byte in A into the output buffer, and IRQ 1 raised when
; the command byte enables it.
keyboard_byte: OUT DBB, A
        MOV A, R7
        ANL A, #0FFh - IRQ_BIT
        XCH A, R2
        JB0 raise_irq
        XCH A, R2
        JMP irq_set
raise_irq: XCH A, R2
        ORL A, #IRQ_BIT
irq_set: MOV R7, A
        OUTL P2, A
        RET

; About 2.5 ms at the AT's 12 MHz (1.25 microseconds an instruction cycle).
pause:  MOV R1, #4
pause_outer: MOV R0, #0
pause_inner: DJNZ R0, pause_inner
        DJNZ R1, pause_outer
        RET
