#!/usr/bin/env python3
"""Packs a DOS .COM image for the unpacker of platform/dos/unpack_*.S.

usage: pack_com.py IMAGE ENTRY UNPACKER OUTPUT

IMAGE is the program's .COM image, ENTRY the start code (linked at 100h,
as a flat binary, ending with the five length words the packer fills in)
and UNPACKER the unpacker (a flat binary that runs wherever it lies).
OUTPUT gets ENTRY with its lengths, the packed image, then the tail: the
unpacker and the rest of the packed image. Prints the sizes.

The unpacker works backwards: it reads the packed image from its last
byte down and writes the image from its last byte down, in the place DOS
loaded the file. The packed form, in the order the unpacker reads it, is
a run of sequences, each some bytes as they are followed by a copy of
output already written (the distance up from the byte written next):

  a token byte: bits 0-1 the number of bytes as they are (0 to 2, or 3:
      the number follows as a count from 3), bits 2-4 the copy's length
      less 2 (2 to 8, or 7: the length follows as a count from 9), bits
      5-7 where the distance comes from (Z is bit 5):
        00Z  a nibble N and a byte B: distance
             ((N << 1 | Z) << 8 | B) + 513, 513 to 8704
        01Z  a byte B: distance (Z << 8 | B) + 1, 1 to 512
        10Z  a nibble N: distance (N << 1 | Z) + 1, 1 to 32
        110  the distance of the copy before
        111  two bytes, low then high: the distance, 1 to 65535
  the count of bytes as they are, if it follows: a nibble, to add to
      its base, but 15: a byte, to add to the base + 15, but 255: two
      bytes, low then high, the count itself;
  the bytes as they are;
  the distance's nibble and bytes;
  the count of the copy's length, if it follows, as that of the bytes.

A nibble is the high half of a byte read for it, and the next nibble is
that byte's low half. The end of a part of the packed image is a sequence
with distance 110 and a length given as two bytes that hold 0.

The unpacker moves a copy, and bytes as they are of a count that follows,
a word at a time, the odd byte first: right for a copy from 2 bytes up or
more, which reads only bytes already written. A copy from 1 byte up, which
reads the byte just written, moves a byte at a time: it comes only with a
nibble distance (never as the distance of the copy before) and a length
in the token (2 to 8).

The file holds the packed bytes in reverse, the first read at the highest
address, after the start code. The items for the image's first bytes,
written last, are there only as long as the image written downwards stays
above the packed bytes not yet read; the rest, after the end of that
part, is in the tail, above the image: the unpacker goes on there with
the distance of the copy before (and a nibble in a byte of its own), and
the end of the rest ends the unpacking.

The packing is the one of fewest bits by these costs (a nibble 4 bits),
found over every copy the image offers at each place: the longest at
each distance worth having, any shorter length of it too, and the copy
at the distance of the copy before; a sequence counts SEQUENCE_PENALTY
bits more than it takes, for the unpacker's time on it, so a copy that
saves fewer is left as bytes as they are (an 8088 spends on a sequence
about the time a floppy takes to deliver 3 bits; 1 bit gives a file some
50 bytes smaller for some 7 ms more of unpacking).

At the start the tail is moved to end at TOP (FE00h), below the stack;
the packer checks that the image stays below the tail.
"""

import sys

ORIGIN = 0x100
TOP = 0xFE00  # UNPACK_TOP of platform/dos/unpack_layout.h
WINDOW = 65535
MAX_COPY = 4096  # a longer run of copies costs a few bytes more per 4 KB
CHAIN = 256  # earlier places tried for each copy
ARRIVALS = 4  # ways of reaching each place kept, by the copy distance before
SEQUENCE_PENALTY = 1  # bits, for the unpacker's time on a sequence
LENGTH_WORDS = 5  # at the end of the start code

# Token fields: the two counts' codes that say "a count follows", and the
# distance kinds.
LITERALS_FOLLOW, LENGTH_FOLLOWS = 3, 7
FAR, BYTE, NEAR, REPEAT, WORD = 0, 1, 2, 6, 7
LITERAL_BASE, LENGTH_BASE = 3, 9
MIN_COPY = 2
MAX_BYTE_COPY = MIN_COPY + LENGTH_FOLLOWS - 1  # at distance 1


