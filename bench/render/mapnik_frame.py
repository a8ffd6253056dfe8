#!/usr/bin/python3
"""The peer of the map frames: the geometry of a Norv city file drawn with
Mapnik (python3-mapnik, AGG), timed frame by frame.

The geometry comes from the city file through `norv-inspect mapvalues`, one
map table at a time (the shapes and the names), and goes into Mapnik memory
datasources; nothing is read from the file during the frames.  Each table is
drawn as the city writer's default styles draw it (fills and outlines of the
areas, the 2 mm street pen, the stop symbols, the logo balloons with their
leaders) and labelled with the same fonts and sizes, each layer and its labels
only at the scales at which the Norv project shows them.  Labels may overlap,
as in Norv, which paints them without a collision test.

    mapnik_frame.py --inspect NORV_INSPECT --city FILE --extent MINX,MINY,MAXX,MAXY
                    --size WxH [--repeat N] [--out PNG] [--cache DIR]

The extent is drawn once and then N more times (default 5); the median of
those N frames is printed as "frame_ms=<ms>" on standard error, as
`norv-inspect render --repeat N` does.  With --cache the exported geometry is
kept in DIR (named after the city file's size and time) for later runs.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time

import mapnik

# The writer's project (tools/citywriter/map_tables_writer.cpp): half a metre
# a map unit, and per table the scale below which its objects and its labels
# are drawn (None: always).
UNIT_METRES = 0.5
TABLES = {
    "district": {"objects": None, "labels": 200000},
    "water": {"objects": None, "labels": 0},
    "street": {"objects": None, "labels": 30000},
    "UMLRHOUS": {"objects": 200000, "labels": 6000},
    "railway": {"objects": None, "labels": None},
    "stop": {"objects": 60000, "labels": 15000},
    "logo": {"objects": 5000, "labels": 0},
}
# Drawing order of the project's layers; the logo layer comes last.
ORDER = ["district", "water", "street", "UMLRHOUS", "railway", "stop", "logo"]

MM = 96 / 25.4  # pixels per millimetre at 96 dpi


def unescape(text):
    """The text of norv-inspect's escaped form (\\\\, \\t, \\n, \\r)."""
    if "\\" not in text:
        return text
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_shape(text):
    """Parts of a shape line: (kind, orientation, points)."""
    parts = []
    for piece in text.split(" | ")[1:]:
        fields = piece.split(" ")
        kind = int(fields[0][1:])
        orientation = int(fields[1][1:])
        p = fields.index("P")
        points = [tuple(int(v) for v in xy.split(",")) for xy in fields[p + 1:]]
        parts.append((kind, orientation, points))
    return parts


def ring_wkt(points):
    return "(" + ",".join("%d %d" % xy for xy in points) + ")"


def geometries(parts):
    """WKT of a shape's areas, lines and points, and its balloons (anchor, picture)."""
    polygons, lines, points, balloons = [], [], [], []
    for kind, orientation, pts in parts:
        if not pts:
            continue
        if kind == 2 and len(pts) >= 3:
            if pts[0] != pts[-1]:
                pts = pts + [pts[0]]
            if orientation < 0 and polygons:
                polygons[-1].append(ring_wkt(pts))
            else:
                polygons.append([ring_wkt(pts)])
        elif kind == 1 and len(pts) >= 2:
            lines.append("(" + ",".join("%d %d" % xy for xy in pts) + ")")
        elif kind == 0:
            points.append("(%d %d)" % pts[0])
        elif kind == 4 and len(pts) >= 2:
            balloons.append((pts[0], pts[1]))
    wkt = []
    if polygons:
        wkt.append("MULTIPOLYGON(" + ",".join("(" + ",".join(p) + ")" for p in polygons) + ")")
    if lines:
        wkt.append("MULTILINESTRING(" + ",".join(lines) + ")")
    if points:
        wkt.append("MULTIPOINT(" + ",".join(points) + ")")
    return wkt, balloons


def export(inspect, city, cache):
    """Per table: a list of (oid, shape parts, name), from norv-inspect."""
    def run(*args):
        return subprocess.run([inspect, *args], check=True, capture_output=True,
                              text=True).stdout

    key = None
    if cache:
        st = os.stat(city)
        key = hashlib.sha1(("%s %d %d" % (os.path.abspath(city), st.st_size,
                                          st.st_mtime_ns)).encode()).hexdigest()[:16]
        os.makedirs(cache, exist_ok=True)
    tables = {}
    for line in run("maptables", city).splitlines():
        name = line.split("\t")[0]
        if name not in TABLES:
            continue
        texts = {}
        for kind in ("SHAPE", "name"):
            path = os.path.join(cache, "%s-%s-%s.txt" % (key, name, kind)) if cache else None
            if path and os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    texts[kind] = f.read()
            else:
                texts[kind] = run("mapvalues", city, name, kind)
                if path:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(texts[kind])
        names = {}
        for row in texts["name"].splitlines():
            oid, _, value = row.partition("\t")
            names[oid] = "" if value == "null" else unescape(value)
        rows = []
        for row in texts["SHAPE"].splitlines():
            oid, _, value = row.partition("\t")
            if value != "null":
                rows.append((oid, parse_shape(value), names.get(oid, "")))
        tables[name] = rows
    return tables


