"""A small two-pass assembler for the Intel UPI-41 / MCS-48 instruction
set (the 8042 keyboard controller's), enough for the stand-in controller
program of the IBM AT test (at_kbc.asm).

    assemble(source_text, size=2048) -> bytes (the rest filled with 00h)

Source lines: "[label:] MNEMONIC [operand[, operand]] [; comment]", and the
directives "ORG address" and "NAME EQU value". Numbers are decimal, hex with
an h suffix (0AAh) or 0x prefix; a value may be a sum or difference of
numbers, names and labels. Conditional jumps and DJNZ reach their own
256-byte page only (the page of their second byte), JMP and CALL the 2 KB.

    python3 mcs48_asm.py SOURCE OUTPUT     writes the 2 KB image
"""

import re
import sys

# (mnemonic, operand shape) -> opcode. In a shape, R stands for a register
# R0-R7 (added to the opcode), @R for @R0 or @R1 (likewise), # for an
# immediate byte, ADDR for a jump target.
OPCODES = {
    ("NOP", ""): 0x00, ("RET", ""): 0x83, ("RETR", ""): 0x93,
    ("ADD", "A,#"): 0x03, ("ADD", "A,R"): 0x68, ("ADD", "A,@R"): 0x60,
    ("ADDC", "A,#"): 0x13, ("ADDC", "A,R"): 0x78, ("ADDC", "A,@R"): 0x70,
    ("ANL", "A,#"): 0x53, ("ANL", "A,R"): 0x58, ("ANL", "A,@R"): 0x50,
    ("ORL", "A,#"): 0x43, ("ORL", "A,R"): 0x48, ("ORL", "A,@R"): 0x40,
    ("XRL", "A,#"): 0xD3, ("XRL", "A,R"): 0xD8, ("XRL", "A,@R"): 0xD0,
    ("ANL", "P1,#"): 0x99, ("ANL", "P2,#"): 0x9A,
    ("ORL", "P1,#"): 0x89, ("ORL", "P2,#"): 0x8A,
    ("IN", "A,P1"): 0x09, ("IN", "A,P2"): 0x0A,
    ("OUTL", "P1,A"): 0x39, ("OUTL", "P2,A"): 0x3A,
    ("IN", "A,DBB"): 0x22, ("OUT", "DBB,A"): 0x02, ("MOV", "STS,A"): 0x90,
    ("MOV", "A,#"): 0x23, ("MOV", "A,R"): 0xF8, ("MOV", "A,@R"): 0xF0,
    ("MOV", "R,A"): 0xA8, ("MOV", "@R,A"): 0xA0,
    ("MOV", "R,#"): 0xB8, ("MOV", "@R,#"): 0xB0,
    ("MOV", "A,PSW"): 0xC7, ("MOV", "PSW,A"): 0xD7,
    ("MOV", "A,T"): 0x42, ("MOV", "T,A"): 0x62,
    ("XCH", "A,R"): 0x28, ("XCH", "A,@R"): 0x20,
    ("CLR", "A"): 0x27, ("CPL", "A"): 0x37, ("INC", "A"): 0x17, ("DEC", "A"): 0x07,
    ("SWAP", "A"): 0x47, ("DA", "A"): 0x57,
    ("RL", "A"): 0xE7, ("RLC", "A"): 0xF7, ("RR", "A"): 0x77, ("RRC", "A"): 0x67,
    ("INC", "R"): 0x18, ("INC", "@R"): 0x10, ("DEC", "R"): 0xC8,
    ("CLR", "C"): 0x97, ("CPL", "C"): 0xA7,
    ("CLR", "F0"): 0x85, ("CPL", "F0"): 0x95, ("CLR", "F1"): 0xA5, ("CPL", "F1"): 0xB5,
    ("EN", "I"): 0x05, ("DIS", "I"): 0x15, ("EN", "TCNTI"): 0x25, ("DIS", "TCNTI"): 0x35,
    ("EN", "FLAGS"): 0xF5, ("EN", "DMA"): 0xE5,
    ("STRT", "T"): 0x55, ("STRT", "CNT"): 0x45, ("STOP", "TCNT"): 0x65,
    ("SEL", "RB0"): 0xC5, ("SEL", "RB1"): 0xD5,
    ("JMPP", "@A"): 0xB3, ("MOVP", "A,@A"): 0xA3, ("MOVP3", "A,@A"): 0xE3,
    # Jumps: JMP and CALL carry address bits 8-10 in the opcode's top three.
    ("JMP", "ADDR"): 0x04, ("CALL", "ADDR"): 0x14,
    ("DJNZ", "R,ADDR"): 0xE8,
    ("JC", "ADDR"): 0xF6, ("JNC", "ADDR"): 0xE6, ("JZ", "ADDR"): 0xC6, ("JNZ", "ADDR"): 0x96,
    ("JT0", "ADDR"): 0x36, ("JNT0", "ADDR"): 0x26, ("JT1", "ADDR"): 0x56,
    ("JNT1", "ADDR"): 0x46, ("JF0", "ADDR"): 0xB6, ("JF1", "ADDR"): 0x76,
    ("JTF", "ADDR"): 0x16, ("JNIBF", "ADDR"): 0xD6, ("JOBF", "ADDR"): 0x86,
}
OPCODES.update({("JB%d" % bit, "ADDR"): 0x12 + 0x20 * bit for bit in range(8)})

