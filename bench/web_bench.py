#!/usr/bin/python3
"""The browser version's figures, in headless Chromium on this machine:
the size of the page's files, how soon the example's first chart shows after
the page starts, and a replot beside the native program's: on its fastest
kernel set, and for 8 channels of 10^6 records also on its 128-bit one
(bench/torvane_on.cpp), which the browser's loops are (SIMD128).

Usage: bench/web_bench.py [BUILD_WEB_DIR [NATIVE_BIN_DIR]]
       (default build-web and build/bin of this checkout; ./setup.sh --web
       builds the first, ./setup.sh the second)
"""
import gzip
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "web"))
import harness  # noqa: E402

WEB = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web"))
BIN = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "bin"))
PAGE = os.path.join(WEB, "page")
EXAMPLE = ("FURNACE.CFG", "FURNACE.DAT", "PROCESS.DAT")
HALVE, FULL = (575, 190), (600, 290)  # SPAN 1/2 and FULL SPAN: each replots the chart
PAGE_ON, PAGE_BACK, STEP_MODE2 = (623, 55), (575, 55), (615, 230)
REPLOTS = 24
BIG_RECORDS = 1_000_000

FILES_LIMIT, COMPRESSED_LIMIT, FIRST_CHART_LIMIT, REPLOT_LIMIT = 1_572_864, 512_000, 200, 3
REPLOT_128_LIMIT = 2  # the big replot against the native 128-bit path


def verdict(ok):
    return "yes" if ok else "NO"


def page_files():
    raw = packed = 0
    print("page files (%s):" % PAGE)
    for name in sorted(os.listdir(PAGE)):
        with open(os.path.join(PAGE, name), "rb") as f:
            data = f.read()
        size = len(gzip.compress(data, 9))
        print("  %-14s %9d bytes %9d compressed" % (name, len(data), size))
        raw += len(data)
        packed += size
    print("  all            %9d bytes (limit %d): %s" % (raw, FILES_LIMIT, verdict(raw <= FILES_LIMIT)))
    print("                 %9d compressed (limit %d): %s" % (packed, COMPRESSED_LIMIT, verdict(packed <= COMPRESSED_LIMIT)))
    return raw <= FILES_LIMIT and packed <= COMPRESSED_LIMIT