def count_bits(value, base):
    """The bits of a count that follows (value at least base)."""
    if value < base + 15:
        return 4
    if value < base + 15 + 255:
        return 12
    return 28


def literal_bits(count):
    """The bits that count bytes as they are cost beside the bytes."""
    return 0 if count < LITERALS_FOLLOW else count_bits(count, LITERAL_BASE)


def length_bits(length):
    return 0 if length - MIN_COPY < LENGTH_FOLLOWS else count_bits(length, LENGTH_BASE)


def distance_bits(distance):
    if distance <= 32:
        return 4
    if distance <= 512:
        return 8
    if distance <= 8704:
        return 12
    return 16


def copies(data):
    """For each place, the copies of earlier bytes that can stand there:
    (length, distance) with the shortest distance for each length, longer
    lengths at longer distances."""
    n = len(data)
    heads = {}
    earlier = [-1] * n
    found = []
    for i in range(n):
        here = []
        if i + 1 < n:
            key = data[i] | data[i + 1] << 8
            p = heads.get(key, -1)
            best = MIN_COPY - 1
            limit = min(MAX_COPY, n - i)
            tried = 0
            while p >= 0 and tried < CHAIN and i - p <= WINDOW and best < limit:
                if data[p + best] == data[i + best] and data[p:p + best] == data[i:i + best]:
                    length = same_length(data, p + best + 1, i + best + 1, limit - best - 1) + best + 1
                    if i - p == 1:
                        # Moved a byte at a time, it goes no further; a copy
                        # from further up may.
                        length = min(length, MAX_BYTE_COPY)
                    here.append((length, i - p))
                    best = length
                p = earlier[p]
                tried += 1
            earlier[i] = heads.get(key, -1)
            heads[key] = i
        found.append(here)
    return found


def same_length(data, a, b, limit):
    """How many bytes from a and from b are the same, at most limit."""
    length = 0
    step = 64
    while length < limit:
        step = min(step, limit - length)
        if data[a + length:a + length + step] == data[b + length:b + length + step]:
            length += step
        elif step > 1:
            step //= 2
        else:
            break
    return length


def repeat_length(data, i, distance):
    if not distance or distance > i:
        return 0
    return same_length(data, i - distance, i, min(MAX_COPY, len(data) - i))


def lengths_worth_trying(low, high):
    """The lengths from low to high that a packing may use: all of them
    for a short copy, the short ones and the longest for a long one."""
    if high <= 40:
        return range(low, high + 1)
    return list(range(low, min(high, 32) + 1)) + [high]


def pack_items(data):
    """The items: bytes for bytes as they are, (distance, length) for a
    copy; the fewest packed bits by the costs of the format, where the
    ways of reaching each place are told apart by the distance of the copy
    before and by whether bytes as they are lead up to it."""
    n = len(data)
    found = copies(data)
    # arrivals[i]: (bits, distance before, bytes as they are before, place
    # and arrival it came from, the item)
    arrivals = [[] for _ in range(n + 1)]
    arrivals[0] = [(0, 0, 0, -1, -1, None)]

    def arrive(place, entry):
        here = arrivals[place]
        key = (entry[1], entry[2] > 0)
        for k, other in enumerate(here):
            if (other[1], other[2] > 0) == key:
                if entry[0] < other[0]:
                    here[k] = entry
                return
        here.append(entry)
        if len(here) > ARRIVALS:
            here.sort(key=lambda e: e[0])
            del here[ARRIVALS:]

    for i in range(n):
        here = arrivals[i]
        here.sort(key=lambda e: e[0])
        for k, (bits, before, run, _, _, _) in enumerate(here):
            added = literal_bits(run + 1) - literal_bits(run)
            arrive(i + 1, (bits + 8 + added, before, run + 1, i, k, None))
            repeat = repeat_length(data, i, before) if before != 1 else 0
            for length in lengths_worth_trying(MIN_COPY, repeat):
                arrive(i + length, (bits + 8 + SEQUENCE_PENALTY + length_bits(length), before, 0, i, k,
                                    (before, length)))
            if k > 1:
                continue
            shorter = MIN_COPY - 1
            for longest, distance in found[i]:
                if distance != before or distance == 1:
                    for length in lengths_worth_trying(shorter + 1, longest):
                        cost = 8 + SEQUENCE_PENALTY + distance_bits(distance) + length_bits(length)
                        arrive(i + length, (bits + cost, distance, 0, i, k, (distance, length)))
                shorter = longest
    best = min(arrivals[n], key=lambda e: e[0])
    steps = []
    while best[3] >= 0:
        steps.append((best[3], best[5]))
        best = arrivals[best[3]][best[4]]
    steps.reverse()
    items = []
    for place, item in steps:
        if item is not None:
            items.append(item)
        elif items and isinstance(items[-1], bytes):
            items[-1] += data[place:place + 1]
        else:
            items.append(data[place:place + 1])
    return items


