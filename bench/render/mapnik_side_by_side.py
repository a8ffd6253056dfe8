#!/usr/bin/python3
"""Draws a view of a city file with Mapnik, beside the map Norv draws of it.

The geometry is exported from the city file with `norv-inspect mapvalues`
(every shape and text field of the map tables the demo city's project
draws); Mapnik draws it in a style comparable to the demo's style library:
the same colours, line widths by street class growing with the scale by the
same rule (a pen's width times the symbol factor of its layer), street
names along the same label lines, house numbers, stops.  With
--side-by-side the Norv picture (`norv-inspect render`) and the Mapnik one
are put next to each other in one PNG.

    mapnik_side_by_side.py CITY EXTENT SIZE OUT.png [--inspect PATH] [--side-by-side OUT2.png]
    mapnik_side_by_side.py CITY --view NAME OUT.png ...   (a view of demo/views.txt)

Needs python3-mapnik (Debian) and, for --side-by-side, python3-cairo.
"""

import argparse
import os
import subprocess
import sys
import tempfile

try:
    import mapnik
except ImportError:
    sys.exit("mapnik_side_by_side: needs python3-mapnik (apt-get install python3-mapnik); "
             "run it with /usr/bin/python3")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SRS = "+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs"
PIXELS_PER_TENTH_MM = 96 / 25.4 / 10  # the screens Norv draws for (96 dpi)


# ---- the city file, through norv-inspect -----------------------------------

def inspect(tool, *args):
    out = subprocess.run([tool, *args], check=True, capture_output=True)
    return out.stdout.decode("utf-8")


def parse_shape(text):
    """'L64 | K1 O0 P x,y x,y | K2 ...' -> (layer, [(kind, points)])."""
    pieces = text.split(" | ")
    layer = int(pieces[0][1:])
    parts = []
    for piece in pieces[1:]:
        kind, points = None, []
        tokens = piece.split(" ")
        for i, t in enumerate(tokens):
            if t.startswith("K"):
                kind = int(t[1:])
            elif t == "P":
                for xy in tokens[i + 1:]:
                    x, y = xy.split(",")
                    points.append((int(x), int(y)))
                break
        parts.append((kind, points))
    return layer, parts


def load_table(tool, city, table, fields=("name",)):
    """{oid: {"layer", "parts", field...}} of one map table."""
    objects = {}
    for line in inspect(tool, "mapvalues", city, table, "SHAPE").splitlines():
        oid, _, shape = line.partition("\t")
        if not shape:
            continue
        layer, parts = parse_shape(shape)
        objects[int(oid)] = {"layer": layer, "parts": parts}
    for field in fields:
        for line in inspect(tool, "mapvalues", city, table, field).splitlines():
            oid, _, value = line.partition("\t")
            if int(oid) in objects:
                objects[int(oid)][field] = value
    return objects


# ---- the style: what the demo's project and style library say ----------------

def factor(scale, reference, scaled=True):
    """The symbol factor of a layer (ScaleSign with StartScale reference)."""
    if not scaled or scale == 0:
        return 1.0
    if reference > 0:
        return reference / scale
    return max(1.0, -reference / scale)


# Street classes by the layer ids of the street and casing tables:
# (casing colour, fill colour, casing width, fill width, casing and fill
# reference scales), the widths in tenths of a millimetre.
ROADS = {
    0: ((196, 146, 70), (255, 213, 128), 15, 9, -7333, -8889),      # highway
    1: ((200, 160, 90), (255, 234, 160), 18, 12, -13333, -17500),   # avenue
    2: ((190, 175, 150), (255, 248, 214), 15, 10, -11333, -14000),  # main street
    3: ((180, 174, 166), (255, 255, 255), 12, 7, 10000, 13571),     # street
    4: ((190, 185, 178), (255, 255, 255), 10, 5, 8000, 12000),      # lane
    5: ((180, 174, 166), (250, 250, 248), 12, 7, 10000, 13571),     # square
    6: ((190, 185, 178), (255, 255, 255), 10, 5, 6000, 9000),       # driveway
}
HIDE_ABOVE = {3: 60000, 4: 40000, 5: 60000, 6: 20000}
BLOCKS = {21: (238, 230, 216), 22: (238, 236, 232), 23: (241, 238, 218), 24: (232, 228, 238)}
TERRITORY = {31: (200, 232, 180), 32: (190, 222, 170), 33: (214, 226, 204), 34: (214, 236, 190),
             35: (236, 233, 228), 36: (240, 226, 214), 37: (176, 220, 160), 38: (232, 226, 236)}
BUILDINGS = [(232, 214, 190), (226, 222, 214), (226, 204, 176), (218, 210, 200), (242, 204, 170),
             (240, 196, 196), (246, 214, 200), (206, 200, 214), (210, 208, 204), (246, 228, 160),
             (236, 190, 160), (236, 200, 206), (220, 210, 180)]
