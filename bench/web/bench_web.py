#!/usr/bin/env python3
"""Size and speed of the web build:

- the page's files, raw and gzip-compressed (what a server sends; the goal is
  under 8 MB compressed in all);
- the time from opening the page to its first drawn frame in a headless
  Chromium (median of the loads);
- the default level's frame time in the browser against the desktop build on
  the same machine, both at 1280 x 720 and high quality, each frame 1/60 s of
  game time, the two sides timed in alternating batches: vs_baseline = the
  browser's median / the desktop's median (the desktop build is the baseline).

    python3 bench/web/bench_web.py --site build-web --warren build/app/warren   (make bench-web)
"""

import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from browser import Browser, WebServer  # noqa: E402

WIDTH, HEIGHT = 1280, 720
# Records the first frame's time on the page's own clock (from navigation).
# (The hook exists before the module is ready, when calling it throws.)
FIRST_FRAME = ("window.__warrenFirstFrame = null; (function tick() { let drawn = false; "
               "try { drawn = _warren_frames() >= 1; } catch (e) {} "
               "if (drawn) window.__warrenFirstFrame = performance.now(); else requestAnimationFrame(tick); })();")


def sizes(site):
    rows, raw_total, packed_total = [], 0, 0
    for name in sorted(os.listdir(site)):
        if name == "warren.html":
            continue  # the same page as index.html
        path = os.path.join(site, name)
        with open(path, "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        rows.append((name, len(data), packed))
        raw_total += len(data)
        packed_total += packed
    return rows, raw_total, packed_total


def desktop_frame_ms(warren, frames, shot):
    """Seconds per frame of `warren --screenshot` at WIDTH x HEIGHT: a run of 1 + frames
    frames less a run of 1 frame, so the start-up and the PNG cancel out."""
    def run(n):
        start = time.perf_counter()
        subprocess.run([warren, "--screenshot", shot, "--frames", str(n), "--dt", str(1 / 60), "--quality", "high",
                        "--width", str(WIDTH), "--height", str(HEIGHT), os.path.join(ROOT, "levels", "default.json")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start
    return (run(1 + frames) - run(1)) / frames * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--warren", default=os.path.join(ROOT, "build", "app", "warren"))
    parser.add_argument("--loads", type=int, default=5, help="page loads timed")
    parser.add_argument("--batches", type=int, default=5, help="alternating batches of frames on each side")
    parser.add_argument("--frames", type=int, default=60, help="frames in a batch")
    args = parser.parse_args()

    rows, raw_total, packed_total = sizes(args.site)
    print("== web build size (%s)" % args.site)
    for name, raw, packed in rows:
        print("  %-14s %9.2f MB raw %9.2f MB gzip" % (name, raw / 1e6, packed / 1e6))
    print("  %-14s %9.2f MB raw %9.2f MB gzip (goal: under 8 MB gzip)" % ("all", raw_total / 1e6, packed_total / 1e6))

    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    with WebServer(args.site) as server, Browser() as browser, tempfile.TemporaryDirectory() as tmp:
        page = browser.page()
        loads = []
        for _ in range(args.loads):
            page.open(server.url("index.html?fullscreen=0&level=default"), width=WIDTH, height=HEIGHT,
                      before_load=FIRST_FRAME)
            loads.append(page.wait_for("window.__warrenFirstFrame", timeout=120, what="the first frame"))
        print("== load to the first frame (headless Chromium, local server): median %.0f ms (of %s)"
              % (statistics.median(loads), ", ".join("%.0f" % v for v in loads)))

        page.open(server.url("index.html?fullscreen=0&level=default&quality=high"), width=WIDTH, height=HEIGHT)
        page.wait_for("typeof _warren_frames === 'function' && _warren_frames() >= 5", timeout=120)
        page.eval("Module.pauseMainLoop(), true")  # only the timed frames draw
        page.eval("_warren_time_frames(10)")       # warm: shaders, textures, shadow map
        shot = os.path.join(tmp, "frame.png")
        browser_ms, desktop_ms = [], []
        for _ in range(args.batches):
            desktop_ms.append(desktop_frame_ms(args.warren, args.frames, shot))
            browser_ms.append(page.eval("_warren_time_frames(%d)" % args.frames))
        b, d = statistics.median(browser_ms), statistics.median(desktop_ms)
        print("== default level frame, %dx%d high quality: browser %.2f ms, desktop %.2f ms (medians of %d batches "
              "of %d frames)" % (WIDTH, HEIGHT, b, d, args.batches, args.frames))
        print("bench_web/default_frame  browser_ms=%.3f  desktop_ms=%.3f  vs_baseline=%.3f" % (b, d, b / d))
        page.close()


if __name__ == "__main__":
    main()
