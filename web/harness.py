"""The page served on 127.0.0.1 and headless Chromium, for the server, the
browser tests and the benchmark."""
import functools
import http.server
import os
import threading

CHROMIUM_ARGS = ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1400,1000")


class Page(http.server.SimpleHTTPRequestHandler):
    """Static files, the WebAssembly with its own type."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}


class QuietPage(Page):
    def log_message(self, *args):
        pass


def page_server(folder, port=0, quiet=True):
    """A server of folder on 127.0.0.1 only (port 0: any free one)."""
    handler = functools.partial(QuietPage if quiet else Page, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    return server


def serve(folder):
    """A quiet server of folder in a thread of its own, and the page's address."""
    server = page_server(folder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/index.html" % server.server_address[1]


def chromium(profile, downloads=None):
    """Headless Chromium through chromedriver, with a fresh profile."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in CHROMIUM_ARGS + ("--user-data-dir=" + profile,):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    if downloads:
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(30)
    return driver
