"""The translator's test harness, shared by translate_test.py and
random_sequences.py: MSP430 functions are translated, assembled and linked
as the DOS build does it (with platform/dos/runtime.S and
platform/dos/dos.ld), and run in an emulated x86 in real mode (the unicorn
engine, Debian's python3-unicorn); and what the MSP430 computes, from its
instruction set manual, to compare them with.

Arguments go in R12, R13 and R14 and results come back in R12 and R13, as
the calling convention has them (AX, DX, CX; AX, DX).

The tools come from the environment: AS, LD, OBJCOPY, NM and CLANG (the
C preprocessor for the runtime's .S file); each defaults to its name.
"""

import itertools
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import translate  # noqa: E402

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16
    from unicorn import x86_const as X86
except ImportError:  # reported by every test, with what to install
    Uc = None

TOOLS = {name: os.environ.get(name, default) for name, default in
         (("AS", "as"), ("LD", "ld"), ("OBJCOPY", "objcopy"), ("NM", "nm"), ("CLANG", "clang"))}

WORK_DIRECTORY = tempfile.TemporaryDirectory(prefix="msp430_to_8086_test.")
WORK = WORK_DIRECTORY.name
RUNTIME_OBJECT = None

# Where the tests put data that a function reads through a pointer.
DATA = 0x8000
STACK_TOP = 0xFFF0


def tool(name, *args):
    result = subprocess.run([TOOLS[name]] + list(args), capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("%s %s failed:\n%s" % (name, " ".join(args), result.stderr))
    return result.stdout


def runtime_object():
    global RUNTIME_OBJECT
    if RUNTIME_OBJECT is None:
        source = os.path.join(WORK, "dos_runtime.s")
        tool("CLANG", "-E", "-x", "assembler-with-cpp", "-P",
             os.path.join(SOURCE_DIR, "platform", "dos", "runtime.S"), "-o", source)
        RUNTIME_OBJECT = os.path.join(WORK, "dos_runtime.o")
        tool("AS", "--32", "-o", RUNTIME_OBJECT, source)
    return RUNTIME_OBJECT


STARTUP = """\
    .code16
    .arch i8086
    .section .startup, "ax"
    .globl _start
_start:
    nop
"""

PROGRAM_NUMBERS = itertools.count(1)


class Program:
    """MSP430 functions translated, linked at offset 100h, ready to call."""

    def __init__(self, msp430_source, keep_in_bp=None, shared_saves=False, exchange=None):
        if Uc is None:
            raise AssertionError("the unicorn engine is missing: apt-get install python3-unicorn")
        base = os.path.join(WORK, "program%d" % next(PROGRAM_NUMBERS))
        with open(base + ".8086.s", "w") as f:
            f.write(translate.translate(msp430_source, keep_in_bp, shared_saves, exchange))
        with open(base + ".start.s", "w") as f:
            f.write(STARTUP)
        tool("AS", "--32", "-o", base + ".o", base + ".8086.s")
        tool("AS", "--32", "-o", base + ".start.o", base + ".start.s")
        tool("LD", "-m", "elf_i386", "--no-warn-rwx-segments", "-T",
             os.path.join(SOURCE_DIR, "platform", "dos", "dos.ld"), "-o", base + ".elf",
             base + ".start.o", base + ".o", runtime_object())
        tool("OBJCOPY", "-O", "binary", base + ".elf", base + ".bin")
        with open(base + ".bin", "rb") as f:
            self.image = f.read()
        self.symbols = {}
        for line in tool("NM", base + ".elf").splitlines():
            parts = line.split()
            if len(parts) == 3:
                self.symbols[parts[2]] = int(parts[0], 16)
        self.machine = Uc(UC_ARCH_X86, UC_MODE_16)
        self.machine.mem_map(0, 0x10000)
        # One segment for everything, as for a .COM program; translated
        # code and the runtime leave the segment registers alone.
        for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES,
                         X86.UC_X86_REG_SS):
            self.machine.reg_write(register, 0)

    def call(self, name, r12=0, r13=0, r14=0, memory=b"", saved=False):
        """Runs the function on a freshly loaded image; (R12, R13, R14)
        after it returns. saved: R4 to R10 (SI, DI and the cells of R4 to
        R8, given values of their own before) must be as the function found
        them."""
        machine = self.machine
        machine.mem_write(0, bytes(0x100) + self.image)
        machine.mem_write(DATA, memory)
        if saved:
            before = self.saved_registers(0x1111)
        back = self.symbols["_start"]
        machine.mem_write(STACK_TOP, back.to_bytes(2, "little"))
        machine.reg_write(X86.UC_X86_REG_SP, STACK_TOP)
        machine.reg_write(X86.UC_X86_REG_EFLAGS, 0x0002)
        machine.reg_write(X86.UC_X86_REG_AX, r12)
        machine.reg_write(X86.UC_X86_REG_DX, r13)
        machine.reg_write(X86.UC_X86_REG_CX, r14)
        try:
            machine.emu_start(self.symbols[name], back, count=100000)
        except UcError as error:
            raise AssertionError("%s stopped: %s" % (name, error))
        if machine.reg_read(X86.UC_X86_REG_IP) != back:
            raise AssertionError("%s did not return" % name)
        if machine.reg_read(X86.UC_X86_REG_SP) != STACK_TOP + 2:
            raise AssertionError("%s left the stack unbalanced" % name)
        if saved and self.saved_registers() != before:
            raise AssertionError("%s changed callee-saved registers: %s, not %s" %
                                 (name, self.saved_registers(), before))
        return tuple(machine.reg_read(r) for r in
                     (X86.UC_X86_REG_AX, X86.UC_X86_REG_DX, X86.UC_X86_REG_CX))

    SAVED_IN_REGISTERS = {10: X86.UC_X86_REG_SI, 9: X86.UC_X86_REG_DI} if Uc else {}

    def saved_registers(self, base=None):
        """{n: R4 to R10 as the 8086 holds them}; with base, first set to
        base times n each."""
        machine, values = self.machine, {}
        for n in range(4, 11):
            if base is not None:
                value = base * n & 0xFFFF
                if n in self.SAVED_IN_REGISTERS:
                    machine.reg_write(self.SAVED_IN_REGISTERS[n], value)
                else:
                    machine.mem_write(self.symbols["__msp_r%d" % n], value.to_bytes(2, "little"))
            if n in self.SAVED_IN_REGISTERS:
                values[n] = machine.reg_read(self.SAVED_IN_REGISTERS[n])
            else:
                values[n] = int.from_bytes(machine.mem_read(self.symbols["__msp_r%d" % n], 2),
                                           "little")
        return values

    def run(self, name, memory, saved=False):
        """Runs the function with `memory` at DATA; the data area after it."""
        self.call(name, memory=memory, saved=saved)
        return bytes(self.machine.mem_read(DATA, len(memory)))


