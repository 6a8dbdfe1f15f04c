#!/usr/bin/env python3
"""Translates clang's MSP430 assembly into 8086 assembly for GNU as.

The DOS program is C++ compiled by clang for the MSP430, a 16-bit machine
with 16-bit int and pointers whose code uses a small, regular instruction
set. This translator turns that assembly, instruction by instruction, into
8086 code (AT&T syntax, `.code16`, `.arch i8086`, so that the assembler
itself refuses any later instruction). Data directives pass through; both
machines are little-endian, so the data layout clang chose holds as it is.

Register mapping
  MSP430   8086           why
  R12      AX             first argument and result: the most used register
  R13      DX             second argument, high word of a 32-bit result
  R14      CX             third argument
  R10      SI             the callee-saved registers most used as pointers
  R9       DI
  R1 (SP)  SP             same stack, same 2-byte return address, so stack
                          arguments and frames keep their offsets
  R4-R8,   memory cells   __msp_r4 ... in the data segment; the 8086 has
  R11, R15                no more registers to give
  BX       scratch        loads a base address, holds a value in transit,
                          the byte register for SI, DI and cells
  BP       scratch        holds a copy of SP for x(R1) operands (the 8086
                          cannot address through SP), or a second base
R4 to R10 keep their MSP430 role of callee-saved registers; AX, DX, CX, BX,
BP and the cells of R11 and R15 may be changed by any call. The direction
flag is clear and ES equals DS between instructions.

A function may keep one cell register in BP instead (register_for_bp: the
one whose uses outweigh the moves below). BP is loaded from the cell at the
function's entry, stored back before every call, return and jump that may
leave the function, and reloaded after a call; an instruction that needs
BP itself (an x(R1) operand, a byte operation through the stack: needs_bp
tells, before any of its code is written) is translated as without BP
between a store and a reload. So at every call, return and jump out the
cell holds the register, as the callers, callees and the assembly helpers
that read cells expect. For tests, --bp (translate()'s keep_in_bp) forces
the choice in every function: none, the most used cell, or a random one.

A function may also exchange the roles of callee-saved registers
(exchange_saved_registers, before any analysis): the ones it names most,
as bases above all (native_gain), take SI and DI, and R9 or R10 their
cells, where the estimate saves EXCHANGE_MIN_SAVING bytes. Only where the
function pushes all the exchanged registers at its entry and pops them
all right before each RET, leaves by RET only and calls no run-time
helper (a name that begins with "__": clang's 64-bit products and
quotients take an operand in R8 to R11): those PUSHes and POPs
stay as they are (each saves and restores its own location, in the usual
order, which the packer finds again and again), the rest is rewritten.
The locations are then restored before every return, and R4 to R10 hold
no value that the function reads before it writes it, so callers,
callees and the assembly helpers never see the exchange. A comment at the
function's label names it ("r8 in r10's place"). For tests, translate()'s
exchange forces it: none, or a random pair.

Calling convention
  Arguments in R12 to R15 (AX, DX, CX, cell R15), a 32-bit value in a pair
  (low word first), further ones on the stack; results in R12 (AX) or
  R12:R13 (AX:DX). CALL and RET are the 8086 near ones. clang's run-time
  helpers for 64-bit products and quotients take their first operand in
  R8 to R11 (the cell of R8, DI, SI, the cell of R11).
  With --shared-saves (translate()'s shared_saves), the pushes of R10, R9,
  R8 and on down to Rn one after the other become a call of the runtime's
  __msp_save_rn, and the pops of Rn up to R10 right before a RET a jump to
  its __msp_restore_rn, which pops them and returns (mark_shared_saves):
  the same stack, the cells saved and restored from memory, so the
  register in BP goes to its cell before them where it may differ.

Flags
  The MSP430 status register holds C (bit 0), Z (1), N (2) and V (8); its
  other bits (GIE and the low-power bits) read as 0, also after EINT, which
  becomes STI: the program has no MSP430 interrupts. Z, N
  and V map onto ZF, SF and OF. C does not map onto CF one to one:
  - after ADD and ADDC, C is the carry: CF;
  - after SUB, SUBC and CMP, C means "no borrow": the inverse of CF;
  - after AND, BIT and XOR, C means "result not zero": the inverse of ZF
    (the 8086 clears CF); XOR also sets V when both operands are negative,
    which OF does not follow.
  A forward pass over each function records, at every instruction, where
  C, Z, N and V are found in the 8086 flags; a conditional jump, ADDC,
  SUBC, RRC or a read of R2 takes them from there (JHS after a CMP becomes
  JAE, after an ADD JC, after an AND JNZ). A backward pass records which
  flags are still to be read, so that 8086 code that changes flags where
  the MSP430 instruction does not (MOV @Rn+ with an ADD, BIS with OR) saves
  and restores them only where that matters, and INC becomes the shorter
  8086 INC where C is not read. The calling convention passes no flags:
  every function starts with them unknown, a loop at its first instruction
  included. A flag read whose source cannot be known is an error, never a
  guess; the error ("file:line: jeq .L2 reads Z, which line 5 (call #f)
  leaves undefined") names the instruction that left the flag unknown, the
  function's entry where nothing set it, or the paths that bring it from
  different places.

High bytes
  A byte operation on a register clears its high byte; the 8086 code
  writes that zero (into AH, DH or CH, through BH for SI, DI and BP, into
  the cell's second byte) only where a later instruction may read it and
  it is not zero already. A backward pass over each function
  (analyse_high_bytes) records the registers whose high byte is still to
  be read after each instruction; the generator follows, from a label on,
  the registers whose high byte is known to be zero (track_zero_high:
  after a byte result, a MOV of a number below 100h or of such a
  register; R4 to R10 across calls). A MOV.B between registers whose
  destination's high byte is dead, or whose source's is zero, is
  translated as the word MOV.

Instruction forms
  What each MSP430 instruction reads and writes of the flags, where each
  flag it writes lands in the 8086 flags, whether it reads and writes its
  destination, how it leaves the function and which 8086 instruction and
  generator method it becomes is one record of FORMS; the flag analysis
  and the code generator both read it there, and nowhere else.

Changing the translator
  Tests, in this order (the tools from the environment, as in harness.py;
  python3-unicorn for the emulated x86):
  1. the unit tests, `python3 translate_test.py` (ctest -R
     translator_unit_tests): each form, its flags, byte results, the
     stack pointer and the register in BP, against the MSP430 manual's
     results;
  2. random sequences, `python3 random_sequences.py --count 5000 --seed N`
     and `... --count 2000 --seed N --calls --bp most-used` (calls, SP as a
     source and a register forced into BP); the ctest runs
     translator_random_sequences* use fixed seeds;
  3. a csmith campaign, `tests/csmith/run_campaign.py --count 300 --seed N`
     and the same with `--bp most-used`, then `ctest -L csmith` (the
     short runs and the reduced cases);
  4. the DOS build: ctest -R 'translator_accepts|only_8086|dosbox', and,
     for a change that should not change the code, the sha256 of
     CARDPEEK.COM, CARDMAP.COM and cardpeek_com.dos/cardpeek_com.img
     before and after.
  A new form: its record in FORMS (an emulated instruction in canonical
  instead, where it is a core one with fixed operands); a generator method
  where no existing `lower` writes its 8086 code; needs_bp where that code
  takes BP as scratch (claim_bp stops the translation where needs_bp did
  not foresee it); its results and flags in harness.py's MSP430 model and
  a test in translate_test.py; and the form in random_sequences.py's
  generator and model.
"""

import random
import re
import sys

# --- Registers -------------------------------------------------------------

NATIVE = {12: "ax", 13: "dx", 14: "cx", 10: "si", 9: "di"}
CELLS = {n: "__msp_r%d" % n for n in (4, 5, 6, 7, 8, 11, 15)}
LOW_BYTE = {"ax": "al", "bx": "bl", "cx": "cl", "dx": "dl"}
HIGH_BYTE = {"ax": "ah", "bx": "bh", "cx": "ch", "dx": "dh"}
BASE_CAPABLE = {"si", "di", "bx", "bp"}

SP, SR, PC = 1, 2, 0

ALL_FLAGS = frozenset("CZNV")
NO_FLAGS = frozenset()


class TranslationError(Exception):
    pass


# --- Parsing ---------------------------------------------------------------


def strip_comment(line):
    """Removes a ';' comment, leaving ';' inside string literals alone."""
    quoted = False
    escaped = False
    for i, c in enumerate(line):
        if quoted:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c == ";":
            return line[:i]
    return line


def split_operands(text):
    """Splits at commas outside parentheses."""
    parts, depth, current = [], 0, ""
    for c in text:
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current.strip())
    return parts


class Operand:
    """One MSP430 operand.

    kind: 'reg' (Rn), 'imm' (#expr), 'abs' (&expr), 'idx' (expr(Rn)),
    'ind' (@Rn), 'inc' (@Rn+), 'sym' (a bare label: a jump or call target).
    """

    def __init__(self, kind, reg=None, expr=None):
        self.kind, self.reg, self.expr = kind, reg, expr

    def __repr__(self):
        return "Operand(%s, %s, %s)" % (self.kind, self.reg, self.expr)


REGISTER = re.compile(r"^r(\d+)$|^(pc|sp|sr|cg)$")
REGISTER_NAMES = {"pc": 0, "sp": 1, "sr": 2, "cg": 3}


def parse_register(text):
    m = REGISTER.match(text.strip().lower())
    if not m:
        return None
    return int(m.group(1)) if m.group(1) else REGISTER_NAMES[m.group(2)]


def parse_operand(text):
    text = text.strip()
    if text.startswith("#"):
        return Operand("imm", expr=text[1:].strip())
    if text.startswith("&"):
        return Operand("abs", expr=text[1:].strip())
    if text.startswith("@"):
        if text.endswith("+"):
            return Operand("inc", reg=parse_register(text[1:-1]))
        return Operand("ind", reg=parse_register(text[1:]))
    reg = parse_register(text)
    if reg is not None:
        return Operand("reg", reg=reg)
    m = re.match(r"^(.*)\((\w+)\)$", text)
    if m and parse_register(m.group(2)) is not None:
        expr = m.group(1).strip() or "0"
        return Operand("idx", reg=parse_register(m.group(2)), expr=expr)
    return Operand("sym", expr=text)


