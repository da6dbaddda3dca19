#!/usr/bin/env python3
"""The web build in a real browser (headless Chromium through its DevTools
protocol): levels load and draw, touches reach the on-screen joysticks (two
at once) and walk and turn the touch level's player, bad input shows a
message on the page, and a headless run in the browser dumps the same state
as the desktop build, bit for bit.

    python3 tests/web/web_test.py --site build-web --warren build/app/warren [unittest options]

`make test-web` runs it.
"""

import argparse
import json
import math
import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, BrowserError, WebServer  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ARGS = argparse.Namespace(site=os.path.join(ROOT, "build-web"), warren=os.path.join(ROOT, "build", "app", "warren"))

# The module is ready and has drawn `n` frames.
def frames_drawn(n):
    return "typeof _warren_frames === 'function' && _warren_frames() >= %d" % n


def walk(objects):
    for o in objects:
        yield o
        yield from walk(o.get("children", []))


def component_fields(dump, path, kind):
    for o in walk(dump["objects"]):
        if o["path"] == path:
            for c in o["components"]:
                if c["type"] == kind:
                    return c["fields"]
    raise AssertionError("no %s on %s in the dump" % (kind, path))


def mathf_delta(a, b):
    """The signed difference a - b of two angles in degrees, in (-180, 180]."""
    d = (a - b) % 360.0
    return d - 360.0 if d > 180.0 else d


def ulps_apart(a, b):
    """How many single-precision steps lie between two numbers (the dumps hold floats)."""
    fa, fb = (struct.unpack("<i", struct.pack("<f", v))[0] for v in (a, b))
    fa, fb = (v if v >= 0 else -(v & 0x7FFFFFFF) for v in (fa, fb))
    return abs(fa - fb)


def first_difference(a, b, where="", float_ulps=0):
    """The path of the first value that differs between two JSON values, or None.
    Numbers with a fraction may differ by float_ulps steps of a float."""
    if isinstance(a, float) or isinstance(b, float):
        if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool) \
                and not isinstance(b, bool) and (a == b or ulps_apart(a, b) <= float_ulps):
            return None
        return "%s: %r in the browser, %r on the desktop" % (where, a, b)
    if type(a) is not type(b):
        return "%s: %r against %r" % (where or "/", a, b)
    if isinstance(a, dict):
        for k in sorted(set(a) | set(b)):
            if k not in a or k not in b:
                return "%s.%s: only in %s" % (where, k, "the browser" if k in a else "the desktop")
            d = first_difference(a[k], b[k], "%s.%s" % (where, k), float_ulps)
            if d:
                return d
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: %d items against %d" % (where, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            d = first_difference(x, y, "%s[%d]" % (where, i), float_ulps)
            if d:
                return d
        return None
    return None if a == b else "%s: %r in the browser, %r on the desktop" % (where, a, b)


class WebBuildTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(ARGS.site, "warren.wasm")):
            raise unittest.SkipTest("no web build in %s (make web)" % ARGS.site)
        cls.server = WebServer(ARGS.site).__enter__()
        cls.browser = Browser().__enter__()
        cls.page = cls.browser.page()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)

    def open(self, query, **viewport):
        # ?fullscreen=0: the first touch leaves the viewport as it is.
        self.page.open(self.server.url("index.html?fullscreen=0&" + query), **viewport)

    def fresh_tab(self):
        self.page.close()
        type(self).page = self.browser.page()

    def dump(self):
        return json.loads(self.page.eval("Module.ccall('warren_state_dump', 'string', [], [])"))

    def assert_no_page_errors(self):
        self.assertEqual(self.page.errors, [], "the page logged errors")

    def test_levels_load_and_draw(self):
        # (query, CSS width, height, device pixels per CSS pixel)
        # Every level of levels/, the default with no level named and at low
        # quality, and the test level on a phone held sideways at two device
        # pixels per point.
        levels = sorted(f[:-5] for f in os.listdir(os.path.join(ROOT, "levels")) if f.endswith(".json"))
        cases = [("level=" + n, 1280, 720, 1) for n in levels]
        cases += [("", 1280, 720, 1), ("level=default&quality=low", 1280, 720, 1), ("level=tests/two_pads", 844, 390, 2)]
        for query, width, height, scale in cases:
            with self.subTest(query=query or "(none)", scale=scale):
                self.open(query, width=width, height=height, scale=scale, mobile=scale > 1)
                self.page.wait_for(frames_drawn(10), what="10 frames")
                self.assert_no_page_errors()
                # The canvas fills the page in device pixels.
                size = self.page.eval("[canvas.width, canvas.height, innerWidth, innerHeight]")
                self.assertEqual(size[:2], [round(size[2] * scale), round(size[3] * scale)])
                self.assertEqual(self.page.eval("document.getElementById('loading').style.display"), "none")
                w, h, rows = self.page.screenshot()
                colours, counts = set(), {}
                for row in rows[::8]:
                    for x in range(0, len(row), 3 * 8):
                        px = row[x:x + 3]
                        colours.add(px)
                        counts[px] = counts.get(px, 0) + 1
                samples = sum(counts.values())
                # A drawn scene has many colours and no one colour covers most of it.
                self.assertGreater(len(colours), 40, "the frame looks blank")
                self.assertLess(max(counts.values()) / samples, 0.6, "one colour covers most of the frame")

    def test_level_menu_lists_the_levels_folder(self):
        self.open("level=default")
        self.page.wait_for(frames_drawn(1))
        self.page.eval("document.getElementById('menu-button').click(), true")
        links = self.page.eval("[...document.querySelectorAll('#menu a')].map(a => [a.textContent, a.getAttribute('href')])")
        names = sorted(f[:-5] for f in os.listdir(os.path.join(ROOT, "levels")) if f.endswith(".json"))
        self.assertEqual([l[0] for l in links[:-1]], names)
        self.assertEqual([l[1] for l in links[:-1]], ["?level=" + n for n in names])
        self.assertEqual(links[-1][0], "Back to the game")

    def test_frame_rate_shows_when_asked(self):
        self.open("level=touch&fps=1", width=915, height=412, scale=2.625, mobile=True)
        self.page.wait_for(frames_drawn(5))
        self.page.wait_for("/^[0-9]+ fps/.test(document.getElementById('fps').textContent)", timeout=20,
                           what="a frame rate in the box")
        box = self.page.eval("(() => { const s = getComputedStyle(document.getElementById('fps'));"
                             " return [s.pointerEvents, document.getElementById('fps').hidden]; })()")
        self.assertEqual(box, ["none", False], "shown, and no finger lands on it")
        self.open("level=touch", width=915, height=412, scale=2.625, mobile=True)
        self.page.wait_for(frames_drawn(2))
        self.assertTrue(self.page.eval("document.getElementById('fps').hidden"), "not asked for: not shown")
        self.assert_no_page_errors()

    def test_touches_work_the_joysticks(self):
        width, height = 1280, 720
        self.open("level=tests/two_pads", width=width, height=height)
        self.page.wait_for(frames_drawn(3))
        position = "JSON.parse(Module.ccall('warren_object_position', 'string', ['string'], [%s]))"
        self.assertEqual(self.page.eval(position % '"/Camera"'), [0, 1.600000023841858, -4])
        self.assertIsNone(self.page.eval(position % '"/NoSuchObject"'))
        radius = 0.15 * height  # the pads' radius, a share of the screen height
        move = (0.15 * width, (1 - 0.25) * height)  # CSS pixels, origin top-left
        look = (0.85 * width, (1 - 0.25) * height)

        def pads():
            d = self.dump()
            m = component_fields(d, "/UI/Move", "Joystick")
            k = component_fields(d, "/UI/Look", "Joystick")
            return (m["horizontal"], m["vertical"]), (k["horizontal"], k["vertical"])

        def wait_pads(expect, what):
            # A touch reaches the game in the next frame or two.
            check = ("(() => { const d = JSON.parse(Module.ccall('warren_state_dump', 'string', [], [])); "
                     "const f = (p) => { const s = [d.objects]; while (s.length) for (const o of s.pop()) "
                     "{ if (o.path === p) return o.components.find(c => c.type === 'Joystick').fields; "
                     "s.push(o.children || []); } }; const m = f('/UI/Move'), k = f('/UI/Look'); "
                     "const e = %s; const near = (a, b) => Math.abs(a - b) < 0.02; "
                     "return near(m.horizontal, e[0][0]) && near(m.vertical, e[0][1]) && "
                     "near(k.horizontal, e[1][0]) && near(k.vertical, e[1][1]); })()" % json.dumps(expect))
            try:
                self.page.wait_for(check, timeout=10, what=what)
            except BrowserError:
                self.fail("%s: the pads read %s, expected %s" % (what, pads(), expect))

        # One finger on the move pad, dragged half a radius right and up.
        self.page.touch("touchStart", [(1, *move)])
        self.page.touch("touchMove", [(1, move[0] + radius / 2, move[1] - radius / 2)])
        wait_pads([[0.5, 0.5], [0, 0]], "one finger on the move pad")
        # A second finger on the look pad while the first stays down: both read at once.
        self.page.touch("touchStart", [(1, move[0] + radius / 2, move[1] - radius / 2), (2, *look)])
        self.page.touch("touchMove", [(1, move[0] + radius / 2, move[1] - radius / 2), (2, look[0] - radius / 2, look[1])])
        wait_pads([[0.5, 0.5], [-0.5, 0]], "two fingers, move and look")
        # The first finger lifts: the move pad lets go, the look pad keeps its finger.
        # (A touchEnd that names fingers lifts those; one that names none lifts the rest.)
        self.page.touch("touchEnd", [(1, move[0] + radius / 2, move[1] - radius / 2)])
        wait_pads([[0, 0], [-0.5, 0]], "the move finger lifted")
        self.page.touch("touchEnd", [])
        wait_pads([[0, 0], [0, 0]], "both fingers lifted")
        self.assert_no_page_errors()

    def test_touches_walk_and_look_on_the_touch_level(self):
        # The touch level's player walks with the move pad (bottom left) and
        # turns with the look pad (bottom right); fingers on both work both.
        if not os.path.isfile(os.path.join(ROOT, "levels", "touch.json")):
            self.skipTest("no levels/touch.json")
        # After two emulated fingers on a level like this one, the next page
        # loaded in the same tab gets no touches from Chromium (a fresh tab
        # does), so the tests after this one get a tab of their own.
        self.addCleanup(self.fresh_tab)
        width, height = 1280, 720
        self.open("level=touch", width=width, height=height)
        self.page.wait_for(frames_drawn(5))
        objects = list(walk(self.dump()["objects"]))

        def active(tag):
            found = [o for o in objects if o["tag"] == tag and o["active_in_hierarchy"]]
            self.assertEqual(len(found), 1, "one active object tagged %s" % tag)
            return found[0]["path"]

        player, camera = active("Player"), active("MainCamera")
        # The pads: the leftmost and the rightmost joystick of the level.
        pads = sorted((c["fields"]["center_x"], c["fields"]["center_y"], c["fields"]["radius"], o["path"])
                      for o in objects if o["active_in_hierarchy"]
                      for c in o["components"] if c["type"] == "Joystick")
        self.assertGreaterEqual(len(pads), 2, "the touch level has a move and a look pad")

        def screen(pad):  # the pad's centre in CSS pixels (origin top-left) and its radius
            return pad[0] * width, (1 - pad[1]) * height, pad[2] * height

        mx, my, mr = screen(pads[0])
        lx, ly, lr = screen(pads[-1])
        position = "JSON.parse(Module.ccall('warren_object_position', 'string', ['string'], [%s]))"

        def where():
            return self.page.eval(position % json.dumps(player))

        def yaw():
            return next(o for o in walk(self.dump()["objects"]) if o["path"] == camera)["euler_angles"][1]

        def moved(a, b):
            return math.hypot(b[0] - a[0], b[2] - a[2])

        def wait(check, what, timeout=30):
            deadline = time.monotonic() + timeout
            while not check():
                if time.monotonic() > deadline:
                    self.fail("%s: the player is at %s, the view's yaw %.2f" % (what, where(), yaw()))
                time.sleep(0.2)

        start, start_yaw = where(), yaw()
        # One thumb pushes the move pad forward: the player walks, the view keeps its heading.
        self.page.touch("touchStart", [(1, mx, my)])
        self.page.touch("touchMove", [(1, mx, my - 0.8 * mr)])
        wait(lambda: moved(start, where()) > 1.0, "a finger on the move pad walks the player")
        self.assertAlmostEqual(abs(mathf_delta(yaw(), start_yaw)), 0, delta=0.5)
        # The other thumb drags the look pad right while the first stays: it walks and turns at once.
        walked, turned_from = where(), yaw()
        self.page.touch("touchStart", [(1, mx, my - 0.8 * mr), (2, lx, ly)])
        self.page.touch("touchMove", [(1, mx, my - 0.8 * mr), (2, lx + 0.8 * lr, ly)])
        wait(lambda: moved(walked, where()) > 1.0 and abs(mathf_delta(yaw(), turned_from)) > 10,
             "two fingers walk and turn together")
        self.page.touch("touchEnd", [(1, mx, my - 0.8 * mr)])
        self.page.touch("touchEnd", [])
        self.assert_no_page_errors()

    def test_bad_input_shows_a_message(self):
        no_webgl2 = ("const get = HTMLCanvasElement.prototype.getContext; HTMLCanvasElement.prototype.getContext = "
                     "function (kind, ...rest) { return kind === 'webgl2' ? null : get.call(this, kind, ...rest); };")
        lose_context = "canvas.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext(), true"
        # (query, a script before the page's, a script once it plays, words the message holds)
        cases = [
            ("level=nope", None, None, ['there is no level "nope"', "default"]),
            ("level=../levels/default", None, None, ['there is no level "../levels/default"']),
            ("level=default&quality=best", None, None, ['the quality "best" is none of low, medium, high or auto']),
            ("level=default", no_webgl2, None, ["no WebGL 2"]),
            ("level=default", None, lose_context, ["graphics context was lost"]),
        ]
        for query, before, after, words in cases:
            with self.subTest(query=query, before=bool(before), after=bool(after)):
                self.open(query, before_load=before)
                if after:
                    self.page.wait_for(frames_drawn(3))
                    self.page.eval(after)
                self.page.wait_for("document.getElementById('error').style.display === 'flex'", timeout=60,
                                   what="the error message")
                text = self.page.eval("document.getElementById('error-text').textContent")
                for w in words:
                    self.assertIn(w, text)

    def test_headless_run_matches_the_desktop(self):
        if not os.access(ARGS.warren, os.X_OK):
            self.skipTest("no desktop build at %s" % ARGS.warren)
        with open(os.path.join(HERE, "walk.json")) as f:
            walk_script = f.read()
        with open(os.path.join(ROOT, "tests", "e2e", "scripts", "touch_walk_and_look.json")) as f:
            touch_script = f.read()  # two thumbs walking and looking
        pads_script = json.dumps({"steps": [
            {"frame": 0, "joystick": {"/UI/Move": [0.3, -0.8]}},
            {"frame": 5, "fingers": [{"id": 4, "phase": "began", "at": [0.85, 0.25]}]},
            {"frame": 6, "fingers": [{"id": 4, "phase": "moved", "at": [0.8, 0.3]}]},
            {"frame": 9, "fingers": [{"id": 4, "phase": "ended"}], "joystick": {"/UI/Move": None}}]})
        # (level name in the browser, level file on the desktop, frames, seed, script text)
        cases = [
            ("default", "levels/default.json", 200, 7, walk_script),
            ("default", "levels/default.json", 60, 123456789, ""),
            ("sandbox", "levels/sandbox.json", 200, 7, walk_script),
            ("touch", "levels/touch.json", 150, 7, touch_script),
            ("tests/two_pads", "tests/web/levels/two_pads.json", 12, 1, pads_script),
        ]
        self.open("level=tests/two_pads")
        self.page.wait_for(frames_drawn(1))
        for name, file, frames, seed, script in cases:
            with self.subTest(level=name, frames=frames, seed=seed):
                cmd = [ARGS.warren, "--headless", "--frames", str(frames), "--dt", "0.02", "--seed", str(seed),
                       "--dump", "-", os.path.join(ROOT, file)]
                tmp = None
                if script:
                    tmp = os.path.join(os.environ.get("TMPDIR", "/tmp"), "warren-web-script-%d.json" % os.getpid())
                    with open(tmp, "w") as f:
                        f.write(script)
                    cmd[1:1] = ["--input", tmp]
                try:
                    desktop = json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
                finally:
                    if tmp:
                        os.unlink(tmp)
                browser = json.loads(self.page.eval(
                    "Module.ccall('warren_headless_dump', 'string', ['string', 'number', 'number', 'number', 'string'], "
                    "[%s, %d, 0.02, %d, %s])" % (json.dumps(name), frames, seed, json.dumps(script))))
                self.assertNotIn("error", browser)
                self.assertEqual(browser["frame"], frames)
                # Bit for bit: both builds take their float trigonometry
                # from engine/core/float_math, not from their C libraries.
                self.assertIsNone(first_difference(browser, desktop))
        self.assert_no_page_errors()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", default=ARGS.site, help="the web build's folder (build-web)")
    parser.add_argument("--warren", default=ARGS.warren, help="the desktop build's warren command")
    args, rest = parser.parse_known_args()
    ARGS.site, ARGS.warren = os.path.abspath(args.site), os.path.abspath(args.warren)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
