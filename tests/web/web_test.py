#!/usr/bin/env python3
"""The web build in a real browser (headless Chromium through its DevTools
protocol): levels load and draw, touches reach the on-screen joysticks (two
at once) and walk and turn the touch level's player, bad input shows a
message on the page, a headless run in the browser dumps the same state
as the desktop build, bit for bit, and the page installs as an app that
plays with the server stopped (and app/web/serve.py serves it over https
with the machine's own certificate authority).

    python3 tests/web/web_test.py --site build-web --warren build/app/warren [unittest options]

`make test-web` runs it.
"""

import argparse
import json
import math
import os
import re
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, BrowserError, WebServer, decode_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ARGS = argparse.Namespace(site=os.path.join(ROOT, "build-web"), warren=os.path.join(ROOT, "build", "app", "warren"),
                          screenshots=None)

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


PHONE = dict(width=915, height=412, scale=2.625, mobile=True)  # a phone held sideways, in CSS pixels


def shipped_levels():
    return sorted(f[:-5] for f in os.listdir(os.path.join(ROOT, "levels")) if f.endswith(".json"))


class Fingers:
    """Fingers on the page at the controls' places as the scene reports them
    (warren_controls), never at fixed screen positions. A script is a list of
    steps, each one of:
        {"down": FINGER, "on": PATH, "at": [x, y]}   a finger lands on a control
        {"move": FINGER, "at": [x, y]}               it slides, on its control's frame
        {"up": FINGER}                               it lifts
        {"tap": FINGER, "on": PATH, "at": [x, y]}    lands, is seen by the game, and lifts
        {"frames": N}                                waits for the game to draw N frames
        {"wait": SECONDS}
        {"until": JS, "what": TEXT, "timeout": S}    waits for a JavaScript expression of `status` (the
                                                     page's state, warren_status) and `controls` (warren_controls)
    `at` is where on the control, in halves of its size from its centre (+y up): [0, 1] is its top edge's middle.
    A PATH of "menu:NAME" is the menus' button, slider or panel of that name as last drawn (warren_menu_items)."""

    def __init__(self, page):
        self.page = page
        self.down = {}  # finger -> (control's CSS rect, x, y)

    def controls(self):
        return {c["path"]: c for c in json.loads(self.page.eval("Module.ccall('warren_controls', 'string', [], [])"))}

    def targets(self):
        """The controls, and the menus' items as "menu:NAME"."""
        found = self.controls()
        for item in json.loads(self.page.eval("Module.ccall('warren_menu_items', 'string', [], [])")):
            found.setdefault("menu:" + item["name"], item)
        return found

    def css_rect(self, control):
        """A control's rect in CSS pixels, (left, top, width, height), origin top-left, through the canvas' place."""
        box = self.page.eval("(() => { const r = canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        left, bottom, width, height = control["rect"]
        return (box[0] + left * box[2], box[1] + (1 - bottom - height) * box[3], width * box[2], height * box[3])

    def centre(self, control):
        x, y, w, h = self.css_rect(control)
        return x + w / 2, y + h / 2

    def _point(self, rect, at):
        x, y, w, h = rect
        return x + w / 2 + at[0] * w / 2, y + h / 2 - at[1] * h / 2

    def _touch(self, kind, lifted=()):
        pts = [(f, x, y) for f, (_, x, y) in sorted(self.down.items())]
        self.page.touch(kind, pts if kind != "touchEnd" else [p for p in pts if p[0] in lifted])

    def frames(self, n):
        target = self.page.eval("_warren_frames()") + n
        self.page.wait_for("_warren_frames() >= %d" % target, what="%d frames" % n)

    def play(self, steps):
        for step in steps:
            if "tap" in step:
                self.play([{"down": step["tap"], "on": step["on"], "at": step.get("at", [0, 0])}, {"frames": 2},
                           {"up": step["tap"]}, {"frames": 1}])
            elif "frames" in step:
                self.frames(step["frames"])
            elif "down" in step:
                controls = self.targets()
                if step["on"] not in controls:
                    raise AssertionError("no control %s on the screen; there are %s" % (step["on"], sorted(controls)))
                rect = self.css_rect(controls[step["on"]])
                self.down[step["down"]] = (rect, *self._point(rect, step.get("at", [0, 0])))
                self._touch("touchStart")
            elif "move" in step:
                rect = self.down[step["move"]][0]
                self.down[step["move"]] = (rect, *self._point(rect, step["at"]))
                self._touch("touchMove")
            elif "up" in step:
                finger = step["up"]
                self._touch("touchEnd", lifted=[finger])
                del self.down[finger]
            elif "wait" in step:
                time.sleep(step["wait"])
            elif "until" in step:
                self.page.wait_for("(() => { const status = JSON.parse(Module.ccall('warren_status', 'string', [], []));"
                                   " const controls = JSON.parse(Module.ccall('warren_controls', 'string', [], []));"
                                   " return %s; })()" % step["until"], timeout=step.get("timeout", 30),
                                   what=step.get("what"))
            else:
                raise ValueError("a finger step of no known kind: %r" % step)

    def lift_all(self):
        if self.down:
            self.page.touch("touchEnd", [])
            self.down.clear()


class Thumbs:
    """Two thumbs on the default level's touch HUD that close the loop on
    the scene: the left leans the floating move stick, the right drags the
    look area until the view faces a point read from the scene
    (warren_probe). Fingers land where warren_controls says the controls
    are; how far a drag turns the view is measured, not assumed."""
    MOVE = "/HUD/Move/TouchHudMove/"
    WEAPONS = "/HUD/Weapons/TouchHudWeapons/"
    STICK, LOOK, TAP = 1, 2, 3

    def __init__(self, page):
        self.page = page
        self.fingers = Fingers(page)
        self.stick = None       # (x, y, radius) of the stick's finger, CSS pixels
        self.look = None        # [x, y] of the look finger
        self.gain = None        # degrees of yaw and of pitch per CSS pixel of drag

    def probe(self, path, kind=""):
        return json.loads(self.page.eval("Module.ccall('warren_probe', 'string', ['string', 'string'], [%s, %s])"
                                         % (json.dumps(path), json.dumps(kind))))

    def frames(self, n):
        """Lets the game run exactly n frames (it is stepped), and waits for them."""
        target = self.page.eval("_warren_frames()") + n
        self.page.eval("Module.ccall('warren_grant_frames', null, ['number'], [%d]), true" % n)
        self.page.wait_for("_warren_frames() >= %d" % target, what="%d frames" % n)

    def _touch(self, kind, lifted=()):
        self.fingers._touch(kind, lifted)

    def view_angles(self):
        f = self.probe("/Player/AimPivot/View")["forward"]
        return math.degrees(math.atan2(f[0], f[2])), math.degrees(math.asin(max(-1.0, min(1.0, f[1]))))

    # ---- the left thumb -------------------------------------------------------------
    def lean(self, forward):
        """The stick leaned `forward` (0..1) straight ahead; 0 lifts the thumb."""
        if forward <= 0:
            if self.stick:
                self._touch("touchEnd", lifted=[self.STICK])
                del self.fingers.down[self.STICK]
                self.stick = None
            return
        if not self.stick:
            rect = self.fingers.css_rect(self.fingers.controls()[self.MOVE + "Stick"])
            x, y = rect[0] + rect[2] / 2, rect[1] + rect[3] / 2
            # A floating stick comes to the thumb: full lean is its radius, 2 cm.
            self.stick = (x, y, 20 * 6.6)
            self.fingers.down[self.STICK] = (rect, x, y)
            self._touch("touchStart")
            self.frames(1)  # the stick comes to where the thumb landed
        x, y, r = self.stick
        self.fingers.down[self.STICK] = (None, x, y - r * forward)
        self._touch("touchMove")

    # ---- the right thumb ------------------------------------------------------------
    def _look_to(self, dx, dy):
        rect = self.fingers.css_rect(self.fingers.controls()[self.MOVE + "Look"])
        if not self.look or not (rect[0] + 10 < self.look[0] + dx < rect[0] + rect[2] - 10) \
                or not (rect[1] + 10 < self.look[1] + dy < rect[1] + rect[3] - 10):
            self.lift_look()
            self.look = [rect[0] + rect[2] * 0.55, rect[1] + rect[3] * 0.5]
            self.fingers.down[self.LOOK] = (rect, *self.look)
            self._touch("touchStart")
            self.frames(1)
        self.look[0] += dx
        self.look[1] += dy
        self.fingers.down[self.LOOK] = (rect, *self.look)
        self._touch("touchMove")

    def lift_look(self):
        if self.look:
            self._touch("touchEnd", lifted=[self.LOOK])
            del self.fingers.down[self.LOOK]
            self.look = None

    def calibrate(self):
        """Measures the turn of a drag each way."""
        gains = []
        for dx, dy in ((60, 0), (0, 40)):
            yaw0, pitch0 = self.view_angles()
            self._look_to(0, 0)
            self.frames(1)
            self._look_to(dx, dy)
            self.frames(2)
            yaw, pitch = self.view_angles()
            gains.append(mathf_delta(yaw, yaw0) / 60 if dx else (pitch - pitch0) / 40)
            self.lift_look()
            self.frames(1)
        self.gain = gains
        assert abs(gains[0]) > 1e-3 and abs(gains[1]) > 1e-3, "a drag on the look area turns the view: %r" % gains

    def face(self, target, eye=None):
        """One step of turning toward `target`; the degrees still off."""
        eye = eye or self.probe("/Player/AimPivot/View")["position"]
        d = [target[i] - eye[i] for i in range(3)]
        want_yaw = math.degrees(math.atan2(d[0], d[2]))
        want_pitch = math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
        yaw, pitch = self.view_angles()
        off_yaw, off_pitch = mathf_delta(want_yaw, yaw), want_pitch - pitch
        clamp = lambda v: max(-80.0, min(80.0, v))
        if abs(off_yaw) > 0.3 or abs(off_pitch) > 0.3:
            self._look_to(clamp(off_yaw / self.gain[0] * 0.8), clamp(off_pitch / self.gain[1] * 0.8))
        return math.hypot(off_yaw, off_pitch)

    def look_at(self, target, within=0.8, frames=200):
        for _ in range(frames):
            if self.face(target) < within:
                self.lift_look()
                self.frames(2)
                return True
            self.frames(1)
        self.lift_look()
        return False

    def walk_to(self, to, within=0.45, frames=900):
        """Walks to `to` on the ground, turning toward it with the right thumb."""
        for _ in range(frames):
            p = self.probe("/Player")["position"]
            distance = math.hypot(to[0] - p[0], to[2] - p[2])
            if distance < within:
                self.lean(0)
                self.lift_look()
                self.frames(10)
                return True
            eye = self.probe("/Player/AimPivot/View")["position"]
            off = self.face([to[0], eye[1], to[2]], eye)
            # The stick holds W past half its lean: walking is at one speed.
            self.lean(0.7 if off < 25 else 0)
            self.frames(1)
        self.lean(0)
        self.lift_look()
        return False

    def tap(self, path):
        """Lands on the control (or the menus' item), held two frames, lifted."""
        targets = self.fingers.targets()
        if path not in targets:
            raise AssertionError("no control %s on the screen; there are %s" % (path, sorted(targets)))
        rect = self.fingers.css_rect(targets[path])
        self.fingers.down[self.TAP] = (rect, rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)
        self._touch("touchStart")
        self.frames(2)
        self._touch("touchEnd", lifted=[self.TAP])
        del self.fingers.down[self.TAP]
        self.frames(1)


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
        # ?fullscreen=0: the first touch leaves the viewport as it is;
        # ?controls_help=0 (unless the test names it): no first-start
        # overlay takes the tests' first finger.
        if "controls_help=" not in query:
            query += "&controls_help=0"
        self.page.open(self.server.url("index.html?fullscreen=0&" + query), **viewport)

    def status(self):
        return json.loads(self.page.eval("Module.ccall('warren_status', 'string', [], [])"))

    def wait_status(self, expression, what, timeout=30):
        """Waits for a JavaScript expression of `status` (warren_status) to be true."""
        self.page.wait_for("(() => { const status = JSON.parse(Module.ccall('warren_status', 'string', [], []));"
                           " return %s; })()" % expression, timeout=timeout, what=what)

    def clear_storage(self):
        """Forgets what the page kept in the browser (the player's folder), so tests start alike."""
        self.page.call("Storage.clearDataForOrigin", origin=self.server.url("")[:-1], storageTypes="indexeddb")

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

    def test_quit_lists_the_levels_and_the_menu_opens_a_level(self):
        # The page has no button of its own over the game: the pause menu's
        # Levels and Quit reach the page through the game.
        names = shipped_levels()
        self.open("level=default&quality=low")
        self.page.wait_for(frames_drawn(1))
        self.assertEqual(self.page.eval("document.querySelectorAll('button').length"), 0)
        self.assertEqual(self.status()["level_choices"], names, "the menu offers every level of levels/")
        # Levels' choice opens that level as the page opens any, keeping the page's options.
        self.page.eval("Module.ccall('warren_request_level', null, ['string'], ['sandbox']), true")
        self.page.wait_for("location.search.includes('level=sandbox') && typeof _warren_frames === 'function' && "
                           "_warren_frames() >= 2", what="the sandbox opened")
        self.assertIn("quality=low", self.page.eval("location.search"))
        self.assertEqual(self.status()["level"], "sandbox")
        # Quit: the game stops and the page lists the levels.
        self.page.eval("Module.ccall('warren_request_quit', null, [], []), true")
        self.page.wait_for("document.getElementById('menu').style.display === 'flex'", what="the level list")
        frames = self.page.eval("_warren_frames()")
        links = self.page.eval("[...document.querySelectorAll('#menu a')].map(a => [a.textContent, a.getAttribute('href'), a.className])")
        self.assertEqual([l[0] for l in links], names)
        for (_, href, _), n in zip(links, names):  # each opens its level, with the page's other options
            query = urllib.parse.parse_qs(href.lstrip("?"))
            self.assertEqual((query.get("level"), query.get("quality"), query.get("fullscreen")), ([n], ["low"], ["0"]), href)
        self.assertEqual([l[0] for l in links if l[2] == "current"], ["sandbox"])
        time.sleep(0.3)
        self.assertEqual(self.page.eval("_warren_frames()"), frames, "a quit game draws no more frames")
        self.assertTrue(self.status()["muted"], "nor plays sound")
        self.assert_no_page_errors()

    def test_the_page_tells_the_game_about_the_screen(self):
        # (viewport, touch emulation, safe-area insets in CSS pixels or None,
        #  the pixels per millimetre expected, a touch device)
        cases = [
            (PHONE, True, {"left": 30, "right": 24, "top": 0, "bottom": 12}, 6.6 * 2.625, True),
            (PHONE, True, None, 6.6 * 2.625, True),
            (dict(width=1280, height=720, scale=1), False, None, 96 / 25.4, False),
        ]
        for viewport, touch, insets, per_mm, touch_device in cases:
            with self.subTest(viewport=viewport, touch=touch, insets=insets):
                self.page.call("Emulation.setSafeAreaInsetsOverride", insets=insets or {})
                self.page.open(self.server.url("index.html?fullscreen=0&level=touch"), touch=touch, **viewport)
                self.page.wait_for(frames_drawn(2))
                st = self.status()
                scale = viewport["scale"]
                self.assertEqual(st["touch_device"], touch_device)
                self.assertAlmostEqual(st["pixels_per_mm"], per_mm, places=3)
                expect = [(insets or {}).get(k, 0) * scale for k in ("left", "right", "top", "bottom")]
                for got, want in zip(st["safe_area"], expect):
                    self.assertAlmostEqual(got, want, delta=0.01)
                self.assertEqual([round(v) for v in st["screen"]],
                                 [math.floor(viewport["width"] * scale), math.floor(viewport["height"] * scale)])
        # Turned the other way up while it plays: the page resizes and tells the game again.
        self.page.call("Emulation.setSafeAreaInsetsOverride", insets={"left": 0, "right": 40, "top": 0, "bottom": 8})
        self.page.call("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=2, mobile=True)
        self.wait_status("status.screen[0] === 1688 && status.screen[1] === 780 && status.safe_area[1] === 80 &&"
                         " status.safe_area[3] === 16", "the new size and safe area")
        self.page.call("Emulation.setSafeAreaInsetsOverride", insets={})
        # A browser whose bars cover part of the page (iPhone Safari, no full
        # screen): the game fills the part seen, the visual viewport, as it changes.
        fake_viewport = ("window.fakeViewport = Object.assign(new EventTarget(), {width: 915, height: 340, offsetLeft: 0,"
                         " offsetTop: 0, scale: 1}); Object.defineProperty(window, 'visualViewport',"
                         " {value: fakeViewport, configurable: true});")
        self.page.open(self.server.url("index.html?fullscreen=0&level=touch"), before_load=fake_viewport, **PHONE)
        self.page.wait_for(frames_drawn(2))
        self.assertEqual(self.status()["screen"], [math.floor(915 * 2.625), math.floor(340 * 2.625)])
        self.page.eval("fakeViewport.height = 300, fakeViewport.dispatchEvent(new Event('resize')), true")
        self.wait_status("status.screen[1] === %d" % math.floor(300 * 2.625), "the game following the visible area")
        self.assertEqual(self.page.eval("canvas.getBoundingClientRect().height"), 300)
        # A phone held upright is asked to turn, by a notice no finger lands on;
        # on its side the notice is not there (the covering test checks the rest).
        self.page.open(self.server.url("index.html?fullscreen=0&level=touch"), width=412, height=915, scale=2.625,
                       mobile=True)
        self.page.wait_for(frames_drawn(2))
        rotate = "(() => { const s = getComputedStyle(document.getElementById('rotate')); return [s.display, s.pointerEvents]; })()"
        self.assertEqual(self.page.eval(rotate), ["flex", "none"])
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(2))
        self.assertEqual(self.page.eval(rotate)[0], "none")
        # The browser's own gestures stay out of the game: no zoom, no
        # scrolling or pull to refresh, no selection, no long-press menu.
        self.assertIn("viewport-fit=cover", self.page.eval("document.querySelector('meta[name=viewport]').content"))
        self.assertIn("user-scalable=no", self.page.eval("document.querySelector('meta[name=viewport]').content"))
        for selector in ("html", "body"):
            style = self.page.eval("(() => { const s = getComputedStyle(document.querySelector('%s'));"
                                   " return [s.touchAction, s.overscrollBehaviorY, s.userSelect]; })()" % selector)
            self.assertEqual(style, ["none", "none", "none"], selector)
        self.assertEqual(self.page.eval("getComputedStyle(canvas).touchAction"), "none")
        for kind in ("contextmenu", "selectstart", "dblclick", "gesturestart"):
            prevented = self.page.eval("(() => { const e = new Event('%s', {bubbles: true, cancelable: true});"
                                       " canvas.dispatchEvent(e); return e.defaultPrevented; })()" % kind)
            self.assertTrue(prevented, kind)
        self.assert_no_page_errors()

    def test_no_page_element_covers_a_control(self):
        # Every shipped level on a phone: at each control's centre the page
        # has the canvas and nothing of its own. Screenshots go to
        # --screenshots when asked (to look at).
        # (the viewport's name, the viewport): a phone held sideways, and a large touch screen
        # (the large one drawn at low quality: the CPU renderer of the tests is slow at that size)
        viewports = [("915x412", PHONE, ""), ("2340x1080", dict(width=2340, height=1080, scale=1), "&quality=low")]
        for (size, viewport, quality), name in ((v, n) for v in viewports for n in shipped_levels()):
            with self.subTest(level=name, size=size):
                self.open("level=" + name + quality, **viewport)
                self.page.wait_for(frames_drawn(5))
                fingers = Fingers(self.page)
                controls = fingers.controls()
                if name in ("touch", "sandbox"):
                    self.assertTrue(controls, "the level's controls are on the screen")
                for path, c in controls.items():
                    x, y = fingers.centre(c)
                    self.assertTrue(0 <= x <= viewport["width"] and 0 <= y <= viewport["height"],
                                    "%s's centre %.0f, %.0f is off the page" % (path, x, y))
                    hit = self.page.eval("(() => { const e = document.elementFromPoint(%f, %f);"
                                         " return e ? (e.id || e.tagName) : null; })()" % (x, y))
                    self.assertEqual(hit, "canvas", "%s is covered at %.0f, %.0f" % (path, x, y))
                # Nor is anything of the page drawn over one (the hint takes
                # no finger, but would still hide the control).
                shown = self.page.eval(
                    "[...document.body.querySelectorAll('*')].filter(e => e !== canvas && e.id !== 'safe-area' &&"
                    " e.tagName !== 'SCRIPT' && e.checkVisibility({visibilityProperty: true}))"
                    ".map(e => { const r = e.getBoundingClientRect(); return [e.id || e.tagName, r.left, r.top, r.width, r.height]; })"
                    ".filter(r => r[3] > 0 && r[4] > 0)")
                for path, c in controls.items():
                    cx, cy, cw, ch = fingers.css_rect(c)
                    for what, ex, ey, ew, eh in shown:
                        self.assertFalse(ex < cx + cw and cx < ex + ew and ey < cy + ch and cy < ey + eh,
                                         "the page's %s lies over %s" % (what, path))
                if ARGS.screenshots:
                    os.makedirs(ARGS.screenshots, exist_ok=True)
                    with open(os.path.join(ARGS.screenshots, "%s-%s.png" % (name, size)), "wb") as f:
                        f.write(self.page.screenshot_png())
                self.assert_no_page_errors()

    def test_fingers_walk_the_touch_level(self):
        # The finger driver on the touch level: a thumb pushed forward on the
        # move stick walks the player; lifted, the stick lets go; a tap
        # works a button.
        self.addCleanup(self.fresh_tab)  # see test_touches_walk_and_look_on_the_touch_level
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(5))
        player = [o["path"] for o in walk(self.dump()["objects"]) if o["tag"] == "Player" and o["active_in_hierarchy"]]
        self.assertEqual(len(player), 1)
        where = "JSON.parse(Module.ccall('warren_object_position', 'string', ['string'], [%s]))" % json.dumps(player[0])
        start = self.page.eval(where)
        fingers = Fingers(self.page)
        self.addCleanup(fingers.lift_all)
        moved = "Math.hypot(p[0] - %f, p[2] - %f)" % (start[0], start[2])
        fingers.play([
            {"down": 1, "on": "/UI/Move Joystick"},
            {"move": 1, "at": [0, 0.7]},
            {"until": "(() => { const p = %s; return %s > 1.5; })()" % (where, moved), "what": "the player walked"},
            {"up": 1},
            {"wait": 0.5},
        ])
        stopped = self.page.eval(where)
        time.sleep(0.5)
        self.assertLess(math.hypot(self.page.eval(where)[0] - stopped[0], self.page.eval(where)[2] - stopped[2]), 0.3,
                        "the thumb lifted, the player stops")
        stick = component_fields(self.dump(), "/UI/Move Joystick", "Joystick")
        self.assertEqual((stick["horizontal"], stick["vertical"]), (0, 0))
        # A tap on the rig button switches the player's rig.
        fingers.play([{"tap": 2, "on": "/UI/Rig Button"}, {"frames": 2}])
        now = [o["path"] for o in walk(self.dump()["objects"]) if o["tag"] == "Player" and o["active_in_hierarchy"]]
        self.assertEqual(len(now), 1)
        self.assertNotEqual(now, player, "the tap switched the rig")
        self.assert_no_page_errors()

    def test_a_gamepad_walks_the_touch_level(self):
        # A gamepad as the browser's Gamepad API gives one (a "standard"
        # mapping, as every pad the browser knows has): plugged in while
        # playing, its left stick works the move joystick and walks the
        # player; let go, the player stops; pulled out, the game goes on.
        self.addCleanup(self.fresh_tab)
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(5))
        player = [o["path"] for o in walk(self.dump()["objects"]) if o["tag"] == "Player" and o["active_in_hierarchy"]]
        self.assertEqual(len(player), 1)
        where = "JSON.parse(Module.ccall('warren_object_position', 'string', ['string'], [%s]))" % json.dumps(player[0])
        start = self.page.eval(where)
        # The page's gamepads are this one pad; each change is a new sample.
        self.page.eval("""(() => {
            const pad = {id: 'Test pad (STANDARD GAMEPAD)', index: 0, mapping: 'standard', connected: true, timestamp: 1,
                         axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
            window.warrenTestPad = {
                pad,
                set(axes) { pad.axes = axes; pad.timestamp += 1; },
                event(kind) { const e = new Event(kind); e.gamepad = pad; window.dispatchEvent(e); },
            };
            navigator.getGamepads = () => (pad.connected ? [pad] : []);
            warrenTestPad.event('gamepadconnected');
            return true;
        })()""")
        # The browser's stick up is -1. SDL takes the first value an axis
        # reports as where it rests; a thumb's push comes in several samples.
        for lean in (-0.3, -0.6, -0.8):
            self.page.eval("warrenTestPad.set([0, %f, 0, 0]), true" % lean)
            self.page.wait_for("_warren_frames() > %d" % (self.page.eval("_warren_frames()") + 2), what="two frames")
        moved = "Math.hypot(p[0] - %f, p[2] - %f)" % (start[0], start[2])
        self.page.wait_for("(() => { const p = %s; return %s > 1.5; })()" % (where, moved), timeout=30,
                           what="the pad's stick walked the player")
        stick = component_fields(self.dump(), "/UI/Move Joystick", "Joystick")
        self.assertGreater(stick["vertical"], 0.5, "the stick leans the move joystick")
        self.page.eval("warrenTestPad.set([0, 0, 0, 0]), true")
        time.sleep(0.5)
        stopped = self.page.eval(where)
        time.sleep(0.5)
        self.assertLess(math.hypot(self.page.eval(where)[0] - stopped[0], self.page.eval(where)[2] - stopped[2]), 0.3,
                        "the stick let go, the player stops")
        self.page.eval("warrenTestPad.pad.connected = false, warrenTestPad.event('gamepaddisconnected'), true")
        frames = self.page.eval("_warren_frames()")
        self.page.wait_for("_warren_frames() > %d" % (frames + 5), what="frames after the pad went")
        self.assert_no_page_errors()

    def test_fingers_play_the_default_level(self):
        # The default level on a phone by two thumbs on its touch HUD, the
        # same script as the headless DefaultLevelByFingers: the first start's
        # controls overlay tapped away, up the path and into the house, the
        # scope and then the pistol taken with the use button (shown only on a
        # pickup), out again, the pause opened and closed with its button, a
        # bunny shot until it falls, and a reload. The game is stepped a frame
        # at a time (a thirtieth of a second each) so the thumbs act between
        # known frames however slowly the page draws.
        self.addCleanup(self.fresh_tab)
        self.addCleanup(self.clear_storage)
        self.clear_storage()
        # Stepped from the level's first frame, so every run plays the same frames.
        self.open("level=default&quality=low&controls_help=1&stepped=1", **PHONE)
        self.page.wait_for("typeof playing !== 'undefined' && playing && typeof _warren_frames === 'function'",
                           what="the level started")
        self.assertEqual(self.page.eval("_warren_frames()"), 0, "no frame before the test grants one")
        self.addCleanup(lambda: self.page.eval("Module.ccall('warren_grant_frames', null, ['number'], [-1]), true"))
        set_active = lambda path, on: self.page.eval(
            "Module.ccall('warren_set_active', 'number', ['string', 'number'], [%s, %d])" % (json.dumps(path), on))
        set_active("/BunnySpawner", 0)
        # The yard's bunnies wait outside until the player is out again: the
        # ones that follow the player in push the front door shut behind them,
        # and the player's body opens no door by walking into it.
        bunnies = ("/Bunnies/Bunny 1", "/Bunnies/Bunny 2", "/Bunnies/Bunny 3")
        for b in bunnies:
            self.assertEqual(set_active(b, 0), 1, b)
        thumbs = Thumbs(self.page)
        thumbs.frames(3)
        self.addCleanup(thumbs.fingers.lift_all)
        self.assertTrue(self.status()["controls_help"], "the first start shows the controls")
        controls = thumbs.fingers.controls()
        for name in ("Stick", "Look"):
            self.assertIn(Thumbs.MOVE + name, controls, "the HUD shows on a touch device from the start")
        use = Thumbs.WEAPONS + "Use"
        self.assertFalse(controls[use]["shown"], "no pickup under the crosshair at the start")
        thumbs.tap("menu:Controls help")
        thumbs.frames(2)
        self.assertFalse(self.status()["controls_help"], "one tap closes it")
        thumbs.calibrate()

        at = lambda path: thumbs.probe(path)["position"]
        door, table = at("/Level/House/Trim/Step"), at("/Level/House/Table")
        pickups = "/Level/House/Pickups/"
        scope, gun = at(pickups + "Pickup scope_b"), at(pickups + "Pickup drop_old_pistol")
        start = at("/Player")

        def go(legs):
            for x, z, what in legs:
                self.assertTrue(thumbs.walk_to([x, 0, z], within=0.35), "%s: stopped at %s on the way to %s"
                                % (what, at("/Player"), (x, z)))

        def take(pickup):
            self.assertTrue(thumbs.look_at(thumbs.probe(pickups + pickup)["centre"], within=0.6, frames=300), pickup)
            thumbs.frames(2)
            self.assertTrue(thumbs.fingers.controls()[use]["shown"], "the crosshair is on " + pickup)
            thumbs.tap(use)
            thumbs.frames(5)
            self.assertIsNone(thumbs.probe(pickups + pickup), pickup + " is taken off the table")

        # Up the path, through the front doorway, round the table to its far
        # side: the rifle on the table lies before the scopes from the near side.
        go([(door[0], door[2] - 2.5, "up the path to the house")])
        self.assertGreater(math.dist(at("/Player"), start), 5, "the stick walked the player")
        go([(door[0], door[2] + 1.8, "through the doorway"), (table[0] + 2.0, table[2] + 1.0, "past the table's end"),
              (scope[0], scope[2] + 1.1, "behind the table")])
        take("Pickup scope_b")
        self.assertTrue(thumbs.probe("/Player/AimPivot/Assault57", "assault57")["fields"]["scope"], "a scope is on the rifle")
        go([(table[0] + 2.0, table[2] + 1.0, "back round the table's end"), (table[0] + 2.0, table[2] - 1.3, "its end"),
              (gun[0], gun[2] - 1.1, "before the table")])
        take("Pickup drop_old_pistol")
        self.assertFalse(thumbs.probe("/Player/AimPivot/Assault57")["active"], "the pistol took the rifle's place")
        go([(door[0], door[2] + 1.8, "back to the doorway"), (door[0], door[2] - 2.5, "out on the path")])
        for b in bunnies:
            set_active(b, 1)

        # The pause button stops the game; the menu's Resume starts it again.
        thumbs.tap("/HUD/Pause/TouchHudPause/Pause")
        thumbs.frames(2)
        self.assertTrue(self.status()["paused"], "the pause button pauses")
        thumbs.tap("menu:Resume")
        thumbs.frames(2)
        self.assertFalse(self.status()["paused"], "Resume plays on")

        # The nearest bunny still standing, shot with the pistol (a round a
        # press) until it falls; then a reload.
        pistols = [o["path"] for o in walk(self.dump()["objects"])
                   if o["active_in_hierarchy"] and any(c["type"] == "old_pistol" for c in o["components"])]
        self.assertEqual(len(pistols), 1, "the pistol is in hand")
        pistol = lambda: thumbs.probe(pistols[0], "old_pistol")["fields"]
        here = at("/Player")
        alive = [p for p in bunnies if not thumbs.probe(p, "killer_bunny")["fields"]["already_died"]]
        self.assertTrue(alive)
        bunny = min(alive, key=lambda p: math.dist(at(p), here))
        rounds = pistol()["magazine_current"]
        for _ in range(60):
            if thumbs.probe(bunny, "killer_bunny")["fields"]["already_died"]:
                break
            if pistol()["magazine_current"] == 0:
                thumbs.tap(Thumbs.WEAPONS + "Reload")
                thumbs.frames(120)
            thumbs.look_at(at(bunny + "/Body"), within=1.0, frames=100)
            thumbs.tap(Thumbs.WEAPONS + "Fire")
            thumbs.frames(12)
        self.assertTrue(thumbs.probe(bunny, "killer_bunny")["fields"]["already_died"], "the bunny fell")
        self.assertLess(pistol()["magazine_current"], rounds, "rounds were spent")
        self.assertGreater(self.page.eval("Module.warrenVibrations || 0"), 0, "the taps and the shots buzzed the phone")
        thumbs.tap(Thumbs.WEAPONS + "Reload")
        thumbs.frames(150)
        self.assertEqual(pistol()["magazine_current"], pistol()["magazine_max"], "reloaded")
        self.assert_no_page_errors()

    def test_layout_and_last_level_survive_a_reload(self):
        # A control moved in the layout editor, the page reloaded once the
        # storage has the file: the control is where it was put. A page
        # opened without a level plays the last one played.
        self.addCleanup(self.fresh_tab)
        self.addCleanup(self.clear_storage)
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(5))
        fingers = Fingers(self.page)
        self.addCleanup(fingers.lift_all)
        path = "/UI/Jump"
        before = fingers.controls()[path]["rect"]
        self.assertEqual(self.page.eval("Module.ccall('warren_invoke', 'number', ['string', 'string', 'string'],"
                                        " ['/UI/Layout', 'TouchLayout', 'begin_layout_edit'])"), 1)
        self.page.wait_for(frames_drawn(self.page.eval("_warren_frames()") + 2))
        # Dragged by its middle a third of its width left and half its height down.
        fingers.play([{"down": 1, "on": path}, {"move": 1, "at": [-0.33, -0.25]}, {"move": 1, "at": [-0.66, -0.5]},
                      {"wait": 0.3}, {"up": 1}, {"wait": 0.3}])
        moved = fingers.controls()[path]["rect"]
        self.assertLess(moved[0], before[0] - 0.02, "the drag moved the control")
        self.page.eval("Module.ccall('warren_invoke', 'number', ['string', 'string', 'string'],"
                       " ['/UI/Layout', 'TouchLayout', 'end_layout_edit'])")
        # A setting changed by a finger through the level's own menu: MENU,
        # SETTINGS, then the invert-look switch.
        settings = lambda: json.loads(self.page.eval("Module.ccall('warren_settings', 'string', [], [])"))
        self.assertFalse(settings()["invert_look"])
        fingers.play([{"tap": 1, "on": "/UI/Menu Button"}, {"frames": 3}])
        fingers.play([{"tap": 1, "on": "menu:SETTINGS"}, {"frames": 3}])
        fingers.play([{"tap": 1, "on": "menu:Invert look"}, {"frames": 3}])
        self.assertTrue(settings()["invert_look"], "the tap switched invert look on")
        self.page.wait_for("Module.warrenStorageIdle()", what="the layout in the storage")
        time.sleep(0.3)
        self.page.wait_for("Module.warrenStorageIdle()", what="the layout in the storage")
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(3))
        kept = Fingers(self.page).controls()[path]["rect"]
        for got, want in zip(kept, moved):
            self.assertAlmostEqual(got, want, delta=1e-3)
        self.assertTrue(settings()["invert_look"], "the setting is kept")
        self.open("", **PHONE)
        self.page.wait_for(frames_drawn(2))
        self.assertEqual(self.status()["level"], "touch")
        # With the storage forgotten, the control is back at the level's place.
        self.clear_storage()
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(3))
        for got, want in zip(Fingers(self.page).controls()[path]["rect"], before):
            self.assertAlmostEqual(got, want, delta=1e-3)
        self.assert_no_page_errors()

    def test_the_last_level_kept_is_checked(self):
        # What the player's folder says the last level was, and what a page
        # opened without a level then plays: a level that is gone, or not a
        # level's name at all, is said once, where, and the default is played.
        self.addCleanup(self.clear_storage)
        # (the settings' last level, the level played, words of a warning or None)
        cases = [
            ("horde", "horde", None),
            ("sandbox", "sandbox", None),
            ("gone", "default", ["/persist/settings.json", 'there is no level "gone"']),
            ("../levels/default", "default", ["/persist/settings.json"]),
            ("x" * 5000, "default", ["/persist/settings.json"]),
            ("", "default", None),
        ]
        self.open("level=tests/two_pads")
        self.page.wait_for(frames_drawn(1))
        for text, level, words in cases:
            with self.subTest(text=text[:40]):
                settings = json.dumps({"warren_settings": 1, "last_level": text})
                self.page.eval("new Promise((done) => { FS.writeFile('/persist/settings.json', %s);"
                               " FS.syncfs(false, () => done(true)); })" % json.dumps(settings))
                self.open("")
                self.page.wait_for(frames_drawn(1))
                self.assertEqual(self.status()["level"], level)
                warnings = [t for kind, t in self.page.console
                            if kind == "warning" and ("last level" in t or "last_level" in t)]
                if words:
                    self.assertEqual(len(warnings), 1, warnings)
                    for w in words:
                        self.assertIn(w, warnings[0])
                else:
                    self.assertEqual(warnings, [])
                self.assert_no_page_errors()

    def test_back_button_and_hidden_page_pause(self):
        self.open("level=default&quality=low", **PHONE)
        self.page.wait_for(frames_drawn(3))
        self.assertFalse(self.status()["paused"])
        # Android's back button: the game's own step of history goes back.
        depth = self.page.eval("history.length")
        self.page.eval("history.back(), true")
        self.wait_status("status.paused", "paused by the back button")
        self.page.wait_for("location.search.includes('level=default')", what="still on the page")
        self.assertEqual(self.page.eval("history.length"), depth, "the step is put back for the next press")
        self.page.eval("Module.ccall('warren_request_level', null, ['string'], ['default']), true")  # a fresh start
        self.page.wait_for("!JSON.parse(Module.ccall('warren_status', 'string', [], [])).paused && _warren_frames() > 2")
        # Hidden: paused and quiet. Shown again: the sound is back, the game waits for the player.
        hide = ("Object.defineProperty(document, 'visibilityState', {value: '%s', configurable: true}); "
                "document.dispatchEvent(new Event('visibilitychange')), true")
        audio = "Object.values(AL.contexts).filter(c => c && c.audioCtx).map(c => c.audioCtx.state)"
        self.page.wait_for("%s.length > 0" % audio, what="the game's audio context")
        self.page.eval(hide % "hidden")
        self.wait_status("status.paused && status.muted", "a hidden page pauses and mutes")
        # The browser suspends a hidden page's audio; shown again, the game resumes it.
        self.page.eval("Promise.all(Object.values(AL.contexts).filter(c => c && c.audioCtx)"
                       ".map(c => c.audioCtx.suspend())).then(() => true)")
        self.page.eval(hide % "visible")
        self.wait_status("!status.muted", "the sound back")
        self.page.wait_for("%s.every(s => s === 'running')" % audio, timeout=10, what="the audio context running")
        self.assertTrue(self.status()["paused"], "still paused until the player resumes")
        self.assert_no_page_errors()

    def test_lost_graphics_context_comes_back(self):
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(5))
        self.page.eval("window.loser = canvas.getContext('webgl2').getExtension('WEBGL_lose_context'),"
                       " loser.loseContext(), true")
        self.wait_status("status.context_lost", "the context lost")
        frames = self.page.eval("_warren_frames()")
        time.sleep(0.3)
        self.assertEqual(self.page.eval("_warren_frames()"), frames, "no frames on a lost context")
        self.page.eval("loser.restoreContext(), true")
        self.wait_status("!status.context_lost && status.context_restores === 1", "the context rebuilt")
        self.page.wait_for(frames_drawn(frames + 10), what="frames again")
        self.assertEqual(self.page.eval("document.getElementById('error').style.display"), "")
        w, h, rows = self.page.screenshot()
        colours = {row[x:x + 3] for row in rows[::16] for x in range(0, len(row), 3 * 16)}
        self.assertGreater(len(colours), 40, "the frame after the rebuild looks blank")
        self.assert_no_page_errors()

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


    # ---- the installable app: manifest, offline cache, the screen awake --------------

    def app_worker(self, server):
        """The service worker's version and the files it keeps, as served."""
        with urllib.request.urlopen(server.url("sw.js"), timeout=30) as r:
            source = r.read().decode()
        version = re.search(r"const VERSION = '([0-9a-f]{16})';", source)
        files = re.search(r"const FILES = (\[.*?\]);", source)
        self.assertTrue(version and files, "the worker names its version and files")
        return version.group(1), json.loads(files.group(1))

    def open_app(self, server, query="level=touch"):
        """The page on `server` (an origin of its own, so no other test's worker is there), playing."""
        self.page.eval("window.warrenPageBefore = true")
        self.page.open(server.url("index.html?fullscreen=0&controls_help=0&" + query), **PHONE)
        self.page.wait_for("!window.warrenPageBefore && " + frames_drawn(5), what="the page loaded anew, playing")

    def kept(self):
        """[cache name, [file, ...]] of every cache of the origin."""
        return self.page.eval("caches.keys().then((names) => Promise.all(names.map((n) => caches.open(n)"
                              ".then((c) => c.keys()).then((rs) => [n, rs.map((r) => new URL(r.url).pathname.slice(1))"
                              ".sort()])))).then((all) => all.sort())")

    def test_the_app_manifest_and_its_icons(self):
        with WebServer(ARGS.site) as server:
            self.open_app(server)
            self.assertEqual(self.page.eval("document.querySelector('link[rel=manifest]').href"),
                             server.url("manifest.webmanifest"))
            got = self.page.call("Page.getAppManifest")
            self.assertEqual(got["errors"], [], "the browser reads the manifest without a complaint")
            manifest = json.loads(got["data"])
            theme = self.page.eval("document.querySelector('meta[name=theme-color]').content")
            self.assertEqual({k: manifest.get(k) for k in ("name", "short_name", "display", "orientation",
                                                           "theme_color", "background_color", "start_url", "scope")},
                             {"name": "Warren", "short_name": "Warren", "display": "fullscreen",
                              "orientation": "landscape", "theme_color": theme, "background_color": theme,
                              "start_url": "./", "scope": "./"})
            self.page.wait_for("navigator.serviceWorker.controller !== null", timeout=60, what="the service worker")
            self.assertEqual(self.page.call("Page.getInstallabilityErrors")["installabilityErrors"], [],
                             "the browser offers to install the page")
            # Each icon is a PNG of the size it says; the plain ones are
            # rounded (clear corners), the maskable one fills its square.
            found = set()
            for icon in manifest["icons"]:
                with self.subTest(icon=icon["src"]):
                    with urllib.request.urlopen(server.url(icon["src"]), timeout=30) as r:
                        kind, data = r.headers["Content-Type"], r.read()
                    self.assertEqual((kind, icon["type"]), ("image/png", "image/png"))
                    width, height, rows = decode_png(data, alpha=True)
                    self.assertEqual("%dx%d" % (width, height), icon["sizes"])
                    alpha = lambda x, y: rows[y][4 * x + 3]
                    corners = [alpha(0, 0), alpha(width - 1, 0), alpha(0, height - 1), alpha(width - 1, height - 1)]
                    self.assertEqual(alpha(width // 2, height // 2), 255)
                    self.assertEqual(corners, [255] * 4 if icon["purpose"] == "maskable" else [0] * 4)
                    # Drawn: many colours, not one flat square.
                    self.assertGreater(len({rows[y][x:x + 3] for y in range(0, height, 4) for x in range(0, 4 * width, 16)}), 20)
                    found.add((icon["purpose"], width))
            self.assertLessEqual({("any", 192), ("any", 512), ("maskable", 512)}, found)
            self.assert_no_page_errors()

    def test_plays_offline_after_one_visit(self):
        server = WebServer(ARGS.site).__enter__()
        self.addCleanup(server.stop)
        version, files = self.app_worker(server)
        self.open_app(server)
        self.page.wait_for("navigator.serviceWorker.controller !== null", timeout=60,
                           what="the service worker in control of the page")
        self.assertEqual(self.kept(), [["warren-" + version, sorted(files)]], "the build's files, kept whole")
        self.assertLessEqual({"index.html", "warren.js", "warren.wasm", "warren.data"}, set(files))
        server.stop()
        with self.assertRaises(OSError, msg="the server is gone"):
            urllib.request.urlopen(server.url("index.html"), timeout=5)
        # Started again with the server gone: another level (with the
        # page's options), the one kept as the last played, and the folder's
        # own address, where the installed app starts.
        for url in ("index.html?fullscreen=0&controls_help=0&level=default&quality=low",
                    "index.html?fullscreen=0&controls_help=0", ""):
            with self.subTest(url=url):
                self.page.open(server.url(url), **PHONE)
                self.page.wait_for(frames_drawn(10), what="10 frames with no server")
                self.assertEqual(self.page.eval("document.getElementById('error').style.display"), "")
                self.assert_no_page_errors()

    def test_a_new_build_replaces_the_cache(self):
        server = WebServer(ARGS.site).__enter__()
        self.addCleanup(server.stop)
        version, files = self.app_worker(server)
        self.open_app(server)
        self.page.wait_for("navigator.serviceWorker.controller !== null", timeout=60, what="the service worker")
        self.assertEqual([n for n, _ in self.kept()], ["warren-" + version])
        # The next build: a changed page, and so a worker of another version.
        with open(os.path.join(ARGS.site, "sw.js"), "rb") as f:
            worker = f.read()
        with open(os.path.join(ARGS.site, "index.html"), "rb") as f:
            index = f.read()
        server.overrides["/index.html"] = index.replace(b"<title>", b'<meta name="build" content="next">\n<title>')
        server.overrides["/sw.js"] = worker.replace(version.encode(), b"0123456789abcdef")
        # The browser looks for a new worker when the page is opened again;
        # the page still comes from the old cache this once.
        build = "(document.querySelector('meta[name=build]') || {}).content || 'this'"
        self.open_app(server)
        self.assertEqual(self.page.eval(build), "this")
        self.page.wait_for("caches.keys().then((k) => k.length === 1 && k[0] === 'warren-0123456789abcdef')", timeout=60,
                           what="the new build's cache in the old one's place")
        self.assertEqual(self.kept(), [["warren-0123456789abcdef", sorted(files)]])
        server.stop()
        self.open_app(server)
        self.assertEqual(self.page.eval(build), "next", "the next start is the new build")
        self.assert_no_page_errors()

    def test_the_screen_stays_awake_while_playing(self):
        held = "wakeLock !== null && !wakeLock.released"
        hide = ("Object.defineProperty(document, 'visibilityState', {value: '%s', configurable: true}); "
                "document.dispatchEvent(new Event('visibilitychange')), true")
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(3))
        self.page.wait_for(held, timeout=10, what="the screen's wake lock")
        # Hidden, the browser lets go of the lock; shown again, it is asked for again.
        self.page.eval("window.firstLock = wakeLock, wakeLock.release().then(() => true)")
        self.page.eval(hide % "hidden")
        time.sleep(0.2)
        self.assertIsNone(self.page.eval("wakeLock"), "not asked for while hidden")
        self.page.eval(hide % "visible")
        self.page.wait_for(held + " && wakeLock !== firstLock", timeout=10, what="the lock asked for again")
        # Quit to the level list: the screen may sleep.
        self.page.eval("window.secondLock = wakeLock, Module.ccall('warren_request_quit', null, [], []), true")
        self.page.wait_for("document.getElementById('menu').style.display === 'flex'", what="the level list")
        self.page.wait_for("secondLock.released && wakeLock === null", timeout=10, what="the lock let go")
        self.assert_no_page_errors()
        # So does a game that stopped with a message (here a lost context that never came back).
        self.open("level=touch", **PHONE)
        self.page.wait_for(frames_drawn(3))
        self.page.wait_for(held, timeout=10, what="the screen's wake lock")
        self.page.eval("window.thirdLock = wakeLock, canvas.getContext('webgl2').getExtension('WEBGL_lose_context')"
                       ".loseContext(), true")
        self.page.wait_for("document.getElementById('error').style.display === 'flex'", timeout=60,
                           what="the error message")
        self.page.wait_for("thirdLock.released && wakeLock === null", timeout=10, what="the lock let go")
        # A browser without the wake lock or service workers (as over plain
        # http), or one that refuses the lock: the game plays, said once.
        # (a script before the page's, words of the console's line, its kind)
        cases = [
            ("delete Navigator.prototype.wakeLock; delete Navigator.prototype.serviceWorker;",
             "not kept for offline play", "log"),
            ("WakeLock.prototype.request = () => Promise.reject(new DOMException('the battery is low', 'NotAllowedError'));",
             "the screen may dim while playing: the battery is low", "warning"),
        ]
        for before, words, kind in cases:
            with self.subTest(words=words):
                self.open("level=touch", before_load=before, **PHONE)
                self.page.wait_for(frames_drawn(5))
                self.page.eval(hide % "hidden")
                self.page.eval(hide % "visible")
                self.page.wait_for(frames_drawn(self.page.eval("_warren_frames()") + 3))
                said = [t for k, t in self.page.console if words in t]
                self.assertEqual(len(said), 1, self.page.console)
                self.assertEqual([k for k, t in self.page.console if words in t], [kind])
                self.assertIsNone(self.page.eval("wakeLock"))
                self.assert_no_page_errors()


class MakeAppTest(unittest.TestCase):
    """app/web/make_app.py on a small site of its own: the worker's version
    follows the built files' contents, and a site without the module is said."""
    MAKE_APP = os.path.join(ROOT, "app", "web", "make_app.py")

    def make_app(self, site):
        r = subprocess.run([sys.executable, self.MAKE_APP, site], capture_output=True, text=True, timeout=120)
        return r.returncode, r.stdout + r.stderr

    def test_the_version_follows_the_built_files(self):
        site = tempfile.mkdtemp(prefix="warren-site-")
        self.addCleanup(shutil.rmtree, site, True)
        module = {"index.html": b"<title>Warren</title>", "warren.js": b"// js", "warren.wasm": b"\0asm", "warren.data": b"levels"}
        for name, data in module.items():
            with open(os.path.join(site, name), "wb") as f:
                f.write(data)

        def worker():
            with open(os.path.join(site, "sw.js")) as f:
                source = f.read()
            return (re.search(r"const VERSION = '([0-9a-f]{16})';", source).group(1),
                    json.loads(re.search(r"const FILES = (\[.*?\]);", source).group(1)))

        code, out = self.make_app(site)
        self.assertEqual(code, 0, out)
        first, files = worker()
        with open(os.path.join(site, "manifest.webmanifest")) as f:
            icons = [i["src"] for i in json.load(f)["icons"]]
        self.assertEqual(sorted(files), sorted(list(module) + ["manifest.webmanifest"] + icons))
        for name in files:
            self.assertTrue(os.path.isfile(os.path.join(site, name)), name)
        # (the file changed, its new bytes or None for none, a new version)
        cases = [(None, None, False), ("warren.data", b"other levels", True), ("index.html", b"<title>W</title>", True)]
        seen = {first}
        for name, data, new in cases:
            with self.subTest(changed=name):
                if name:
                    with open(os.path.join(site, name), "wb") as f:
                        f.write(data)
                code, out = self.make_app(site)
                self.assertEqual(code, 0, out)
                version, _ = worker()
                self.assertEqual(version not in seen, new, "version %s after %s" % (version, seen))
                seen.add(version)
        # The module not linked yet: said once, naming what is missing.
        os.unlink(os.path.join(site, "warren.wasm"))
        code, out = self.make_app(site)
        self.assertEqual(code, 1)
        self.assertEqual(len(out.strip().splitlines()), 1, out)
        self.assertIn("lacks warren.wasm", out)


class ServeWebTest(unittest.TestCase):
    """`make serve-web HTTPS=1`: app/web/serve.py serves the build over https
    with a certificate for the machine's address, signed by a certificate
    authority of the machine's own, which the plain port hands to a phone.
    Only on this machine's loopback; 192.0.2.x (documentation addresses)
    stand for the machine's address in the certificate and are never reached."""
    SERVE = os.path.join(ROOT, "app", "web", "serve.py")

    def setUp(self):
        if not shutil.which("openssl"):
            self.skipTest("no openssl (make test-web installs it)")
        if not os.path.isfile(os.path.join(ARGS.site, "index.html")):
            self.skipTest("no web build in %s (make web)" % ARGS.site)
        self.certs = tempfile.mkdtemp(prefix="warren-certs-")
        self.addCleanup(shutil.rmtree, self.certs, True)

    def run_serve(self, *args, site=None):
        return subprocess.Popen([sys.executable, self.SERVE, site or ARGS.site, "--bind", "127.0.0.1", "--port", "0",
                                 "--quiet", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def start(self, *addresses):
        """serve.py with https for the addresses, until stop(); (plain port, https port)."""
        args = ["--https", self.certs, "--https-port", "0"]
        for a in addresses:
            args += ["--address", a]
        self.serving = proc = self.run_serve(*args)
        self.addCleanup(self.stop)
        ports = {}
        while "https" not in ports:
            line = proc.stdout.readline()
            if not line:
                self.fail("serve.py stopped: %s" % proc.stderr.read())
            m = re.match(r"\s+(https?)://[^ ]+:(\d+)/ ", line)
            if m:
                ports[m.group(1)] = int(m.group(2))
        return ports["http"], ports["https"]

    def stop(self):
        proc, self.serving = getattr(self, "serving", None), None
        if proc:
            proc.terminate()
            proc.wait(10)
            proc.stdout.close()
            proc.stderr.close()

    def peer_names(self, port, context):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                return set(tls.getpeercert()["subjectAltName"])

    def read(self, path):
        with open(os.path.join(self.certs, path), "rb") as f:
            return f.read()

    def test_https_with_the_machines_own_authority(self):
        plain, secure = self.start("192.0.2.7")
        trusted = ssl.create_default_context(cafile=os.path.join(self.certs, "ca.crt"))
        # Served over https to a client that trusts the authority, with the
        # types a browser wants for the worker and the manifest.
        for name, kind in (("index.html", "text/html"), ("sw.js", "text/javascript"),
                           ("manifest.webmanifest", "application/manifest+json"), ("warren.wasm", "application/wasm")):
            with self.subTest(file=name):
                with urllib.request.urlopen("https://127.0.0.1:%d/%s" % (secure, name), context=trusted, timeout=30) as r:
                    self.assertEqual(r.headers["Content-Type"], kind)
                    with open(os.path.join(ARGS.site, name), "rb") as f:
                        self.assertEqual(r.read(), f.read())
        self.assertEqual(self.peer_names(secure, trusted),
                         {("IP Address", "192.0.2.7"), ("IP Address", "127.0.0.1"), ("DNS", "localhost")})
        # A server's certificate of a trusted authority, not one of its own.
        check = subprocess.run(["openssl", "verify", "-purpose", "sslserver", "-CAfile",
                                os.path.join(self.certs, "ca.crt"), os.path.join(self.certs, "server.crt")],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with self.assertRaises(urllib.error.URLError, msg="the authority is needed to trust it"):
            urllib.request.urlopen("https://127.0.0.1:%d/" % secure, context=ssl.create_default_context(), timeout=30)
        # The plain port plays and hands out the authority (not its key).
        with urllib.request.urlopen("http://127.0.0.1:%d/warren-ca.crt" % plain, timeout=30) as r:
            self.assertEqual(r.headers["Content-Type"], "application/x-x509-ca-cert")
            self.assertEqual(r.read(), self.read("ca.crt"))
        with urllib.request.urlopen("http://127.0.0.1:%d/index.html" % plain, timeout=30) as r:
            self.assertEqual(r.status, 200)
        # The machine moved to another address: a new server certificate
        # from the same authority, so the phone need not install it again;
        # the same address again keeps the certificate as it is.
        ca, server = self.read("ca.crt"), self.read("server.crt")
        self.stop()
        for address, remade in (("192.0.2.7", False), ("192.0.2.8", True)):
            with self.subTest(address=address):
                _, secure = self.start(address)
                self.assertEqual(self.read("ca.crt"), ca)
                self.assertEqual(self.read("server.crt") != server, remade)
                self.assertIn(("IP Address", address), self.peer_names(secure, trusted))
                self.stop()

    def test_bad_input_gets_one_clear_message(self):
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        self.addCleanup(busy.close)
        empty = tempfile.mkdtemp(prefix="warren-site-")
        self.addCleanup(shutil.rmtree, empty, True)
        garbage = lambda *names: [(n, b"not a certificate\n") for n in names]
        # (arguments, files put in the certificates' folder first, another site, words of the message)
        cases = [
            (["--address", "not an address!"], [], None, ["--address 'not an address!'", "neither an IP address"]),
            ([], garbage("ca.key", "ca.crt"), None, ["ca.crt is not a certificate", "delete"]),
            ([], garbage("ca.key"), None, ["ca.crt is missing"]),
            ([], [], empty, ["has no index.html", "make web"]),
            (["--https-port", str(busy.getsockname()[1])], [], None,
             ["cannot listen on 127.0.0.1:%d" % busy.getsockname()[1]]),
        ]
        for args, files, site, words in cases:
            with self.subTest(args=args, files=[n for n, _ in files], site=site):
                shutil.rmtree(self.certs)
                os.makedirs(self.certs)
                for name, data in files:
                    with open(os.path.join(self.certs, name), "wb") as f:
                        f.write(data)
                proc = self.run_serve("--https", self.certs, "--https-port", "0", *args, site=site)
                try:
                    out, err = proc.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.communicate()
                    self.fail("serve.py served where it should have stopped")
                self.assertEqual(proc.returncode, 1, err)
                lines = err.strip().splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("serve.py: "), err)
                for w in words:
                    self.assertIn(w, lines[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", default=ARGS.site, help="the web build's folder (build-web)")
    parser.add_argument("--warren", default=ARGS.warren, help="the desktop build's warren command")
    parser.add_argument("--screenshots", help="a folder for each level's screenshot on a phone")
    args, rest = parser.parse_known_args()
    ARGS.site, ARGS.warren = os.path.abspath(args.site), os.path.abspath(args.warren)
    ARGS.screenshots = args.screenshots and os.path.abspath(args.screenshots)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
