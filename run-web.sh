#!/usr/bin/env bash
# TORVANE in a browser tab: sets up (the Debian packages, as setup.sh does),
# builds the browser version into build-web/ and serves its page on
# 127.0.0.1 only, printing the address to open. Ctrl+C ends the server.
# Usage: ./run-web.sh [PORT]   (default 8098)
set -euo pipefail
cd "$(dirname "$0")"
port=${1:-8098}
./setup.sh --web
echo "TORVANE in the browser: open http://127.0.0.1:$port/ (Ctrl+C ends it)"
exec /usr/bin/python3 web/serve.py build-web/page "$port"
