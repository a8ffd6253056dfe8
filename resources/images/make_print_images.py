#!/usr/bin/env python3
"""Draws the pictures of the printed sheets and writes them as PNG files next
to this script (run it again only to change them; the files are kept in the
repository):

  print_logo.png      the logo at the left of every page's header (709 x 281,
                      a 600 dpi picture: about 30 x 12 mm; its base line, where
                      the title's text stands, is 162 pixels below its top)
  print_comment.png   the picture beside the user's comment (236 x 236)
  print_callout.png   the marker of a callout printed as a number (236 x 236)

usage: make_print_images.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GREEN = (0x37, 0x80, 0x68)
GOLD = (0xE0, 0xA8, 0x30)


def png(path, width, height, pixels):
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
    with open(path, "wb") as f:
        f.write(data)


def draw(width, height, shade, samples=3):
    """shade(x, y) -> (r, g, b, a) or None; supersampled for smooth edges."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = shade(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = samples * samples
            a = acc[3] / n
            if a <= 0:
                row.append((255, 255, 255, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                            round(a * 255)))
        rows.append(row)
    return rows


def logo(x, y):
    # A folded map sheet of three panels with a gold pin, then three bars
    # of the name's place standing on the base line (y = 162).
    if 20 <= x <= 250 and 30 <= y <= 250:
        panel = int((x - 20) // 77)
        skew = 14 if panel % 2 else 0
        if 30 + skew <= y <= 236 + skew:
            base = [GREEN, (0x4A, 0x9C, 0x80), GREEN][min(panel, 2)]
            if abs((y - 60) - 0.6 * (x - 20)) < 5:
                return (255, 255, 255, 255)
            return base + (255,)
    d = math.hypot(x - 150, y - 95)
    if d < 38:
        return GOLD + (255,) if d > 14 else (255, 255, 255, 255)
    for i, (left, right) in enumerate(((290, 690), (290, 600), (290, 650))):
        top = 96 + i * 44 - 30
        if i == 1 and left <= x <= right and top <= y <= 162:
            return GREEN + (255,)
        if i != 1 and left <= x <= right and top <= y <= top + 22 and i == 0:
            return (0x99, 0x99, 0x99, 255)
        if i == 2 and left <= x <= right and 190 <= y <= 212:
            return (0x99, 0x99, 0x99, 255)
    return None


def comment(x, y):
    # A sheet of notes with a folded corner and four lines.
    if 30 <= x <= 206 and 20 <= y <= 216:
        if x - 30 + (216 - y) < 0:
            return None
        if x > 166 and y < 60 and (x - 166) > (y - 20):
            return (0xCC, 0xCC, 0xCC, 255) if (x - 166) - (y - 20) < 40 else None
        if 52 <= x <= 184 and any(abs(y - ly) < 5 for ly in (80, 112, 144, 176)):
            return GREEN + (255,)
        edge = min(x - 30, 206 - x, y - 20, 216 - y)
        return (0x66, 0x66, 0x66, 255) if edge < 5 else (255, 255, 255, 255)
    return None


def callout(x, y):
    # A round marker with a white ring.
    d = math.hypot(x - 118, y - 118)
    if d < 110:
        return (255, 255, 255, 255) if 78 < d < 94 else GREEN + (255,)
    return None


png(os.path.join(HERE, "print_logo.png"), 709, 281, draw(709, 281, logo, 2))
png(os.path.join(HERE, "print_comment.png"), 236, 236, draw(236, 236, comment))
png(os.path.join(HERE, "print_callout.png"), 236, 236, draw(236, 236, callout))
