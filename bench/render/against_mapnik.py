#!/usr/bin/python3
"""Map frames of Norv and of Mapnik side by side, on the same generated cities.

For each city size (norv-mkcity --seed 11 --size N) and each view (the whole
city, a district of 1/16 of its area, and a street view of 1.1 map units a
pixel, about 1:2,000, which is 1/400 of the area of the largest city, so
that it holds about as much at every size; all centred and at 1920 x 1080),
the script draws the view with `norv-inspect render` (plain and
anti-aliased) and with mapnik_frame.py (the same geometry, exported through
`norv-inspect mapvalues`), each reporting the median of its own frame times.
The runs alternate, round after round, so that both see the same load; the
figures printed are the medians over the rounds, and the ratio is Norv's over
Mapnik's.  Both sides draw each view twice: with the labels Norv draws at
that scale, and without any label ("geometry only": Norv's
`render --no-labels`, and Mapnik's frames with MAPNIK_FRAME_NO_LABELS), so
that each ratio compares the same layers drawn.

    against_mapnik.py [--bin DIR] [--sizes 4000,16000,64000] [--rounds 5]
                      [--repeat 5] [--work DIR]

Ends with the street view's Norv frames over the city sizes (largest over
smallest).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 1920, 1080


def frame_ms(cmd, env=None):
    r = subprocess.run(cmd, capture_output=True, text=True, env=env)
    for line in (r.stderr + r.stdout).splitlines():
        if line.startswith("frame_ms="):
            return float(line.split("=", 1)[1])
    sys.exit("error: no frame time from %s:\n%s" % (" ".join(cmd), r.stderr))


def city_extent(inspect, city):
    """The base city's extent (its districts and river), grown to the frame's aspect."""
    xs, ys = [], []
    for table in ("district", "water"):
        out = subprocess.run([inspect, "mapvalues", city, table, "SHAPE"], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            for xy in line.split(" P ", 1)[-1].split(" "):
                if "," in xy:
                    x, y = xy.split(",")
                    xs.append(int(x))
                    ys.append(int(y))
    minx, maxx, miny, maxy = min(xs), max(xs), min(ys), max(ys)
    cx, cy = (minx + maxx) / 2, (miny + maxy) / 2
    units = max((maxx - minx) / WIDTH, (maxy - miny) / HEIGHT)
    return cx, cy, units


# Map units a pixel of the street view.
STREET_UNITS = 1.1


def view(cx, cy, units, share):
    """The extent centred on the city whose sides are the share of the whole
    view's, or for the share None the street view."""
    u = STREET_UNITS if share is None else units * share
    hw, hh = u * WIDTH / 2, u * HEIGHT / 2
    return "%d,%d,%d,%d" % (cx - hw, cy - hh, cx + hw, cy + hh)


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--bin", default=os.path.join(HERE, "..", "..", "build-rel", "bin"))
    a.add_argument("--sizes", default="4000,16000,64000")
    a.add_argument("--rounds", type=int, default=5)
    a.add_argument("--repeat", type=int, default=5)
    a.add_argument("--work")
    o = a.parse_args()
    inspect = os.path.join(o.bin, "norv-inspect")
    mkcity = os.path.join(o.bin, "norv-mkcity")
    for tool in (inspect, mkcity):
        if not os.access(tool, os.X_OK):
            sys.exit("error: %s not found (build the Release tree or give --bin)" % tool)
    work = o.work or tempfile.mkdtemp(prefix="norv-mapnik-")
    os.makedirs(work, exist_ok=True)
    sizes = [int(s) for s in o.sizes.split(",")]
    views = [("whole city", 1.0), ("district 1/16", 0.25), ("street 1:2000", None)]
    no_labels = dict(os.environ, MAPNIK_FRAME_NO_LABELS="1")
    street = {}
    print("%-8s %-14s %-6s %10s %10s %7s %12s %12s %7s" % (
        "size", "view", "mode", "norv ms", "mapnik ms", "ratio", "norv geom ms", "mapnik geom ms",
        "ratio"))
    for size in sizes:
        city = os.path.join(work, "city-%d.vldat" % size)
        if not os.path.exists(city):
            subprocess.run([mkcity, "--seed", "11", "--size", str(size), city], check=True)
        cx, cy, units = city_extent(inspect, city)
        for name, share in views:
            extent = view(cx, cy, units, share)
            norv = lambda aa, labels=True: [
                inspect, "render", city, "--extent", extent, "--size", "%dx%d" % (WIDTH, HEIGHT),
                "--repeat", str(o.repeat), "--out", os.path.join(work, "norv.png")] + (
                    ["--aa"] if aa else []) + ([] if labels else ["--no-labels"])
            peer = [sys.executable, os.path.join(HERE, "mapnik_frame.py"), "--inspect", inspect,
                    "--city", city, "--extent=" + extent, "--size", "%dx%d" % (WIDTH, HEIGHT),
                    "--repeat", str(o.repeat), "--cache", os.path.join(work, "cache")]
            t = {"aa": [], "plain": [], "mapnik": [], "aa bare": [], "plain bare": [],
                 "geometry": []}
            for _ in range(o.rounds):
                t["aa"].append(frame_ms(norv(True)))
                t["mapnik"].append(frame_ms(peer))
                t["plain"].append(frame_ms(norv(False)))
                t["aa bare"].append(frame_ms(norv(True, False)))
                t["geometry"].append(frame_ms(peer, no_labels))
                t["plain bare"].append(frame_ms(norv(False, False)))
            m = {k: statistics.median(v) for k, v in t.items()}
            for mode in ("aa", "plain"):
                bare = m[mode + " bare"]
                print("%-8d %-14s %-6s %10.2f %10.2f %7.2f %12.2f %12.2f %7.2f" % (
                    size, name, mode, m[mode], m["mapnik"], m[mode] / m["mapnik"], bare,
                    m["geometry"], bare / m["geometry"]))
            if share is None:
                street[size] = (m["aa"], m["plain"], m["mapnik"])
            sys.stdout.flush()
    if len(street) > 1:
        first, last = street[sizes[0]], street[sizes[-1]]
        print("street view from size %d to %d: norv aa %.2f -> %.2f (x%.2f), plain %.2f -> %.2f "
              "(x%.2f), mapnik %.2f -> %.2f (x%.2f)" % (
                  sizes[0], sizes[-1], first[0], last[0], last[0] / first[0], first[1], last[1],
                  last[1] / first[1], first[2], last[2], last[2] / first[2]))


if __name__ == "__main__":
    main()
