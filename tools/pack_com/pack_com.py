#!/usr/bin/env python3
"""Packs a DOS .COM image for the unpacker of platform/dos/unpack_*.S.

usage: pack_com.py IMAGE ENTRY UNPACKER OUTPUT

IMAGE is the program's .COM image, ENTRY the start code (linked at 100h,
as a flat binary) and UNPACKER the unpacker (a flat binary that runs
wherever it lies). OUTPUT gets ENTRY, with the lengths of the block in its
two words after the first jump, then the block: the packed image and the
unpacker. Prints the sizes.

The packed form (LZSS): groups of up to eight items, each led by a byte
whose bits, lowest first, tell the kind of each item: 1, a byte copied as
it is; 0, a copy of earlier output, two bytes: the distance back (1 to
4095) in the low 12 bits and the length less 3 (3 to 18) in the high 4.
A copy with distance 0 ends the image.

At the start the block is moved to end at TOP (FF00h) and the image is
written from 100h upwards over whatever lies there; the packer checks
that no item is written before its own packed bytes have been read, and
that the image, the block and the stack fit in the segment.
"""

import sys

TOP = 0xFF00
ORIGIN = 0x100
WINDOW = 4095
MAX_COPY = 18
CHAIN = 256  # earlier places tried for each copy


def pack_items(data):
    """The items: an int for a byte as it is, (distance, length) for a copy."""
    items = []
    places = {}
    i = 0
    n = len(data)

    def note(position):
        if position + 3 <= n:
            places.setdefault(data[position:position + 3], []).append(position)

    while i < n:
        best_length, best_distance = 0, 0
        for p in reversed(places.get(data[i:i + 3], [])[-CHAIN:]):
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
        if best_length >= 3:
            items.append((best_distance, best_length))
            for k in range(best_length):
                note(i + k)
            i += best_length
        else:
            items.append(data[i])
            note(i)
            i += 1
    return items


def encode(items):
    """The packed bytes, the end mark included, and for each item the
    number of packed bytes read once it is complete."""
    items = items + [(0, 3)]
    out = bytearray()
    read_after = []
    for start in range(0, len(items), 8):
        group = items[start:start + 8]
        kinds = 0
        for bit, item in enumerate(group):
            if isinstance(item, int):
                kinds |= 1 << bit
        out.append(kinds)
        for item in group:
            if isinstance(item, int):
                out.append(item)
            else:
                distance, length = item
                out.append(distance & 0xFF)
                out.append(((length - 3) << 4) | (distance >> 8) if distance else 0)
            read_after.append(len(out))
    return bytes(out), read_after[:-1]


def unpack(packed):
    """What the unpacker writes: the model of platform/dos/unpack_decoder.S."""
    out = bytearray()
    i = 0
    while True:
        kinds = packed[i]
        i += 1
        for bit in range(8):
            if kinds >> bit & 1:
                out.append(packed[i])
                i += 1
                continue
            low, high = packed[i], packed[i + 1]
            i += 2
            distance = low | (high & 0x0F) << 8
            if distance == 0:
                return bytes(out)
            for _ in range((high >> 4) + 3):
                out.append(out[-distance])


def pack(image, entry, unpacker, top=TOP):
    if len(entry) < 6 or entry[0] != 0xEB:
        raise ValueError("the start code does not begin with a short jump over its two words")
    items = pack_items(image)
    packed, read_after = encode(items)
    if unpack(packed) != image:
        raise ValueError("the packed image does not unpack to the image")
    if len(packed) % 2:
        packed += b"\0"
    unpacker = unpacker + b"\x90" * (len(unpacker) % 2)
    block = packed + unpacker
    block_start = top - len(block)
    if ORIGIN + len(image) > block_start + len(packed):
        raise ValueError("the image would run into the unpacker")
    written = ORIGIN
    for item, read in zip(items, read_after):
        written += 1 if isinstance(item, int) else item[1]
        if written > block_start + read:
            raise ValueError("the image would overwrite packed bytes not yet read")
    head = bytearray(entry)
    head[2:4] = len(block).to_bytes(2, "little")
    head[4:6] = len(unpacker).to_bytes(2, "little")
    return bytes(head) + block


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
