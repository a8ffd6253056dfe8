#!/usr/bin/env python3
"""Takes the 32-pixel image of an Xcursor file (the cursors of Debian's
adwaita-icon-theme) and writes it as a PNG file; prints the hot spot.

usage: extract_cursor.py XCURSOR_FILE OUT.png
"""
import struct
import sys
import zlib

IMAGE_CHUNK = 0xFFFD0002


def read_images(data):
    magic, header, _version, ntoc = struct.unpack_from("<4sIII", data, 0)
    if magic != b"Xcur":
        raise ValueError("not an Xcursor file")
    images = []
    for i in range(ntoc):
        kind, nominal, pos = struct.unpack_from("<III", data, header + 12 * i)
        if kind != IMAGE_CHUNK:
            continue
        _size, _type, _sub, _ver, w, h, xhot, yhot, _delay = struct.unpack_from("<9I", data, pos)
        pixels = struct.unpack_from("<%dI" % (w * h), data, pos + 36)
        images.append((nominal, w, h, xhot, yhot, pixels))
    return images


def png(width, height, argb):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            p = argb[y * width + x]
            a = p >> 24
            r, g, b = (p >> 16) & 255, (p >> 8) & 255, p & 255
            if a:  # Xcursor pixels are premultiplied
                r, g, b = (min(255, c * 255 // a) for c in (r, g, b))
            rows += bytes((r, g, b, a))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    with open(sys.argv[1], "rb") as f:
        images = read_images(f.read())
    nominal, w, h, xhot, yhot, pixels = min(images, key=lambda i: abs(i[0] - 32))
    with open(sys.argv[2], "wb") as f:
        f.write(png(w, h, pixels))
    print("%d,%d" % (xhot, yhot))


if __name__ == "__main__":
    main()
