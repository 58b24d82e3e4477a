#!/usr/bin/env bash
# Serves the site that scripts/build-web.sh made (build-web/site/, or $FOGLOOM_SITE) on
# 127.0.0.1 only, as a host of the site should: with the two headers that give the page
# cross-origin isolation (its threads need them), WebAssembly as application/wasm, the text
# and WebAssembly gzipped for browsers that take it, and caching that revalidates cheaply
# (every answer is checked again, and an unchanged file costs a 304 with no body). An address
# too long to be one of the site's gets a short page.
#   scripts/serve-web.sh [PORT]     (default 8080), then open http://127.0.0.1:PORT/
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
site=${FOGLOOM_SITE:-build-web/site}
if [[ ! -f $site/index.html ]]; then
  echo "serve-web: no site in $site; build it with scripts/build-web.sh" >&2
  exit 1
fi
echo "serve-web: http://127.0.0.1:$port/ (Ctrl+C ends it)"
exec python3 - "$port" "$site" <<'PYTHON'
import gzip
import http.server
import os
import sys
import threading
import urllib.parse

port, site = int(sys.argv[1]), os.path.realpath(sys.argv[2])

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
         ".webmanifest": "application/manifest+json", ".json": "application/json", ".png": "image/png",
         ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8"}
# PNG is compressed already.
PACKED = {".html", ".js", ".wasm", ".webmanifest", ".json", ".css", ".txt"}
LONGEST_ADDRESS = 2048


class Files:
    """Each file's bytes and gzipped bytes, read again when the file changes."""

    def __init__(self):
        self.lock = threading.Lock()
        self.known = {}

    def get(self, path):
        stat = os.stat(path)
        stamp = (stat.st_mtime_ns, stat.st_size)
        with self.lock:
            entry = self.known.get(path)
            if entry is None or entry[0] != stamp:
                with open(path, "rb") as file:
                    data = file.read()
                packed = gzip.compress(data, 9, mtime=0) if os.path.splitext(path)[1] in PACKED else None
                entry = (stamp, data, packed)
                self.known[path] = entry
            return entry


files = Files()


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "fogloom-serve-web"
    sys_version = ""
    error_content_type = "text/html; charset=utf-8"
    error_message_format = "<!doctype html><title>%(code)d</title><p>%(code)d %(message)s</p>\n"

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def short(self, code, text):
        body = f"<!doctype html><title>{code}</title><p>{text}</p>\n".encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer(self, with_body):
        if len(self.path) > LONGEST_ADDRESS:
            self.short(414, "The address is too long.")
            return
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if name.endswith("/"):
            name += "index.html"
        parts = [p for p in name.split("/") if p]
        # Nothing hidden, nothing outside the site.
        if any(p.startswith(".") or "\\" in p or "\0" in p for p in parts):
            self.short(404, "Not found.")
            return
        path = os.path.join(site, *parts)
        if not os.path.isfile(path) or not os.path.realpath(path).startswith(site + os.sep):
            self.short(404, "Not found.")
            return
        (mtime, size), data, packed = files.get(path)
        gzipped = packed is not None and "gzip" in self.headers.get("Accept-Encoding", "")
        tag = f'"{mtime:x}-{size:x}{"-gz" if gzipped else ""}"'
        wanted = [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]
        body = packed if gzipped else data
        self.send_response(304 if tag in wanted or "*" in wanted else 200)
        self.send_header("ETag", tag)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        if tag in wanted or "*" in wanted:
            self.end_headers()
            return
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        if gzipped:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def log_message(self, format, *args):
        pass


# Every file packed once before the first visitor comes.
for folder, _, names in os.walk(site):
    for name in names:
        files.get(os.path.join(folder, name))
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PYTHON
