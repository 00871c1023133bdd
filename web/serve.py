#!/usr/bin/python3
"""Serves the browser version's page on 127.0.0.1 only: static files, the
WebAssembly with its own type. Usage: serve.py PAGE_DIR PORT"""
import functools
import http.server
import sys


class Page(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Page, directory=folder))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
