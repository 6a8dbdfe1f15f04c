; Start-up of the MSP430 build of a random test program, run in mspdebug's
; simulator: the stack at the top of RAM, the zeroed data cleared (the
; simulator loads the initialised data in place), the program's main, then
; a loop at `done`, where the simulation stops at a breakpoint.
	.section .text.start,"ax",@progbits
	.globl _start
_start:
	mov	#0xFF00, r1
	mov	#__bss_start, r12
1:	cmp	#__bss_end, r12
	jhs	2f
	clr.b	0(r12)
	inc	r12
	jmp	1b
2:	call	#main
	.globl done
done:
	jmp	done

	.section .vectors,"a",@progbits
	.short	_start