class Insn:
    def __init__(self, op, size, operands, source, line_number):
        self.op, self.size, self.operands = op, size, operands
        self.source, self.line_number = source, line_number
        self.flags_in = None  # where C, Z, N, V are found before it
        self.flags_why = None  # for each: what put it there, or why it is unknown
        self.live_out = ALL_FLAGS  # flags read after it
        self.shared = None  # part of a shared save or restore (mark_shared_saves)
        self.high_live_out = TRACKED  # registers whose high byte is read after it


# Emulated instructions, rewritten into the core ones.
def canonical(op, size, operands):
    zero, one, two, minus1 = (Operand("imm", expr=e) for e in ("0", "1", "2", "-1"))
    table = {
        "clr": ("mov", [zero] + operands),
        "tst": ("cmp", [zero] + operands),
        "dec": ("sub", [one] + operands),
        "decd": ("sub", [two] + operands),
        "inv": ("xor", [minus1] + operands),
        "rla": ("add", operands + operands),
        "rlc": ("addc", operands + operands),
        "adc": ("addc", [zero] + operands),
        "sbc": ("subc", [zero] + operands),
        "pop": ("mov", [Operand("inc", reg=SP)] + operands),
        "jz": ("jeq", operands),
        "jnz": ("jne", operands),
        "jlo": ("jnc", operands),
        "jhs": ("jc", operands),
    }
    if op in ("inc", "incd"):
        # Kept apart from ADD: the 8086 INC is shorter where C is not read.
        return op, size, operands
    if op in table:
        new_op, new_operands = table[op]
        return new_op, size, new_operands
    return op, size, operands


def parse(text):
    """Returns a list of items: ('label', name), ('directive', text), Insn."""
    items = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = strip_comment(raw).strip()
        while line:
            m = re.match(r"^([A-Za-z_.$][\w.$]*):\s*(.*)$", line)
            if not m:
                break
            items.append(("label", m.group(1), number))
            line = m.group(2).strip()
        if not line:
            continue
        if line.startswith("."):
            items.append(("directive", line))
            continue
        parts = line.split(None, 1)
        mnemonic = parts[0].lower()
        operands = [parse_operand(o) for o in split_operands(parts[1])] if len(parts) > 1 else []
        size = "w"
        if mnemonic.endswith(".b"):
            mnemonic, size = mnemonic[:-2], "b"
        elif mnemonic.endswith(".w"):
            mnemonic = mnemonic[:-2]
        op, size, operands = canonical(mnemonic, size, operands)
        if op not in FORMS:
            raise TranslationError("line %d: unknown instruction %r" % (number, raw.strip()))
        items.append(Insn(op, size, operands, raw.strip(), number))
    return items


# --- The instruction forms ---------------------------------------------------
#
# One record per MSP430 instruction (after the emulated ones are rewritten
# into the core ones), read by the flag analysis and the code generator
# alike, in the manner of an instruction definition with its Defs and Uses:
#
#   operands  OPERANDS_2 (source, destination), OPERANDS_1 (destination or
#             target), OPERANDS_JUMP (a label) or OPERANDS_0
#   uses      the MSP430 flags it reads (any instruction with the status
#             register as an operand it reads reads all four)
#   defs      the MSP430 flags it sets or leaves undefined
#   lands     where C, Z, N and V are found in the 8086 flags after its
#             8086 code, one place each (see PLACES; None: where it was)
#   x86       the 8086 instruction it becomes; for a conditional jump on C
#             a dict by the place of C
#   lower     the generator's method that writes the 8086 code
#   accepts   for a flag it reads: the places the 8086 code can take it from
#   carry_in  where the 8086 instruction takes the carry: 'cf' (ADC, RCR)
#             or 'ncf' (SBB), which carry_for sets CF for
#   writes_destination   the result goes to the destination (not CMP, BIT)
#   reads_destination    the destination is also a source (not MOV)
#   x86_sets_flags       the 8086 code sets flags where the MSP430 form
#                        keeps them: saved around it where they are read
#   invert_source        the 8086 instruction takes the inverted source
#   short     INC and INCD: the 8086 INC (one or two), unless a flag of
#             `short_unless` is read after it; short_lands are its places
#   flow      FLOW_JUMP (may jump to a label), FLOW_GOTO (always leaves),
#             FLOW_CALL, FLOW_RETURN, or None

OPERANDS_0, OPERANDS_1, OPERANDS_2, OPERANDS_JUMP = "", "dst", "src,dst", "label"
FLOW_JUMP, FLOW_GOTO, FLOW_CALL, FLOW_RETURN = "jump", "goto", "call", "return"
KEEP = (None, None, None, None)
UNKNOWN = ("?", "?", "?", "?")


class Form:
    def __init__(self, name, operands, x86=None, lower=None, uses="", defs="", lands=KEEP,
                 accepts=None, carry_in=None, writes_destination=False,
                 reads_destination=False, x86_sets_flags=False, invert_source=False,
                 short_unless=None, short_lands=None, flow=None, undefined=False):
        self.name, self.operands, self.x86, self.lower = name, operands, x86, lower
        self.uses, self.defs, self.lands = frozenset(uses), frozenset(defs), lands
        self.accepts = accepts or {}
        self.carry_in = carry_in
        self.writes_destination, self.reads_destination = writes_destination, reads_destination
        self.x86_sets_flags, self.invert_source = x86_sets_flags, invert_source
        self.short_unless = frozenset(short_unless) if short_unless else None
        self.short_lands = short_lands
        self.flow = flow
        self.undefined = undefined  # the flags it does not land are left undefined (CALL)


ADD_LANDS = ("cf", "zf", "sf", "of")
SUB_LANDS = ("ncf", "zf", "sf", "of")
LOGIC_LANDS = ("nzf", "zf", "sf", "of")
C_PLACES = ("cf", "ncf", "nzf")


def arithmetic(name, x86, lands, **more):
    return Form(name, OPERANDS_2, x86, "two_operand", defs="CZNV", lands=lands,
                reads_destination=name != "mov", **more)


FORMS = {f.name: f for f in [
    # Two operands.
    Form("mov", OPERANDS_2, "mov", "two_operand", writes_destination=True),
    arithmetic("add", "add", ADD_LANDS, writes_destination=True),
    arithmetic("addc", "adc", ADD_LANDS, uses="C", carry_in="cf", writes_destination=True),
    arithmetic("sub", "sub", SUB_LANDS, writes_destination=True),
    arithmetic("subc", "sbb", SUB_LANDS, uses="C", carry_in="ncf", writes_destination=True),
    arithmetic("cmp", "cmp", SUB_LANDS),
    arithmetic("bit", "test", LOGIC_LANDS),
    arithmetic("and", "and", LOGIC_LANDS, writes_destination=True),
    # XOR sets V when both operands are negative, which OF does not follow.
    arithmetic("xor", "xor", ("nzf", "zf", "sf", "?"), writes_destination=True),
    # AND with the inverted source, and OR: they set 8086 flags where BIC
    # and BIS keep the MSP430 ones.
    Form("bic", OPERANDS_2, "and", "two_operand", writes_destination=True,
         reads_destination=True, x86_sets_flags=True, invert_source=True),
    Form("bis", OPERANDS_2, "or", "two_operand", writes_destination=True,
         reads_destination=True, x86_sets_flags=True),
    # One operand.
    Form("rra", OPERANDS_1, "sar", "shift", defs="CZNV", lands=ADD_LANDS),
    # RCR sets no flag but CF and OF: a later read of Z, N or V is refused
    # there, the RRC named as the cause.
    Form("rrc", OPERANDS_1, "rcr", "shift", uses="C", defs="CZNV", lands=("cf", "?", "?", "?"),
         carry_in="cf"),
    Form("sxt", OPERANDS_1, "cbw", "op_sxt", defs="CZNV", lands=LOGIC_LANDS),
    Form("swpb", OPERANDS_1, "xchg", "op_swpb"),
    Form("push", OPERANDS_1, "push", "op_push"),
    # INC and INCD become the 8086 INC (one or two of them) unless the
    # carry is read after them, or for INCD the overflow (from 7FFFh the
    # first INC overflows and the second clears OF again): then one ADD.
    Form("inc", OPERANDS_1, "add", "op_inc", defs="CZNV", lands=ADD_LANDS, short_unless="C",
         short_lands=("?", "zf", "sf", "of")),
    Form("incd", OPERANDS_1, "add", "op_inc", defs="CZNV", lands=ADD_LANDS, short_unless="CV",
         short_lands=("?", "zf", "sf", "?")),
    Form("call", OPERANDS_1, "call", "op_call", defs="CZNV", lands=UNKNOWN, flow=FLOW_CALL,
         undefined=True),
    Form("br", OPERANDS_1, "jmp", "op_br", flow=FLOW_GOTO),
    # Jumps.
    Form("jmp", OPERANDS_JUMP, "jmp", "op_jmp", flow=FLOW_GOTO),
    Form("jeq", OPERANDS_JUMP, "je", "conditional", uses="Z", accepts={"Z": ("zf",)},
         flow=FLOW_JUMP),
    Form("jne", OPERANDS_JUMP, "jne", "conditional", uses="Z", accepts={"Z": ("zf",)},
         flow=FLOW_JUMP),
    Form("jn", OPERANDS_JUMP, "js", "conditional", uses="N", accepts={"N": ("sf",)},
         flow=FLOW_JUMP),
    Form("jge", OPERANDS_JUMP, "jge", "conditional", uses="NV",
         accepts={"N": ("sf",), "V": ("of",)}, flow=FLOW_JUMP),
    Form("jl", OPERANDS_JUMP, "jl", "conditional", uses="NV",
         accepts={"N": ("sf",), "V": ("of",)}, flow=FLOW_JUMP),
    # JC after a CMP becomes JNC, after an AND JNZ.
    Form("jc", OPERANDS_JUMP, {"cf": "jc", "ncf": "jnc", "nzf": "jnz"}, "conditional",
         uses="C", accepts={"C": C_PLACES}, flow=FLOW_JUMP),
    Form("jnc", OPERANDS_JUMP, {"cf": "jnc", "ncf": "jc", "nzf": "jz"}, "conditional",
         uses="C", accepts={"C": C_PLACES}, flow=FLOW_JUMP),
    # No operand.
    Form("ret", OPERANDS_0, "ret", "op_ret", flow=FLOW_RETURN),
    Form("reti", OPERANDS_0, None, None, flow=FLOW_RETURN),
    Form("nop", OPERANDS_0, "nop", "plain"),
    Form("clrc", OPERANDS_0, "clc", "plain", defs="C", lands=("0", None, None, None)),
    Form("setc", OPERANDS_0, "stc", "plain", defs="C", lands=("1", None, None, None)),
    Form("dint", OPERANDS_0, "cli", "plain"),
    # The program has no MSP430 interrupts: EINT only lets the 8086 ones in.
    Form("eint", OPERANDS_0, "sti", "plain"),
    # Not translated (nothing clang writes needs them): the analysis knows
    # what they write, the generator refuses them.
    Form("clrz", OPERANDS_0, defs="Z", lands=UNKNOWN),
    Form("setz", OPERANDS_0, defs="Z", lands=UNKNOWN),
    Form("clrn", OPERANDS_0, defs="N", lands=UNKNOWN),
    Form("setn", OPERANDS_0, defs="N", lands=UNKNOWN),
]}


