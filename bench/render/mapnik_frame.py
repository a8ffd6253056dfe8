#!/usr/bin/python3
"""The peer of the map frames: a generated city's map drawn with Mapnik
(python3-mapnik, AGG), timed frame by frame.

Shares the Mapnik drawing of mapnik_side_by_side.py: the geometry comes from
the city file through `norv-inspect mapvalues` (shapes and names) into Mapnik
memory datasources, so nothing is read from the file during the frames.  Each
map table of a generated city (norv-mkcity --size) is drawn as the city
writer's default style library draws it: the area fills and outlines, the
2 mm street pen, the stop symbols, the logo balloons (leader and a 24 x 16
picture) and labels in the same fonts and sizes, each layer and its labels
only at the scales at which the city's project shows them.  Labels may
overlap, as in Norv, which paints them without a collision test.  With
MAPNIK_FRAME_NO_LABELS set, no label is drawn (geometry only).

    mapnik_frame.py --inspect NORV_INSPECT --city FILE --extent MINX,MINY,MAXX,MAXY
                    --size WxH [--repeat N] [--out PNG] [--cache DIR]

The extent is drawn once and then N more times (default 5); the median of
those N frames is printed as "frame_ms=<ms>" on standard error, as
`norv-inspect render --repeat N` does.  With --cache the exported geometry is
kept in DIR (named after the city file's path, size and time) for later runs.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time

import mapnik

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapnik_side_by_side as drawing  # noqa: E402

# The writer's project (tools/citywriter/map_tables_writer.cpp): half a metre
# a map unit, and per table the scale below which its objects and its labels
# are drawn (None: always, 0: never).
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


def cached_inspect(city, cache):
    """norv-inspect's output, kept in the cache directory for later runs."""
    if not cache:
        return drawing.inspect
    st = os.stat(city)
    key = hashlib.sha1(("%s %d %d" % (os.path.abspath(city), st.st_size,
                                      st.st_mtime_ns)).encode()).hexdigest()[:16]
    os.makedirs(cache, exist_ok=True)

    def run(tool, *args):
        path = os.path.join(cache, "%s-%s.txt" % (key, "-".join(args[2:]) or args[0]))
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return f.read()
        out = subprocess.run([tool, *args], check=True, capture_output=True).stdout
        text = out.decode("utf-8")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return text
    return run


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


def styles(scale):
    """The Mapnik symbolizers of each table: its objects, and its labels
    where the scale shows them."""
    def labels(table):
        if os.environ.get("MAPNIK_FRAME_NO_LABELS"):
            return False
        rule = TABLES[table]["labels"]
        return rule is None or scale < rule

    def caption(placement):
        return drawing.text((60, 60, 60), 1.8 * MM, "DejaVu Sans Oblique", placement)

    sym = {
        "district": (drawing.line((0, 0, 0), 1.0, cap="butt"),
                     drawing.text((90, 0, 90), 4 * MM, "Liberation Serif Bold", "interior")),
        "water": (drawing.polygon((180, 210, 255), (0, 60, 200), 1.0), ""),
        "street": (drawing.line((160, 160, 160), 2 * MM),
                   drawing.text((0, 0, 0), 2.5 * MM, "Liberation Sans Regular", "line")),
        "UMLRHOUS": (drawing.polygon((230, 210, 180), (120, 90, 60), 1.0), caption("interior")),
        "railway": (drawing.polygon((220, 255, 220), (0, 140, 0), 1.0), caption("interior")),
        "stop": ('<MarkersSymbolizer width="%.2f" height="%.2f" fill="#ffffff" stroke="#000080" '
                 'stroke-width="%.2f" allow-overlap="true" placement="point"/>'
                 % (4 * MM, 4 * MM, 0.3 * MM), caption("point")),
    }
    return {t: objects + (label if labels(t) else "") for t, (objects, label) in sym.items()}


def balloons(objects):
    """The logo balloons (kind 4: anchor, picture): leaders and pictures."""
    ctx = mapnik.Context()
    leaders, pictures = mapnik.MemoryDatasource(), mapnik.MemoryDatasource()
    n = 0
    for o in objects.values():
        for kind, points in o["parts"]:
            if kind != 4 or len(points) < 2:
                continue
            (ax, ay), (px, py) = points[0], points[1]
            for ds, wkt in ((leaders, "LINESTRING(%d %d,%d %d)" % (ax, ay, px, py)),
                            (pictures, "POINT(%d %d)" % (px, py))):
                n += 1
                f = mapnik.Feature(ctx, n)
                f.geometry = mapnik.Geometry.from_wkt(wkt)
                ds.add_feature(f)
    return leaders, pictures


def build_map(tool, city, extent, width, height, scale):
    out = drawing.layers()
    sym = styles(scale)
    for table in ORDER:
        rule = TABLES[table]
        if rule["objects"] is not None and scale >= rule["objects"]:
            continue
        objects = drawing.load_table(tool, city, table)
        for o in objects.values():
            o["name"] = unescape(o.get("name", ""))
            if o["name"] == "null":
                o["name"] = ""
        if table == "logo":
            leaders, pictures = balloons(objects)
            out.add("logo-leaders", leaders, drawing.line((0, 120, 0), 1.0))
            out.add("logo", pictures,
                    '<MarkersSymbolizer marker-type="ellipse" width="24" height="16" '
                    'fill="#e03030" stroke="#202020" stroke-width="1" allow-overlap="true" '
                    'placement="point"/>')
            continue
        out.add(table, drawing.datasource(objects, lambda o, k: k in (0, 1, 2)), sym[table])
    m = out.map(width, height)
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
    drawing.inspect = cached_inspect(o.city, o.cache)
    # The Norv scale of the view: the larger of the two axes' map units per
    # pixel, in millimetres of ground per millimetre of screen.
    units_per_pixel = max((extent[2] - extent[0]) / width, (extent[3] - extent[1]) / height)
    scale = units_per_pixel * MM * 1000 * UNIT_METRES
    m = build_map(o.inspect, o.city, extent, width, height, scale)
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
