#!/usr/bin/env python3
"""Serves the web build to the local network, over plain http or also over
https with a certificate this machine's own certificate authority signs, so
a phone's browser installs the game as an app that plays offline (service
workers run only on a secure origin).

    app/web/serve.py SITE [--port 8000] [--bind 0.0.0.0] [--address IP]
    app/web/serve.py SITE --https CERT_DIR [--https-port 8443] [--address IP ...]

With --https, CERT_DIR keeps the authority (ca.key, ca.crt: made once, and
installed once on each phone) and the server's certificate (server.key,
server.crt: for every --address given, 127.0.0.1 and localhost; made again
when an address is new or the certificate is near its end). The plain http
port goes on serving the game, and the authority at /warren-ca.crt for the
phone to install. Debian's openssl makes the certificates.
"""

import argparse
import functools
import http.server
import ipaddress
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading

CA_PATH = "/warren-ca.crt"
HOST_NAME = re.compile(r"^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$")
SERVER_DAYS = 825  # the longest a phone (iOS) takes for a server's certificate
CA_DAYS = 3650


class ServeError(Exception):
    pass


def subject_names(addresses):
    """The certificate's alternative names for the addresses given: each one
    an IP address or a host name, then this machine's own loopback names."""
    names = []
    for a in list(addresses) + ["127.0.0.1", "localhost"]:
        try:
            entry = "IP:" + str(ipaddress.ip_address(a))
        except ValueError:
            if not HOST_NAME.match(a):
                raise ServeError("--address %r is neither an IP address nor a host name" % a)
            entry = "DNS:" + a.lower()
        if entry not in names:
            names.append(entry)
    return names