# --- Flags -------------------------------------------------------------------
#
# A flag state says where each MSP430 flag is found in the 8086 flags:
#   C: 'cf', 'ncf' (inverted), 'nzf' (C = not ZF), '0' or '1' (a known
#      value, after CLRC or SETC), '?' (unknown);
#   Z: 'zf' or '?'; N: 'sf' or '?'; V: 'of' or '?'.

FLAG_NAMES = "CZNV"
# The places, as error messages name them.
PLACES = {"cf": "in CF", "ncf": "in the inverse of CF", "nzf": "in the inverse of ZF",
          "0": "the value 0", "1": "the value 1", "zf": "in ZF", "sf": "in SF", "of": "in OF"}


def reads_of(insn):
    """The MSP430 flags that an instruction reads: its form's, and all of
    them where the status register is its source (or a destination that it
    also reads)."""
    form = FORMS[insn.op]
    if form.operands == OPERANDS_JUMP:
        return form.uses
    operands = insn.operands if form.reads_destination else insn.operands[:1]
    if any(o.kind == "reg" and o.reg == SR for o in operands):
        return ALL_FLAGS
    return form.uses


def short_form(insn):
    """True where INC or INCD becomes the 8086 INC: no flag of its
    short_unless is read after it."""
    form = FORMS[insn.op]
    return form.short_unless is not None and not (form.short_unless & insn.live_out)


def flags_after(insn, state):
    """The flag state after an instruction, given the state before it."""
    form = FORMS[insn.op]
    lands = form.short_lands if short_form(insn) else form.lands
    return tuple(old if new is None else new for old, new in zip(state, lands))


def merge(existing, incoming, meeting):
    """The flag state where paths meet (see analyse_flags): a flag found in
    the same place on both stays; one that differs becomes unknown, with
    the places and the instructions that put it there as the cause."""
    if existing is None:
        return incoming
    merged = []
    for old, new in zip(existing, incoming):
        if old[0] == "?" or old[0] == new[0]:
            merged.append(old)
        elif new[0] == "?":
            merged.append(new)
        else:
            merged.append(("?", "paths meeting at %s bring it differently: %s after %s "
                                "and %s after %s" % (meeting, PLACES[old[0]], old[1],
                                                     PLACES[new[0]], new[1])))
    return tuple(merged)


def label_of(operand):
    return operand.expr if operand.kind in ("sym", "imm") else None


def successors(items, index_of_label, i, insn_positions):
    """Indices (into insn_positions) of the instructions that may follow."""
    insn = items[insn_positions[i]]
    form = FORMS[insn.op]
    following = [i + 1] if i + 1 < len(insn_positions) else []
    if form.flow == FLOW_RETURN:
        return []
    if form.flow == FLOW_GOTO:
        target = insn.operands[0]
        if form.operands == OPERANDS_1 and target.kind != "imm":
            return None  # an indirect branch: anywhere
        name = label_of(target)
        return [index_of_label[name]] if name in index_of_label else None
    if form.flow == FLOW_JUMP:
        name = label_of(insn.operands[0])
        if name not in index_of_label:
            return None
        return following + [index_of_label[name]]
    return following


def label_indices(items):
    """Each label's instruction: the index of the instruction it stands before."""
    index_of_label = {}
    insn_index = 0
    pending = []
    for item in items:
        if isinstance(item, tuple) and item[0] == "label":
            pending.append(item[1])
        elif isinstance(item, Insn):
            for name in pending:
                index_of_label[name] = insn_index
            pending = []
            insn_index += 1
    return index_of_label


def find_live_flags(insns, succ):
    """Backward, to a fixed point: the flags read after each instruction
    (all of them after an indirect branch, none after a call's clobber)."""
    live_in = [NO_FLAGS] * len(insns)
    changed = True
    while changed:
        changed = False
        for i in range(len(insns) - 1, -1, -1):
            insn = insns[i]
            out = ALL_FLAGS if succ[i] is None else NO_FLAGS
            for s in succ[i] or []:
                out |= live_in[s]
            new_in = (out - FORMS[insn.op].defs) | reads_of(insn)
            if out != insn.live_out or new_in != live_in[i]:
                insn.live_out = out
                live_in[i] = new_in
                changed = True


def described(insn):
    """An instruction as an error message names it: its line and text."""
    return "line %d (%s)" % (insn.line_number, " ".join(insn.source.split()))


def transfer(insn, state):
    """The flag state after an instruction, each flag with the instruction
    that put it where it is (or the cause of its being unknown)."""
    form = FORMS[insn.op]
    places = flags_after(insn, tuple(place for place, _ in state))
    after = []
    for name, old, place in zip(FLAG_NAMES, state, places):
        if place == old[0] and name not in form.defs:
            after.append(old)
        elif place != "?":
            after.append((place, described(insn)))
        elif form.undefined:
            after.append(("?", "%s leaves undefined" % described(insn)))
        else:
            after.append(("?", "%s sets in no 8086 flag" % described(insn)))
    return tuple(after)


def unknown(cause):
    return tuple(("?", cause) for _ in FLAG_NAMES)


def find_flag_states(insns, succ, entries, labels_at, indirect):
    """Forward, to a fixed point: where C, Z, N and V are found before each
    instruction, and why. The calling convention passes no flags, so every
    function starts with all of them unknown (also where a loop begins at
    its first instruction, reached by a jump too); so does an instruction
    that nothing in the file jumps or falls to, and, where the file has an
    indirect branch, every label (a jump-table entry or an address taken in
    data may reach it). Where paths meet with different states, the flags
    that differ become unknown."""
    count = len(insns)
    state_in = [None] * count
    reached = set()
    for targets in succ:
        reached.update(targets or [])
    for i in range(count):
        if i in entries:
            state_in[i] = unknown("nothing sets between the entry of %s (line %d) and here" %
                                  entries[i])
        elif i in labels_at and indirect is not None:
            state_in[i] = unknown("an indirect branch, %s, may bring from anywhere to %s" %
                                  (described(indirect), labels_at[i][0]))
        elif i not in reached:
            state_in[i] = unknown("nothing sets: no jump and no instruction before leads to "
                                  "line %d" % insns[i].line_number)
    changed = True
    while changed:
        changed = False
        for i in range(count):
            if state_in[i] is None:
                continue
            out = transfer(insns[i], state_in[i])
            for s in succ[i] or []:
                meeting = ("%s (line %d)" % labels_at[s]) if s in labels_at else \
                    "line %d" % insns[s].line_number
                merged = merge(state_in[s], out, meeting)
                if merged != state_in[s]:
                    state_in[s] = merged
                    changed = True
    for i, insn in enumerate(insns):
        state = state_in[i] or unknown("nothing sets before line %d" % insn.line_number)
        insn.flags_in = tuple(place for place, _ in state)
        insn.flags_why = tuple(why for _, why in state)


def analyse_flags(items):
    """Fills in flags_in, flags_why and live_out of every instruction."""
    positions = [k for k, item in enumerate(items) if isinstance(item, Insn)]
    index_of_label = label_indices(items)
    insns = [items[p] for p in positions]
    succ = [successors(items, index_of_label, i, positions) for i in range(len(insns))]
    find_live_flags(insns, succ)
    # A label of its own (not a local .L one) is a function's entry.
    entries, labels_at = {}, {}
    for item in items:
        if isinstance(item, tuple) and item[0] == "label" and item[1] in index_of_label:
            i = index_of_label[item[1]]
            labels_at.setdefault(i, (item[1], item[2]))
            if not item[1].startswith(".L"):
                entries.setdefault(i, (item[1], item[2]))
    indirect = next((insns[i] for i in range(len(insns)) if succ[i] is None), None)
    find_flag_states(insns, succ, entries, labels_at, indirect)


# --- High bytes ----------------------------------------------------------------
#
# A byte operation on a register clears the register's high byte: its 8086
# code writes the low byte and then a zero into the high one (MOVB $0 into
# DH, BH for SI and DI, the cell's second byte). Where no instruction reads
# that high byte before the register is written again, the zero is dead and
# is left out. A backward pass over each function, to a fixed point as for
# the flags, records after each instruction the registers whose high byte
# is still to be read. A word operand reads the high byte of its register,
# a byte operand only the low one, a base (x(Rn), @Rn, @Rn+) all of it;
# calls read every register (arguments, and what the callee may leave to
# the caller), returns and jumps that leave the file too.

