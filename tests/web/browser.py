"""A headless Chromium driven through its DevTools protocol, and a local web
server for the web build, for the browser tests and the web benchmark.
Only Python's standard library: the protocol's WebSocket is spoken here.

    with WebServer("build-web") as server, Browser() as browser:
        page = browser.page()
        page.open(server.url("index.html?level=default"))
        page.wait_for("Module.calledRun && _warren_frames() > 5")
        print(page.eval("_warren_frames()"))
"""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib

# WebGL 2 on the CPU (SwiftShader through ANGLE): a headless machine has no GPU.
CHROMIUM_FLAGS = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-extensions", "--mute-audio",
    "--autoplay-policy=user-gesture-required", "--remote-debugging-port=0", "--window-size=1280,720",
]


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(RuntimeError):
    pass


class WebServer:
    """Serves a folder on 127.0.0.1 (a free port) from a thread, quietly.
    `overrides` maps a URL path ("/sw.js") to bytes served in its file's
    place, as a new build would change it."""

    def __init__(self, folder, host="127.0.0.1", port=0):
        handler = functools.partial(_QuietHandler, directory=os.path.abspath(folder))
        self.httpd = http.server.ThreadingHTTPServer((host, port), handler)
        self.httpd.overrides = self.overrides = {}
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.stopped = False

    def url(self, path):
        host, port = self.httpd.server_address[:2]
        return "http://%s:%d/%s" % (host, port, path)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        """Stops serving and closes the port: a connection to it is refused."""
        if not self.stopped:
            self.stopped = True
            self.httpd.shutdown()
            self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".data": "application/octet-stream", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def do_GET(self):
        body = self.server.overrides.get(self.path.split("?", 1)[0])
        if body is None:
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(self.path.split("?", 1)[0]))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class _WebSocket:
    """The client side of RFC 6455, text frames only, enough for DevTools."""

    def __init__(self, url, timeout):
        m = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        if not m:
            raise BrowserError("not a DevTools WebSocket address: " + url)
        self.sock = socket.create_connection((m.group(1), int(m.group(2))), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (m.group(3), m.group(1), m.group(2), key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise BrowserError("DevTools closed the WebSocket during its handshake")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise BrowserError("DevTools refused the WebSocket: " + head.split(b"\r\n", 1)[0].decode())
        self.buffer = head.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        data = text.encode()
        header = bytearray([0x81])
        if len(data) < 126:
            header.append(0x80 | len(data))
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        mask = os.urandom(4)
        self.sock.sendall(bytes(header) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise BrowserError("the browser closed its DevTools connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            length = b1 & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise BrowserError("the browser closed its DevTools connection")
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        self.sock.close()


class Page:
    """One tab: commands, the console's errors and the page's exceptions."""

    def __init__(self, ws_url, timeout):
        self.ws = _WebSocket(ws_url, timeout)
        self.next_id = 0
        self.errors = []    # console errors and uncaught exceptions since the last open()
        self.console = []   # every console line since the last open()
        self.scripts = []   # scripts that run before the page's own
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Log.enable")

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.receive())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise BrowserError("%s: %s" % (method, msg["error"].get("message")))
                return msg.get("result", {})
            self._event(msg)

    def _event(self, msg):
        method, params = msg.get("method"), msg.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
            if params.get("type") in ("error", "assert"):
                self.errors.append("console: " + text)
        elif method == "Runtime.exceptionThrown":
            d = params.get("exceptionDetails", {})
            self.errors.append("exception: " + d.get("exception", {}).get("description", d.get("text", "")))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            e = params["entry"]
            self.errors.append("log: %s %s" % (e.get("text", ""), e.get("url", "")))

    def open(self, url, width=1280, height=720, scale=1, mobile=False, before_load=None, touch=True):
        """Loads url in a viewport of width x height CSS pixels at `scale` device pixels each, a
        touch screen unless touch is False."""
        self.errors, self.console = [], []
        # A script given to an earlier open() would run in this page too.
        for ident in self.scripts:
            self.call("Page.removeScriptToEvaluateOnNewDocument", identifier=ident)
        self.scripts = []
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=mobile)
        self.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5)
        if before_load:
            self.scripts.append(self.call("Page.addScriptToEvaluateOnNewDocument", source=before_load)["identifier"])
        self.call("Page.navigate", url=url)

    def eval(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise BrowserError("%s: %s" % (expression, d.get("exception", {}).get("description", d.get("text"))))
        return r.get("result", {}).get("value")

    def wait_for(self, expression, timeout=90, what=None):
        """Polls a JavaScript expression until it is true; its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.eval("(() => { try { return %s; } catch (e) { return false; } })()" % expression)
            except BrowserError:
                value = False
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("waited %ds for %s; page errors: %s" % (timeout, what or expression,
                                                                            self.errors or "none"))
            time.sleep(0.1)

    def touch(self, kind, points):
        """kind: touchStart, touchMove, touchEnd; points: [(id, x, y)] in CSS pixels. touchStart and
        touchMove name every finger that is down after them; touchEnd names the fingers that lift
        (none: every finger still down)."""
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"id": i, "x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1} for i, x, y in points])

    def screenshot_png(self):
        """The viewport as a PNG file's bytes, in device pixels."""
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def screenshot(self):
        """The viewport as (width, height, rows of RGB bytes)."""
        return decode_png(self.screenshot_png())

    def close(self):
        self.ws.close()


class Browser:
    """A headless Chromium with a fresh profile, closed with the block."""

    def __init__(self, timeout=120):
        self.timeout = timeout
        self.chromium = find_chromium()
        if not self.chromium:
            raise BrowserError("no chromium on PATH")
        self.profile = tempfile.mkdtemp(prefix="warren-chromium-")
        self.proc = None

    def __enter__(self):
        flags = list(CHROMIUM_FLAGS)
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.proc = subprocess.Popen([self.chromium, *flags, "--user-data-dir=" + self.profile, "about:blank"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        self.port = None
        for line in iter(self.proc.stderr.readline, b""):
            m = re.search(rb"DevTools listening on ws://[^:]+:(\d+)/", line)
            if m:
                self.port = int(m.group(1))
                break
            if time.monotonic() > deadline:
                break
        if not self.port:
            self.__exit__()
            raise BrowserError("chromium did not open its DevTools port")
        # Keep reading its stderr so it never blocks on a full pipe.
        threading.Thread(target=lambda: [None for _ in iter(self.proc.stderr.readline, b"")], daemon=True).start()
        return self

    def page(self):
        req = urllib.request.Request("http://127.0.0.1:%d/json/new?about:blank" % self.port, method="PUT")
        with urllib.request.urlopen(req, timeout=30) as r:
            target = json.load(r)
        return Page(target["webSocketDebuggerUrl"], self.timeout)

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.proc.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def decode_png(data, alpha=False):
    """8-bit RGB or RGBA PNG (what Chromium writes) to (width, height, [row bytes as RGB]), or
    as RGBA with alpha (opaque where the file has none)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BrowserError("the screenshot is not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise BrowserError("screenshot PNG of depth %d colour type %d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        if alpha:
            rows.append(bytes(line) if channels == 4 else
                        b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        else:
            rows.append(bytes(line) if channels == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
    return width, height, rows