def item_size(item):
    return len(item) if isinstance(item, bytes) else item[1]


class Writer:
    """The packed bytes in the order read, with the nibbles in bytes of
    their own, high half first."""

    def __init__(self):
        self.out = bytearray()
        self.half = None  # where the low half of a byte awaits its nibble

    def byte(self, value):
        self.out.append(value)

    def nibble(self, value):
        if self.half is None:
            self.half = len(self.out)
            self.out.append(value << 4)
        else:
            self.out[self.half] |= value
            self.half = None

    def count(self, value, base):
        if value < base + 15:
            self.nibble(value - base)
        elif value < base + 15 + 255:
            self.nibble(15)
            self.byte(value - base - 15)
        else:
            self.nibble(15)
            self.byte(255)
            self.byte(value & 0xFF)
            self.byte(value >> 8)


def encode(items, before=0):
    """The packed bytes in the order they are read, and for each item the
    number of them read once it is complete; before: the distance of the
    copy before the first item."""
    w = Writer()
    read_after = []
    i = 0
    while True:
        literals = b""
        if i < len(items) and isinstance(items[i], bytes):
            literals = items[i]
            i += 1
        copy = items[i] if i < len(items) else None
        if isinstance(copy, bytes):
            raise ValueError("bytes as they are must be followed by a copy")
        if copy is None:
            kind, length = REPEAT, 0
        elif copy[0] == before and before != 1:
            kind, length = REPEAT, copy[1]
        else:
            distance = copy[0]
            if distance <= 32:
                kind = NEAR << 1 | (distance - 1) & 1
            elif distance <= 512:
                kind = BYTE << 1 | (distance - 1) >> 8
            elif distance <= 8704:
                kind = FAR << 1 | (distance - 513) >> 8 & 1
            else:
                kind = WORD
            length = copy[1]
        if length and length < MIN_COPY:
            raise ValueError("a copy shorter than %d bytes" % MIN_COPY)
        if copy is not None and copy[0] == 1 and length > MAX_BYTE_COPY:
            raise ValueError("a copy from 1 byte up longer than %d bytes" % MAX_BYTE_COPY)
        short_length = length - MIN_COPY if length and length - MIN_COPY < LENGTH_FOLLOWS else LENGTH_FOLLOWS
        w.byte(kind << 5 | short_length << 2 | min(len(literals), LITERALS_FOLLOW))
        if len(literals) >= LITERALS_FOLLOW:
            w.count(len(literals), LITERAL_BASE)
        w.out += literals
        if literals:
            read_after.append(len(w.out))
        if copy is None:
            w.nibble(15)
            w.byte(255)
            w.byte(0)
            w.byte(0)
            return bytes(w.out), read_after
        if kind >> 1 == NEAR:
            w.nibble((copy[0] - 1) >> 1)
        elif kind >> 1 == BYTE:
            w.byte((copy[0] - 1) & 0xFF)
        elif kind >> 1 == FAR:
            w.nibble((copy[0] - 513) >> 9)
            w.byte((copy[0] - 513) & 0xFF)
        elif kind == WORD:
            w.byte(copy[0] & 0xFF)
            w.byte(copy[0] >> 8)
        if short_length == LENGTH_FOLLOWS:
            w.count(length, LENGTH_BASE)
        read_after.append(len(w.out))
        before = copy[0]
        i += 1


