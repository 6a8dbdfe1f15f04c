#!/usr/bin/env python3
"""Tests of tools/pack_com/pack_com.py and of the 8086 unpacker.

usage: pack_com_test.py ENTRY UNPACKER IMAGE...

ENTRY and UNPACKER are the flat binaries of platform/dos/unpack_entry.S and
unpack_decoder.S, each IMAGE a real program's image (CARDPEEK.COM and
CARDMAP.COM unpacked).
The packer's model of the unpacker must give back every image; the 8086
unpacker itself runs in an emulated x86 in real mode (the unicorn engine,
Debian's python3-unicorn) on each packed image, from the .COM's first
instruction to its jump to 100h, and must leave the image at 100h.
"""

import os
import random
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pack_com  # noqa: E402

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR  # noqa: E402
from unicorn import x86_const as X86  # noqa: E402

ENTRY, UNPACKER = (open(path, "rb").read() for path in sys.argv[1:3])
PROGRAMS = [open(path, "rb").read() for path in sys.argv[3:]]
IMAGE = PROGRAMS[0]
SEGMENT = 0x1000


def noise(rng, count):
    return bytes(rng.randrange(256) for _ in range(count))


def images():
    rng = random.Random(5)
    block = noise(rng, 300)

    def again_at(distances):
        """Bytes that come again at each distance (the image is packed
        from its end)."""
        out = bytearray()
        for distance in distances:
            piece = noise(rng, 12)
            out += piece + bytes(distance - len(piece)) + piece
        return bytes(out[::-1])

    cases = {
        "one byte": b"\x90",
        # Bytes as they are in runs longer than a byte can count.
        "random": noise(rng, 20000),
        # Copies longer than a byte can count.
        "one value": b"\x00" * 40000,
        "repeats across the window": (bytes(range(256)) * 8 + noise(rng, 300)) * 12,
        "a copy of 100 bytes": (block[:100] + noise(rng, 50) + block[:100])[::-1],
        "copies that overlap themselves": b"ab" * 9000 + b"abc" * 5000,
        # The same distance again and again, with other bytes between.
        "the distance before": b"".join(block[k:k + 40] + bytes((k,)) for k in range(0, 260, 20)) * 3,
        # Each kind of distance at its ends.
        "the distances' limits": again_at((32, 33, 512, 513, 8704, 8705)),
        "a far distance": again_at((40000,)),
        # Packs so well at its start that the image written downwards
        # would overtake the packed bytes there.
        "start that packs well": b"\x00" * 0x2000 + noise(rng, 0x800),
        # Runs of one value and of two, odd and even, short and long.
        "runs of each length": b"".join(noise(rng, 5) + bytes((k & 0xFF,)) * k + b"xy" * k + b"z" + b"xy" * k
                                        for k in list(range(1, 30)) + [280, 281]),
    }
    for n, program in enumerate(PROGRAMS):
        cases["program %d" % n] = program
    return cases


def run_unpacker(packed):
    """Memory of the segment once the unpacker jumps to 100h."""
    emu = Uc(UC_ARCH_X86, UC_MODE_16)
    emu.mem_map(0, 0x110000)
    base = SEGMENT * 16
    emu.mem_write(base + 0x100, packed)
    emu.mem_write(base + 2, (SEGMENT + 0x1000).to_bytes(2, "little"))  # PSP:0002
    for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES, X86.UC_X86_REG_SS):
        emu.reg_write(register, SEGMENT)
    emu.reg_write(X86.UC_X86_REG_SP, 0xFFFE)
    arrivals = []

    def at_instruction(uc, address, size, data):
        if address == base + 0x100:
            arrivals.append(address)
            if len(arrivals) == 2:
                uc.emu_stop()

    emu.hook_add(UC_HOOK_CODE, at_instruction, begin=base + 0x100, end=base + 0x100)
    emu.emu_start(base + 0x100, base + 0x10000, count=50_000_000)
    if len(arrivals) != 2:
        raise AssertionError("the unpacker did not jump to 100h")
    direction = emu.reg_read(X86.UC_X86_REG_EFLAGS) >> 10 & 1
    return bytes(emu.mem_read(base, 0x10000)), emu.reg_read(X86.UC_X86_REG_SP), direction


def packed_from_items(items):
    """The packed file of the image that ITEMS (in the order written, the
    image's end first) make, packed as those items, and the image."""
    before_split = pack_com.pack_items
    image = pack_com.unpack(pack_com.encode(items)[0])[::-1]
    pack_com.pack_items = lambda data: list(items)
    try:
        return pack_com.pack(image, ENTRY, UNPACKER), image
    finally:
        pack_com.pack_items = before_split


