#!/usr/bin/env python3
"""The unpacker's time on MAME's IBM PC, counted in an emulated x86.

usage: unpack_cycles.py ENTRY UNPACKER IMAGE [--by-place UNPACKER_ELF]

ENTRY and UNPACKER as for pack_com.py, IMAGE a program's image: packs it,
runs the packed file in the unicorn engine (Debian's python3-unicorn) from
its first instruction to its jump to 100h, and charges each instruction
the clocks that MAME's 8088 charges it (MAME's 8086 table, which it uses
for the 8088 too: no extra clocks for the byte-wide bus, for words or for
fetching the code; a repeated string instruction 2 clocks and then the
instruction's own for each round). Prints the clocks and the seconds at
4.77 MHz (3 to 4 % below the unpacking's time in bench/mame_profile.sh);
with --by-place, the clocks by the unpacker's labels (from the ELF's
symbols, by nm) and by instruction.

A second figure, "bus", is a rough bound for a real 8088, where every byte
fetched or moved takes 4 clocks: each instruction at least 4 clocks per
byte of its code and of its memory accesses.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pack_com  # noqa: E402

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE  # noqa: E402
from unicorn import x86_const as X86  # noqa: E402

CLOCK = 4772727
SEGMENT = 0x1000
BASE = SEGMENT * 16

# The clocks of the effective address by mod and r/m (mod 3: a register).
EA = {0: (7, 8, 8, 7, 5, 5, 6, 5), 1: (11, 12, 12, 11, 9, 9, 9, 9), 2: (11, 12, 11, 11, 9, 9, 9, 9)}
STRING = {0xA4: (18, 2), 0xA5: (18, 4), 0xAA: (11, 1), 0xAB: (11, 2), 0xAC: (12, 1), 0xAD: (12, 2)}


def modrm_clocks(modrm, register, memory):
    mod, rm = modrm >> 6, modrm & 7
    if mod == 3:
        return register
    return memory + EA[mod][rm]


def clocks(code, taken, cx):
    """The clocks of the instruction in code (its bytes), given whether a
    jump was taken and CX before it; and the bytes of memory it moves."""
    op = code[0]
    modrm = code[1] if len(code) > 1 else 0
    memory = modrm >> 6 != 3
    if op == 0xF3 and code[1] in STRING:
        each, moved = STRING[code[1]]
        return 2 + each * cx, moved * cx
    if op in STRING:
        return STRING[op][0], STRING[op][1]
    if op < 0x40 and op & 7 < 4:  # ALU r/m, r and r, r/m
        compare = op & 0x38 == 0x38
        store = not op & 2 and not compare
        return modrm_clocks(modrm, 3, 16 if store else 9), (2 if store else 1) * memory * (1 + (op & 1))
    if op < 0x40 and op & 7 in (4, 5):  # ALU AL/AX, immediate
        return 4, 0
    if 0x40 <= op < 0x50:
        return 2, 0
    if 0x50 <= op < 0x58:
        return 15, 2
    if 0x58 <= op < 0x60:
        return 12, 2
    if 0x70 <= op < 0x80:
        return (16 if taken else 4), 0
    if 0x80 <= op <= 0x83:
        return modrm_clocks(modrm, 4, 10 if modrm & 0x38 == 0x38 else 17), memory
    if op in (0x84, 0x85):
        return modrm_clocks(modrm, 3, 9), memory
    if op in (0x86, 0x87):
        return modrm_clocks(modrm, 4, 17), 2 * memory
    if 0x88 <= op <= 0x8B:
        return modrm_clocks(modrm, 2, 8 if op & 2 else 9), memory * (1 + (op & 1))
    if op in (0x8C, 0x8E):
        return modrm_clocks(modrm, 2, 9 if op == 0x8C else 8), 2 * memory
    if 0xA0 <= op <= 0xA3:
        return 10, 1 + (op & 1)
    if op == 0x8D:
        return 2 + EA[modrm >> 6][modrm & 7], 0
    if op == 0x90:
        return 2, 0
    if 0x91 <= op <= 0x97:
        return 3, 0
    if op == 0x98:
        return 2, 0
    if op == 0x99:
        return 5, 0
    if 0xB0 <= op <= 0xBF:
        return 4, 0
    if op == 0xC3:
        return 20, 2
    if op in (0xD0, 0xD1):
        return modrm_clocks(modrm, 2, 15), 2 * memory
    if op in (0xD2, 0xD3):
        return modrm_clocks(modrm, 8, 20) + 4 * (cx & 0xFF), 2 * memory
    if op == 0xD7:
        return 11, 1
    if op == 0xE2:
        return (17 if taken else 5), 0
    if op == 0xE3:
        return (18 if taken else 6), 0
    if op == 0xE8:
        return 19, 2
    if op in (0xE9, 0xEB):
        return 15, 0
    if op in (0xF6, 0xF7):
        return modrm_clocks(modrm, 4 if modrm & 0x38 < 0x10 else 3, 10), memory
    if op in (0xF8, 0xF9, 0xFC, 0xFD):
        return 2, 0
    if op in (0xFE, 0xFF):
        kind = modrm >> 3 & 7
        if kind == 4:
            return modrm_clocks(modrm, 11, 18), 0
        if kind == 2:
            return modrm_clocks(modrm, 16, 21), 2
        return modrm_clocks(modrm, 3 if op == 0xFE else 2, 15), 2 * memory
    raise ValueError("no clocks for the instruction %s" % code.hex())


def run(packed):
    """(place, clocks, bus clocks) of each instruction from the file's first
    to its jump to 100h, places from the segment's start."""
    emu = Uc(UC_ARCH_X86, UC_MODE_16)
    emu.mem_map(0, 0x110000)
    emu.mem_write(BASE + 0x100, packed)
    emu.mem_write(BASE + 2, (SEGMENT + 0x1000).to_bytes(2, "little"))
    for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES, X86.UC_X86_REG_SS):
        emu.reg_write(register, SEGMENT)
    emu.reg_write(X86.UC_X86_REG_SP, 0xFFFE)
    trace = []
    pending = []  # the instruction before, until the next shows where it went

    def settle(next_place):
        place, code, cx = pending.pop()
        cost, moved = clocks(code, next_place != place + len(code), cx)
        trace.append((place, cost, max(cost, 4 * (len(code) + moved))))

    def at_instruction(uc, address, size, data):
        place = address - BASE
        if pending and pending[-1][0] == place and pending[-1][1][0] == 0xF3:
            return  # a repeated string instruction's next round
        if pending:
            settle(place)
        if place == 0x100 and trace:
            uc.emu_stop()
            return
        pending.append((place, bytes(uc.mem_read(address, size)), uc.reg_read(X86.UC_X86_REG_CX)))

    emu.hook_add(UC_HOOK_CODE, at_instruction)
    emu.emu_start(BASE + 0x100, BASE + 0x10000, count=50_000_000)
    return trace