def unpack(packed):
    """What the unpacker writes, from the last byte of the image down: the
    model of platform/dos/unpack_decoder.S, given the bytes in the order
    read (the output here in the order written)."""
    out = bytearray()
    state = {"i": 0, "half": None}

    def byte():
        value = packed[state["i"]]
        state["i"] += 1
        return value

    def nibble():
        if state["half"] is None:
            value = byte()
            state["half"] = value & 15
            return value >> 4
        value, state["half"] = state["half"], None
        return value

    def count(base):
        value = nibble()
        if value < 15:
            return base + value
        value = byte()
        if value < 255:
            return base + 15 + value
        return byte() | byte() << 8

    distance = 0
    while True:
        token = byte()
        literals = token & 3
        if literals == LITERALS_FOLLOW:
            literals = count(LITERAL_BASE)
        out += packed[state["i"]:state["i"] + literals]
        state["i"] += literals
        kind = token >> 5
        z = kind & 1
        if kind >> 1 == NEAR:
            distance = (nibble() << 1 | z) + 1
        elif kind >> 1 == BYTE:
            distance = (z << 8 | byte()) + 1
        elif kind >> 1 == FAR:
            high = nibble() << 1 | z
            distance = (high << 8 | byte()) + 513
        elif kind == WORD:
            distance = byte() | byte() << 8
        length = token >> 2 & 7
        byte_by_byte = kind >> 1 == NEAR and distance == 1
        if length == LENGTH_FOLLOWS:
            length = count(LENGTH_BASE)
            if length == 0:
                if state["i"] == len(packed):
                    return bytes(out)
                state["half"] = None  # the rest starts with a byte of its own
                continue
            if byte_by_byte:
                raise ValueError("a copy from 1 byte up with a length that follows")
        else:
            length += MIN_COPY
        if byte_by_byte:
            out += out[-1:] * length
            continue
        if distance < 2:
            raise ValueError("a copy a word at a time from %d bytes up" % distance)
        if length & 1:
            out.append(out[-distance])
        for _ in range(length >> 1):
            # Both bytes read, then both written.
            out += out[len(out) - distance:len(out) - distance + 2]


def overtaken(items, packed, read_after, image_length, entry_length):
    """The first item whose output, written downwards from the image's
    end, would reach a packed byte not yet read, or None. The image starts
    at 100h, the packed bytes after the start code, both measured here
    from 100h."""
    written = 0
    for k, (item, read) in enumerate(zip(items, read_after)):
        written += item_size(item)
        unread = len(packed) - read
        if image_length - written < entry_length + unread:
            return k
    return None


def split(image, entry_length):
    """The packed image in its two parts, each in the order read: the
    first, which the file holds after the start code, and the rest, which
    it holds in the tail."""
    items = pack_items(image[::-1])
    # The items for the image's first bytes come last: those from the
    # first that would overtake the packed bytes not yet read go to the
    # rest, which lies above the image.
    first = items
    while True:
        packed, read_after = encode(first)
        found = overtaken(first, packed, read_after, len(image), entry_length)
        if found is None:
            break
        first = first[:found]
    before = next((item[0] for item in reversed(first) if isinstance(item, tuple)), 0)
    rest, _ = encode(items[len(first):], before)
    return packed, rest


def pack(image, entry, unpacker, top=TOP):
    lengths = 2 * LENGTH_WORDS
    if len(entry) < lengths or len(entry) % 2 or any(entry[-lengths:]):
        raise ValueError("the start code does not end with its five length words, left 0")
    first, rest = split(image, len(entry))
    if unpack(first + rest)[::-1] != image:
        raise ValueError("the packed image does not unpack to the image")
    tail = unpacker + rest[::-1]
    tail += b"\0" * (len(tail) % 2)
    if ORIGIN + len(image) > top - len(tail):
        raise ValueError("the image would run into the unpacker")
    words = (len(image), len(rest), len(unpacker), len(tail), len(first))
    out = bytearray(entry[:-lengths])
    for word in words:
        out += word.to_bytes(2, "little")
    out += first[::-1] + tail
    if ORIGIN + len(out) > top - len(tail):
        raise ValueError("the file would run into the unpacker's place")
    return bytes(out)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    image, entry, unpacker = (open(path, "rb").read() for path in argv[1:4])
    try:
        packed = pack(image, entry, unpacker)
    except ValueError as error:
        sys.stderr.write("pack_com.py: %s\n" % error)
        return 1
    with open(argv[4], "wb") as out:
        out.write(packed)
    print("-- %s: %d bytes packed from %d" % (argv[4].rsplit("/", 1)[-1], len(packed), len(image)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
