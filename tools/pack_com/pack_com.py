#!/usr/bin/env python3
"""Packs a DOS .COM image for the unpacker of platform/dos/unpack_*.S.

usage: pack_com.py IMAGE ENTRY UNPACKER OUTPUT

IMAGE is the program's .COM image, ENTRY the start code (linked at 100h,
as a flat binary, ending with the five length words the packer fills in)
and UNPACKER the unpacker (a flat binary that runs wherever it lies).
OUTPUT gets ENTRY with its lengths, the packed image, then the tail: the
unpacker and the image's first bytes as they are. Prints the sizes.

The unpacker works backwards: it reads the packed image from its last
byte down and writes the image from its last byte down, in the place DOS
loaded the file. The packed form (LZSS), in the order the unpacker reads
it: groups of eight items, each led by a byte whose bits, lowest first,
tell the kind of each item: 1, a byte copied as it is; 0, a copy of output
already written, two bytes: the length less 3 (3 to 18) in the high four
bits of the first and the distance up (1 to 4095) in the low four bits of
the first and the second. The file holds these bytes in reverse, the first
read at the highest address. The packed image ends with a whole group: the
image's first bytes, as many as that takes, are kept as they are in the
tail, and so are more of them where the image written downwards would
overtake the packed bytes not yet read.

At the start the tail is moved to end at TOP (FE00h), below the
unpacker's table of copy lengths (FE00h to FEFFh), its word at FF00h and
the stack; the packer checks that the image stays below the tail.
"""

import sys

ORIGIN = 0x100
TOP = 0xFE00  # UNPACK_TOP of platform/dos/unpack_layout.h
WINDOW = 4095
MAX_COPY = 18
CHAIN = 256  # earlier places tried for each copy
LENGTH_WORDS = 5  # at the end of the start code


# Bits in the packed form: a byte as it is, a copy (each with its bit in
# the group's leading byte).
BYTE_BITS, COPY_BITS = 9, 17


def longest_copies(data):
    """For each position, the longest copy of earlier bytes that can stand
    there: (length, distance), or (0, 0) where none of 3 bytes or more."""
    places = {}
    copies = []
    n = len(data)
    for i in range(n):
        key = data[i:i + 3]
        best_length, best_distance = 0, 0
        if len(key) == 3:
            for p in reversed(places.get(key, [])[-CHAIN:]):
                distance = i - p
                if distance > WINDOW:
                    break
                length = 3
                while length < MAX_COPY and i + length < n and data[p + length] == data[i + length]:
                    length += 1
                if length > best_length:
                    best_length, best_distance = length, distance
                    if length == MAX_COPY:
                        break
            places.setdefault(key, []).append(i)
        copies.append((best_length, best_distance))
    return copies


def pack_items(data):
    """The items: an int for a byte as it is, (distance, length) for a copy;
    the fewest packed bits (a copy may be shorter than the longest one that
    could stand at its place), and of those the fewest items."""
    n = len(data)
    copies = longest_copies(data)
    # cost[i]: (bits, items) of the best packing of data[i:]
    cost = [(0, 0)] * (n + 1)
    choice = [1] * n
    for i in range(n - 1, -1, -1):
        bits, count = cost[i + 1]
        best, length_chosen = (bits + BYTE_BITS, count + 1), 1
        for length in range(3, copies[i][0] + 1):
            bits, count = cost[i + length]
            candidate = (bits + COPY_BITS, count + 1)
            if candidate < best:
                best, length_chosen = candidate, length
        cost[i], choice[i] = best, length_chosen
    items = []
    i = 0
    while i < n:
        if choice[i] == 1:
            items.append(data[i])
        else:
            items.append((copies[i][1], choice[i]))
        i += choice[i]
    return items


def item_size(item):
    return 1 if isinstance(item, int) else item[1]


def encode(items):
    """The packed bytes in the order they are read (len(items) a multiple
    of 8), and for each item the number of them read once it is complete."""
    if len(items) % 8:
        raise ValueError("the packed image must end with a whole group")
    out = bytearray()
    read_after = []
    for start in range(0, len(items), 8):
        group = items[start:start + 8]
        out.append(sum(1 << bit for bit, item in enumerate(group) if isinstance(item, int)))
        for item in group:
            if isinstance(item, int):
                out.append(item)
            else:
                distance, length = item
                out.append((length - 3) << 4 | distance >> 8)
                out.append(distance & 0xFF)
            read_after.append(len(out))
    return bytes(out), read_after


def unpack(packed):
    """What the unpacker writes, from the last byte of the image down: the
    model of platform/dos/unpack_decoder.S, given the bytes in the order
    read (the output here in the order written)."""
    out = bytearray()
    i = 0
    while i < len(packed):
        kinds = packed[i]
        i += 1
        for bit in range(8):
            if kinds >> bit & 1:
                out.append(packed[i])
                i += 1
                continue
            high, low = packed[i], packed[i + 1]
            i += 2
            distance = (high & 0x0F) << 8 | low
            for _ in range((high >> 4) + 3):
                out.append(out[-distance])
    return bytes(out)


def split(image, entry_length):
    """The number of first bytes kept as they are, and the packed bytes of
    the rest (read from its end)."""
    items = pack_items(image[::-1])
    # The items for the image's first bytes come last: drop as many as
    # leave whole groups, and then whole groups while the image written
    # downwards would overtake the packed bytes not yet read.
    items = items[:len(items) - len(items) % 8]
    while True:
        packed, read_after = encode(items)
        if not overtaken(items, packed, read_after, len(image), entry_length):
            return len(image) - sum(item_size(item) for item in items), packed
        items = items[:-8]


def overtaken(items, packed, read_after, image_length, entry_length):
    """Whether some item's output, written downwards from the image's end,
    would reach a packed byte not yet read. The image starts at 100h, the
    packed bytes after the start code, both measured here from 100h."""
    written = 0
    for item, read in zip(items, read_after):
        written += item_size(item)
        unread = len(packed) - read
        if unread and image_length - written <= entry_length + unread - 1:
            return True
    return False


def pack(image, entry, unpacker, top=TOP):
    lengths = 2 * LENGTH_WORDS
    if len(entry) < lengths or len(entry) % 2 or any(entry[-lengths:]):
        raise ValueError("the start code does not end with its five length words, left 0")
    head, packed = split(image, len(entry))
    if unpack(packed)[::-1] != image[head:]:
        raise ValueError("the packed image does not unpack to the image")
    tail = unpacker + image[:head]
    tail += b"\0" * (len(tail) % 2)
    if ORIGIN + len(image) > top - len(tail):
        raise ValueError("the image would run into the unpacker")
    words = (len(image), head, len(unpacker), len(tail), len(packed))
    out = bytearray(entry[:-lengths])
    for word in words:
        out += word.to_bytes(2, "little")
    out += packed[::-1] + tail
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