def openssl(*args, what):
    if not shutil.which("openssl"):
        raise ServeError("openssl is not installed (`make serve-web HTTPS=1` installs Debian's package)")
    r = subprocess.run(["openssl", *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise ServeError("openssl could not %s: %s" % (what, (r.stderr.strip().splitlines() or ["no reason given"])[-1]))
    return r.stdout


def ensure_authority(folder):
    """The authority's key and certificate, made once: a phone that installed
    it goes on trusting every server certificate made here after."""
    key, crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    if os.path.exists(key) or os.path.exists(crt):
        for path in (key, crt):
            if not os.path.isfile(path):
                raise ServeError("%s is missing while %s is there (delete %s to make a new authority, and install"
                                 " it again on the phones)" % (path, key if path == crt else crt, folder))
        try:
            openssl("x509", "-in", crt, "-noout", what="read %s" % crt)
        except ServeError as e:
            raise ServeError("%s is not a certificate (%s); delete %s to make a new authority" % (crt, e, folder))
        return key, crt
    os.makedirs(folder, exist_ok=True)
    openssl("req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", str(CA_DAYS),
            "-keyout", key, "-out", crt, "-subj", "/O=Warren/CN=Warren development authority (%s)" % os.uname().nodename,
            "-addext", "basicConstraints=critical,CA:TRUE,pathlen:0",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", what="make the certificate authority")
    os.chmod(key, 0o600)
    return key, crt


def _certificate_fits(crt, ca_crt, names):
    """Whether the server's certificate is the authority's, lasts another day
    and names every address."""
    if not os.path.isfile(crt):
        return False
    try:
        openssl("verify", "-CAfile", ca_crt, crt, what="check %s" % crt)
        openssl("x509", "-in", crt, "-noout", "-checkend", "86400", what="check %s" % crt)
        text = openssl("x509", "-in", crt, "-noout", "-ext", "subjectAltName", what="read %s" % crt)
    except ServeError:
        return False
    # "IP Address:192.0.2.7, DNS:localhost" (IPv6 spelled out in full).
    have = set()
    for item in re.split(r",\s*", text.split("\n", 1)[-1].strip()):
        kind, _, value = item.partition(":")
        if kind.strip() == "IP Address":
            have.add("IP:" + str(ipaddress.ip_address(value.strip())))
        elif kind.strip() == "DNS":
            have.add("DNS:" + value.strip().lower())
    return all(n in have for n in names)


def ensure_server_certificate(folder, addresses):
    """server.key and server.crt for the addresses, signed by the authority."""
    names = subject_names(addresses)
    ca_key, ca_crt = ensure_authority(folder)
    key, crt = os.path.join(folder, "server.key"), os.path.join(folder, "server.crt")
    if _certificate_fits(crt, ca_crt, names) and os.path.isfile(key):
        return key, crt, ca_crt
    with tempfile.TemporaryDirectory() as tmp:
        csr, ext = os.path.join(tmp, "server.csr"), os.path.join(tmp, "server.ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n"
                    "subjectKeyIdentifier=hash\n"
                    "authorityKeyIdentifier=keyid,issuer\n"
                    "subjectAltName=%s\n" % ",".join(names))
        openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key + ".new", "-out", csr,
                "-subj", "/O=Warren/CN=%s" % names[0].split(":", 1)[1], what="make the server's key")
        openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAserial", os.path.join(folder, "ca.srl"),
                "-CAcreateserial", "-days", str(SERVER_DAYS), "-sha256", "-extfile", ext, "-out", crt + ".new",
                what="sign the server's certificate")
    os.chmod(key + ".new", 0o600)
    os.replace(key + ".new", key)
    os.replace(crt + ".new", crt)
    return key, crt, ca_crt


class Handler(http.server.SimpleHTTPRequestHandler):
    """The site's files with the types a browser wants for them, and the
    authority's certificate at /warren-ca.crt where one is given."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".data": "application/octet-stream", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def __init__(self, *args, ca=None, quiet=False, **kwargs):
        self.ca, self.quiet = ca, quiet
        super().__init__(*args, **kwargs)

    def do_GET(self):
        if self.ca and self.path.split("?", 1)[0] == CA_PATH:
            with open(self.ca, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/x-x509-ca-cert")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        if not self.quiet:
            super().log_message(*args)


def listen(bind, port, handler):
    try:
        return http.server.ThreadingHTTPServer((bind, port), handler)
    except OSError as e:
        raise ServeError("cannot listen on %s:%d: %s" % (bind, port, e.strerror or e))


def serve(args):
    site = os.path.abspath(args.site)
    if not os.path.isfile(os.path.join(site, "index.html")):
        raise ServeError("%s has no index.html: build it first (make web)" % args.site)
    addresses = args.address or []
    shown = addresses[0] if addresses else "localhost"
    ca = None
    servers = []
    if args.https:
        key, crt, ca = ensure_server_certificate(args.https, addresses)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(crt, key)
        handler = functools.partial(Handler, directory=site, quiet=args.quiet)
        secure = listen(args.bind, args.https_port, handler)
        # The handshake in the request's own thread: a slow phone holds up no other.
        secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
        servers.append(secure)
    plain = listen(args.bind, args.port, functools.partial(Handler, directory=site, ca=ca, quiet=args.quiet))
    servers.append(plain)
    print("Serving %s/ (Ctrl-C stops):" % args.site)
    print("  http://%s:%d/  plays (kept for offline play only on localhost)" % (shown, plain.server_address[1]))
    if args.https:
        print("  http://%s:%d%s  this machine's certificate authority: install it on the phone once"
              % (shown, plain.server_address[1], CA_PATH))
        print("  https://%s:%d/  the game as an app: install it from the browser's menu, then it plays offline"
              % (shown, servers[0].server_address[1]))
    sys.stdout.flush()
    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    try:
        for t in threads:
            t.join()
    except KeyboardInterrupt:
        pass
    finally:
        for s in servers:
            s.shutdown()
            s.server_close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site", help="the web build's folder (build-web)")
    parser.add_argument("--bind", default="0.0.0.0", help="the address to listen on (all of this machine's)")
    parser.add_argument("--port", type=int, default=8000, help="the plain http port")
    parser.add_argument("--https", metavar="CERT_DIR", help="serve https too, with the certificates kept here")
    parser.add_argument("--https-port", type=int, default=8443)
    parser.add_argument("--address", action="append",
                        help="this machine's address as the phone reaches it (for the certificate; repeatable)")
    parser.add_argument("--quiet", action="store_true", help="no line for each request")
    args = parser.parse_args(argv)
    try:
        serve(args)
    except (ServeError, OSError) as e:
        print("serve.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