def hand_made_items():
    """Items of every way through the unpacker: bytes as they are 1 to 20
    and a count in one byte and in two; copies from 1 byte up of each
    length the token gives, from 2 and 3 bytes up odd and even, short,
    long and longest; the distance before again; each kind of distance."""
    rng = random.Random(7)
    items = [noise(rng, 40), (2, 4000)]
    lengths = list(range(2, 30)) + [32, 33, 279, 280, 281, 600, 601]
    for k, length in enumerate(lengths):
        items.append(noise(rng, 1 + k % 20))
        if length <= pack_com.MAX_BYTE_COPY:
            items.append((1, length))
        items += [(2, length), (3, length), (3, length + 1)]
    for count in (3 + 15 + 255 - 1, 3 + 15 + 255, 3 + 15 + 255 + 1):
        items += [noise(rng, count), (2, 3)]
    for distance in (4, 32, 33, 300, 512, 513, 5000, 8704, 8705):
        items += [(distance, 5), noise(rng, 1), (distance, 6)]
    return items


def run_short_of_memory(packed, dos_major):
    """The DOS calls of the unpacker's start when DOS gave the program one
    paragraph less than 64 KB: (AH, the text of function 09h or AL) for
    each INT 21h, and "INT 20h" for an INT 20h, which ends the run."""
    emu = Uc(UC_ARCH_X86, UC_MODE_16)
    emu.mem_map(0, 0x110000)
    base = SEGMENT * 16
    emu.mem_write(base + 0x100, packed)
    emu.mem_write(base + 2, (SEGMENT + 0x0FFF).to_bytes(2, "little"))
    for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES, X86.UC_X86_REG_SS):
        emu.reg_write(register, SEGMENT)
    emu.reg_write(X86.UC_X86_REG_SP, 0xFFFE)
    calls = []

    def interrupt(uc, number, data):
        ah = uc.reg_read(X86.UC_X86_REG_AH)
        if number == 0x20:
            calls.append("INT 20h")
            uc.emu_stop()
        elif number == 0x21 and ah == 0x30:
            calls.append((ah, None))
            uc.reg_write(X86.UC_X86_REG_AL, dos_major)
        elif number == 0x21 and ah == 0x09:
            text = bytes(uc.mem_read(base + uc.reg_read(X86.UC_X86_REG_DX), 80))
            calls.append((ah, text[:text.index(b"$")].decode()))
        elif number == 0x21 and ah == 0x4C:
            calls.append((ah, uc.reg_read(X86.UC_X86_REG_AL)))
            uc.emu_stop()
        else:
            calls.append(("INT %02Xh" % number, ah))
            uc.emu_stop()

    emu.hook_add(UC_HOOK_INTR, interrupt)
    emu.emu_start(base + 0x100, base + 0x10000, count=100_000)
    return calls