TRACKED = frozenset(range(4, 16))
WRITES_UNARY = frozenset(("rra", "rrc", "swpb", "sxt", "inc", "incd"))


def high_uses_and_defs(insn):
    """(registers whose high byte insn reads, registers it writes whole or
    as a byte with the high byte cleared)."""
    form = FORMS[insn.op]
    if form.flow in (FLOW_CALL, FLOW_RETURN):
        return TRACKED, frozenset()
    uses, defs = set(), set()
    operands = insn.operands
    for o in operands:
        if o.kind in ("idx", "ind", "inc") and o.reg in TRACKED:
            uses.add(o.reg)
        if o.kind == "inc" and o.reg in TRACKED:
            defs.add(o.reg)
    if form.operands == OPERANDS_2:
        src, dst = operands
        if src.kind == "reg" and src.reg in TRACKED and insn.size == "w":
            uses.add(src.reg)
        if dst.kind == "reg" and dst.reg in TRACKED:
            if form.reads_destination and insn.size == "w":
                uses.add(dst.reg)
            if form.writes_destination:
                defs.add(dst.reg)
    elif form.operands == OPERANDS_1:
        o = operands[0]
        if o.kind == "reg" and o.reg in TRACKED:
            # SXT reads bit 7 only, but as a word operation it is counted
            # as reading all.
            if insn.size == "w":
                uses.add(o.reg)
            if insn.op in WRITES_UNARY:
                defs.add(o.reg)
    return frozenset(uses), frozenset(defs)


def analyse_high_bytes(items):
    """Fills in high_live_out of every instruction: the registers whose
    high byte an instruction after it may read."""
    positions = [k for k, item in enumerate(items) if isinstance(item, Insn)]
    index_of_label = label_indices(items)
    insns = [items[p] for p in positions]
    succ = [successors(items, index_of_label, i, positions) for i in range(len(insns))]
    effects = [high_uses_and_defs(insn) for insn in insns]
    live_in = [frozenset()] * len(insns)
    for insn in insns:
        insn.high_live_out = frozenset()
    changed = True
    while changed:
        changed = False
        for i in range(len(insns) - 1, -1, -1):
            insn = insns[i]
            out = TRACKED if succ[i] is None else frozenset()
            for s in succ[i] or []:
                out |= live_in[s]
            if i + 1 == len(insns) and FORMS[insn.op].flow not in (FLOW_GOTO, FLOW_RETURN):
                out = TRACKED  # falls off the end of the file
            uses, defs = effects[i]
            new_in = (out - defs) | uses
            if out != insn.high_live_out or new_in != live_in[i]:
                insn.high_live_out = out
                live_in[i] = new_in
                changed = True


# --- Code generation -------------------------------------------------------


