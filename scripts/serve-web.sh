#!/usr/bin/env bash
# Serves the site that scripts/build-web.sh made (build-web/site/, or $FOGLOOM_SITE) on
# 127.0.0.1 only, with the two headers that give the page cross-origin isolation (its
# threads need them) and WebAssembly as application/wasm.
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
import functools
import http.server
import sys

port, site = int(sys.argv[1]), sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=site))
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PYTHON
