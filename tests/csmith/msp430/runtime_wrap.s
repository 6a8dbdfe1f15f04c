; The 64-bit helpers take the first operand in R8..R11: handed to C as a
; second argument on the stack.
	.text
.macro wrap name, target
	.globl \name
\name:
	push	r11
	push	r10
	push	r9
	push	r8
	call	#\target
	add	#8, r1
	ret
.endm
	wrap __mspabi_mpyll, rt_mpyll
	wrap __mspabi_divull, rt_divull
	wrap __mspabi_remull, rt_remull
	wrap __mspabi_divlli, rt_divlli
	wrap __mspabi_remlli, rt_remlli
