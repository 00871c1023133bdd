#!/usr/bin/python3
"""The browser version in headless Chromium, against the native program.

Each case drives the page with the browser's own mouse and keyboard and runs
the same steps as a headless script through the native torvane; the screen
canvas must equal the headless shot dot for dot, and the files downloaded
from the page must equal the files the native run wrote.

Usage: browser_test.py PAGE_DIR NATIVE_BIN_DIR SOURCE_DIR
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

PAGE, BIN, SRC = (os.path.abspath(a) for a in sys.argv[1:4]) if len(sys.argv) >= 4 else (None, None, None)
EXAMPLE = ("FURNACE.CFG", "FURNACE.DAT", "PROCESS.DAT")

# Menu places, as the headless end-to-end tests use them.
HALVE, PAGE_ON, HCOPY2, SAVE_IMAGE3, QUIT = (575, 190), (623, 55), (600, 95), (600, 240), (600, 330)
START_BOX, PLOT = (100, 375), (316, 200)


def read_png(data):
    """A PNG of palette or RGB(A) dots, 8 bits or fewer, as (r, g, b) rows."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", None
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, bits, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    channels = {3: 1, 2: 3, 6: 4, 0: 1}[colour]
    raw = zlib.decompress(idat)
    stride = (width * channels * bits + 7) // 8
    step = max(1, channels * bits // 8)
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if colour == 3:
            per = 8 // bits
            idx = [(line[x // per] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1) for x in range(width)]
            rows.append([palette[i] for i in idx])
        else:
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
    return rows


class Steps:
    """Steps of a user, as a headless script and as browser actions."""

    def __init__(self):
        self.items = []

    def click(self, place, button=1):
        self.items.append(("click", place, button))
        return self

    def type(self, text):
        self.items.append(("type", text))
        return self

    def key(self, browser_key, script_bytes):
        """A key without a character: as the browser's key, and as the bytes it gives."""
        self.items.append(("key", browser_key, script_bytes))
        return self

    def wheel(self, place, notches):
        """The wheel turned at place, notches away from the user (up) or towards."""
        self.items.append(("wheel", place, notches))
        return self

    def hold(self, place, ms):
        """The left button held down at place for ms."""
        self.items.append(("hold", place, ms))
        return self

    def script(self):
        lines = ["mouse 320 200 x3"]
        for item in self.items:
            if item[0] == "click":
                x, y = item[1]
                lines += ["mouse %d %d %d" % (x, y, item[2]), "mouse %d %d 0" % (x, y), "mouse %d %d 0 x4" % (x, y)]
            elif item[0] == "hold":  # a read is 10 ms of the headless clock
                x, y = item[1]
                lines += ["mouse %d %d 1 x%d" % (x, y, item[2] // 10), "mouse %d %d 0 x5" % (x, y)]
            elif item[0] == "key":
                lines += ["key " + item[2], "mouse 320 200 0 x4"]
            elif item[0] == "wheel":
                x, y = item[1]
                lines += ["mouse %d %d 0" % (x, y), "wheel %d %d %d" % (x, y, item[2]), "mouse %d %d 0 x4" % (x, y)]
            else:
                lines.append("key " + item[1].replace("\\", "\\\\").replace(" ", "\\s").replace("\n", "\\r"))
        return lines


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [p for p in (os.path.join(PAGE or "", "torvane.wasm"), os.path.join(BIN or "", "torvane")) if not os.path.exists(p)]
        if missing:
            raise RuntimeError("not built: %s (the browser version: ./setup.sh --web)" % ", ".join(missing))
        sys.path.insert(0, os.path.join(SRC, "web"))
        import harness
        cls.server, cls.url = harness.serve(PAGE)
        cls.downloads = tempfile.mkdtemp(prefix="torvane-web-dl-")
        cls.profile = tempfile.mkdtemp(prefix="torvane-web-profile-")
        cls.driver = harness.chromium(cls.profile, cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.downloads, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvane-web-")
        for name in EXAMPLE:
            shutil.copy(os.path.join(SRC, "examples", name), self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the native side ----

    def native(self, steps, args=("FURNACE.CFG",), folder=None):
        """Runs the steps headless; the shot's dots (None when they end the program) and the folder."""
        folder = folder or os.path.join(self.dir, "native")
        if not os.path.isdir(folder):
            shutil.copytree(self.dir, folder, ignore=shutil.ignore_patterns("native"))
        script = os.path.join(folder, "script.txt")
        with open(script, "w") as f:
            f.write("\n".join(steps.script() + ["shot shot.png", "key Q", "mouse 320 200"]) + "\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC98_")}
        env["PC98_SCRIPT"] = script
        env["XDG_CACHE_HOME"] = os.path.join(folder, "cache")  # an index of its own, not the user's
        run = subprocess.run([os.path.join(BIN, "torvane"), *args], cwd=folder, env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        if not os.path.exists(os.path.join(folder, "shot.png")):
            return None, folder  # the steps ended the program
        with open(os.path.join(folder, "shot.png"), "rb") as f:
            return read_png(f.read()), folder

    # ---- the browser side ----

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open_page(self, options=()):
        """The page with the example; options ticked (-O, ...) start it again with them."""
        self.driver.get(self.url)
        self.wait_quiet()
        if options:
            for option in options:
                self.driver.find_element("id", "opt" + option).click()
            self.driver.find_element("id", "run").click()
            self.wait_for("the run with " + " ".join(options), lambda: self.js(
                "return torvanePage.run.module.arguments.join(' ')") == "FURNACE.CFG " + " ".join(options))
            self.wait_quiet()

    def wait_for(self, what, condition, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fail("timed out waiting for %s; page says: %s" % (what, self.js(
            "return document.getElementById('status').textContent + ' | ' + document.getElementById('log').textContent.slice(-400)")))

    def wait_quiet(self):
        """Until the program waits for input with the picture shown, or has ended."""
        self.wait_for("the program to wait for input", lambda: self.js(
            "var r = torvanePage.run; return !!r && !!r.module && (r.ended || (r.module.torvaneIdleWaits || 0) >= 3)"))

    def canvas(self):
        data = base64.b64decode(self.js("""
            var d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;
            var s = '';
            for (var i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return btoa(s);"""))
        return [[tuple(data[(y * 640 + x) * 4:(y * 640 + x) * 4 + 3]) for x in range(640)] for y in range(400)]

    def client(self, x, y):
        """The viewport pixel over dot (x, y) of the screen canvas."""
        r = self.js("var r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height];")
        def pixel(dot, start, size, dots):
            # whole pixels near the dot's middle, the first that the page maps to the dot
            middle = int(start + (dot + 0.5) * size / dots)
            for c in (middle, middle + 1, middle - 1):
                if int((c - start) * dots // size) == dot:
                    return c
            self.fail("no pixel over dot %d" % dot)
        return pixel(x, r[0], r[2], 640), pixel(y, r[1], r[3], 400)

    def act(self, steps):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.mouse_button import MouseButton
        for item in steps.items:
            if item[0] in ("click", "hold"):
                cx, cy = self.client(*item[1])
                button = MouseButton.RIGHT if item[0] == "click" and item[2] == 2 else MouseButton.LEFT
                actions = ActionBuilder(self.driver)
                actions.pointer_action.move_to_location(cx, cy).pointer_down(button)
                if item[0] == "hold":
                    actions.pointer_action.pause(item[2] / 1000)
                actions.pointer_action.pointer_up(button)
                actions.perform()
            elif item[0] == "wheel":
                from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
                cx, cy = self.client(*item[1])
                actions = ActionBuilder(self.driver)
                actions.pointer_action.move_to_location(cx, cy)
                actions.perform()
                # a notch is 100 pixels of the page's scrolling; up is away from the user
                ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_viewport(cx, cy), 0,
                                                             -100 * item[2]).perform()
            else:
                # keys go to the screen, as after a click on it
                self.js("document.getElementById('screen').focus()")
                text = item[1] if item[0] == "key" else item[1].replace("\n", "\ue007")
                ActionChains(self.driver).send_keys(text).perform()
            time.sleep(0.05)
            self.wait_quiet()

    def assertSameDots(self, page, shot):
        differ = [(x, y) for y in range(400) for x in range(640) if page[y][x] != shot[y][x]]
        self.assertEqual(len(differ), 0, "%d dots differ, the first at %s: page %s, headless %s" % (
            len(differ), differ[:1], page[differ[0][1]][differ[0][0]] if differ else "",
            shot[differ[0][1]][differ[0][0]] if differ else ""))

    def download(self, name):
        """Clicks the page's link for the file written and reads the download."""
        link = self.wait_for(name + " in the files written", lambda: self.js(
            "return [...document.querySelectorAll('#outputs a')].find(a => a.textContent === arguments[0])", name))
        target = os.path.join(self.downloads, name)
        if os.path.exists(target):
            os.remove(target)
        link.click()
        self.wait_for("the download of " + name, lambda: os.path.exists(target) and not os.path.exists(target + ".crdownload"))
        with open(target, "rb") as f:
            return f.read()

    def drop(self, files, without_entries=False):
        """The files (name: path) dropped on the page's picture, as a browser without
        webkitGetAsEntry drops them where without_entries."""
        given = []
        for name, path in files.items():
            with open(path, "rb") as f:
                given.append([name, base64.b64encode(f.read()).decode()])
        self.js("""
            if (arguments[1]) delete DataTransferItem.prototype.webkitGetAsEntry;
            var dropped = new DataTransfer();
            for (var [name, bytes] of arguments[0])
                dropped.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
            document.getElementById('stage').dispatchEvent(
                new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));""",
                given, without_entries)

    def messages(self):
        return self.js("return document.getElementById('log').textContent")

    def files_written(self):
        return self.js("return [...document.querySelectorAll('#outputs a')].map(a => a.textContent)")

    # ---- the cases ----

    def test_screens_equal_the_headless_shots(self):
        cases = {
            "example": Steps(),
            "span 1/2": Steps().click(HALVE),
            "typed start and stop": Steps().click(START_BOX).type("300\n").type("900\n"),
            "markers": Steps().click(PLOT).click((76, 200), 2),
            # halved at the press and again at 0.4 s, the next not before 0.525 s
            "span 1/2 held 0.46 s": Steps().hold(HALVE, 460),
            "keys without a character": Steps().click(HALVE).key("\ue014", "\\x00\\x4d").key("\ue013", "\\x00\\x48"),
            "wheel": Steps().wheel(PLOT, 2).wheel((100, 200), -1),
        }
        for name, steps in cases.items():
            with self.subTest(name):
                shot, _ = self.native(steps, folder=os.path.join(self.dir, name.replace(" ", "_").replace("/", "")))
                self.open_page()
                self.act(steps)
                self.assertSameDots(self.canvas(), shot)

    def test_the_palette_chosen_colours_the_screen_as_torvane_does(self):
        for palette in ("safe", "dark"):
            with self.subTest(palette):
                shot, _ = self.native(Steps(), args=("FURNACE.CFG", "--palette", palette),
                                      folder=os.path.join(self.dir, "palette_" + palette))
                self.driver.get(self.url)
                self.wait_quiet()
                self.js("document.getElementById('opt-palette').value = arguments[0]", palette)
                self.driver.find_element("id", "run").click()
                self.wait_for("the run with --palette", lambda: self.js(
                    "return torvanePage.run.module.arguments.join(' ')") == "FURNACE.CFG --palette " + palette)
                self.wait_quiet()
                self.assertSameDots(self.canvas(), shot)

    def test_downloads_equal_the_native_files(self):
        cases = {  # file: the steps, the options
            "printer.prn": (Steps().click(PAGE_ON).click(HCOPY2), ()),
            "TORVIMG.001": (Steps().click(PAGE_ON).click(PAGE_ON).click(SAVE_IMAGE3), ()),
            "FURNACE.CFG": (Steps().click(QUIT), ("-O",)),  # written back at the end
        }
        for name, (steps, options) in cases.items():
            with self.subTest(name):
                _, folder = self.native(steps, args=("FURNACE.CFG",) + options,
                                        folder=os.path.join(self.dir, name.replace(".", "_")))
                self.open_page(options)
                self.act(steps)
                with open(os.path.join(folder, name), "rb") as f:
                    native = f.read()
                self.assertGreater(len(native), 0)
                self.assertEqual(self.download(name), native)

    def test_e_writes_the_csv_of_the_window_as_torvane_export_does(self):
        steps = Steps().click(START_BOX).type("300\n").type("900\n")
        folder = os.path.join(self.dir, "export")
        shutil.copytree(self.dir, folder, ignore=shutil.ignore_patterns("export"))
        subprocess.run([os.path.join(BIN, "torvane-export"), "FURNACE.CFG", "--from", "300", "--to", "900",
                        "--csv", "window.csv"], cwd=folder, check=True, capture_output=True, timeout=60)
        with open(os.path.join(folder, "window.csv"), "rb") as f:
            native = f.read()
        self.assertGreater(native.count(b"\n"), 100)
        self.open_page()
        self.act(steps.type("e"))
        self.assertEqual(self.download("torvane-001.csv"), native)
        self.assertIn("torvane: data written to torvane-001.csv", self.messages())
        self.assertNotIn("cannot write", self.messages())

    def test_messages_and_files_written_are_the_users(self):
        self.open_page()
        self.act(Steps().type("e"))
        self.download("torvane-001.csv")
        self.assertIn("data written to torvane-001.csv", self.messages())
        # the next run shows its own messages only
        self.driver.find_element("id", "run").click()
        self.wait_for("the next run", lambda: self.js("return torvanePage.runs") == 2)
        self.wait_quiet()
        self.assertTrue(self.messages().startswith("TORVANE Version"), self.messages()[:200])
        self.assertNotIn("data written", self.messages())
        # a text opened is imported into the cache, which is no file of the user's
        given = os.path.join(self.dir, "kiln.csv")
        with open(given, "wb") as f:
            f.write(b"time,temp\n" + b"".join(b"%d,%d\n" % (t, v) for t, v in enumerate((10, 40, 90, 60, 30))))
        self.driver.find_element("id", "files").send_keys(given)
        self.wait_for("the text to run", lambda: self.js(
            "return torvanePage.run && torvanePage.run.module.arguments[0]") == "kiln.csv")
        self.wait_quiet()
        self.act(Steps().type("e"))
        self.download("torvane-001.csv")
        time.sleep(0.5)  # the page looks for new files four times a second
        self.assertEqual(self.files_written(), ["torvane-001.csv"])

    def test_the_printed_pages_show_as_pictures(self):
        steps = Steps().click(PAGE_ON).click(HCOPY2)
        _, folder = self.native(steps)
        subprocess.run([os.path.join(BIN, "prn2png"), "printer.prn", "page"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "page-1.png"), "rb") as f:
            native = read_png(f.read())
        self.open_page()
        self.act(steps)
        size = self.wait_for("a picture of the printed page", lambda: self.js(
            "var i = document.querySelectorAll('#pages img'); return i.length === 1 && i[0].naturalWidth > 0 &&"
            " [i[0].naturalWidth, i[0].naturalHeight]"))
        self.assertEqual(size, [len(native[0]), len(native)])

    def test_f12_downloads_the_screen_and_the_end_is_shown(self):
        shot, _ = self.native(Steps().click(HALVE))
        self.open_page()
        self.act(Steps().click(HALVE))
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        ActionChains(self.driver).send_keys(Keys.F12).perform()
        self.assertSameDots(read_png(self.download("torvane-001.png")), shot)
        self.assertIn("pc98: screen written to torvane-001.png", self.js("return document.getElementById('log').textContent"))
        self.act(Steps().type("q"))
        self.wait_for("the end", lambda: self.js("return torvanePage.exitCode === 0"))
        self.assertIn("exit code 0", self.js("return document.getElementById('status').textContent"))

    def test_the_files_given_are_offered_as_the_readers_open_them(self):
        # configurations first, then the texts a reader converts, then the rest
        given = os.path.join(self.dir, "mixed")
        os.makedirs(given)
        contents = {"A.DAT": b"       1\r\n", "b.csv": b"time,temp\n0,1\n1,2\n", "notes.txt": b"x",
                    "Z.CFG": b"Z\r\nTIME\ts\t1\r\nA.DAT/1\tT\tu\t0\t9\r\n", "c.TSV": b"t\tv\n0\t1\n"}
        for name, data in contents.items():
            with open(os.path.join(given, name), "wb") as f:
                f.write(data)
        self.open_page()
        self.driver.find_element("id", "files").send_keys(
            "\n".join(os.path.join(given, name) for name in contents))
        self.wait_for("the configuration to run", lambda: self.js(
            "return torvanePage.run && torvanePage.run.module.arguments[0]") == "Z.CFG")
        self.assertEqual(self.js("return [...document.getElementById('config').options].map(o => o.value)"),
                         ["Z.CFG", "b.csv", "c.TSV", "A.DAT", "notes.txt"])

    def test_a_file_of_a_format_the_page_does_not_read_says_what_it_reads(self):
        given = os.path.join(self.dir, "sound.wav")
        with open(given, "wb") as f:
            f.write(b"RIFF" + bytes(40))
        self.open_page()
        self.drop({"sound.wav": given, "A.DAT": os.path.join(self.dir, "FURNACE.CFG")})
        self.wait_for("the sound to be refused", lambda: self.js("return torvanePage.exitCode") == 2)
        self.assertEqual(self.js("return torvanePage.run.module.arguments[0]"), "sound.wav")
        self.assertIn("sound.wav: WAV or FLAC sounds are not read here; this build reads CSV or TSV texts and "
                      "configurations", self.messages())

    def test_p_draws_every_record_as_the_native_peaks_view(self):
        # 40,000 records with a spike of three that AUTO steps over: the page
        # keeps the index in memory and draws what torvane draws.
        given = os.path.join(self.dir, "long")
        os.makedirs(given)
        with open(os.path.join(given, "LONG.CFG"), "wb") as f:
            f.write(b"Long\r\nTIME\ts\t0.01\r\nLONG.DAT/1\tA\tu\t0\t100\r\n")
        with open(os.path.join(given, "LONG.DAT"), "wb") as f:
            f.write(b"".join(b"%8d\r\n" % (95 if 20001 <= k < 20004 else 40 + (k * 7919) % 13) for k in range(40000)))
        steps = Steps().key("p", "p")
        auto, _ = self.native(Steps(), args=("LONG.CFG",), folder=given)
        shot, _ = self.native(steps, args=("LONG.CFG",), folder=given)
        for name in ("script.txt", "shot.png", "cache"):  # the native run's own
            path = os.path.join(given, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        self.open_page()
        self.driver.find_element("id", "files").send_keys(
            os.path.join(given, "LONG.CFG") + "\n" + os.path.join(given, "LONG.DAT"))
        self.wait_for("the long recording to run", lambda: self.js(
            "return torvanePage.run && torvanePage.run.module.arguments[0]") == "LONG.CFG")
        self.wait_quiet()
        self.act(steps)
        page = self.canvas()
        self.assertSameDots(page, shot)
        self.assertNotEqual(page, auto)
        self.assertEqual(self.files_written(), [])

    def test_a_configuration_from_the_file_and_folder_pickers_opens(self):
        given = os.path.join(self.dir, "given")
        os.makedirs(given)
        with open(os.path.join(given, "KILN.CFG"), "wb") as f:
            f.write(b"Kiln test\r\nTIME\tmin\t1\r\nKILN.DAT/1\tTEMP\tdegC\t0\t100\r\n")
        with open(os.path.join(given, "KILN.DAT"), "wb") as f:
            f.write(b"".join(b"%8d\r\n" % v for v in (0, 10, 40, 90, 60, 30, 20, 50)))
        shot, _ = self.native(Steps(), args=("KILN.CFG",), folder=given)
        for name in ("script.txt", "shot.png"):  # the native run's own
            os.remove(os.path.join(given, name))
        ways = {  # the picker, what it is given
            "files": os.path.join(given, "KILN.CFG") + "\n" + os.path.join(given, "KILN.DAT"),
            "folder": given,
            "drop": False,  # dropped on the picture, with or without the browser's entries
            "drop without webkitGetAsEntry": True,
        }
        for picker, paths in ways.items():
            with self.subTest(picker):
                self.open_page()
                if picker.startswith("drop"):
                    self.drop({name: os.path.join(given, name) for name in ("KILN.CFG", "KILN.DAT")}, paths)
                else:
                    self.driver.find_element("id", picker).send_keys(paths)
                self.wait_for("the given configuration to run", lambda: self.js(
                    "return torvanePage.run && torvanePage.run.module.arguments[0]") == "KILN.CFG")
                self.wait_quiet()
                self.assertEqual(self.js("return document.title"), "TORVANE - KILN.CFG")
                self.assertEqual(self.js("return [...document.getElementById('config').options].map(o => o.value)"),
                                 ["KILN.CFG", "KILN.DAT"])
                self.assertSameDots(self.canvas(), shot)

    def test_a_reference_chosen_is_drawn_as_torvane_draws_it(self):
        # the example's first zone, 30 s later, at another period
        given = os.path.join(self.dir, "ref")
        os.makedirs(given)
        files = {"OLD.CFG": b"Old run\r\nTIME\tsec\t1\r\nOLD.DAT/1\tZONE1\tdegC\t0\t1200\r\n",
                 "OLD.DAT": b"".join(b"%8d\r\n" % (200 + (k * 37) % 700) for k in range(300))}
        for name, data in files.items():
            with open(os.path.join(given, name), "wb") as f:
                f.write(data)
            shutil.copy(os.path.join(given, name), self.dir)
        shot, _ = self.native(Steps(), args=("FURNACE.CFG", "--ref", "OLD.CFG"))
        alone, _ = self.native(Steps(), folder=os.path.join(self.dir, "alone"))
        self.open_page()
        self.driver.find_element("id", "ref-files").send_keys(
            "\n".join(os.path.join(given, name) for name in files))
        self.wait_for("the run with the reference", lambda: self.js(
            "return torvanePage.run && torvanePage.run.module.arguments.join(' ')") == "FURNACE.CFG --ref OLD.CFG")
        self.wait_quiet()
        self.assertEqual(self.js("return [...document.getElementById('ref').options].map(o => o.value)"),
                         ["", "OLD.CFG", "OLD.DAT"])
        page = self.canvas()
        self.assertSameDots(page, shot)
        self.assertNotEqual(page, alone)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
