#!/usr/bin/env python3
"""Fails when the code of a DOS program holds an instruction that an 8088
or 8086 cannot run.

usage: check_8086_only.py [--objdump PROGRAM] ELF...

Disassembles the code sections of each linked program (`objdump -d -m
i8086`) and judges every instruction by its bytes: objdump decodes the
opcodes of later processors in 16-bit mode too, and some of them read like
8086 instructions (a shift by an immediate 1 encoded as C1h /4 ib is
printed as `shl $1`, just as the 8086's D1h /4 is). Each instruction's
prefixes are read first, then its opcode byte and, where the opcode alone
does not tell, its ModR/M byte. The mnemonic and operands objdump prints
are checked as well, for 32-bit and 80386 register names and undecodable
bytes.

Rejected: the 66h and 67h size prefixes, the FS and GS segment prefixes
and any use of FS or GS, every 0Fh opcode, PUSHA/POPA, BOUND, ARPL, PUSH
immediate, IMUL immediate, INS/OUTS, shifts and rotates by an immediate
count (C0h, C1h), ENTER/LEAVE, 8087 instructions (a PC may have no 8087)
and the undocumented opcodes D6h, F1h and the /6 form of D0h to D3h. Also
two 8086 instructions that do not work there as on later processors: PUSH
SP (the 8086 pushes SP as it is after the push) and a repeated string
instruction with a segment override (an 8086 or 8088 interrupted in it
goes on without one of its prefixes).

Prints one line per rejected instruction (program, address, symbol, bytes,
text and the reason) and a summary; exits 1 when anything was rejected, 2
when a program could not be disassembled or holds no code at all.
"""

import re
import subprocess
import sys

# Prefixes an 8086 knows: LOCK, REPNE, REP and the ES, CS, SS, DS overrides.
PREFIXES_8086 = {0xF0, 0xF2, 0xF3, 0x26, 0x2E, 0x36, 0x3E}
PREFIXES_LATER = {
    0x64: "FS segment prefix (80386)",
    0x65: "GS segment prefix (80386)",
    0x66: "operand-size prefix 66h (80386)",
    0x67: "address-size prefix 67h (80386)",
}

REJECTED_OPCODES = {
    0x0F: "0Fh opcode (80286 or later)",
    0x60: "PUSHA (80186)",
    0x61: "POPA (80186)",
    0x62: "BOUND (80186)",
    0x63: "ARPL (80286)",
    0x68: "PUSH immediate (80186)",
    0x6A: "PUSH immediate (80186)",
    0x69: "IMUL immediate (80186)",
    0x6B: "IMUL immediate (80186)",
    0x6C: "INS (80186)",
    0x6D: "INS (80186)",
    0x6E: "OUTS (80186)",
    0x6F: "OUTS (80186)",
    0xC8: "ENTER (80186)",
    0xC9: "LEAVE (80186)",
    0xD6: "undocumented opcode D6h",
    0xF1: "undocumented opcode F1h",
    0x9B: "WAIT for an 8087",
    0x54: "PUSH SP (the 8086 pushes the decremented SP)",
}
for _escape in range(0xD8, 0xE0):
    REJECTED_OPCODES[_escape] = "8087 instruction (a PC may have no 8087)"

SHIFT_BY_IMMEDIATE = {0xC0, 0xC1}
SHIFT_BY_ONE_OR_CL = {0xD0, 0xD1, 0xD2, 0xD3}
SEGMENT_MOVES = {0x8C, 0x8E}  # MOV r/m16, Sreg and MOV Sreg, r/m16
REPEATS = {0xF2, 0xF3}
SEGMENT_OVERRIDES = {0x26, 0x2E, 0x36, 0x3E}

LATER_REGISTER = re.compile(r"%(e[abcd]x|e[sd]i|e[sb]p|[fg]s|cr\d|dr\d|tr\d)\b")

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*(?:\t(.*))?$")
SYMBOL = re.compile(r"^[0-9a-f]+ <(.+)>:$")
SECTION = re.compile(r"^Disassembly of section (\S+):$")


def judge(code, text):
    """The reason why the instruction (its bytes and objdump's text) needs a
    later processor than the 8086, or None."""
    i = 0
    while i < len(code) and (code[i] in PREFIXES_8086 or code[i] in PREFIXES_LATER):
        if code[i] in PREFIXES_LATER:
            return PREFIXES_LATER[code[i]]
        i += 1
    prefixes = set(code[:i])
    if prefixes & REPEATS and prefixes & SEGMENT_OVERRIDES:
        return "repeated string instruction with a segment override (lost when interrupted)"
    if "(bad)" in text:
        return "bytes that do not decode as an instruction"
    if i == len(code):
        return None  # a prefix that objdump printed on its own line
    opcode = code[i]
    modrm = code[i + 1] if i + 1 < len(code) else None
    if opcode in REJECTED_OPCODES:
        return REJECTED_OPCODES[opcode]
    if opcode in SHIFT_BY_IMMEDIATE:
        return "shift or rotate by an immediate count of %d (80186)" % code[-1]
    if opcode in SHIFT_BY_ONE_OR_CL and modrm is not None and (modrm >> 3) & 7 == 6:
        return "undocumented shift (/6 of %02Xh)" % opcode
    if opcode in SEGMENT_MOVES and modrm is not None and (modrm >> 3) & 7 >= 4:
        return "segment register FS, GS or none (80386)"
    found = LATER_REGISTER.search(text)
    if found:
        return "80386 register %%%s" % found.group(1)
    return None


def check(objdump, path):
    """Lines describing each rejected instruction, and the count checked."""
    result = subprocess.run([objdump, "-d", "-z", "-m", "i8086", "--insn-width=16", path],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s cannot disassemble %s: %s" % (objdump, path, result.stderr.strip()))
    findings, count, symbol, sections = [], 0, "?", set()
    for line in result.stdout.splitlines():
        m = SECTION.match(line)
        if m:
            sections.add(m.group(1))
            continue
        m = SYMBOL.match(line)
        if m:
            symbol = m.group(1)
            continue
        m = INSTRUCTION.match(line)
        if not m:
            continue
        address = int(m.group(1), 16)
        code = bytes(int(b, 16) for b in m.group(2).split())
        text = " ".join((m.group(3) or "").split())
        count += 1
        reason = judge(code, text)
        if reason:
            findings.append("%s: %04x <%s>: %s  %s  -- %s" %
                            (path, address, symbol, code.hex(" "), text, reason))
    if count == 0:
        raise RuntimeError("%s holds no code to check" % path)
    return findings, count, sorted(sections)


def main(argv):
    args = argv[1:]
    objdump = "objdump"
    if len(args) >= 2 and args[0] == "--objdump":
        objdump, args = args[1], args[2:]
    if not args:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    rejected = 0
    for path in args:
        try:
            findings, count, sections = check(objdump, path)
        except RuntimeError as error:
            sys.stderr.write("%s\n" % error)
            return 2
        for finding in findings:
            print(finding)
        rejected += len(findings)
        print("%s: %d instructions in %s, %d not for the 8086" %
              (path, count, ", ".join(sections), len(findings)))
    return 1 if rejected else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