# Label bands: layer -> (start, end scale, font height, growing reference, bold).
LABELS = {91: (45000, 14000, 30, None, True), 92: (14000, 4200, 30, None, True),
          93: (4200, 1500, 32, -3200, False), 94: (1500, 0, 52, None, False),
          95: (45000, 4200, 34, None, False), 96: (4200, 0, 40, None, False)}


def visible(scale, start, end):
    return (start == 0 or scale < start) and (end == 0 or scale > end)


def wkt(kind, points):
    coords = ", ".join("%d %d" % p for p in points)
    if kind == 2:
        return "POLYGON((%s, %d %d))" % (coords, points[0][0], points[0][1])
    if kind in (0, 4):
        return "POINT(%d %d)" % points[0]
    return "LINESTRING(%s)" % coords


def datasource(objects, keep, fields=("name",)):
    ctx = mapnik.Context()
    for f in fields:
        ctx.push(f)
    ds = mapnik.MemoryDatasource()
    n = 0
    for oid, o in objects.items():
        for kind, points in o["parts"]:
            if not points or not keep(o, kind):
                continue
            if kind == 2 and len(points) < 3:
                continue
            if kind in (1, 3) and len(points) < 2:
                continue
            n += 1
            f = mapnik.Feature(ctx, n)
            f.geometry = mapnik.Geometry.from_wkt(wkt(kind, points))
            for field in fields:
                f[field] = o.get(field, "")
            ds.add_feature(f)
    return ds


def hexc(colour):
    return "#%02x%02x%02x" % colour


def polygon(colour, outline=None, width=1.0):
    out = '<PolygonSymbolizer fill="%s"/>' % hexc(colour)
    if outline:
        out += '<LineSymbolizer stroke="%s" stroke-width="%.2f"/>' % (hexc(outline), width)
    return out


def line(colour, width, dash=None, cap="round"):
    out = '<LineSymbolizer stroke="%s" stroke-width="%.2f" stroke-linecap="%s" stroke-linejoin="round"' % (
        hexc(colour), max(1.0, width), cap)
    if dash:
        out += ' stroke-dasharray="%.1f,%.1f"' % dash
    return out + "/>"


def text(colour, size, face, placement="line"):
    return ('<TextSymbolizer face-name="%s" size="%.1f" fill="%s" placement="%s" allow-overlap="true">'
            "[name]</TextSymbolizer>" % (face, size, hexc(colour), placement))


class layers:
    """Styles as Mapnik XML and layers of in-memory features, drawn in order."""

    def __init__(self):
        self.items = []

    def add(self, name, ds, symbolizers):
        self.items.append((name, ds, symbolizers))

    def map(self, w, h):
        m = mapnik.Map(w, h, SRS)
        xml = '<Map srs="%s" background-color="#ffffff">' % SRS
        for name, ds, sym in self.items:
            xml += '<Style name="%s"><Rule>%s</Rule></Style>' % (name, sym)
        xml += "</Map>"
        mapnik.load_map_from_string(m, xml)
        for name, ds, sym in self.items:
            layer = mapnik.Layer(name, SRS)
            layer.datasource = ds
            layer.styles.append(name)
            m.layers.append(layer)
        return m


