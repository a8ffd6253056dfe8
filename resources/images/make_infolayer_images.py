#!/usr/bin/env python3
"""Draws the pictures of the map information layers and writes them as PNG
files next to this script (run it again only to change them; the files are
kept in the repository):

  infolayer_group.png       the group icon of an object marked by more blocks
                            than there are places around it (16 x 16)
  infolayer_arrow_<d>.png   the arrows that tie an icon to its object, one per
                            direction of the icon's place (south-east, south,
                            south-west, west, north-west, north, north-east,
                            east); each points back at the object
  infolayer_layers_16.png,
  infolayer_layers_32.png   the layers panel command (stacked sheets)
  infolayer_balloon_red.png,
  infolayer_balloon_yellow.png
                            the 16 x 16 balloon markers of directory blocks

All pictures have alpha; edges are drawn with 4 x 4 supersampling.

usage: make_infolayer_images.py
"""
import math

from make_tool_images import png  # the PNG writer (a path in this folder)

SS = 4  # samples per pixel side


def inside_polygon(x, y, poly):
    hit = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]

    def fill(self, test, colour):
        """Composes colour over the pixels by the covered share of each."""
        r, g, b, a = colour
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if test(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                if not n:
                    continue
                cover = n / (SS * SS) * a / 255.0
                dr, dg, db, da = self.px[y][x]
                da_f = da / 255.0
                out_a = cover + da_f * (1 - cover)
                if out_a <= 0:
                    continue
                mix = lambda s, d: (s * cover + d * da_f * (1 - cover)) / out_a
                self.px[y][x] = (round(mix(r, dr)), round(mix(g, dg)), round(mix(b, db)),
                                 round(out_a * 255))

    def polygon(self, poly, colour):
        self.fill(lambda x, y: inside_polygon(x, y, poly), colour)

    def circle(self, cx, cy, radius, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, colour)

    def save(self, name):
        png(name, self.w, self.h, self.px)


def grow(poly, by):
    """The polygon moved outward from its centre by `by` pixels."""
    cx = sum(p[0] for p in poly) / len(poly)
    cy = sum(p[1] for p in poly) / len(poly)
    out = []
    for x, y in poly:
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy) or 1
        out.append((x + dx / d * by, y + dy / d * by))
    return out


OUTLINE = (255, 255, 255, 255)
ARROW = (46, 94, 46, 255)


def arrow(name, w, h, tip, base_a, base_b):
    c = Canvas(w, h)
    poly = [tip, base_a, base_b]
    c.polygon(grow(poly, 0.9), OUTLINE)
    c.polygon(poly, ARROW)
    c.save(name)


def arrows():
    # Straight arrows are 7 x 8 (south, north) or 8 x 7 (west, east) and
    # point at the object's side; diagonal ones are 7 x 7 and point at
    # their corner.
    arrow("infolayer_arrow_s.png", 7, 8, (3.5, 0.3), (0.6, 7.7), (6.4, 7.7))
    arrow("infolayer_arrow_n.png", 7, 8, (3.5, 7.7), (0.6, 0.3), (6.4, 0.3))
    arrow("infolayer_arrow_w.png", 8, 7, (7.7, 3.5), (0.3, 0.6), (0.3, 6.4))
    arrow("infolayer_arrow_e.png", 8, 7, (0.3, 3.5), (7.7, 0.6), (7.7, 6.4))
    arrow("infolayer_arrow_se.png", 7, 7, (0.3, 0.3), (6.7, 2.6), (2.6, 6.7))
    arrow("infolayer_arrow_sw.png", 7, 7, (6.7, 0.3), (0.3, 2.6), (4.4, 6.7))
    arrow("infolayer_arrow_nw.png", 7, 7, (6.7, 6.7), (0.3, 4.4), (4.4, 0.3))
    arrow("infolayer_arrow_ne.png", 7, 7, (0.3, 6.7), (2.6, 0.3), (6.7, 4.4))


def balloon(name, fill, edge):
    c = Canvas(16, 16)
    tail = [(5.2, 10.5), (10.8, 10.5), (8, 15.6)]
    c.circle(8, 6.5, 6.2, edge)
    c.polygon(tail, edge)
    c.circle(8, 6.5, 5.0, fill)
    c.polygon([(6.2, 10.2), (9.8, 10.2), (8, 13.9)], fill)
    c.circle(8, 6.5, 1.9, (255, 255, 255, 255))
    c.save(name)


def group_icon():
    # Three small balloons behind each other and a plus: "more".
    c = Canvas(16, 16)
    for cx, colour in ((5.0, (120, 140, 120, 255)), (8.0, (90, 150, 90, 255)),
                       (11.0, (46, 110, 46, 255))):
        c.circle(cx, 6.0, 4.4, (255, 255, 255, 255))
        c.circle(cx, 6.0, 3.5, colour)
    c.circle(11.5, 11.5, 4.3, (255, 255, 255, 255))
    c.circle(11.5, 11.5, 3.4, (200, 60, 40, 255))
    c.polygon([(9.3, 10.9), (13.7, 10.9), (13.7, 12.1), (9.3, 12.1)], (255, 255, 255, 255))
    c.polygon([(10.9, 9.3), (12.1, 9.3), (12.1, 13.7), (10.9, 13.7)], (255, 255, 255, 255))
    c.save("infolayer_group.png")


def layers_icon(size):
    c = Canvas(size, size)
    s = size / 16.0
    colours = ((150, 180, 150, 255), (100, 160, 100, 255), (46, 120, 46, 255))
    for i, colour in enumerate(colours):
        y = (10.5 - i * 3.0) * s
        sheet = [(1.0 * s, y), (8 * s, y - 3.5 * s), (15 * s, y), (8 * s, y + 3.5 * s)]
        c.polygon(grow(sheet, 0.8 * s), (255, 255, 255, 255))
        c.polygon(sheet, colour)
    c.save("infolayer_layers_%d.png" % size)


if __name__ == "__main__":
    arrows()
    group_icon()
    layers_icon(16)
    layers_icon(32)
    balloon("infolayer_balloon_red.png", (215, 45, 35, 255), (120, 20, 15, 255))
    balloon("infolayer_balloon_yellow.png", (250, 205, 40, 255), (150, 110, 10, 255))
