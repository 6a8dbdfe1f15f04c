#!/usr/bin/env python3
"""Fails when a DOS program holds an instruction that an 8088 or 8086
cannot run, or code that this check cannot see as the assembler placed it.

usage: check_8086_only.py [--objdump PROGRAM] ELF...

Each ELF is a linked DOS program; its link map (the same name ending in
.map instead of .elf) names the objects that went into it, and each object
X.o has the assembler's listing X.lst beside it (as -aclm=X.lst with
--listing-cont-lines large enough for every byte: false conditionals left
out, macro expansions shown).

The instructions are those of the listings: every line of a listing that
assembles an instruction gives its start (the line's section, placed where
the link map puts that section of that object) and its length (the bytes on
the line). The lines of each section must show every byte the object holds
in it, as the object holds it (a byte that no line shows is a finding; a
listing whose bytes are not the object's is an error). The code sections of the program are disassembled from their
start (`objdump -d -m i8086`), and every instruction start of a listing
must be one where the disassembly starts an instruction of that length: a
disassembly that runs out of step (after bytes that are not instructions,
say) is a finding, and it is taken up again at the listing's start, so
that nothing is judged through a misread instruction. Alignment fill, the
linker's fill and any data among the instructions are judged as objdump
decodes them, since the processor may run them. Instructions outside the
code sections are disassembled and judged where the listings put them.

Rules of the listings: instructions belong in the code sections (.text and
.text.<name>), data directives do not; either is accepted only where a
table below says why, by the symbol the item belongs to (the last global
symbol before it in its section, else the last named label, else the
section), so that the assembly files need no mark of their own.

Each instruction is judged by its bytes: its prefixes first, then its
opcode byte and, where the opcode alone does not tell, its ModR/M byte or
immediate. objdump decodes the opcodes of later processors in 16-bit mode
too, and some of them read like 8086 instructions (a shift by an immediate
1 encoded as C1h /4 ib is printed as `shl $1`, just as the 8086's D1h /4
is). The mnemonic and operands objdump prints are checked as well, for
32-bit and 80386 register names and undecodable bytes.

Rejected: the 66h and 67h size prefixes, the FS and GS segment prefixes
and any use of FS or GS, every 0Fh opcode, PUSHA/POPA, BOUND, ARPL, PUSH
immediate, IMUL immediate, INS/OUTS, shifts and rotates by an immediate
count (C0h, C1h), ENTER/LEAVE, 8087 instructions (a PC may have no 8087)
and the undocumented opcodes D6h, F1h and the /6 form of D0h to D3h. Also
8086 instructions that do not work there as on the processors it must run
on: PUSH SP (54h, or FFh /6 with SP as its operand: the 8086 pushes SP as
it is after the push), AAM and AAD with a base other than 10 (the V20
ignores the immediate and uses 10), and a repeated string instruction with
a segment override (an 8086 or 8088 interrupted in it goes on without one
of its prefixes).

Prints one line per finding (program, address, symbol, bytes, text and the
reason) and a summary; exits 1 when anything was found, 2 when a program,
its link map, an object or a listing cannot be read, a listing does not
match its object or the program, or the program holds no code at all.
"""

import os
import re
import struct
import subprocess
import sys

# Code outside the code sections, by the symbol it belongs to: the section
# it may lie in and why.
CODE_OUTSIDE_CODE_SECTIONS = {
    "_start": (".startup", "the start-up code: the linker script puts .startup first in .text, "
                           "at offset 100h, where DOS enters a .COM program"),
}

# Data directives among the instructions of a section that lands in the
# program's code, by the symbol they belong to: the section and why. Their
# bytes are still disassembled and judged like the instructions around
# them. Tables and constants go to .rodata or .data; none is allowed today.
DATA_AMONG_INSTRUCTIONS = {}

CODE_SECTION = re.compile(r"^\.text(?:\..+)?$")

# Prefixes an 8086 knows: LOCK, REPNE, REP and the ES, CS, SS, DS overrides.
PREFIXES_8086 = {0xF0, 0xF2, 0xF3, 0x26, 0x2E, 0x36, 0x3E}
PREFIXES_LATER = {
    0x64: "FS segment prefix (80386)",
    0x65: "GS segment prefix (80386)",
    0x66: "operand-size prefix 66h (80386)",
    0x67: "address-size prefix 67h (80386)",
}