def build_map(tool, city, extent, size):
    x0, y0, x1, y1 = extent
    w, h = size
    scale = (x1 - x0) / w * 37.795  # centimetres a pixel to the scale denominator (96 dpi)
    out = layers()

    def within(o, kind):
        for k, pts in o["parts"]:
            for x, y in pts:
                if x0 - 20000 <= x <= x1 + 20000 and y0 - 20000 <= y <= y1 + 20000:
                    return True
        return False

    def of_layer(layer):
        return lambda o, k: o["layer"] == layer and within(o, k)

    px = lambda tenths, f=1.0: tenths * PIXELS_PER_TENTH_MM * f
    districts = load_table(tool, city, "UMLRADM0")
    out.add("town", datasource(districts, within), polygon((245, 243, 237)))
    blocks = load_table(tool, city, "UMLRKVRT", ())
    for layer, colour in BLOCKS.items():
        out.add("blocks%d" % layer, datasource(blocks, of_layer(layer), ()), polygon(colour))
    territory = load_table(tool, city, "UMLRTERR")
    for layer, colour in TERRITORY.items():
        outline = (140, 190, 120) if layer in (31, 34, 37) else None
        out.add("territory%d" % layer, datasource(territory, of_layer(layer)), polygon(colour, outline))
    water = load_table(tool, city, "UMLRVODA")
    out.add("water", datasource(water, within), polygon((166, 206, 240), (110, 160, 210), 1))
    streets = load_table(tool, city, "UMLRULIC")
    casings = load_table(tool, city, "UMLRULOB", ())
    order = sorted(ROADS.items(), key=lambda kv: (kv[0] not in (3, 4, 6), kv[0] == 5))
    for k, (cc, fc, cw, fw, cr, fr) in order:
        if visible(scale, HIDE_ABOVE.get(k, 0), 0):
            out.add("casing%d" % k, datasource(casings, of_layer(51 + k), ()), line(cc, px(cw, factor(scale, cr))))
    out.add("bridges", datasource(casings, of_layer(58), ()), line((90, 90, 90), px(20, factor(scale, -15000))))
    for k, (cc, fc, cw, fw, cr, fr) in order:
        if visible(scale, HIDE_ABOVE.get(k, 0), 0):
            out.add("fill%d" % k, datasource(streets, of_layer(61 + k)), line(fc, px(fw, factor(scale, fr))))
    railway = load_table(tool, city, "UMLRJDLN")
    f = factor(scale, -12000)
    out.add("railway", datasource(railway, within),
            line((40, 40, 40), px(12, f), cap="butt") +
            line((255, 255, 255), px(6, f), (px(50, f), px(50, f)), "butt"))
    buildings = load_table(tool, city, "UMLRHOUS")
    for kind, colour in enumerate(BUILDINGS):
        start = 9000 if kind == 1 else 11000 if kind == 0 else 80000
        if not visible(scale, start, 0):
            continue
        sym = polygon(colour, (168, 148, 126))
        if scale < 3500 and kind != 1:
            sym += text((110, 86, 62), px(42, factor(scale, -2000)) / 1.117, "Liberation Sans Regular", "interior")
        out.add("buildings%d" % kind, datasource(buildings, of_layer(71 + kind)), sym)
    out.add("boundaries", datasource(districts, within), line((150, 80, 170), px(7), (px(60), px(40)), "butt"))
    if scale < 7000:
        stops = load_table(tool, city, "UMLROSTP")
        d = px(34)
        out.add("stops", datasource(stops, within),
                '<MarkersSymbolizer fill="#1e5ac8" stroke="#ffffff" stroke-width="1.5" width="%.1f" '
                'height="%.1f" allow-overlap="true"/>' % (d, d))
    labels = load_table(tool, city, "UMLRNADP")
    for layer, (start, end, height, reference, bold) in LABELS.items():
        if not visible(scale, start, end):
            continue
        fl = factor(scale, reference, reference is not None)
        water_label = layer >= 95
        colour = (40, 100, 170) if water_label else (50, 50, 50)
        face = "Liberation Sans " + ("Italic" if water_label else "Bold" if bold else "Regular")
        out.add("labels%d" % layer, datasource(labels, of_layer(layer)), text(colour, px(height, fl) / 1.117, face))
    if visible(scale, 60000, 9000):
        out.add("district names", datasource(districts, within),
                text((130, 90, 140), px(55) / 1.117, "Liberation Serif Bold", "interior"))
    m = out.map(w, h)
    m.zoom_to_box(mapnik.Box2d(x0, y0, x1, y1))
    return m


def views():
    out = {}
    with open(os.path.join(ROOT, "demo", "views.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and not parts[0].startswith("#"):
                out[parts[0]] = (tuple(int(v) for v in parts[1].split(",")),
                                 tuple(int(v) for v in parts[2].split("x")))
    return out


def side_by_side(left, right, out):
    try:
        import cairo
    except ImportError:
        sys.exit("mapnik_side_by_side: --side-by-side needs python3-cairo")
    a = cairo.ImageSurface.create_from_png(left)
    b = cairo.ImageSurface.create_from_png(right)
    gap = 12
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, a.get_width() + gap + b.get_width(),
                           max(a.get_height(), b.get_height()))
    cr = cairo.Context(s)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.set_source_surface(a, 0, 0)
    cr.paint()
    cr.set_source_surface(b, a.get_width() + gap, 0)
    cr.paint()
    s.write_to_png(out)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("city")
    p.add_argument("extent", nargs="?", help="MINX,MINY,MAXX,MAXY in map units")
    p.add_argument("size", nargs="?", help="WxH")
    p.add_argument("out")
    p.add_argument("--view", help="a view of demo/views.txt instead of EXTENT and SIZE")
    p.add_argument("--inspect", default=os.path.join(ROOT, "build", "bin", "norv-inspect"))
    p.add_argument("--side-by-side", dest="side", help="also write Norv's picture beside Mapnik's here")
    a = p.parse_args()
    if a.view:
        if a.view not in views():
            sys.exit("mapnik_side_by_side: no view %s in demo/views.txt" % a.view)
        extent, size = views()[a.view]
    else:
        if not a.extent or not a.size:
            p.error("give EXTENT and SIZE, or --view")
        extent = tuple(int(v) for v in a.extent.split(","))
        size = tuple(int(v) for v in a.size.lower().split("x"))
    m = build_map(a.inspect, a.city, extent, size)
    mapnik.render_to_file(m, a.out, "png")
    print("wrote", a.out)
    if a.side:
        with tempfile.TemporaryDirectory() as d:
            norv = os.path.join(d, "norv.png")
            subprocess.run([a.inspect, "render", a.city, "--extent", ",".join(map(str, extent)),
                            "--size", "%dx%d" % size, "--aa", "--out", norv], check=True,
                           capture_output=True)
            side_by_side(norv, a.out, a.side)
        print("wrote", a.side)


if __name__ == "__main__":
    main()