def function(name, body):
    """An MSP430 function as clang writes one, `body` a list of lines."""
    lines = ["\t.globl\t%s" % name, "\t.p2align\t1", "%s:" % name]
    for line in body:
        lines.append(line if line.endswith(":") else "\t" + line)
    return "\n".join(lines) + "\n"


def source(functions):
    return "\t.text\n" + "".join(functions)


# --- What the MSP430 computes -----------------------------------------------------
# From the instruction set manual: the result and the flags (C, Z, N, V) of
# an instruction with destination d and source s, on 16 bits or, for a
# byte operation, 8; flags_in are the flags before it.

NO_FLAGS = (0, 0, 0, 0)


def with_flags(r, bits, carry, overflow):
    """The result cut to `bits`, and C, Z, N, V for it."""
    r &= (1 << bits) - 1
    return r, (int(bool(carry)), int(r == 0), int(bool(r >> (bits - 1))), int(bool(overflow)))


def msp430_execute(op, bits, d, s, flags_in):
    """The MSP430's result and flags (C, Z, N, V) for `op s, d`."""
    mask, sign = (1 << bits) - 1, 1 << (bits - 1)
    d, s = d & mask, s & mask
    c_in = flags_in[0]

    def flags(r, carry, overflow):
        return with_flags(r, bits, carry, overflow)

    if op == "mov":
        return s, flags_in
    if op in ("bis", "bic"):
        return (d | s if op == "bis" else d & ~s & mask), flags_in
    if op in ("add", "addc"):
        r = d + s + (c_in if op == "addc" else 0)
        return flags(r, r > mask, ~(d ^ s) & (d ^ r) & sign)
    if op in ("sub", "subc", "cmp"):
        r = d + (~s & mask) + (c_in if op == "subc" else 1)
        return flags(r, r > mask, (d ^ s) & (d ^ r) & sign)
    if op in ("and", "bit"):
        return flags(d & s, (d & s) != 0, False)
    if op == "xor":
        return flags(d ^ s, (d ^ s) != 0, d & s & sign)
    raise ValueError(op)


def msp430_unary(op, bits, d, flags_in):
    """The MSP430's result and flags for `op d`."""
    mask, sign = (1 << bits) - 1, 1 << (bits - 1)
    d &= mask
    c_in = flags_in[0]

    def flags(r, carry, overflow):
        return with_flags(r, bits, carry, overflow)

    if op == "rra":
        return flags((d >> 1) | (d & sign), d & 1, False)
    if op == "rrc":
        return flags((d >> 1) | (sign if c_in else 0), d & 1, False)
    if op == "swpb":
        return ((d & 0xFF) << 8) | (d >> 8), flags_in
    if op == "sxt":
        r = ((d & 0xFF) ^ 0x80) - 0x80
        return flags(r, (r & mask) != 0, False)
    if op in ("inc", "incd"):
        step = 1 if op == "inc" else 2
        r = d + step
        return flags(r, r > mask, ~(d ^ step) & (d ^ r) & sign)
    raise ValueError(op)


def status_register(flags):
    c, z, n, v = flags
    return c | z << 1 | n << 2 | v << 8


def flags_after(op, bits, d, s=0):
    return msp430_execute(op, bits, d, s, NO_FLAGS)[1]


def flags_after_unary(op, bits, d):
    return msp430_unary(op, bits, d, NO_FLAGS)[1]
