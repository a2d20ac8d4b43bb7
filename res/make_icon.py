#!/usr/bin/env python3
"""Turn the icon's text pixel map into a .ico file.

    make_icon.py MAP ICO           write ICO from MAP
    make_icon.py --check MAP ICO   exit 1 unless ICO is exactly what MAP makes

The result holds one image: 32 x 32, 16 colours (4 bits per pixel, one
plane) with an AND mask, 744 bytes. The build uses the committed .ico, so
it does not need Python; run this after editing the map and commit both.
"""

import struct
import sys

SIZE = 32
COLOURS = 16
HEADER_BYTES = 40
XOR_ROW_BYTES = SIZE * 4 // 8          # already a multiple of 4
AND_ROW_BYTES = SIZE // 8              # likewise
IMAGE_BYTES = (HEADER_BYTES + COLOURS * 4
               + SIZE * XOR_ROW_BYTES + SIZE * AND_ROW_BYTES)


class MapError(Exception):
    pass


def parse_map(text):
    """Returns (palette of 16 (r, g, b), rows of (index, masked) per pixel)."""
    palette = [(0, 0, 0)] * COLOURS
    keys = {}                           # key -> (index, masked)
    used_indices = set()
    rows = []
    in_pixels = False
    for number, line in enumerate(text.splitlines(), 1):
        where = "line %d" % number
        if in_pixels:
            if not line.strip() or line.startswith("#"):
                continue
            row = line.rstrip()
            if len(row) != SIZE:
                raise MapError("%s: %d pixels, want %d" % (where, len(row), SIZE))
            out = []
            for ch in row:
                if ch not in keys:
                    raise MapError("%s: no colour for key %r" % (where, ch))
                out.append(keys[ch])
            rows.append(out)
            continue
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "colour" and len(words) == 6:
            key = words[1]
            try:
                index, r, g, b = (int(w) for w in words[2:])
            except ValueError:
                raise MapError("%s: numbers expected" % where)
            if len(key) != 1 or key in keys:
                raise MapError("%s: key %r is not one new character" % (where, key))
            if not 0 <= index < COLOURS or index in used_indices:
                raise MapError("%s: index %d taken or out of range" % (where, index))
            if not all(0 <= v <= 255 for v in (r, g, b)):
                raise MapError("%s: colour out of range" % where)
            palette[index] = (r, g, b)
            keys[key] = (index, False)
            used_indices.add(index)
        elif words[0] == "transparent" and len(words) == 2:
            key = words[1]
            if len(key) != 1 or key in keys:
                raise MapError("%s: key %r is not one new character" % (where, key))
            keys[key] = (0, True)
        elif words == ["pixels"]:
            in_pixels = True
        else:
            raise MapError("%s: not understood: %s" % (where, line.strip()))
    if len(rows) != SIZE:
        raise MapError("%d rows of pixels, want %d" % (len(rows), SIZE))
    # A masked pixel leaves the screen as it is only if its colour is black.
    if palette[0] != (0, 0, 0):
        raise MapError("palette index 0 must be black")
    return palette, rows


def build_ico(palette, rows):
    image = struct.pack("<IiiHHIIiiII",
                        HEADER_BYTES, SIZE, 2 * SIZE,   # height counts the mask too
                        1, 4, 0,                        # planes, bpp, BI_RGB
                        SIZE * (XOR_ROW_BYTES + AND_ROW_BYTES),
                        0, 0, 0, 0)
    for r, g, b in palette:
        image += bytes((b, g, r, 0))
    xor_bits = bytearray()
    and_bits = bytearray()
    for row in reversed(rows):                          # bitmaps are bottom-up
        for x in range(0, SIZE, 2):
            xor_bits.append(row[x][0] << 4 | row[x + 1][0])
        for x in range(0, SIZE, 8):
            byte = 0
            for bit in range(8):
                if row[x + bit][1]:
                    byte |= 0x80 >> bit
            and_bits.append(byte)
    image += xor_bits + and_bits
    assert len(image) == IMAGE_BYTES

    directory = struct.pack("<HHH", 0, 1, 1)            # reserved, type icon, count
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, COLOURS, 0, 1, 4,
                        len(image), len(directory) + 16)
    return directory + entry + image


def main(argv):
    check = len(argv) == 4 and argv[1] == "--check"
    if not check and len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    map_path, ico_path = argv[-2], argv[-1]
    try:
        with open(map_path, encoding="ascii") as f:
            ico = build_ico(*parse_map(f.read()))
    except MapError as e:
        sys.stderr.write("%s: %s\n" % (map_path, e))
        return 1
    if check:
        with open(ico_path, "rb") as f:
            if f.read() != ico:
                sys.stderr.write("%s is not what %s makes; run %s %s %s\n"
                                 % (ico_path, map_path, argv[0], map_path, ico_path))
                return 1
        return 0
    with open(ico_path, "wb") as f:
        f.write(ico)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
