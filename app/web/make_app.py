#!/usr/bin/env python3
"""Makes the built page an installable app that plays offline: draws the
icons, writes the manifest and writes the service worker with the list of
files it keeps and a version taken from their contents, so every build that
changes a file is a new version that replaces the old one's cache.

    app/web/make_app.py SITE_DIR

The web build runs it once the module is linked. Only Python's standard
library: the icons are drawn here, pixel by pixel, and written as PNG files.
"""

import hashlib
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# What the page needs to start, in the order the worker fetches it. The
# icons and the manifest are kept too, so an installed app shows them
# offline.
MODULE_FILES = ["index.html", "warren.js", "warren.wasm", "warren.data"]
ICONS = [  # (file, pixels, purpose)
    ("icon-192.png", 192, "any"),
    ("icon-512.png", 512, "any"),
    ("icon-maskable-512.png", 512, "maskable"),
]
MANIFEST = "manifest.webmanifest"
WORKER = "sw.js"
WORKER_TEMPLATE = os.path.join(HERE, "sw.js")

BACKGROUND = "#101820"  # the page's own background, so the splash and the page match
THEME = "#101820"


class AppError(Exception):
    pass


# ---- drawing -----------------------------------------------------------------

def _rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def _coverage(distance):
    """How much of a pixel a shape covers, from the signed distance (in
    pixels) of the pixel's centre to its edge: a one-pixel soft edge."""
    return min(1.0, max(0.0, 0.5 - distance))


def _ellipse(x, y, cx, cy, rx, ry):
    """Signed distance, nearly, to an ellipse's edge (exact for a circle)."""
    return (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * min(rx, ry)


def _segment(x, y, ax, ay, bx, by, half_width):
    """Signed distance to a stroke of round ends from a to b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - half_width


def _rounded_square(x, y, size, radius):
    """Signed distance to a square of `size` with corners of `radius`, at the origin."""
    qx = abs(x - size / 2) - (size / 2 - radius)
    qy = abs(y - size / 2) - (size / 2 - radius)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius


def draw_icon(size, maskable):
    """The game's icon as rows of RGBA bytes: a burrow in a green hill under
    a night sky, in the sights of a crosshair. The plain icon is a rounded
    square on a clear ground; the maskable one fills its square (the
    launcher cuts its own shape) and keeps the drawing in the middle 80%,
    the part every launcher's mask leaves."""
    sky_top, sky_bottom = _rgb("#1c2c44"), _rgb(BACKGROUND)
    hill_near, hill_far = _rgb("#3f9a4e"), _rgb("#2b6e38")
    burrow, aim = _rgb("#070b10"), _rgb("#8cc0ff")
    # The drawing lies on a unit square; `scale` and `offset` put it in the icon.
    scale = size * (0.8 if maskable else 1.0)
    offset = (size - scale) / 2
    corner = 0.2 * size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            x, y = px + 0.5, py + 0.5
            u, v = (x - offset) / scale, (y - offset) / scale
            # The sky, lighter toward the top.
            t = min(1.0, max(0.0, v))
            colour = [sky_top[i] + (sky_bottom[i] - sky_top[i]) * t for i in range(3)]

            def paint(distance, paint_colour):
                a = _coverage(distance * scale)
                for i in range(3):
                    colour[i] += (paint_colour[i] - colour[i]) * a

            # The hill: a wide circle whose top rises to halfway down.
            hill = _ellipse(u, v, 0.5, 1.4, 0.95, 0.9)
            shade = [hill_far[i] + (hill_near[i] - hill_far[i]) * min(1.0, max(0.0, (v - 0.5) / 0.45))
                     for i in range(3)]
            paint(hill, shade)
            # The burrow's mouth, an arch in the hill's side.
            paint(max(_ellipse(u, v, 0.5, 0.67, 0.17, 0.14), v - 0.73), burrow)
            # The crosshair: a ring about the burrow and four ticks.
            cx, cy, r = 0.5, 0.62, 0.25
            paint(abs(math.hypot(u - cx, v - cy) - r) - 0.022, aim)
            for ax, ay, bx, by in ((cx, cy - r - 0.1, cx, cy - r + 0.07), (cx, cy + r - 0.07, cx, cy + r + 0.1),
                                   (cx - r - 0.1, cy, cx - r + 0.07, cy), (cx + r - 0.07, cy, cx + r + 0.1, cy)):
                paint(_segment(u, v, ax, ay, bx, by, 0.022), aim)
            # A few stars.
            for sx, sy, sr in ((0.2, 0.14, 0.018), (0.7, 0.09, 0.014), (0.86, 0.27, 0.012), (0.33, 0.29, 0.01)):
                paint(math.hypot(u - sx, v - sy) - sr, aim)
            alpha = 1.0 if maskable else _coverage(_rounded_square(x, y, size, corner))
            row += bytes(round(c) for c in colour) + bytes([round(255 * alpha)])
        rows.append(bytes(row))
    return rows


def png(width, height, rows):
    """An 8-bit RGBA PNG file's bytes."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- the manifest and the worker ----------------------------------------------

def manifest():
    return {
        "id": "./",
        "name": "Warren",
        "short_name": "Warren",
        "description": "A first-person physics sandbox game.",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "landscape",
        "theme_color": THEME,
        "background_color": BACKGROUND,
        "categories": ["games"],
        "icons": [{"src": name, "sizes": "%dx%d" % (size, size), "type": "image/png", "purpose": purpose}
                  for name, size, purpose in ICONS],
    }


def version_of(site, files):
    """A short hash of the files' names and contents: the build's version."""
    h = hashlib.sha256()
    for name in files:
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        h.update(b"%s\0%d\0" % (name.encode(), len(data)))
        h.update(data)
    return h.hexdigest()[:16]


def worker_source(template, version, files):
    for mark in ("@VERSION@", "@FILES@"):
        if mark not in template:
            raise AppError("%s: the worker's template has no %s to fill in" % (WORKER_TEMPLATE, mark))
    return template.replace("@VERSION@", version).replace("@FILES@", json.dumps(files))


def _write_if_changed(path, data):
    """Writes a file only when its bytes change (an unchanged one is only
    touched, so the build sees it made), so a host's copy stays as it was."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                os.utime(path)
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def make_app(site):
    missing = [n for n in MODULE_FILES if not os.path.isfile(os.path.join(site, n))]
    if missing:
        raise AppError("%s lacks %s of the web build (link the module first)" % (site, ", ".join(missing)))
    for name, size, purpose in ICONS:
        path = os.path.join(site, name)
        # The icons depend on this script alone: drawn again when it changes.
        if not os.path.isfile(path) or os.path.getmtime(path) < os.path.getmtime(__file__):
            _write_if_changed(path, png(size, size, draw_icon(size, purpose == "maskable")))
    _write_if_changed(os.path.join(site, MANIFEST), (json.dumps(manifest(), indent=2) + "\n").encode())
    kept = MODULE_FILES + [MANIFEST] + [name for name, _, _ in ICONS]
    version = version_of(site, kept)
    with open(WORKER_TEMPLATE, encoding="utf-8") as f:
        template = f.read()
    _write_if_changed(os.path.join(site, WORKER), worker_source(template, version, kept).encode())
    return version


def main(argv):
    if len(argv) != 2:
        print("usage: make_app.py SITE_DIR", file=sys.stderr)
        return 2
    try:
        version = make_app(argv[1])
    except (AppError, OSError) as e:
        print("make_app.py: %s" % e, file=sys.stderr)
        return 1
    print("The app's version: %s" % version)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