class Generator:
    def __init__(self):
        self.out = []
        self.bp_is_sp = False
        self.flags_pushed = False  # a PUSHF of the instruction's own is on the stack
        self.native, self.cells = NATIVE, CELLS
        self.in_bp = None  # the register kept in BP in this function, if any
        self.insn = None  # the instruction being translated
        self.zero_high = set()  # registers whose high byte is known to be zero

    def keep_in_bp(self, reg):
        """From here on, Rn (a cell register) lives in BP; None: none does."""
        self.in_bp = reg
        if reg is None:
            self.native, self.cells = NATIVE, CELLS
        else:
            self.native = dict(NATIVE)
            self.native[reg] = "bp"
            self.cells = {n: c for n, c in CELLS.items() if n != reg}

    def claim_bp(self):
        """BP as scratch: needs_bp planned it, so no register is in BP."""
        if self.in_bp is not None and self.native.get(self.in_bp) == "bp":
            raise TranslationError("internal: BP taken as scratch while it holds r%d "
                                   "(needs_bp did not foresee it)" % self.in_bp)

    def emit(self, text):
        m = re.match(r"movw? (__msp_r\d+), %bx$", text)
        if m and re.match(r"movw? %%bx, %s$" % m.group(1), self.last_emitted() or ""):
            return  # BX holds the register cell already: it was just stored from BX
        self.out.append("\t" + text)

    def invalidate(self):
        self.bp_is_sp = False

    def at_label(self):
        """Where paths meet: nothing known of BP or of the high bytes."""
        self.invalidate()
        self.zero_high = set()

    # Operands --------------------------------------------------------------

    def is_memory(self, o):
        return o.kind in ("abs", "idx", "ind", "inc") or (o.kind == "reg" and o.reg in self.cells)

    def register_name(self, reg):
        if reg in self.native:
            return self.native[reg]
        if reg == SP:
            return "sp"
        raise TranslationError("register r%d has no 8086 register" % reg)

    def base_for(self, reg, scratch):
        """The 8086 base register through which Rn addresses memory."""
        if reg == SP:
            self.claim_bp()
            if not self.bp_is_sp:
                self.emit("mov %sp, %bp")
                self.bp_is_sp = True
            return "bp"
        if reg in self.native and self.native[reg] in BASE_CAPABLE:
            return self.native[reg]
        if scratch == "bp":
            self.claim_bp()
            self.bp_is_sp = False
        if reg in self.native:
            self.emit("mov %%%s, %%%s" % (self.native[reg], scratch))
        elif reg in self.cells:
            self.emit("mov %s, %%%s" % (self.cells[reg], scratch))
        else:
            raise TranslationError("r%d cannot address memory" % reg)
        return scratch

    def needs_scratch_base(self, o):
        """True when the operand's address needs a loaded scratch base."""
        if o.kind in ("idx", "ind", "inc"):
            return not (o.reg == SP or (o.reg in self.native and self.native[o.reg] in BASE_CAPABLE))
        return False

    def memory(self, o, scratch):
        """An 8086 memory operand for a memory-kind MSP430 operand."""
        if o.kind == "reg":
            return self.cells[o.reg]
        if o.kind == "abs":
            return o.expr
        base = self.base_for(o.reg, scratch)
        disp = o.expr if o.kind == "idx" else ""
        if disp in ("0",):
            disp = ""
        return "%s(%%%s)" % (disp, base)

    def value_register(self, reg, size):
        name = self.register_name(reg)
        if size == "b":
            if name not in LOW_BYTE:
                raise TranslationError("no byte register for r%d" % reg)
            return "%" + LOW_BYTE[name]
        return "%" + name

    # Helpers ---------------------------------------------------------------

    def preserving_flags(self, live, body):
        """Runs body() between PUSHF and POPF when any flag is still read."""
        if live:
            self.emit("pushf")
            body()
            self.emit("popf")
        else:
            body()

    def add_to_register(self, reg, amount, live, carry):
        """Rn += amount, leaving the 8086 flags as they were where needed;
        carry says where the MSP430 C is found before the step."""
        if reg in self.native and self.native[reg] in BASE_CAPABLE:
            self.emit("lea %d(%%%s), %%%s" % (amount, self.native[reg], self.native[reg]))
            return
        if reg == SP:
            raise TranslationError("post-increment of SP outside POP")
        target = "%" + self.native[reg] if reg in self.native else self.cells[reg]
        suffix = "" if reg in self.native else "w"

        def body():
            if amount == 1 or amount == 2:
                for _ in range(amount):
                    self.emit("inc%s %s" % (suffix, target))
            else:
                self.emit("add%s $%d, %s" % (suffix, amount, target))

        # INC keeps CF, so Z, N and V need saving, and C only where it is
        # found in ZF (after AND, BIT and XOR).
        keep = bool(set(live) & {"Z", "N", "V"}) or ("C" in live and carry == "nzf")
        self.preserving_flags(keep, body)

    @staticmethod
    def refuse_flag(insn, name, wanted):
        """The error for a flag that insn reads and cannot take where it is:
        the flag's cause (the instruction that put it there, or why it is
        unknown) named."""
        k = FLAG_NAMES.index(name)
        place, why = insn.flags_in[k], insn.flags_why[k]
        reader = "line %d: %s reads %s" % (insn.line_number, " ".join(insn.source.split()), name)
        if place == "?":
            raise TranslationError("%s, which %s" % (reader, why))
        raise TranslationError("%s, which is %s after %s; it can take it only %s" %
                               (reader, PLACES[place], why,
                                " or ".join(PLACES[w] for w in wanted)))

    def require_flags(self, insn, wanted):
        """Refuses insn unless each flag it reads is in one of the places
        given for it (a dict: flag name -> places)."""
        for name, places in wanted.items():
            if insn.flags_in[FLAG_NAMES.index(name)] not in places:
                self.refuse_flag(insn, name, places)

    def status_register_into_bx(self, insn):
        """BX = the MSP430 status register as the flags now stand."""
        self.require_flags(insn, {"C": ("cf", "ncf", "nzf"), "Z": ("zf",), "N": ("sf",),
                                  "V": ("of",)})
        c = insn.flags_in[0]
        # The helper changes the flags: they are saved around it where the
        # instruction itself or a later one reads them (ADD, SUB, CMP, AND,
        # BIT and XOR set them all again).
        form = FORMS[insn.op]
        keep = "C" in form.uses or (insn.live_out and form.defs != ALL_FLAGS)
        if keep:
            self.emit("pushf")
        self.emit("call __msp_sr_" + c)  # which pushes the flags as they are
        if keep:
            self.emit("popf")

    def carry_for(self, insn, want):
        """Sets CF as an 8086 ADC or RCR (want 'cf') or SBB ('ncf') takes it."""
        c = insn.flags_in[0]
        if c == want:
            return
        if c in ("cf", "ncf"):
            self.emit("cmc")
            return
        if c in ("0", "1"):
            value = (c == "1") if want == "cf" else (c == "0")
            # Right after the CLRC or SETC that set it, CF holds it already.
            if self.last_emitted() != ("stc" if value else "clc"):
                self.emit("stc" if value else "clc")
            return
        if c == "nzf":
            # C is "not zero" (after AND, BIT, XOR): CF from ZF, by jumps
            # that leave the other flags as they are.
            self.emit("jz 1f")
            self.emit("stc" if want == "cf" else "clc")
            self.emit("jmp 2f")
            self.emit("1: " + ("clc" if want == "cf" else "stc"))
            self.emit("2:")
            return
        self.refuse_flag(insn, "C", ("cf", "ncf", "nzf", "0", "1"))

    # Instructions -----------------------------------------------------------

    def high_byte_dead(self, reg):
        """True where no later instruction reads Rn's high byte (see
        analyse_high_bytes): a byte result need not clear it."""
        return reg in TRACKED and reg not in self.insn.high_live_out

    def keeps_high_byte(self, reg):
        """True where a byte result in Rn whose 8086 code leaves the high
        byte as it was need not clear it: the high byte is dead, or zero
        already."""
        return self.high_byte_dead(reg) or reg in self.zero_high

    def track_zero_high(self, insn):
        """After insn: the registers whose high byte is known to be zero.
        A byte result clears it where it is read later; a word result
        makes it unknown, but for a MOV of a small number or of a register
        known so. Calls keep R4 to R10 (callee-saved); labels forget all."""
        form = FORMS[insn.op]
        known = self.zero_high
        if form.flow == FLOW_CALL:
            known -= {11, 12, 13, 14, 15}
            return
        _, defs = high_uses_and_defs(insn)
        for reg in defs:
            dst = insn.operands[-1]
            byte_result = insn.size == "b" and dst.kind == "reg" and dst.reg == reg
            if byte_result and not self.high_byte_dead(reg):
                known.add(reg)
            elif insn.op == "mov" and insn.size == "w" and dst.kind == "reg" and \
                    dst.reg == reg and self.small_or_zero_high(insn.operands[0], known):
                known.add(reg)
            else:
                known.discard(reg)

    @staticmethod
    def small_or_zero_high(src, known):
        if src.kind == "imm":
            return re.match(r"^(0x[0-9a-fA-F]+|\d+)$", src.expr) is not None and \
                int(src.expr, 0) < 0x100
        return src.kind == "reg" and src.reg in known

    def translate(self, insn):
        self.emit("# " + insn.source)
        self.insn = insn
        if insn.shared is not None:
            if insn.shared != "part":
                self.shared_save_or_restore(*insn.shared)
            return
        if insn.op == "mov" and insn.size == "b":
            src, dst = insn.operands
            if src.kind == "reg" and src.reg in TRACKED and dst.kind == "reg" and \
                    dst.reg in TRACKED and (self.high_byte_dead(dst.reg) or
                                            src.reg in self.zero_high):
                # The low byte is the word's, and the high byte dead or
                # zero: a word move, not through BL for SI, DI and BP.
                insn.size = "w"
        form = FORMS[insn.op]
        handler = getattr(self, form.lower) if form.lower else None
        if handler is None:
            raise TranslationError("line %d: no translation for %r" %
                                   (insn.line_number, insn.source))
        try:
            if self.in_bp is None:
                handler(insn)
            else:
                self.with_register_in_bp(insn, handler)
            self.track_zero_high(insn)
        except TranslationError as error:
            if not str(error).startswith("line "):
                raise TranslationError("line %d: %s: %s" %
                                       (insn.line_number, " ".join(insn.source.split()), error))
            raise

    def shared_save_or_restore(self, kind, last):
        """The pushes of R10 down to R<last>, or the pops of R<last> up to
        R10 and the RET after them, through runtime.S's shared code. It
        saves and restores the cells: the register in BP goes to its cell
        before (unless BP was just loaded from the cell, at the function's
        entry or after a call, or the restore pops it)."""
        reg = self.in_bp
        if kind == "save":
            just_loaded = reg is not None and self.last_emitted() == "mov %s, %%bp" % CELLS[reg]
            if reg is not None and last <= reg <= 8 and not just_loaded:
                self.emit("mov %%bp, %s" % CELLS[reg])
            self.emit("call __msp_save_r%d" % last)
        else:
            if reg is not None and not last <= reg <= 8:
                self.emit("mov %%bp, %s" % CELLS[reg])
            self.emit("jmp __msp_restore_r%d" % last)
            self.zero_high = set()
        self.invalidate()

    def leaves_function(self, insn):
        """Calls, returns and jumps that may leave the function (to
        another function's label or through a pointer): the cell of the
        register in BP must hold its value there."""
        form = FORMS[insn.op]
        if form.flow in (FLOW_CALL, FLOW_RETURN):
            return True
        if form.flow == FLOW_GOTO and form.operands == OPERANDS_1 and \
                insn.operands[0].kind != "imm":
            # A jump table of the function's own (clang's .LJTI) holds its
            # local labels only.
            target = insn.operands[0]
            return not (target.kind == "idx" and target.expr.startswith(".LJTI"))
        if form.flow in (FLOW_JUMP, FLOW_GOTO):
            return not insn.operands[0].expr.startswith(".L")
        return False

    def with_register_in_bp(self, insn, handler):
        """Translates insn with a cell register kept in BP. Where the
        instruction needs BP as scratch (needs_bp decides it before any of
        its code is written), or may leave the function, the register goes
        to its cell before it (the instruction translated as without BP)
        and back into BP after it; MOV changes no flag."""
        reg = self.in_bp
        if not self.leaves_function(insn) and not self.needs_bp(insn):
            handler(insn)
            return
        self.emit("mov %%bp, %s" % CELLS[reg])
        self.keep_in_bp(None)
        try:
            handler(insn)
        finally:
            self.keep_in_bp(reg)
        if FORMS[insn.op].flow not in (FLOW_RETURN, FLOW_GOTO):
            self.emit("mov %s, %%bp" % CELLS[reg])
        self.invalidate()

    def needs_bp(self, insn):
        """True where insn's 8086 code takes BP as scratch: an x(SP) or
        @SP operand (the 8086 addresses the stack through BP), SWPB on
        memory through a loaded base, a destination through a loaded base
        while the source is held in BX, and a byte operation on SI, DI or
        the register in BP with its source in BX (worked on in the stack).
        Asked with the register in BP, before any of insn's code is
        written; claim_bp checks that it foresaw every use."""
        operands = insn.operands
        if any(o.kind in ("idx", "ind") and o.reg == SP for o in operands):
            return True
        form = FORMS[insn.op]
        if insn.op == "swpb":
            o = operands[0]
            return not (o.kind == "reg" and o.reg in self.native) and self.is_memory(o) and \
                o.kind != "inc" and self.needs_scratch_base(o)
        if form.lower != "two_operand" or len(operands) != 2:
            return False
        src, dst = operands
        if src.kind == "inc" and src.reg == SP:
            return False  # POP
        if not self.source_in_bx(insn, src, dst):
            return False
        if dst.kind == "reg" and dst.reg in self.native:
            byte_into_word_register = insn.size == "b" and self.native[dst.reg] not in LOW_BYTE
            return byte_into_word_register and form.x86 != "mov"
        return self.is_memory(dst) and self.needs_scratch_base(dst)

    def source_in_bx(self, insn, src, dst):
        """Whether source_operand (and, for BIC, inverted_source) will hold
        the source in BX, or address it through BX."""
        form = FORMS[insn.op]
        if src.kind == "imm":
            return False
        if form.invert_source:
            return True
        if src.kind == "reg" and src.reg == SR:
            return True
        if src.kind == "reg" and src.reg == SP and form.x86_sets_flags and insn.live_out:
            return True  # SP above the saved flags
        if src.kind == "reg" and (src.reg in self.native or src.reg == SP):
            return insn.size == "b" and self.register_name(src.reg) not in LOW_BYTE
        if not self.is_memory(src):
            return False
        dst_is_memory = self.is_memory(dst) or (
            insn.size == "b" and dst.kind == "reg" and dst.reg in self.native and
            self.native[dst.reg] not in LOW_BYTE)
        return dst_is_memory or self.needs_scratch_base(src)

    # Jumps and calls.

    def op_jmp(self, insn):
        self.emit("jmp " + insn.operands[0].expr)
        self.invalidate()

    def conditional(self, insn):
        """A jump on flags: the 8086 one by where the flags it reads are."""
        form = FORMS[insn.op]
        self.require_flags(insn, form.accepts)
        x86 = form.x86[insn.flags_in[0]] if isinstance(form.x86, dict) else form.x86
        self.emit("%s %s" % (x86, insn.operands[0].expr))

    def op_call(self, insn):
        o = insn.operands[0]
        if o.kind == "imm":
            self.emit("call " + o.expr)
        elif o.kind == "reg" and o.reg in self.native:
            self.emit("call *%" + self.native[o.reg])
        elif self.is_memory(o) and o.kind != "inc":
            self.emit("call *" + self.memory(o, "bx"))
        else:
            raise TranslationError("line %d: call %r" % (insn.line_number, insn.source))
        self.invalidate()

    def op_ret(self, insn):
        self.emit("ret")
        self.invalidate()

    def op_br(self, insn):
        o = insn.operands[0]
        if o.kind == "imm":
            self.emit("jmp " + o.expr)
        elif o.kind == "reg" and o.reg in self.native:
            self.emit("jmp *%" + self.native[o.reg])
        elif self.is_memory(o) and o.kind != "inc":
            self.emit("jmp *" + self.memory(o, "bx"))
        else:
            raise TranslationError("line %d: br %r" % (insn.line_number, insn.source))
        self.invalidate()

    def plain(self, insn):
        """An instruction without operands: one 8086 instruction."""
        self.emit(FORMS[insn.op].x86)

    def last_emitted(self):
        """The last 8086 instruction emitted, None after a label."""
        for line in reversed(self.out):
            if line.startswith("\t#"):
                continue
            return line[1:] if line.startswith("\t") else None
        return None

    # One-operand instructions.

    def op_push(self, insn):
        o = insn.operands[0]
        if insn.size != "w":
            raise TranslationError("line %d: byte push" % insn.line_number)
        if o.kind == "reg" and o.reg in self.native:
            self.emit("push %" + self.native[o.reg])
        elif o.kind == "imm":
            self.emit("mov $%s, %%bx" % o.expr)
            self.emit("push %bx")
        elif o.kind == "reg" and o.reg == SR:
            self.status_register_into_bx(insn)
            self.emit("push %bx")
        elif self.is_memory(o) and o.kind != "inc" and not (o.kind in ("idx", "ind") and
                                                             o.reg == SP):
            self.emit("pushw " + self.memory(o, "bx"))
        else:
            raise TranslationError("line %d: push %r" % (insn.line_number, insn.source))
        self.invalidate()

    def unary_target(self, insn, body):
        """Applies body(operand) to a register or memory destination."""
        o = insn.operands[0]
        size = insn.size
        if o.kind == "reg" and o.reg in self.native:
            name = self.native[o.reg]
            clear = size == "b" and not self.keeps_high_byte(o.reg)
            if size == "b" and name not in LOW_BYTE:
                self.emit("mov %%%s, %%bx" % name)
                body("%bl", "b")
                if clear:
                    self.emit("movb $0, %bh")
                self.emit("mov %%bx, %%%s" % name)
                return
            body(self.value_register(o.reg, size), size)
            if clear:
                self.emit("movb $0, %%%s" % HIGH_BYTE[name])
            return
        if self.is_memory(o) and o.kind != "inc":
            target = self.memory(o, "bx")
            body(target, size + "m")
            if size == "b" and o.kind == "reg" and not self.keeps_high_byte(o.reg):
                self.emit("movb $0, %s+1" % self.cells[o.reg])
            return
        raise TranslationError("line %d: %r" % (insn.line_number, insn.source))

    def shift(self, insn):
        """RRA and RRC: SAR and RCR by one (RCR after CF is set as C)."""
        form = FORMS[insn.op]
        if form.carry_in:
            self.carry_for(insn, form.carry_in)
        self.unary_target(insn, lambda t, s: self.emit("%s%s $1, %s" %
                                                       (form.x86, self.suffix(s), t)))

    def op_inc(self, insn):
        """INC and INCD: one ADD, or the short form (see FORMS)."""
        amount = 2 if insn.op == "incd" else 1
        if not short_form(insn):
            self.unary_target(insn, lambda t, s: self.emit("%s%s $%d, %s" % (
                FORMS[insn.op].x86, self.suffix(s), amount, t)))
            return

        def body(t, s):
            if amount == 2 and s in ("wm", "bm"):
                # In memory one ADD is shorter and faster than two INCs; C
                # is not read, V and the rest it sets as INCD does.
                self.emit("add%s $2, %s" % (self.suffix(s), t))
                return
            for _ in range(amount):
                self.emit("inc%s %s" % (self.suffix(s), t))

        # Two INCs give Z and N of the sum, as one ADD would.
        self.unary_target(insn, body)

    def op_swpb(self, insn):
        o = insn.operands[0]
        if o.kind == "reg" and o.reg in self.native:
            name = self.native[o.reg]
            if name in LOW_BYTE:
                self.emit("xchg %%%s, %%%s" % (LOW_BYTE[name], HIGH_BYTE[name]))
            else:
                self.emit("xchg %%%s, %%bx" % name)
                self.emit("xchg %bl, %bh")
                self.emit("xchg %%%s, %%bx" % name)
            return
        if self.is_memory(o) and o.kind != "inc":
            if self.needs_scratch_base(o):
                target = self.memory(o, "bp")
            else:
                target = self.memory(o, "bx")
            self.emit("mov %s, %%bx" % target)
            self.emit("xchg %bl, %bh")
            self.emit("mov %%bx, %s" % target)
            return
        raise TranslationError("line %d: swpb %r" % (insn.line_number, insn.source))

    def op_sxt(self, insn):
        o = insn.operands[0]
        if self.is_memory(o) and o.kind != "inc":
            # A cell or a memory word: through AX, which XCHG leaves as it was.
            target = self.memory(o, "bx")
            self.emit("xchg %%ax, %s" % target)
            self.emit("cbw")
            if insn.live_out:
                self.emit("test %ax, %ax")
            self.emit("xchg %%ax, %s" % target)
            return
        if not (o.kind == "reg" and o.reg in self.native):
            raise TranslationError("line %d: sxt %r" % (insn.line_number, insn.source))
        name = self.native[o.reg]
        if name == "ax":
            self.emit("cbw")
        else:
            self.emit("xchg %%%s, %%ax" % name)
            self.emit("cbw")
            self.emit("xchg %%%s, %%ax" % name)
        if insn.live_out:
            self.emit("test %%%s, %%%s" % (name, name))

    @staticmethod
    def suffix(size):
        return {"w": "", "b": "", "wm": "w", "bm": "b"}[size]

    def byte_to_word_register(self, insn, x86, src_text, name, writes):
        """A byte operation whose destination is SI or DI (no byte halves)."""
        reg = insn.operands[1].reg
        clear = writes and not self.keeps_high_byte(reg)
        if x86 == "mov":
            # BH is not the register's high byte: cleared unless dead.
            if src_text != "%bl":
                self.emit("movb %s, %%bl" % src_text)
            if not self.high_byte_dead(reg):
                self.emit("movb $0, %bh")
            self.emit("mov %%bx, %%%s" % name)
            return
        if not re.search(r"%b[xlh]\b", src_text):
            # Through BX where the source leaves it free; MOVB and MOV
            # leave the flags of the operation.
            self.emit("mov %%%s, %%bx" % name)
            self.emit("%sb %s, %%bl" % (x86, src_text))
            if writes:
                if clear:
                    self.emit("movb $0, %bh")
                self.emit("mov %%bx, %%%s" % name)
            return
        # The register goes through the stack, where its low byte can be
        # addressed; PUSH, MOV and POP leave the flags of the operation.
        self.claim_bp()
        self.emit("push %%%s" % name)
        self.emit("mov %sp, %bp")
        self.emit("%sb %s, (%%bp)" % (x86, src_text))
        if clear:
            self.emit("movb $0, 1(%bp)")
        self.emit("pop %%%s" % name)
        self.invalidate()

    def prepare_sp_base(self, insn):
        """BP = SP before any PUSHF, for the instruction's x(SP) operands."""
        if any(o.kind in ("idx", "ind") and o.reg == SP for o in insn.operands):
            self.base_for(SP, "bp")

    # Two-operand instructions.

    def two_operand(self, insn):
        src, dst = insn.operands
        op, size = insn.op, insn.size
        if dst.kind == "reg" and dst.reg == PC:
            raise TranslationError("line %d: write to PC" % insn.line_number)
        if dst.kind == "reg" and dst.reg == SR:
            raise TranslationError("line %d: write to SR" % insn.line_number)
        if dst.kind in ("imm", "inc", "sym"):
            raise TranslationError("line %d: destination %r" % (insn.line_number, insn.source))
        live_after = insn.live_out
        # The 8086 OR and AND set flags where BIS and BIC leave them.
        keep_flags = FORMS[op].x86_sets_flags and bool(live_after)
        self.prepare_sp_base(insn)
        if keep_flags:
            self.emit("pushf")
        self.flags_pushed = keep_flags
        if src.kind == "inc" and src.reg == SP:
            self.lower_pop(insn, dst)
        else:
            self.lower_two_operand(insn, src, dst, op, size)
        self.flags_pushed = False
        if keep_flags:
            self.emit("popf")
        if src.kind == "inc" and src.reg != SP:
            carry_after = flags_after(insn, insn.flags_in)[0]
            self.add_to_register(src.reg, 1 if size == "b" else 2, live_after, carry_after)
        if (dst.kind == "reg" and dst.reg == SP) or (src.kind == "inc" and src.reg == SP):
            self.invalidate()

    def lower_pop(self, insn, dst):
        """MOV @SP+, dst: the 8086 POP."""
        if insn.op != "mov" or insn.size != "w":
            raise TranslationError("line %d: %r" % (insn.line_number, insn.source))
        if dst.kind == "reg" and dst.reg in self.native:
            self.emit("pop %" + self.native[dst.reg])
        elif self.is_memory(dst) and not (dst.kind in ("idx", "ind") and dst.reg == SP):
            self.emit("popw " + self.memory(dst, "bx"))
        else:
            raise TranslationError("line %d: %r" % (insn.line_number, insn.source))

    def lower_two_operand(self, insn, src, dst, op, size):
        if src.kind == "inc" and (dst.kind != "abs" and dst.reg == src.reg):
            raise TranslationError("line %d: %r" % (insn.line_number, insn.source))
        form = FORMS[op]
        src_text, bx_busy = self.source_operand(insn, src, dst, op, size)
        if form.carry_in:
            # After the source: the status register as a source is built
            # from the carry as the MSP430 has it, not as ADC or SBB takes it.
            self.carry_for(insn, form.carry_in)
        x86 = form.x86
        if form.invert_source:
            src_text, bx_busy = self.inverted_source(src_text, bx_busy, size)
        writes = form.writes_destination
        if dst.kind == "reg" and dst.reg == SP:
            if size != "w":
                raise TranslationError("line %d: byte operation on SP" % insn.line_number)
            self.emit("%s %s, %%sp" % (x86, src_text))
        elif dst.kind == "reg" and dst.reg in self.native:
            self.to_native_register(insn, x86, src, src_text, dst, writes)
        elif self.is_memory(dst):
            target = self.memory(dst, "bp" if bx_busy else "bx")
            clear = size == "b" and writes and dst.kind == "reg" and \
                not self.keeps_high_byte(dst.reg)
            if clear and op == "mov" and src_text == "%bl":
                # A byte into a cell with its high byte cleared: one word.
                self.emit("movb $0, %bh")
                self.emit("mov %%bx, %s" % target)
            elif clear and op == "mov" and src_text.startswith("$"):
                self.emit("movw $((%s) & 0xFF), %s" % (src_text[1:], target))
            else:
                self.emit("%s%s %s, %s" % (x86, "b" if size == "b" else "w", src_text, target))
                if clear:
                    self.emit("movb $0, %s+1" % self.cells[dst.reg])
        else:
            raise TranslationError("line %d: destination %r" % (insn.line_number, insn.source))

    def source_operand(self, insn, src, dst, op, size):
        """The source as an 8086 operand, and whether it holds BX (so that
        the destination takes BP as its base)."""
        value_in_bx = "%bl" if size == "b" else "%bx"
        if src.kind == "reg" and src.reg == SR:
            self.status_register_into_bx(insn)
            return value_in_bx, True
        if src.kind == "imm":
            return "$" + src.expr, False
        if src.kind == "reg" and src.reg == SP and self.flags_pushed:
            # SP as the MSP430 has it, above the flags saved for BIS or
            # BIC (whose ADD the POPF undoes).
            self.emit("mov %sp, %bx")
            self.emit("add $2, %bx")
            return value_in_bx, True
        if src.kind == "reg" and (src.reg in self.native or src.reg == SP):
            name = self.register_name(src.reg)
            if size == "b" and name not in LOW_BYTE:
                self.emit("mov %%%s, %%bx" % name)
                return "%bl", True
            return self.value_register(src.reg, size), False
        if not self.is_memory(src):
            raise TranslationError("line %d: source %r" % (insn.line_number, insn.source))
        # A byte destination in SI or DI is worked on in memory too.
        dst_is_memory = self.is_memory(dst) or (
            size == "b" and dst.kind == "reg" and dst.reg in self.native and
            self.native[dst.reg] not in LOW_BYTE)
        if dst_is_memory or FORMS[op].invert_source:
            # The 8086 has no memory-to-memory form: the source goes through BX.
            self.emit("mov%s %s, %s" % ("b" if size == "b" else "w", self.memory(src, "bx"),
                                        value_in_bx))
            return value_in_bx, True
        return self.memory(src, "bx"), self.needs_scratch_base(src)

    def inverted_source(self, src_text, bx_busy, size):
        """BIC is AND with the inverted source: an immediate is inverted by
        the assembler, anything else in BX by NOT (which keeps the flags)."""
        if src_text.startswith("$"):
            return "$~(%s)" % src_text[1:], bx_busy
        value_in_bx = "%bl" if size == "b" else "%bx"
        if src_text != value_in_bx:
            self.emit("mov%s %s, %s" % ("b" if size == "b" else "w", src_text, value_in_bx))
        self.emit("not %s" % value_in_bx)
        return value_in_bx, True

    def to_native_register(self, insn, x86, src, src_text, dst, writes):
        """An operation whose destination is AX, DX, CX, SI or DI."""
        size = insn.size
        name = self.native[dst.reg]
        clear = writes and not self.keeps_high_byte(dst.reg)
        if size == "b" and insn.op == "mov" and src.kind == "imm" and (
                clear or name not in LOW_BYTE):
            # MOV.B clears the high byte: one word move does both.
            src_text, size = "$((%s) & 0xFF)" % src.expr, "w"
        if size == "b" and name not in LOW_BYTE:
            self.byte_to_word_register(insn, x86, src_text, name, writes)
            return
        target = self.value_register(dst.reg, size)
        if insn.op == "cmp" and src_text == "$0":
            self.emit("test %s, %s" % (target, target))
        elif insn.op == "mov" and src_text in ("$0", "$((0) & 0xFF)") and not insn.live_out:
            self.emit("xor %s, %s" % (target, target))
        elif insn.op == "mov" and src_text == target:
            pass  # MOV.B Rn, Rn: only its high byte is cleared, below
        else:
            self.emit("%s %s, %s" % (x86, src_text, target))
        if size == "b" and clear:
            self.emit("movb $0, %%%s" % HIGH_BYTE[name])