PUSH_SP = "PUSH SP (the 8086 pushes the decremented SP)"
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
    0x54: PUSH_SP,
}
for _escape in range(0xD8, 0xE0):
    REJECTED_OPCODES[_escape] = "8087 instruction (a PC may have no 8087)"

SHIFT_BY_IMMEDIATE = {0xC0, 0xC1}
SHIFT_BY_ONE_OR_CL = {0xD0, 0xD1, 0xD2, 0xD3}
SEGMENT_MOVES = {0x8C, 0x8E}  # MOV r/m16, Sreg and MOV Sreg, r/m16
ASCII_ADJUST = {0xD4: "AAM", 0xD5: "AAD"}
MODRM_PUSH_SP = 0xF4  # mod 11, /6 (PUSH), r/m 100 (SP)
REPEATS = {0xF2, 0xF3}
SEGMENT_OVERRIDES = {0x26, 0x2E, 0x36, 0x3E}

LATER_REGISTER = re.compile(r"%(e[abcd]x|e[sd]i|e[sb]p|[fg]s|cr\d|dr\d|tr\d)\b")

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*(?:\t(.*))?$")
SECTION = re.compile(r"^Disassembly of section (\S+):$")


class Unreadable(Exception):
    """A program, its link map or a listing that cannot be read or that does
    not match the program."""


def judge(code, text):
    """The reason why the instruction (its bytes and objdump's text) needs a
    later processor than the 8086 or runs differently there, or None."""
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
    if opcode == 0xFF and modrm == MODRM_PUSH_SP:
        return PUSH_SP
    if opcode in ASCII_ADJUST and modrm is not None and modrm != 0x0A:
        return "%s with base %d (the V20 ignores the immediate and uses 10)" % (
            ASCII_ADJUST[opcode], modrm)
    found = LATER_REGISTER.search(text)
    if found:
        return "80386 register %%%s" % found.group(1)
    return None


# --- The linked program --------------------------------------------------

SHT_SYMTAB, SHT_NOBITS = 2, 8
SHF_ALLOC, SHF_EXECINSTR, SHF_MERGE = 0x2, 0x4, 0x10
STT_SECTION, STT_FILE = 3, 4
SHN_ABS = 0xFFF1