KEYWORDS = {"A", "C", "F0", "F1", "I", "T", "CNT", "TCNT", "TCNTI", "FLAGS", "DMA", "DBB", "STS",
            "PSW", "P1", "P2", "RB0", "RB1", "@A"}


class AsmError(Exception):
    pass


def _number(token, symbols, line_number):
    token = token.strip()
    if re.fullmatch(r"[0-9][0-9A-Fa-f]*[hH]", token):
        return int(token[:-1], 16)
    if re.fullmatch(r"0[xX][0-9A-Fa-f]+", token):
        return int(token, 16)
    if re.fullmatch(r"[0-9]+", token):
        return int(token)
    if token.upper() in symbols:
        return symbols[token.upper()]
    if symbols.get(None):  # the first pass: labels further on are not known yet
        return 0
    raise AsmError(f"line {line_number}: unknown name {token!r}")


def _value(text, symbols, line_number):
    total, sign = 0, 1
    for part in re.split(r"\s*([+-])\s*", text.strip()):
        if part == "+":
            sign = 1
        elif part == "-":
            sign = -1
        elif part:
            total += sign * _number(part, symbols, line_number)
    return total


def _shape(operand):
    """An operand's part of the shape, and its register number if any."""
    word = operand.strip().upper()
    if re.fullmatch(r"R[0-7]", word):
        return "R", int(word[1])
    if re.fullmatch(r"@R[01]", word):
        return "@R", int(word[2])
    if word.startswith("#"):
        return "#", None
    if word in KEYWORDS:
        return word, None
    return "ADDR", None


def _encode(mnemonic, operands, address, symbols, line_number):
    shapes = [_shape(operand) for operand in operands]
    shape = ",".join(part for part, _ in shapes)
    key = (mnemonic, shape)
    if key not in OPCODES:
        raise AsmError(f"line {line_number}: no instruction {mnemonic} {', '.join(operands)}")
    opcode = OPCODES[key]
    register = next((number for _, number in shapes if number is not None), 0)
    if mnemonic in ("JMP", "CALL"):
        target = _value(operands[0], symbols, line_number)
        if not 0 <= target < 0x800:
            raise AsmError(f"line {line_number}: {target:#x} is outside the 2 KB")
        return bytes([opcode | (target >> 8) << 5, target & 0xFF])
    code = [opcode + register]
    for (part, _), operand in zip(shapes, operands):
        if part == "#":
            value = _value(operand.strip()[1:], symbols, line_number)
            if not -0x80 <= value <= 0xFF:
                raise AsmError(f"line {line_number}: {value} does not fit a byte")
            code.append(value & 0xFF)
        elif part == "ADDR":
            target = _value(operand, symbols, line_number)
            # The page is that of the byte after the opcode.
            if not symbols.get(None) and target >> 8 != (address + 1) >> 8:
                raise AsmError(f"line {line_number}: {target:#x} is not on this page")
            code.append(target & 0xFF)
    return bytes(code)


def _statements(source):
    for line_number, line in enumerate(source.splitlines(), 1):
        line = line.split(";", 1)[0].strip()
        label = None
        match = re.match(r"([A-Za-z_][A-Za-z0-9_]*)\s*:\s*(.*)", line)
        if match:
            label, line = match.group(1).upper(), match.group(2)
        if not line:
            yield line_number, label, None, []
            continue
        fields = line.split(None, 1)
        mnemonic = fields[0].upper()
        operands = [part.strip() for part in fields[1].split(",")] if len(fields) > 1 else []
        # "NAME EQU value"
        if len(operands) == 1 and operands[0].upper().startswith("EQU "):
            yield line_number, None, "EQU", [mnemonic, operands[0][4:]]
            continue
        yield line_number, label, mnemonic, operands


def assemble(source, size=2048):
    symbols = {}
    image = None
    for final in (False, True):
        symbols[None] = not final
        address = 0
        image = bytearray(size)
        for line_number, label, mnemonic, operands in _statements(source):
            if label:
                if not final and label in symbols:
                    raise AsmError(f"line {line_number}: {label} defined twice")
                symbols[label] = address
            if mnemonic is None:
                continue
            if mnemonic == "EQU":
                symbols[operands[0]] = _value(operands[1], symbols, line_number)
                continue
            if mnemonic == "ORG":
                address = _value(operands[0], symbols, line_number)
                continue
            code = _encode(mnemonic, operands, address, symbols, line_number)
            if address + len(code) > size:
                raise AsmError(f"line {line_number}: the program passes {size:#x}")
            image[address:address + len(code)] = code
            address += len(code)
    return bytes(image)


if __name__ == "__main__":
    with open(sys.argv[1]) as file:
        program = assemble(file.read())
    with open(sys.argv[2], "wb") as file:
        file.write(program)