# --- Directives ----------------------------------------------------------------

DROPPED_DIRECTIVES = (".addrsig", ".addrsig_sym", ".ident")


def translate_directive(text):
    name = text.split(None, 1)[0]
    if name in DROPPED_DIRECTIVES:
        return None
    if name == ".section" and "llvm_linker_options" in text:
        return None
    return "\t" + text


def mentions(insn, reg):
    """How often insn names Rn, as an operand or as a base."""
    return sum(1 for o in insn.operands if o.reg == reg and o.kind != "sym")


# The bytes that keeping a register in BP must save in a function, by
# register_for_bp's estimate: below that, the estimate's error and the
# packer's loss on the less regular code outweigh it (measured on
# CARDPEEK.COM: 0 gives a larger image and packed file than 20).
BP_MIN_SAVING = 20


def register_for_bp(insns):
    """The cell register worth keeping in BP in a function, or None: the
    one whose uses (each about 3 bytes shorter in BP than in its cell)
    outweigh, by BP_MIN_SAVING, the moves between BP and the cell (4 bytes
    each) at the entry, around calls and before returns and jumps out, and
    around the instructions that need BP themselves (x(SP) operands, a
    byte operation on it), and the MOV SP, BP (2 bytes) that each x(SP)
    operand then needs for itself."""
    best, best_score = None, BP_MIN_SAVING
    generator = Generator()
    stack_operands = sum(1 for insn in insns if any(o.reg == SP and o.kind in ("idx", "ind")
                                                    for o in insn.operands))
    for reg in CELLS:
        uses = sum(mentions(i, reg) for i in insns)
        if uses == 0:
            continue
        moves = 1
        for insn in insns:
            form = FORMS[insn.op]
            if generator.leaves_function(insn):
                moves += 1 if form.flow in (FLOW_RETURN, FLOW_GOTO) else 2
            elif any(o.reg == SP and o.kind in ("idx", "ind") for o in insn.operands) or (
                    insn.size == "b" and (form.operands == OPERANDS_1 or (
                        form.reads_destination and form.writes_destination)) and
                    insn.operands and insn.operands[-1].kind == "reg" and
                    insn.operands[-1].reg == reg):
                moves += 2
        score = 3 * uses - 4 * moves - 2 * stack_operands
        if score > best_score:
            best, best_score = reg, score
    return best


