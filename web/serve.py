#!/usr/bin/python3
"""Serves the browser version's page on 127.0.0.1 only.
Usage: serve.py PAGE_DIR PORT"""
import sys

from harness import page_server


def main():
    server = page_server(sys.argv[1], int(sys.argv[2]), quiet=False)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
