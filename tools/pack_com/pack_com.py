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
loaded the file. The packed form, in the order the unpacker reads it:
groups of eight items, each led by a byte whose bits, lowest first, tell
the kind of each item: 1, a byte copied as it is; 0, a copy of output
already written, the distance up from the byte written next. A copy is a
token: in its high three bits the length less 2 (2 to 8), or 7: a byte
follows, the length less 9 (9 to 263; 255 ends a part of the packed
image); in its low five bits H: 0, the distance of the copy before; 1 to
31, a byte follows the token, and H - 1 and that byte are the high and
the low byte of the distance less 1 (1 to 7936). The distance byte comes
before the length byte.

The file holds these bytes in reverse, the first read at the highest
address, after the start code. The items for the image's first bytes,
written last, are there only as long as the image written downwards stays
above the packed bytes not yet read; the rest, after the end of that
part, is in the tail, above the image: the unpacker goes on there with
the distance of the copy before, and the end of the rest ends the
unpacking.

The packing is the one of fewest bits, found over every copy the image
offers at each place (the longest at each distance worth having and the
shorter lengths of it, and the copy at the distance before), where a copy
counts COPY_PENALTY bits more than it takes: an 8088 spends on a copy
about the time a floppy takes to deliver those bits, so a copy that saves
fewer is left as bytes as they are.

At the start the tail is moved to end at TOP (FE00h), below the
unpacker's table of copy lengths (FE00h to FEFFh) and the stack; the
packer checks that the image stays below the tail.
"""

import sys

ORIGIN = 0x100
TOP = 0xFE00  # UNPACK_TOP of platform/dos/unpack_layout.h
HIGH_PARTS = 31  # of a distance, so up to 31 * 256
WINDOW = HIGH_PARTS * 256
MIN_COPY = 2
SHORT_LENGTHS = 7  # 2 to 8 in the token, then a byte: 9 to 263
MAX_COPY = MIN_COPY + SHORT_LENGTHS + 254
END = 255  # the length byte that ends a part of the packed image
CHAIN = 256  # earlier places tried for each copy
ARRIVALS = 4  # ways of reaching each place kept, by the distance before
COPY_PENALTY = 2  # bits, for the unpacker's time on a copy
LENGTH_WORDS = 5  # at the end of the start code


def copy_bits(distance, length, before):
    """The packed bits of a copy, its bit in a group's leading byte
    included, with COPY_PENALTY; a byte as it is takes 9."""
    bits = 9 if distance == before else 17
    return bits + COPY_PENALTY + (8 if length - MIN_COPY >= SHORT_LENGTHS else 0)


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
                    length = best + 1
                    while length < limit and data[p + length] == data[i + length]:
                        length += 1
                    here.append((length, i - p))
                    best = length
                p = earlier[p]
                tried += 1
            earlier[i] = heads.get(key, -1)
            heads[key] = i
        found.append(here)
    return found


def repeat_length(data, i, distance):
    if not distance or distance > i:
        return 0
    limit = min(MAX_COPY, len(data) - i)
    length = 0
    while length < limit and data[i + length] == data[i + length - distance]:
        length += 1
    return length


def lengths_worth_trying(low, high):
    """The lengths from low to high that a packing may use: all of them
    for a short copy, the short ones and the longest for a long one."""
    if high <= 40:
        return range(low, high + 1)
    return list(range(low, min(high, 32) + 1)) + [high]


def pack_items(data):
    """The items: an int for a byte as it is, (distance, length) for a
    copy; the fewest packed bits, where the ways of reaching each place
    are told apart by the distance of the copy before (a copy at that
    distance again is cheaper)."""
    n = len(data)
    found = copies(data)
    # arrivals[i]: (bits, distance before, place and arrival it came
    # from, the item)
    arrivals = [[] for _ in range(n + 1)]
    arrivals[0] = [(0, 0, -1, -1, None)]

    def arrive(place, entry):
        here = arrivals[place]
        for k, other in enumerate(here):
            if other[1] == entry[1]:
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
        for k, (bits, before, _, _, _) in enumerate(here):
            arrive(i + 1, (bits + 9, before, i, k, data[i]))
            repeat = repeat_length(data, i, before)
            for length in lengths_worth_trying(MIN_COPY, repeat):
                arrive(i + length, (bits + copy_bits(before, length, before), before, i, k, (before, length)))
            if k > 1:
                continue
            shorter = MIN_COPY - 1
            for longest, distance in found[i]:
                if distance != before:
                    for length in lengths_worth_trying(shorter + 1, longest):
                        arrive(i + length, (bits + copy_bits(distance, length, before), distance, i, k,
                                            (distance, length)))
                shorter = longest
    best = min(arrivals[n], key=lambda e: e[0])
    items = []
    while best[2] >= 0:
        items.append(best[4])
        best = arrivals[best[2]][best[3]]
    return items[::-1]


def item_size(item):
    return 1 if isinstance(item, int) else item[1]


def encode(items, before=0):
    """The packed bytes in the order they are read, and for each item the
    number of them read once it is complete; before: the distance of the
    copy before the first item."""
    out = bytearray()
    read_after = []
    coded = list(items) + [None]  # the end
    for start in range(0, len(coded), 8):
        group = coded[start:start + 8]
        out.append(sum(1 << bit for bit, item in enumerate(group) if isinstance(item, int)))
        for item in group:
            if item is None:
                out += bytes((SHORT_LENGTHS << 5, END))
                return bytes(out), read_after
            if isinstance(item, int):
                out.append(item)
            else:
                distance, length = item
                if not MIN_COPY <= length <= MAX_COPY or not 0 < distance <= WINDOW:
                    raise ValueError("no copy of %d bytes at %d" % (length, distance))
                short = min(length - MIN_COPY, SHORT_LENGTHS)
                if distance == before:
                    out.append(short << 5)
                else:
                    out.append(short << 5 | ((distance - 1) >> 8) + 1)
                    out.append((distance - 1) & 0xFF)
                if short == SHORT_LENGTHS:
                    out.append(length - MIN_COPY - SHORT_LENGTHS)
                before = distance
            read_after.append(len(out))


def unpack(packed):
    """What the unpacker writes, from the last byte of the image down: the
    model of platform/dos/unpack_decoder.S, given the bytes in the order
    read (the output here in the order written)."""
    out = bytearray()
    distance = 0
    i = 0
    while i < len(packed):
        kinds = packed[i]
        i += 1
        for bit in range(8):
            if kinds >> bit & 1:
                out.append(packed[i])
                i += 1
                continue
            token = packed[i]
            i += 1
            if token & 0x1F:
                distance = ((token & 0x1F) - 1) << 8 | packed[i]
                distance += 1
                i += 1
            length = (token >> 5) + MIN_COPY
            if token >> 5 == SHORT_LENGTHS:
                if packed[i] == END:
                    i += 1
                    break
                length += packed[i]
                i += 1
            for _ in range(length):
                out.append(out[-distance])
    return bytes(out)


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
    before = next((item[0] for item in reversed(first) if not isinstance(item, int)), 0)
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