def styles_xml(scale):
    """The styles of the tables, as Mapnik XML; labels only where the scale shows them."""
    def labels(table):
        if os.environ.get("MAPNIK_FRAME_NO_LABELS"):
            return False
        rule = TABLES[table]["labels"]
        return rule is None or scale < rule

    def text(face, size_mm, colour, placement, extra=""):
        return ('<TextSymbolizer face-name="%s" size="%.2f" fill="%s" allow-overlap="true" '
                'avoid-edges="false" placement="%s" %s>[name]</TextSymbolizer>'
                % (face, size_mm * MM, colour, placement, extra))

    caption = lambda placement, extra="": text("DejaVu Sans Oblique", 1.8, "#3c3c3c",
                                               placement, extra)
    rules = {
        "district": ('<LineSymbolizer stroke="#000000" stroke-width="1"/>',
                     text("Liberation Serif Bold", 4, "#5a005a", "interior")),
        "water": ('<PolygonSymbolizer fill="#b4d2ff"/>'
                  '<LineSymbolizer stroke="#003cc8" stroke-width="1"/>', ""),
        "street": ('<LineSymbolizer stroke="#a0a0a0" stroke-width="%.2f" stroke-linecap="round" '
                   'stroke-linejoin="round"/>' % (2 * MM),
                   text("Liberation Sans Regular", 2.5, "#000000", "line")),
        "UMLRHOUS": ('<PolygonSymbolizer fill="#e6d2b4"/>'
                     '<LineSymbolizer stroke="#785a3c" stroke-width="1"/>', caption("interior")),
        "railway": ('<PolygonSymbolizer fill="#dcffdc"/>'
                    '<LineSymbolizer stroke="#008c00" stroke-width="1"/>', caption("interior")),
        "stop": ('<MarkersSymbolizer width="%.2f" height="%.2f" fill="#ffffff" stroke="#000080" '
                 'stroke-width="%.2f" allow-overlap="true" placement="point"/>'
                 % (4 * MM, 4 * MM, 0.3 * MM),
                 caption("point", 'dx="%.2f"' % (2 * MM))),
    }
    out = ["<Map>"]
    for table, (objects, label) in rules.items():
        out.append('<Style name="%s"><Rule>%s%s</Rule></Style>'
                   % (table, objects, label if labels(table) else ""))
    # Balloons: the leader, then the 24 x 16 picture at its end.
    out.append('<Style name="logo-leaders"><Rule><LineSymbolizer stroke="#007800" '
               'stroke-width="1"/></Rule></Style>')
    out.append('<Style name="logo"><Rule><MarkersSymbolizer marker-type="ellipse" width="24" '
               'height="16" fill="#e03030" stroke="#202020" stroke-width="1" '
               'allow-overlap="true" placement="point"/></Rule></Style>')
    out.append("</Map>")
    return "".join(out)


def build_map(tables, extent, width, height, scale):
    srs = "+proj=merc +a=6378137 +b=6378137 +units=m +no_defs"
    m = mapnik.Map(width, height, srs)
    mapnik.load_map_from_string(m, styles_xml(scale))
    m.background = mapnik.Color(255, 255, 255)
    for table in ORDER:
        rows = tables.get(table)
        rule = TABLES[table]
        if not rows or (rule["objects"] is not None and scale >= rule["objects"]):
            continue
        context = mapnik.Context()
        context.push("name")
        ds = mapnik.MemoryDatasource()
        leaders = mapnik.MemoryDatasource()
        fid = 1
        for oid, parts, name in rows:
            wkt, balloons = geometries(parts)
            if table == "logo":
                wkt = []  # the anchor part: the balloon is drawn below
            for w in wkt:
                f = mapnik.Feature(context, fid)
                fid += 1
                f.geometry = mapnik.Geometry.from_wkt(w)
                f["name"] = name
                ds.add_feature(f)
            for (ax, ay), (px, py) in balloons:
                f = mapnik.Feature(context, fid)
                fid += 1
                f.geometry = mapnik.Geometry.from_wkt(
                    "LINESTRING(%d %d,%d %d)" % (ax, ay, px, py))
                f["name"] = ""
                leaders.add_feature(f)
                f = mapnik.Feature(context, fid)
                fid += 1
                f.geometry = mapnik.Geometry.from_wkt("POINT(%d %d)" % (px, py))
                f["name"] = ""
                ds.add_feature(f)
        names = ["logo-leaders", "logo"] if table == "logo" else [table]
        sources = [leaders, ds] if table == "logo" else [ds]
        for style, source in zip(names, sources):
            layer = mapnik.Layer(style, srs)
            layer.datasource = source
            layer.styles.append(style)
            m.layers.append(layer)
    m.zoom_to_box(mapnik.Box2d(*extent))
    return m


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--inspect", required=True)
    a.add_argument("--city", required=True)
    a.add_argument("--extent", required=True)
    a.add_argument("--size", required=True)
    a.add_argument("--repeat", type=int, default=5)
    a.add_argument("--out")
    a.add_argument("--cache")
    o = a.parse_args()
    extent = [int(v) for v in o.extent.split(",")]
    width, height = (int(v) for v in o.size.split("x"))
    if len(extent) != 4 or extent[0] >= extent[2] or extent[1] >= extent[3]:
        sys.exit("error: the extent is empty")
    tables = export(o.inspect, o.city, o.cache)
    # The Norv scale of the view: the larger of the two axes' map units per
    # pixel, in millimetres of ground per millimetre of screen.
    units_per_pixel = max((extent[2] - extent[0]) / width, (extent[3] - extent[1]) / height)
    scale = units_per_pixel * MM * 1000 * UNIT_METRES
    m = build_map(tables, extent, width, height, scale)
    image = mapnik.Image(width, height)
    mapnik.render(m, image)
    frames = []
    for _ in range(max(1, o.repeat)):
        image = mapnik.Image(width, height)
        t0 = time.perf_counter()
        mapnik.render(m, image)
        frames.append((time.perf_counter() - t0) * 1000)
    if o.out:
        image.save(o.out, "png")
    print("frame_ms=%.3f" % statistics.median(frames), file=sys.stderr)


if __name__ == "__main__":
    main()
