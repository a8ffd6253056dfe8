#!/usr/bin/env python3
"""Draws the small pictures of the map tools and writes them as PNG files
next to this script (run it again only to change them; the files are kept in
the repository):

  tool_pointer.png        the pointer of the measure tool's label cursor
  tool_vertex.png         the marker on a measured vertex (16 x 16)
  tool_delete.png         the delete button of the last measure label (11 x 11)
  callout_small.png       the callouts' 10 x 10 picture
  radius_pageback.png     the background of the radius title

Pictures that the program draws with a key colour (the first three) are
opaque with 0xFF00FF where they are transparent; the others have alpha.

usage: make_tool_images.py
"""
import math
import os
import struct
import zlib

KEY = (255, 0, 255, 255)
HERE = os.path.dirname(os.path.abspath(__file__))


def png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(data)


def canvas(w, h, fill):
    return [[fill for _ in range(w)] for _ in range(h)]


def coverage(w, h, inside, samples=4):
    """The share of each pixel for which inside(x, y) holds (supersampled)."""
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            n = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                        n += 1
            row.append(n / (samples * samples))
        out.append(row)
    return out


def over(dst, colour, share):
    """colour (r, g, b, a) with share in [0, 1] over dst (non-premultiplied)."""
    a = colour[3] / 255 * share
    if a <= 0:
        return dst
    da = dst[3] / 255
    oa = a + da * (1 - a)
    if oa <= 0:
        return (0, 0, 0, 0)
    c = tuple(round((colour[i] * a + dst[i] * da * (1 - a)) / oa) for i in range(3))
    return c + (round(oa * 255),)


def paint(img, colour, inside, samples=4):
    cov = coverage(len(img[0]), len(img), inside, samples)
    for y, row in enumerate(img):
        for x in range(len(row)):
            row[x] = over(row[x], colour, cov[y][x])


def keyed(img, colour, inside):
    """Hard-edged painting for the key-coloured pictures."""
    for y, row in enumerate(img):
        for x in range(len(row)):
            if inside(x + 0.5, y + 0.5):
                row[x] = colour


def in_polygon(pts):
    def f(x, y):
        c = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return f


def near_segment(ax, ay, bx, by, half):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= half
    return f


def ring(cx, cy, r, half):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= half


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def main():
    # The pointer: a classic arrow with its tip at (0, 0), white with a black edge.
    arrow = [(0, 0), (0, 16), (4, 12), (7, 18), (9, 17), (6, 11), (11, 11)]
    inner = [(1, 2.4), (1, 13.6), (4.3, 10.3), (7.4, 16.6), (7.7, 16.4), (4.6, 10), (8.6, 10)]
    img = canvas(12, 19, KEY)
    keyed(img, (0, 0, 0, 255), in_polygon(arrow))
    keyed(img, (255, 255, 255, 255), in_polygon(inner))
    png("tool_pointer.png", 12, 19, img)

    # The vertex marker: a green dot with a dark ring.
    img = canvas(16, 16, KEY)
    keyed(img, (0, 96, 0, 255), disc(8, 8, 4.5))
    keyed(img, (0, 220, 0, 255), disc(8, 8, 3.0))
    png("tool_vertex.png", 16, 16, img)

    # The delete button: a red cross on white in a grey square.
    img = canvas(11, 11, (255, 255, 255, 255))
    for i in range(11):
        img[0][i] = img[10][i] = img[i][0] = img[i][10] = (128, 128, 128, 255)
    keyed(img, (200, 0, 0, 255), near_segment(3, 3, 8, 8, 0.8))
    keyed(img, (200, 0, 0, 255), near_segment(8, 3, 3, 8, 0.8))
    png("tool_delete.png", 11, 11, img)

    # The callouts' small picture: a dot.
    img = canvas(10, 10, (0, 0, 0, 0))
    paint(img, (0, 100, 0, 255), disc(5, 5, 3.5))
    png("callout_small.png", 10, 10, img)

    # The radius title's background: a pale panel with a thin green edge and
    # rounded corners (stretched to the title, the corners kept).
    w, h = 32, 24
    img = canvas(w, h, (0, 0, 0, 0))
    def rounded(inset, radius):
        def f(x, y):
            lx, ly, rx, ry = inset, inset, w - inset, h - inset
            cx = min(max(x, lx + radius), rx - radius)
            cy = min(max(y, ly + radius), ry - radius)
            return lx <= x <= rx and ly <= y <= ry and math.hypot(x - cx, y - cy) <= radius
        return f
    paint(img, (126, 165, 114, 255), rounded(0.5, 5))
    paint(img, (246, 250, 242, 235), rounded(1.5, 4))
    png("radius_pageback.png", w, h, img)


if __name__ == "__main__":
    main()