class Program:
    """The sections and symbols of a 32-bit little-endian ELF file: a linked
    program or an object."""

    def __init__(self, path):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as error:
            raise Unreadable("cannot read %s: %s" % (path, error.strerror))
        if data[:6] != b"\x7fELF\x01\x01":
            raise Unreadable("%s is not a 32-bit little-endian ELF file" % path)
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
        headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + n * shentsize)
                   for n in range(shnum)]
        names = headers[shstrndx]

        def string(table, offset):
            start = table[4] + offset
            return data[start:data.index(b"\0", start)].decode()

        self.data = data
        self.sections = []  # (name, type, flags, address, offset, size)
        for h in headers:
            self.sections.append((string(names, h[0]), h[1], h[2], h[3], h[4], h[5]))
        self.symbols = []  # (address, not global, name, section index)
        for h in headers:
            if h[1] != SHT_SYMTAB:
                continue
            strings = headers[h[6]]
            for n in range(h[5] // 16):
                name, value, _, info, _, shndx = struct.unpack_from("<IIIBBH", data,
                                                                    h[4] + n * 16)
                if info & 15 in (STT_SECTION, STT_FILE) or shndx == 0 or shndx >= SHN_ABS:
                    continue
                self.symbols.append((value, info >> 4 == 0, string(strings, name), shndx))
        self.symbols.sort()

    def section_at(self, address):
        """The index of the allocated section that holds the address."""
        for n, (_, _, flags, start, _, size) in enumerate(self.sections):
            if flags & SHF_ALLOC and start <= address < start + size:
                return n
        return None

    def read(self, address, count):
        n = self.section_at(address)
        if n is None or self.sections[n][1] == SHT_NOBITS:
            return b""
        _, _, _, start, offset, size = self.sections[n]
        count = min(count, start + size - address)
        return self.data[offset + address - start:offset + address - start + count]

    def symbol(self, address):
        """objdump's name for the address: the symbol at or before it in its
        section, global ones first."""
        n = self.section_at(address)
        best = None
        for value, local, name, shndx in self.symbols:
            if value > address:
                break
            if shndx == n and (best is None or value > best[0] or
                               (value == best[0] and (local, name) < (best[1], best[2]))):
                best = (value, local, name)
        if best is None:
            return self.sections[n][0] if n is not None else "?"
        return best[2] if best[0] == address else "%s+0x%x" % (best[2], address - best[0])


def read_link_map(path):
    """The input sections the link placed: (address, size, object, input
    section) for each, and (address, size) for each stretch of fill."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise Unreadable("cannot read the link map %s: %s" % (path, error.strerror))
    if "Linker script and memory map" not in lines:
        raise Unreadable("%s is not a link map of GNU ld" % path)
    pieces, fills, pending, discarding = [], [], None, False
    placed = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) (\S.*)$")
    for line in lines[lines.index("Linker script and memory map") + 1:]:
        if line and not line[0].isspace():
            discarding = line.startswith("/DISCARD/")
            pending = None
            continue
        m = re.match(r"^ \*fill\*\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
        if m:
            fills.append((int(m.group(1), 16), int(m.group(2), 16)))
            continue
        m = re.match(r"^ ([^\s*(]\S*)(.*)$", line)
        if m and "(" not in m.group(1):
            pending, line = m.group(1), m.group(2)
            if not line.strip():
                continue
        m = placed.match(line)
        if m and pending and not discarding:
            size = int(m.group(2), 16)
            if size:
                pieces.append((int(m.group(1), 16), size, m.group(3).strip(), pending))
        pending = None
    return pieces, fills


# --- The assembler's listings --------------------------------------------

LISTED_BYTES = re.compile(r"^\s*(\d+) ([0-9a-f]{4,}) ([0-9A-F]+)\s*\t(.*)$")
MORE_BYTES = re.compile(r"^\s*(\d+)\s+([0-9A-F]+)\s*$")
LISTED_SOURCE = re.compile(r"^\s*(\d+)\s+\t(.*)$")
LABELS = re.compile(r"^((?:[A-Za-z_.$][\w.$]*|\d+)\s*:(?!:))\s*")
ALIGNMENTS = {".align", ".balign", ".balignw", ".balignl", ".p2align", ".p2alignw",
              ".p2alignl"}
PREFIX_BYTES = PREFIXES_8086 | set(PREFIXES_LATER)
RELAXED_JUMP = re.compile(r"^(j[a-z]+|loop[a-z]*)\s", re.I)
DEFINITIONS = {".macro", ".rept", ".irp", ".irpc"}
DEFINITION_ENDS = {".endm", ".endr"}


class Item:
    """What one listing line placed: an instruction, alignment fill or data."""

    def __init__(self, kind, section, offset, code, line, text, owner):
        self.kind, self.section, self.offset, self.code = kind, section, offset, code
        self.line, self.text, self.owner = line, text, owner
        self.size = len(code)
        self.statements = 1


def split_statement(text):
    """The labels a source line defines and the statement after them."""
    labels = []
    while True:
        m = LABELS.match(text)
        if not m:
            return labels, text.strip()
        labels.append(m.group(1).rstrip(":").strip())
        text = text[m.end():]


def section_name(operands):
    operands = operands.strip()
    if operands.startswith('"'):
        return operands[1:operands.index('"', 1)]
    return re.split(r"[\s,]", operands, maxsplit=1)[0]


def read_listing(path):
    """The items of each section of an assembler's listing, in order."""
    try:
        with open(path, errors="replace") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise Unreadable("cannot read the listing %s: %s" % (path, error.strerror))
    source = os.path.basename(path)
    for line in lines[:3]:
        m = re.match(r"^\f?GAS LISTING (\S+)", line)
        if m:
            source = os.path.basename(m.group(1))
    # The listing lines: line number, address or None, bytes, text.
    rows = []
    for line in lines:
        m = LISTED_BYTES.match(line)
        if m:
            rows.append([int(m.group(1)), int(m.group(2), 16), bytes.fromhex(m.group(3)),
                         m.group(4)])
            continue
        m = MORE_BYTES.match(line)
        if m and rows and rows[-1][0] == int(m.group(1)) and rows[-1][1] is not None:
            rows[-1][2] += bytes.fromhex(m.group(2))
            continue
        m = LISTED_SOURCE.match(line)
        if m:
            rows.append([int(m.group(1)), None, b"", m.group(2)])
    # Each row: line number, address or None, bytes, statement, depth of
    # macro expansion (the >s gas puts before an expanded line).
    for row in rows:
        depth = len(row[3]) - len(row[3].lstrip(">"))
        row[3] = row[3][depth:].strip()
        row.append(depth)
    # A line that a macro or repetition expands shows the bytes of its
    # expansion, which the expanded lines show again.
    for n, row in enumerate(rows[:-1]):
        if rows[n + 1][4] > row[4] and rows[n + 1][0] == row[0]:
            row[1], row[2] = None, b""

    def statement(text):
        labels, rest = split_statement(text.split("#", 1)[0])
        word = rest.split(None, 1)
        return labels, (word[0].lower() if word else ""), (word[1] if len(word) > 1 else "")

    # Global symbols, wherever they are declared.
    globals_ = set()
    for _, _, _, text, _ in rows:
        _, word, operands = statement(text)
        if word in (".globl", ".global", ".weak"):
            globals_.update(name.strip() for name in operands.split(","))

    sections = {}
    current, previous, stack = ".text", None, []
    owners = {}  # section: (global owner, named label)
    defining = []  # the expansion depths of the .macro and .rept bodies being defined
    for number, address, code, text, depth in rows:
        labels, word, operands = statement(text)
        # The body of a definition is assembled where it is expanded.
        if defining and depth <= defining[-1]:
            if word in DEFINITION_ENDS:
                defining.pop()
            elif word in DEFINITIONS:
                defining.append(depth)
            continue
        if word in DEFINITIONS:
            defining.append(depth)
            continue
        # Labels name the place before the statement, in the section before it.
        owner, named = owners.get(current, (None, None))
        for label in labels:
            if label in globals_:
                owner = label
            if not label.isdigit() and not label.startswith(".L"):
                named = label
        owners[current] = (owner, named)
        if word in (".text", ".data", ".bss"):
            if operands.strip():
                raise Unreadable("%s:%d: subsections cannot be followed" % (source, number))
            previous, current = current, word
        elif word in (".section", ".pushsection"):
            if word == ".pushsection":
                stack.append((current, previous))
            previous, current = current, section_name(operands)
        elif word == ".popsection":
            if not stack:
                raise Unreadable("%s:%d: .popsection without .pushsection" % (source, number))
            current, previous = stack.pop()
        elif word == ".previous":
            current, previous = previous, current
        elif word == ".subsection":
            raise Unreadable("%s:%d: subsections cannot be followed" % (source, number))
        if address is None or not code:
            continue
        if word.startswith(".") and word != ".insn":
            kind = "fill" if word in ALIGNMENTS else "data"
        else:
            kind = "instruction"
        owner, named = owners.get(current, (None, None))
        item = Item(kind, current, address, code, "%s:%d" % (source, number), text,
                    owner or named or current)
        body = re.sub(r'"(?:[^"\\]|\\.)*"', '""', text.split("#", 1)[0])
        item.statements = len([s for s in body.split(";") if s.strip()])
        items = sections.setdefault(current, [])
        # A prefix on a line of its own is one instruction with the next.
        if (kind == "instruction" and items and items[-1].kind == "instruction" and
                all(b in PREFIX_BYTES for b in items[-1].code) and
                items[-1].offset + items[-1].size == address):
            prefix = items.pop()
            statements = item.statements
            item = Item(kind, current, prefix.offset, prefix.code + code, prefix.line,
                        prefix.text + " " + text, prefix.owner)
            item.statements = prefix.statements + statements - 1
        items.append(item)
    return sections


# --- The check -------------------------------------------------------------


def disassemble(objdump, path, section, start=None, stop=None):
    """objdump's instructions in a section (or a stretch of it): (address,
    bytes, text) for each."""
    command = [objdump, "-D" if start is not None else "-d", "-z", "-m", "i8086",
               "--insn-width=16", "-j", section]
    if start is not None:
        command += ["--start-address=0x%x" % start, "--stop-address=0x%x" % stop]
    result = subprocess.run(command + [path], capture_output=True, text=True)
    if result.returncode != 0:
        raise Unreadable("%s cannot disassemble %s: %s" % (objdump, path, result.stderr.strip()))
    found = []
    for line in result.stdout.splitlines():
        m = INSTRUCTION.match(line)
        if m:
            code = bytes(int(b, 16) for b in m.group(2).split())
            found.append((int(m.group(1), 16), code, " ".join((m.group(3) or "").split())))
    return found


class Check:
    def __init__(self, objdump, path):
        self.objdump, self.path = objdump, path
        self.findings = {}  # (address, reason): line
        self.judged = 0
        self.starts = 0

    def find(self, address, code, text, reason):
        if (address, reason) not in self.findings:
            self.findings[(address, reason)] = "%s: %04x <%s>: %s  %s  -- %s" % (
                self.path, address, self.program.symbol(address), code.hex(" "), text, reason)

    def judge_all(self, decoded):
        for address, code, text in decoded:
            self.judged += 1
            reason = judge(code, text)
            if reason:
                self.find(address, code, text, reason)

    def run(self):
        path = self.path
        self.program = program = Program(path)
        pieces, fills = read_link_map(re.sub(r"\.elf$", "", path) + ".map")
        listings = {}
        # What the listings placed in the program, by output section.
        placed = {}
        for address, size, obj, in_section in pieces:
            n = program.section_at(address)
            if n is None or program.sections[n][1] == SHT_NOBITS:
                continue
            if obj not in listings:
                listings[obj] = (read_listing(re.sub(r"\.o$", "", obj) + ".lst"), Program(obj))
            listing, source = listings[obj]
            items = listing.get(in_section, [])
            executable = program.sections[n][2] & SHF_EXECINSTR
            self.place(address, size, in_section, items, executable, obj, source)
            placed.setdefault(n, []).extend((address + i.offset, i) for i in items)
        if not any(program.sections[n][2] & SHF_EXECINSTR for n in placed):
            raise Unreadable("%s holds no code to check" % path)
        for n, (name, _, flags, start, _, size) in enumerate(program.sections):
            if flags & SHF_EXECINSTR:
                self.check_code(name, start, size, placed.get(n, []), pieces, fills)
            elif n in placed:
                self.check_elsewhere(name, placed[n])
        return sorted(self.findings.items()), len(listings)

    def place(self, address, size, in_section, items, executable, obj, source):
        """The rules on the listing's items of one input section, placed at
        address: the items must show every byte of the section in the
        object, as the object holds it."""
        found = [h for h in source.sections if h[0] == in_section]
        if len(found) != 1:
            raise Unreadable("%s holds %d sections %s" % (obj, len(found), in_section))
        _, kind, flags, _, offset_in_file, object_size = found[0]
        contents = source.data[offset_in_file:offset_in_file + object_size]
        merged = flags & SHF_MERGE  # the link may have dropped repeated pieces of it
        if not merged and size != object_size:
            raise Unreadable("%s: the link map places %d bytes of %s, the object holds %d" %
                             (obj, size, in_section, object_size))
        shown = 0
        for item in items + [None]:
            offset = item.offset if item else object_size
            if offset > shown:
                self.find(address + shown, contents[shown:offset], "",
                          "bytes of %s that the assembler's listing %s does not show" %
                          (in_section, os.path.basename(obj[:-2]) + ".lst"))
            elif offset < shown:
                raise Unreadable("%s: the listing shows more of %s than the object holds "
                                 "at %04x" % (obj, in_section, offset))
            if item is None:
                break
            shown = offset + item.size
            if kind != SHT_NOBITS and contents[offset:shown] != item.code:
                raise Unreadable("%s: the listing's %s does not match the object "
                                 "(a listing left from another build?)" % (obj, item.line))
            where = address + item.offset
            text = "%s (%s)" % (item.text, item.line)
            if item.kind == "instruction":
                if not merged and self.program.read(where, 1) != item.code[:1]:
                    raise Unreadable("%s: the listing's %s does not match the program at %04x "
                                     "(a listing left from another build?)" %
                                     (obj, item.line, where))
                if item.statements > 1:
                    self.find(where, item.code, text,
                              "several statements on one line: the listing gives one start")
                allowed = CODE_OUTSIDE_CODE_SECTIONS.get(item.owner)
                if not CODE_SECTION.match(in_section) and (not allowed or
                                                           allowed[0] != in_section):
                    self.find(where, item.code, text,
                              "instruction in %s, not a code section (owner %s)" %
                              (in_section, item.owner))
            elif item.kind == "data" and executable:
                allowed = DATA_AMONG_INSTRUCTIONS.get(item.owner)
                if not allowed or allowed[0] != in_section:
                    self.find(where, self.program.read(where, item.size), text,
                              "data directive among the instructions of %s (owner %s)" %
                              (in_section, item.owner))

    def check_code(self, name, start, size, placed, pieces, fills):
        """A code section: disassembled from its start, each of the listings'
        instruction starts in step, every byte accounted for."""
        covered = sorted([(a, s) for a, s, _, _ in pieces if start <= a < start + size] +
                         [(a, s) for a, s in fills if start <= a < start + size])
        at = start
        for a, s in covered + [(start + size, 0)]:
            if a > at:
                self.find(at, self.program.read(at, a - at), "",
                          "bytes in %s that the link map does not account for" % name)
            at = max(at, a + s)
        decoded = disassemble(self.objdump, self.path, name)
        instructions = sorted((a, i) for a, i in placed if i is not None and
                              i.kind == "instruction")
        by_start = {a: k for k, (a, _, _) in enumerate(decoded)}
        for where, item in instructions:
            self.starts += 1
            if self.in_step(decoded, by_start, where, item):
                continue
            covering = [d for d in decoded if d[0] < where < d[0] + len(d[1])]
            seen = (" where objdump reads %s  %s" % (covering[0][1].hex(" "), covering[0][2])
                    if covering else "")
            self.find(where, item.code, "%s (%s)" % (item.text, item.line),
                      "the disassembly is out of step with the assembler's listing%s" % seen)
            # Taken up again where the assembler's instruction starts.
            decoded = [d for d in decoded if d[0] < where] + disassemble(
                self.objdump, self.path, name, where, start + size)
            by_start = {a: k for k, (a, _, _) in enumerate(decoded)}
        self.judge_all(decoded)

    @staticmethod
    def in_step(decoded, by_start, where, item):
        """Whether objdump reads the listing's instruction as it stands: one
        instruction of its length, or for a jump that the assembler relaxed
        (a conditional jump out of the reach of a short one becomes the
        inverse short jump over a near JMP) or a line of several statements,
        whole instructions that end where it ends."""
        k = by_start.get(where)
        if k is None:
            return False
        end = where + item.size
        if len(decoded[k][1]) == item.size:
            return True
        # A line of several statements is refused on its own.
        several = item.statements > 1
        if not several and not RELAXED_JUMP.match(split_statement(item.text)[1]):
            return False
        while k < len(decoded) and (several or RELAXED_JUMP.match(decoded[k][2])):
            if decoded[k][0] + len(decoded[k][1]) >= end:
                return decoded[k][0] + len(decoded[k][1]) == end
            k += 1
        return False

    def check_elsewhere(self, name, placed):
        """Instructions in a section that is not code: each run of them
        disassembled where the listing puts it."""
        instructions = sorted((a, i) for a, i in placed if i is not None and
                              i.kind == "instruction")
        runs = []
        for where, item in instructions:
            if runs and runs[-1][1] == where:
                runs[-1][1] = where + item.size
            else:
                runs.append([where, where + item.size])
        for begin, end in runs:
            decoded = disassemble(self.objdump, self.path, name, begin, end)
            by_start = {a: k for k, (a, _, _) in enumerate(decoded)}
            for where, item in instructions:
                if begin <= where < end:
                    self.starts += 1
                    if not self.in_step(decoded, by_start, where, item):
                        self.find(where, item.code, "%s (%s)" % (item.text, item.line),
                                  "the disassembly is out of step with the assembler's listing")
            self.judge_all(decoded)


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
        check = Check(objdump, path)
        try:
            findings, objects = check.run()
        except Unreadable as error:
            sys.stderr.write("%s\n" % error)
            return 2
        for _, finding in findings:
            print(finding)
        rejected += len(findings)
        print("%s: %d instructions, %d starts checked against the listings of %d objects, "
              "%d findings" % (path, check.judged, check.starts, objects, len(findings)))
    return 1 if rejected else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