def functions_of(items):
    """{index of a function's label item: its instructions}: a function
    runs from a label of its own (not a local .L one) to the next."""
    spans, current = {}, None
    for k, item in enumerate(items):
        if isinstance(item, Insn):
            if current is not None:
                spans[current].append(item)
        elif item[0] == "label" and not item[1].startswith(".L"):
            current = k
            spans[current] = []
    return spans


# The choices of the register kept in BP that tests may force on every
# function instead of the translator's own (register_for_bp).
BP_CHOICES = ("own", "none", "most-used", "random")


def most_used_cell(insns):
    """The cell register that a function names most often, or None."""
    uses = {reg: sum(mentions(i, reg) for i in insns) for reg in CELLS}
    best = max(uses, key=lambda reg: uses[reg])
    return best if uses[best] else None


def bp_register(choice, name, insns):
    """The cell register to keep in BP in the function `name`, by a
    choice: the translator's own ("own" or None), a dict of function names
    (a function that it leaves out makes its own), "none", "most-used", or
    "random" or "random:SEED" (any cell, the same for the same seed and
    function name)."""
    if isinstance(choice, dict):
        return choice[name] if name in choice else register_for_bp(insns)
    if choice in (None, "own"):
        return register_for_bp(insns)
    if choice == "none":
        return None
    if choice == "most-used":
        return most_used_cell(insns)
    if choice == "random" or choice.startswith("random:"):
        seed = choice.partition(":")[2]
        return random.Random("%s/%s" % (seed, name)).choice(sorted(CELLS))
    raise ValueError("no BP choice %r (one of %s, random:SEED)" % (choice, ", ".join(BP_CHOICES)))


# The callee-saved registers in the order clang pushes them; it pops them
# in the reverse order.
SAVED_IN_ORDER = (10, 9, 8, 7, 6, 5, 4)


# --- Callee-saved registers per function ----------------------------------------
#
# R4 to R10 are callee-saved: a function hands each back to its caller as
# it found it (it pushes at its entry the ones it changes and pops them
# before it returns) and reads none of them before it writes it. So within
# one function the roles of R4 to R10 may be exchanged: with R8 and R10
# exchanged, R8 lives in SI and R10 in R8's cell between the function's
# PUSHes of its registers and their POPs, which stay as they were. Each
# location is still saved before the function changes it and restored from
# its own stack word before the function returns, and the arguments,
# results and call-clobbered registers are not touched, so callers, callees
# and the assembly helpers see the fixed mapping at every call and return
# (saves_and_restores refuses a function that leaves otherwise). Not so
# the run-time helpers of clang's 64-bit products and quotients, which take
# their first operand in R8 to R11: a function that calls a helper (a name
# that begins with "__") keeps its registers as they are. The
# registers a function names most (as bases above all) get SI and DI that
# way; the others keep their cells.

SAVED = frozenset(SAVED_IN_ORDER)
SAVED_NATIVE = (10, 9)  # the callee-saved registers in SI and DI

# The bytes that exchanging the registers must save in a function, by
# native_gain's estimate (measured on the packed CARDPEEK.COM and
# CARDMAP.COM: 4 gives the smallest CARDPEEK.COM; 1, 8 and 12 larger ones).
EXCHANGE_MIN_SAVING = 4


def native_gain(insns, reg):
    """About how many bytes shorter a function's code is with Rn (one of
    R4 to R10) in SI or DI than in a cell: a PUSH or POP 3, a word operand
    2 (4 where the other operand is in memory too: no BX in between), a
    base 4 (no load of BX), @Rn+ 3 more (its step by LEA); a byte operand
    costs 1 as a source and 3 as a destination (SI and DI have no byte
    halves: through BX)."""
    gain = 0
    for insn in insns:
        form = FORMS[insn.op]
        operands = insn.operands
        if insn.op == "push" or is_pop(insn, reg):
            if operands[-1].kind == "reg" and operands[-1].reg == reg:
                gain += 3
                continue
        for k, o in enumerate(operands):
            if o.kind == "sym" or o.reg != reg:
                continue
            if o.kind in ("idx", "ind", "inc"):
                gain += 4 + (3 if o.kind == "inc" else 0)
                continue
            if o.kind != "reg":
                continue
            if insn.size == "b":
                is_destination = k == len(operands) - 1 and (form.writes_destination or
                                                              form.operands == OPERANDS_1)
                gain -= 3 if is_destination else 1
                continue
            other = operands[1 - k] if len(operands) == 2 else None
            in_memory = other is not None and other.kind in ("abs", "idx", "ind", "inc")
            gain += 4 if in_memory else 2
    return gain