class PackCom(unittest.TestCase):
    def test_the_model_gives_back_every_image(self):
        for name, image in images().items():
            with self.subTest(name):
                first, rest = pack_com.split(image, len(ENTRY))
                self.assertEqual(pack_com.unpack(first + rest)[::-1], image)

    def test_the_8086_unpacker_leaves_every_image_at_100h(self):
        for name, image in images().items():
            with self.subTest(name):
                packed = pack_com.pack(image, ENTRY, UNPACKER)
                memory, sp, direction = run_unpacker(packed)
                self.assertEqual(memory[0x100:0x100 + len(image)], image)
                self.assertEqual((sp, direction), (0xFFFE, 0))

    def test_the_8086_unpacker_and_the_model_agree_on_hand_made_items(self):
        packed, image = packed_from_items(hand_made_items())
        memory, sp, direction = run_unpacker(packed)
        self.assertEqual(memory[0x100:0x100 + len(image)], image)
        self.assertEqual((sp, direction), (0xFFFE, 0))

    def test_a_copy_from_1_byte_up_moves_a_byte_at_a_time_and_only_as_a_nibble_distance(self):
        # The model refuses what the unpacker would get wrong: a copy from
        # 1 byte up as the distance before or with a byte distance (moved a
        # word at a time), or with a length that follows. Each case: the
        # sequences after "ab" and a copy from 1 byte up, as (token,
        # nibbles, bytes); then the end.
        table = [
            ("the distance before", [(pack_com.REPEAT << 5, [], [])], "word at a time from 1"),
            ("a byte distance", [(pack_com.BYTE << 6, [], [0])], "word at a time from 1"),
            ("a length that follows", [(pack_com.NEAR << 6 | 7 << 2, [0, 0], [])], "length that follows"),
        ]
        start = [(pack_com.NEAR << 6 | 2, [0], [])]  # "ab", then 2 bytes from 1 up
        end = [(pack_com.REPEAT << 5 | 7 << 2, [15], [255, 0, 0])]

        def packed(sequences):
            w = pack_com.Writer()
            for token, nibbles, later in start + sequences + end:
                w.byte(token)
                if token & 3:
                    w.out += b"ab"
                for nibble in nibbles:
                    w.nibble(nibble)
                for byte in later:
                    w.byte(byte)
            return bytes(w.out)

        self.assertEqual(pack_com.unpack(packed([])), b"abbb")
        for name, sequences, error in table:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, error):
                    pack_com.unpack(packed(sequences))
        # The packer keeps to it (and the model checks each packing).
        for name, image in images().items():
            with self.subTest(name):
                for item in pack_com.pack_items(image[::-1]):
                    if isinstance(item, tuple) and item[0] == 1:
                        self.assertLessEqual(item[1], pack_com.MAX_BYTE_COPY)

    def test_every_kind_of_item_is_used(self):
        cases = images()
        # (case, what some item of its packing must be, given the distance
        # of the copy before)
        table = [
            ("random", lambda item, before: isinstance(item, bytes) and len(item) >= 3 + 15 + 255),
            ("one value", lambda item, before: isinstance(item, tuple) and item[1] >= 9 + 15 + 255),
            ("a copy of 100 bytes", lambda item, before: item == (150, 100)),
            ("copies that overlap themselves", lambda item, before: isinstance(item, tuple) and item[0] < item[1]),
            ("the distance before", lambda item, before: isinstance(item, tuple) and item[0] == before),
            ("a far distance", lambda item, before: item == (40000, 12)),
        ] + [("the distances' limits", lambda item, before, d=d: isinstance(item, tuple) and item[0] == d)
             for d in (32, 33, 512, 513, 8704, 8705)]
        for name, wanted in table:
            with self.subTest(name):
                before, found = 0, False
                for item in pack_com.pack_items(cases[name][::-1]):
                    found = found or wanted(item, before)
                    if isinstance(item, tuple):
                        before = item[0]
                self.assertTrue(found)

    def test_random_bytes_stay_about_as_long(self):
        image = images()["random"]
        first, rest = pack_com.split(image, len(ENTRY))
        self.assertLessEqual(len(first) + len(rest), len(image) + 16)

    def test_the_lengths_end_the_start_code(self):
        for image in PROGRAMS:
            packed = pack_com.pack(image, ENTRY, UNPACKER)
            words = [int.from_bytes(packed[len(ENTRY) - 10 + 2 * n:][:2], "little") for n in range(5)]
            length, rest, unpacker, tail, stream = words
            self.assertEqual((length, unpacker), (len(image), len(UNPACKER)))
            self.assertEqual(len(ENTRY) + stream + tail, len(packed))
            self.assertIn(tail - unpacker - rest, (0, 1))
            self.assertEqual(packed[-tail:][:unpacker], UNPACKER)
            # Within a tenth of deflate at its best (zlib, level 9, raw): a
            # bound that follows the image as its code gets denser.
            deflate = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
            deflated = len(deflate.compress(image) + deflate.flush())
            self.assertLess(len(packed), deflated * 11 // 10)

    def test_first_bytes_come_from_the_tail_where_the_image_would_overtake_its_packed_bytes(self):
        image = images()["start that packs well"]
        items = pack_com.pack_items(image[::-1])
        packed, read_after = pack_com.encode(items)
        self.assertIsNotNone(pack_com.overtaken(items, packed, read_after, len(image), len(ENTRY)))
        # The part after the start code stops before the items that would
        # overtake it; it ends only a few bytes above the image's start
        # (the entry and the packed bytes not yet read below the image
        # written), and the rest holds the zeroes, in a few bytes.
        first, rest = pack_com.split(image, len(ENTRY))
        part = items
        while pack_com.encode(part)[0] != first:
            part = part[:-1]
        self.assertIsNone(pack_com.overtaken(part, first, pack_com.encode(part)[1], len(image), len(ENTRY)))
        self.assertLess(len(part), len(items))
        self.assertLess(len(rest), 40)
        # One item more in the first part and it would be overtaken.
        more = items[:len(part) + 1]
        packed, read_after = pack_com.encode(more)
        self.assertIsNotNone(pack_com.overtaken(more, packed, read_after, len(image), len(ENTRY)))

    def test_less_than_64_kb_ends_with_the_programs_own_message(self):
        packed = pack_com.pack(IMAGE, ENTRY, UNPACKER)
        text = "Not enough memory to run this program.\r\n"
        self.assertEqual(run_short_of_memory(packed, 3), [(0x30, None), (0x09, text), (0x4C, 8)])
        # DOS 1 has no function 4Ch.
        self.assertEqual(run_short_of_memory(packed, 1), [(0x30, None), "INT 20h"])

    def test_an_image_that_would_reach_the_unpacker_is_refused(self):
        with self.assertRaisesRegex(ValueError, "into the unpacker"):
            pack_com.pack(b"\x00" * 0xFE00, ENTRY, UNPACKER)

    def test_a_start_code_without_its_length_words_is_refused(self):
        with self.assertRaisesRegex(ValueError, "length words"):
            pack_com.pack(IMAGE, ENTRY[:-10] + b"\1" + ENTRY[-9:], UNPACKER)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