def main(argv):
    by_place = None
    if len(argv) == 6 and argv[4] == "--by-place":
        by_place = argv[5]
    elif len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    entry, unpacker, image = (open(path, "rb").read() for path in argv[1:4])
    packed = pack_com.pack(image, entry, unpacker)
    trace = run(packed)
    total = sum(cost for _, cost, _ in trace)
    bus = sum(cost for _, _, cost in trace)
    print("%d bytes; %d clocks, %.4f s (bus: %d clocks, %.4f s)" % (len(packed), total, total / CLOCK, bus,
                                                                 bus / CLOCK))
    if by_place:
        # The unpacker's place: where the start code moved the tail.
        tail = int.from_bytes(packed[len(entry) - 4:len(entry) - 2], "little")
        start = pack_com.TOP - tail
        names = []
        for line in subprocess.run(["nm", "-n", by_place], capture_output=True, text=True).stdout.splitlines():
            value, _, name = line.split()
            names.append((int(value, 16) + start, name))
        per_name, per_place = {}, {}
        for place, cost, _ in trace:
            name = "(start code)" if place < start else max((n for n in names if n[0] <= place), default=(0, "?"))[1]
            per_name[name] = per_name.get(name, 0) + cost
            count, sum_cost = per_place.get(place, (0, 0))
            per_place[place] = (count + 1, sum_cost + cost)
        for name, cost in sorted(per_name.items(), key=lambda item: -item[1]):
            print("%-24s %9d  %5.1f%%" % (name, cost, 100 * cost / total))
        for place in sorted(per_place):
            count, cost = per_place[place]
            offset = place - start if place >= start else place
            print("%s%04x %8d times %9d clocks" % ("+" if place >= start else " ", offset, count, cost))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