def saved_register_exchange(insns):
    """{Rn: Rm} for a function: the callee-saved registers whose roles
    are exchanged (see native_gain), or {} to keep them."""
    gains = {reg: native_gain(insns, reg) for reg in SAVED}
    ranking = sorted(SAVED, key=lambda reg: (-gains[reg], reg not in SAVED_NATIVE, -reg))
    chosen = [reg for reg in ranking[:len(SAVED_NATIVE)] if gains[reg] > 0]
    saving = sum(gains[reg] for reg in chosen) - sum(max(gains[reg], 0) for reg in SAVED_NATIVE)
    if saving < EXCHANGE_MIN_SAVING:
        return {}
    free = [reg for reg in SAVED_NATIVE if reg not in chosen]
    exchange = {}
    for reg in chosen:
        if reg not in SAVED_NATIVE:
            slot = free.pop(0)
            exchange[reg], exchange[slot] = slot, reg
    return exchange


# The choices of the exchanges of callee-saved registers that tests may
# force on every function instead of the translator's own.
EXCHANGE_CHOICES = ("own", "none", "random")


def exchange_for(choice, name, insns):
    """The exchange of callee-saved registers in the function `name`: the
    translator's own (choice "own" or None), none ("none"), or "random" or
    "random:SEED" (any one pair of R4 to R8 with R9 or R10, or none, the
    same for the same seed and function name)."""
    if choice in (None, "own"):
        return saved_register_exchange(insns)
    if choice == "none":
        return {}
    if choice == "random" or choice.startswith("random:"):
        rng = random.Random("%s/%s" % (choice.partition(":")[2], name))
        reg, slot = rng.choice((4, 5, 6, 7, 8, None)), rng.choice(SAVED_NATIVE)
        return {reg: slot, slot: reg} if reg is not None else {}
    raise ValueError("no exchange choice %r (one of %s, random:SEED)" %
                     (choice, ", ".join(EXCHANGE_CHOICES)))


def exchange_saved_registers(items, choice=None):
    """Exchanges callee-saved registers in each function as chosen (see
    exchange_for), in the instructions' operands, before any analysis;
    {index of the function's label item: its exchange} where one is made."""
    made = {}
    for k, insns in functions_of(items).items():
        exchange = exchange_for(choice, items[k][1], insns)
        if not exchange:
            continue
        kept = saves_and_restores(insns, exchange)
        if kept is None:
            continue
        made[k] = exchange
        for n, insn in enumerate(insns):
            if n in kept:
                continue
            insn.operands = [o if o.kind == "sym" or o.reg not in exchange else
                             Operand(o.kind, exchange[o.reg], o.expr) for o in insn.operands]
    return made


def saves_and_restores(insns, exchange):
    """The positions of the function's saves (the PUSHes at its entry) and
    restores (the POPs right before a RET) of the exchanged registers, which
    stay as they are: each saves and restores the same location. None
    where the function calls a run-time helper, the entry does not save all
    of them, a RET is not right after the restores of all of them, an
    exchanged register is pushed or popped anywhere else, or the function
    leaves other than by RET (a jump to another function)."""
    if any(insn.op == "call" and insn.operands[0].kind == "imm" and
           insn.operands[0].expr.startswith("__") for insn in insns):
        return None  # a helper's operands may be in R8 to R11 (see above)
    kept, entry = set(), set()
    n = 0
    while n < len(insns) and insns[n].op == "push" and insns[n].size == "w" and \
            insns[n].operands[0].kind == "reg":
        if insns[n].operands[0].reg in exchange:
            kept.add(n)
            entry.add(insns[n].operands[0].reg)
        n += 1
    if entry != set(exchange):
        return None
    for n, insn in enumerate(insns):
        if insn.op == "ret":
            m, restored = n - 1, set()
            while m >= 0 and insns[m].op == "mov" and insns[m].size == "w" and \
                    insns[m].operands[0].kind == "inc" and insns[m].operands[0].reg == SP and \
                    insns[m].operands[1].kind == "reg":
                if insns[m].operands[1].reg in exchange:
                    kept.add(m)
                    restored.add(insns[m].operands[1].reg)
                m -= 1
            if restored != entry:
                return None
        elif FORMS[insn.op].flow == FLOW_RETURN or (
                FORMS[insn.op].flow != FLOW_CALL and Generator().leaves_function(insn)):
            return None  # a RETI, or a jump to another function
    for n, insn in enumerate(insns):
        moves = insn.op == "push" or (insn.op == "mov" and insn.operands[0].kind == "inc" and
                                      insn.operands[0].reg == SP)
        if moves and n not in kept and any(o.kind == "reg" and o.reg in exchange
                                           for o in insn.operands):
            return None
    return kept


def is_push(insn, reg):
    o = insn.operands[0] if insn.op == "push" else None
    return o is not None and insn.size == "w" and o.kind == "reg" and o.reg == reg


def is_pop(insn, reg):
    if insn.op != "mov" or insn.size != "w":
        return False
    src, dst = insn.operands
    return src.kind == "inc" and src.reg == SP and dst.kind == "reg" and dst.reg == reg


def mark_shared_saves(items):
    """Marks the pushes of R10, R9, R8 and on down to Rn (one after the
    other, R8 at least) and the pops of Rn up to R10 right before a RET: the
    first instruction of a run becomes a call of __msp_save_rn or a jump
    to __msp_restore_rn (runtime.S), which do the same; the others write
    no code of their own (shared set to "part")."""
    for k, item in enumerate(items):
        if not isinstance(item, Insn):
            continue
        previous = items[k - 1] if k else None
        if is_push(item, 10) and not (isinstance(previous, Insn) and is_push(previous, 9)):
            run = [item]
            while k + len(run) < len(items) and len(run) < len(SAVED_IN_ORDER):
                following = items[k + len(run)]
                if not (isinstance(following, Insn) and
                        is_push(following, SAVED_IN_ORDER[len(run)])):
                    break
                run.append(following)
            if len(run) >= 3:
                item.shared = ("save", SAVED_IN_ORDER[len(run) - 1])
                for insn in run[1:]:
                    insn.shared = "part"
        if item.op == "ret":
            run = []
            while k - len(run) - 1 >= 0 and len(run) < len(SAVED_IN_ORDER):
                before = items[k - len(run) - 1]
                if not (isinstance(before, Insn) and is_pop(before, SAVED_IN_ORDER[len(run)])):
                    break
                run.append(before)
            if len(run) >= 3:
                run[-1].shared = ("restore", SAVED_IN_ORDER[len(run) - 1])
                for insn in run[:-1] + [item]:
                    insn.shared = "part"


def translate(text, keep_in_bp=None, shared_saves=False, exchange=None):
    """The 8086 assembly for clang's MSP430 assembly. keep_in_bp (for
    tests) forces the register kept in BP instead of the translator's own
    choice: see bp_register. shared_saves: the saves and restores of the
    callee-saved registers call runtime.S's shared code (mark_shared_saves).
    exchange (for tests) forces the exchanges of callee-saved registers
    instead of the translator's own: see exchange_for."""
    items = parse(text)
    exchanges = exchange_saved_registers(items, exchange)
    analyse_flags(items)
    analyse_high_bytes(items)
    if shared_saves:
        mark_shared_saves(items)
    spans = functions_of(items)
    generator = Generator()
    out = generator.out
    out.append("\t.code16")
    out.append("\t.arch i8086")
    for k, item in enumerate(items):
        if isinstance(item, Insn):
            generator.translate(item)
        elif item[0] == "label":
            generator.at_label()
            out.append(item[1] + ":")
            if k in exchanges:
                out.append("\t# " + ", ".join("r%d in r%d's place" % pair for pair in
                                               sorted(exchanges[k].items())))
            if k in spans:
                reg = bp_register(keep_in_bp, item[1], spans[k])
                generator.keep_in_bp(reg)
                if reg is not None:
                    generator.emit("mov %s, %%bp" % CELLS[reg])
        else:
            line = translate_directive(item[1])
            if line is not None:
                out.append(line)
    return "\n".join(out) + "\n"


USAGE = """usage: translate.py [--shared-saves] [--bp=CHOICE] INPUT.s OUTPUT.s
  --shared-saves  the pushes of R10, R9, R8 (and on down) at a function's
               entry and the pops before its RET become a call of the
               runtime's __msp_save_rN and a jump to its __msp_restore_rN:
               a smaller image, which packs less well
  --bp=CHOICE  for tests only: the register kept in BP in every function,
               instead of the translator's own choice: none, most-used
               (the cell named most often), random or random:SEED
"""


def main(argv):
    choice = None
    shared_saves = len(argv) > 1 and argv[1] == "--shared-saves"
    if shared_saves:
        argv.pop(1)
    if len(argv) > 1 and argv[1].startswith("--bp="):
        choice = argv.pop(1)[len("--bp="):]
        if choice.partition(":")[0] not in BP_CHOICES:
            sys.stderr.write(USAGE)
            return 2
    if len(argv) != 3:
        sys.stderr.write(USAGE)
        return 2
    with open(argv[1], encoding="latin-1") as f:
        text = f.read()
    try:
        result = translate(text, choice, shared_saves)
    except TranslationError as error:
        # "file:line: message", as compilers write their errors.
        message = re.sub(r"^line (\d+): ", r"\1: ", str(error))
        sys.stderr.write("%s:%s\n" % (argv[1], message))
        return 1
    with open(argv[2], "w", encoding="latin-1") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