def wait(driver, script, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError("timed out: " + script)


def first_chart(driver, url):
    times = []
    for _ in range(11):
        driver.get(url)
        times.append(wait(driver, "return torvanePage.firstChartMs"))
    cold, warm = times[0], times[1:]
    median = statistics.median(warm)
    print("first chart, ms from the page's start: first load %.0f; then min %.0f median %.0f max %.0f "
          "over %d loads (limit %d on the median): %s" % (cold, min(warm), median, max(warm), len(warm),
                                                          FIRST_CHART_LIMIT, verdict(median <= FIRST_CHART_LIMIT)))
    return median <= FIRST_CHART_LIMIT


def write_big(folder):
    """8 channels of BIG_RECORDS records in one file, and its configuration."""
    with open(os.path.join(folder, "BIG.CFG"), "wb") as f:
        f.write(b"Big run\r\nTIME\tsec\t0.5\r\n")
        for c in range(1, 9):
            f.write(b"BIG.DAT/%d\tCH%d\tV\t0\t100\r\n" % (c, c))
    with open(os.path.join(folder, "BIG.DAT"), "wb") as f:
        f.write(b"".join(b"".join(b"%8.1f" % (50 + 40 * math.sin(k * (c + 1) / 997.0)) for c in range(8)) + b"\r\n"
                         for k in range(BIG_RECORDS)))
    return ["BIG.CFG", "BIG.DAT"]


def native_replot(config, prefix, kernels=None):
    """ms of a replot in the native headless run: a run with the clicks less one without; on the
    kernel set named, or the fastest."""
    folder = tempfile.mkdtemp(prefix="torvane-bench-")
    try:
        if config == "FURNACE.CFG":
            for name in EXAMPLE:
                shutil.copy(os.path.join(ROOT, "examples", name), folder)
        else:
            write_big(folder)

        def run(clicks):
            lines = ["mouse 320 200 x3"]
            for k, (x, y) in enumerate(prefix + [HALVE if k % 2 == 0 else FULL for k in range(clicks)]):
                lines += ["mouse %d %d 1" % (x, y), "mouse %d %d 0 x5" % (x, y)]
            lines += ["mouse 320 200 0 x%d" % (6 * (REPLOTS - clicks) + 1), "key Q", "mouse 320 200"]
            with open(os.path.join(folder, "script.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
            env = {k: v for k, v in os.environ.items() if not k.startswith("PC98_")}
            env["PC98_SCRIPT"] = "script.txt"
            program = [os.path.join(BIN, "torvane")]
            if kernels:
                program = [os.path.join(os.path.dirname(BIN), "bench", "bench_torvane_on"), kernels]
            start = time.perf_counter()
            subprocess.run(program + [config], cwd=folder, env=env, check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return (time.perf_counter() - start) * 1000

        with_clicks = statistics.median(run(REPLOTS) for _ in range(7))
        without = statistics.median(run(0) for _ in range(7))
        return (with_clicks - without) / REPLOTS
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def browser_replot(driver, url, files, prefix):
    """ms from the press to the program's next wait with nothing to do, less its waits (the
    program's work), and in all (until the new chart is shown, a frame at a time): medians."""
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    driver.get(url)
    quiet = "var m = torvanePage.run && torvanePage.run.module; return !!m && (m.torvaneIdleWaits || 0) >= 2"
    wait(driver, quiet)
    if files:  # through the file picker, as a user gives them
        driver.find_element("id", "files").send_keys("\n".join(files))
        wait(driver, "return torvanePage.run.module.arguments[0] === %r" % os.path.basename(files[0]))
        wait(driver, quiet)
    rect = driver.execute_script("var r = document.getElementById('screen').getBoundingClientRect();"
                                 "return [r.left, r.top, r.width, r.height];")

    def click(x, y):
        cx, cy = int(rect[0] + (x + 0.5) * rect[2] / 640), int(rect[1] + (y + 0.5) * rect[3] / 400)
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(cx, cy).pointer_down().pointer_up()
        actions.perform()

    for place in prefix:
        click(*place)
        time.sleep(0.05)
        wait(driver, quiet)
    driver.execute_script("torvanePage.run.module.torvaneBusy = {shown: [], work: [], showing: []}")
    for k in range(REPLOTS):
        click(*(HALVE if k % 2 == 0 else FULL))
        wait(driver, "return torvanePage.run.module.torvaneBusy.work.length >= %d" % (k + 1))
        wait(driver, quiet)
    busy = driver.execute_script("return torvanePage.run.module.torvaneBusy")
    return statistics.median(busy["work"]), statistics.median(busy["showing"]), statistics.median(busy["shown"])


def native_path():
    """The kernel set the native program takes here."""
    program = os.path.join(os.path.dirname(BIN), "bench", "bench_torvane_on")
    return subprocess.run([program, "--fastest"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          check=True).stdout.strip()


def main():
    ok = page_files()
    server, url = harness.serve(PAGE)
    profile = tempfile.mkdtemp(prefix="torvane-bench-profile-")
    big = tempfile.mkdtemp(prefix="torvane-bench-big-")
    driver = harness.chromium(profile)
    cases = [  # what, configuration, the files given to the page, the clicks before
        ("the example, AUTO step", "FURNACE.CFG", [], []),
        ("8 channels of %d records, MANU step 1" % BIG_RECORDS, "BIG.CFG",
         [os.path.join(big, name) for name in write_big(big)], [PAGE_ON, STEP_MODE2, PAGE_BACK]),
    ]
    try:
        ok = first_chart(driver, url) and ok
        browser = [browser_replot(driver, url, files, prefix) for _, _, files, prefix in cases]
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(big, ignore_errors=True)
    print("paths: browser simd128 (WebAssembly's SIMD128), native %s (its fastest)" % native_path())
    for (what, config, _, prefix), (work, showing, shown) in zip(cases, browser):
        native = native_replot(config, prefix)
        ratio = work / native if native > 0 else float("inf")
        print("replot, %s (SPAN 1/2 and FULL SPAN in turn, %d): native %.2f ms, browser %.2f ms, ratio %.2f "
              "(limit %d): %s; the browser's frames of it %.1f ms, until shown %.1f ms"
              % (what, REPLOTS, native, work, ratio, REPLOT_LIMIT, verdict(ratio <= REPLOT_LIMIT), showing, shown))
        ok = ok and ratio <= REPLOT_LIMIT
        if config == "BIG.CFG":
            native128 = native_replot(config, prefix, "simd128")
            ratio = work / native128 if native128 > 0 else float("inf")
            print("replot, %s: native simd128 path %.2f ms, browser / native simd128 %.2f (limit %d): %s"
                  % (what, native128, ratio, REPLOT_128_LIMIT, verdict(ratio <= REPLOT_128_LIMIT)))
            ok = ok and ratio <= REPLOT_128_LIMIT
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
