#!/usr/bin/env python3
"""End-to-end tests of the 64-bit Windows program under Wine.

Each test runs in a fresh Wine prefix (a copy of one prefix initialised
once), in an Xvfb display of 800 x 600, drives the program with xdotool,
and looks at what shows with screenshots (ImageMagick's import) and, for
texts, OCR (tesseract).

    run_e2e.py --dist DIST --host PREVIEW_HOST_EXE [--only NAME ...]

DIST holds Install.exe, the thirty slides and cpl.bmp. PREVIEW_HOST_EXE is
the small test program that plays the control panel's preview window.
"""

import argparse
import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

SCREEN = (800, 600)
SLIDES = ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
          "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "za", "zb", "zc", "zd"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- pictures ----------------------------------------------------------

class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, width, height):
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            rows.append(self.rgb[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def bounds_where(self, wanted):
        """Bounding box (left, top, right, bottom; exclusive) of the pixels
        for which wanted(r, g, b) holds, and their count."""
        left, top, right, bottom, count = self.width, self.height, -1, -1, 0
        rgb = self.rgb
        for y in range(self.height):
            row = y * self.width * 3
            for x in range(self.width):
                i = row + x * 3
                if wanted(rgb[i], rgb[i + 1], rgb[i + 2]):
                    count += 1
                    left, right = min(left, x), max(right, x)
                    top, bottom = min(top, y), max(bottom, y)
        if count == 0:
            return None, 0
        return (left, top, right + 1, bottom + 1), count


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    check(fields[0] == b"P6" and fields[3] == b"255", "screenshot is not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1:position + 1 + width * height * 3]
    check(len(pixels) == width * height * 3, "screenshot is cut short")
    return Image(width, height, pixels)


def near(colour, tolerance):
    r0, g0, b0 = colour
    return lambda r, g, b: abs(r - r0) <= tolerance and abs(g - g0) <= tolerance and abs(b - b0) <= tolerance


def write_bmp(path, width, height, colour_at):
    """A 24-bit bottom-up Windows bitmap."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_jpeg(path, width, height, colour):
    """A one-colour JPEG, through cjpeg."""
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(colour) * (width * height)
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "95"], input=ppm, stdout=out, check=True)


# ---- the display ---------------------------------------------------------

class Display:
    def __init__(self):
        number = 90
        while os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            number += 1
        self.name = ":%d" % number
        self.process = subprocess.Popen(
            ["Xvfb", self.name, "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not os.path.exists("/tmp/.X11-unix/X%d" % number):
            check(time.time() < deadline and self.process.poll() is None, "Xvfb did not start")
            time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


# ---- Wine --------------------------------------------------------------

class Wine:
    """A Wine prefix of one test, copied from the initialised template."""

    def __init__(self, template, workdir, display, name):
        self.path = os.path.join(workdir, "prefix-" + name)
        subprocess.run(["cp", "-a", template, self.path], check=True)
        self.env = dict(os.environ, WINEPREFIX=self.path, DISPLAY=display, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.logs = os.path.join(workdir, "logs-" + name)
        os.makedirs(self.logs, exist_ok=True)
        self.started = 0

    @property
    def windows_dir(self):
        return os.path.join(self.path, "drive_c", "windows")

    def start(self, program, *args, cwd=None):
        self.started += 1
        log = open(os.path.join(self.logs, "run%d.log" % self.started), "wb")
        return subprocess.Popen(["wine", program, *args], cwd=cwd or self.path, env=self.env,
                                stdout=subprocess.PIPE, stderr=log)

    def run(self, *args, timeout=60):
        return subprocess.run(["wine", *args], env=self.env, capture_output=True, timeout=timeout)

    def reg_add(self, name, value):
        result = self.run("reg", "add", "HKCU\\Software\\zarp", "/v", name, "/t", "REG_DWORD",
                          "/d", str(value), "/f")
        check(result.returncode == 0, "reg add %s failed" % name)

    def reg_dword(self, name):
        result = self.run("reg", "query", "HKCU\\Software\\zarp", "/v", name)
        match = re.search(rb"REG_DWORD\s+0x([0-9a-fA-F]+)", result.stdout)
        return int(match.group(1), 16) if match else None

    def reg_text(self, key, name):
        result = self.run("reg", "query", key, "/v", name)
        match = re.search(rb"REG_SZ\s+(\S*)", result.stdout)
        return match.group(1).decode() if match else None

    def install_saver(self, program, slides):
        """Puts the program and the given slides in place as the installer would."""
        os.makedirs(os.path.join(self.windows_dir, "zarp"), exist_ok=True)
        shutil.copyfile(program, os.path.join(self.windows_dir, "zarp.scr"))
        for name, source in slides.items():
            shutil.copyfile(source, os.path.join(self.windows_dir, "zarp", name))

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)


def make_template(path, display):
    env = dict(os.environ, WINEPREFIX=path, DISPLAY=display, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")

    def wine(*args):
        subprocess.run(["wine", *args], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    shutil.rmtree(path, ignore_errors=True)
    subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Wine draws the window frames itself (there is no window manager), so
    # screenshots and geometry include captions.
    wine("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N", "/f")
    wine("reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f")
    # Off, so that switching it on shows.
    wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "ScreenSaveActive", "/t", "REG_SZ", "/d", "0", "/f")
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    open(os.path.join(path, ".zarp-template"), "w").close()


# ---- the X side ----------------------------------------------------------

class Screen:
    def __init__(self, display, workdir):
        self.env = dict(os.environ, DISPLAY=display)
        self.workdir = workdir
        self.shots = 0

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", "--delay", "60", k)
            time.sleep(0.25)

    def type(self, text):
        self.xdotool("type", "--delay", "80", text)
        time.sleep(0.3)

    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.4)

    def window(self, name, timeout=20):
        """The X window whose name matches the regular expression, waited for."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", name).stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        raise Failure("no window named %s appeared" % name)

    def point_at(self, window):
        """Puts the pointer on the window's middle: without a window manager
        the keyboard goes to the window under the pointer."""
        x, y, width, height = self.geometry(window)
        self.move(x + width // 2, y + height // 2)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def shot(self):
        self.shots += 1
        path = os.path.join(self.workdir, "shot%d.ppm" % self.shots)
        subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:" + path], env=self.env, check=True,
                       timeout=30)
        return read_ppm(path)

    def text(self, image):
        """The text in the picture, read by OCR at three times its size."""
        self.shots += 1
        raw = os.path.join(self.workdir, "ocr%d.ppm" % self.shots)
        big = os.path.join(self.workdir, "ocr%d.png" % self.shots)
        with open(raw, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (image.width, image.height) + image.rgb)
        subprocess.run(["convert", "ppm:" + raw, "-resize", "300%", "-colorspace", "Gray", big], check=True)
        result = subprocess.run(["tesseract", big, "-"], capture_output=True, text=True)
        return " ".join(result.stdout.split())


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_pixels(display):
    """How many pixels of the pointer's current image are not transparent."""
    x11 = ctypes.CDLL("libX11.so.6")
    fixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    check(connection, "cannot open the display")
    try:
        image = fixes.XFixesGetCursorImage(connection)
        check(image, "no cursor image")
        image = image.contents
        return sum(1 for i in range(image.width * image.height) if (image.pixels[i] >> 24) & 0xFF)
    finally:
        x11.XCloseDisplay(connection)


def wait_exit(process, timeout):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


# ---- the tests ---------------------------------------------------------

class Context:
    def __init__(self, args, template, workdir, display):
        self.args, self.template, self.workdir, self.display = args, template, workdir, display
        self.screen = Screen(display, workdir)
        self.program = os.path.join(args.dist, "Install.exe")
        self.colour_a, self.colour_b = (40, 200, 70), (200, 40, 160)
        self.slide_a = os.path.join(workdir, "one-colour-a.jpg")
        self.slide_b = os.path.join(workdir, "one-colour-b.jpg")
        write_jpeg(self.slide_a, 640, 480, self.colour_a)
        write_jpeg(self.slide_b, 640, 480, self.colour_b)

    def wine(self, name):
        return Wine(self.template, self.workdir, self.display, name)


TESTS = []


def test(function):
    TESTS.append(function)
    return function


def saver_slide_check(ctx, expected):
    """The slide in colour A fills exactly the expected rectangle; all else is black."""
    image = ctx.screen.shot()
    bounds, count = image.bounds_where(near(ctx.colour_a, 24))
    check(bounds == expected, "slide at %s, expected %s" % (bounds, expected))
    left, top, right, bottom = expected
    check(count == (right - left) * (bottom - top), "the slide's rectangle is not one colour")
    _, others = image.bounds_where(lambda r, g, b: (r, g, b) != (0, 0, 0))
    check(others == count, "%d pixels outside the slide are not black" % (others - count))


@test
def install_from_dist(ctx):
    wine = ctx.wine("install")
    try:
        process = wine.start("Install.exe", cwd=ctx.args.dist)
        window = ctx.screen.window("^Install$")
        time.sleep(1)
        x, y, width, height = ctx.screen.geometry(window)
        text = ctx.screen.text(ctx.screen.shot().crop(x, y, width, height))
        check("Saver has been successfully installed" in text, "success text not shown: %r" % text)
        ctx.screen.point_at(window)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "the installer did not end with exit code 0 on OK")

        folder = os.path.join(wine.windows_dir, "zarp")
        for name in [s + ".jpg" for s in SLIDES] + ["cpl.bmp"]:
            installed = os.path.join(folder, name)
            check(os.path.isfile(installed), "%s not installed" % name)
            with open(installed, "rb") as a, open(os.path.join(ctx.args.dist, name), "rb") as b:
                check(a.read() == b.read(), "%s differs from the distributed one" % name)
        with open(os.path.join(wine.windows_dir, "zarp.scr"), "rb") as a, open(ctx.program, "rb") as b:
            check(a.read() == b.read(), "zarp.scr is not the installer's program")
        with open(os.path.join(wine.windows_dir, "system.ini"), "rb") as f:
            ini = f.read().decode("latin-1")
        check(re.search(r"\[boot\][^\[]*SCRNSAVE\.EXE=zarp\.scr", ini, re.I), "system.ini names no zarp.scr")
        check(wine.reg_text("HKCU\\Control Panel\\Desktop", "ScreenSaveActive") == "1", "screen saver not on")
    finally:
        wine.close()


@test
def install_from_empty_folder(ctx):
    wine = ctx.wine("install-empty")
    empty = tempfile.mkdtemp(dir=ctx.workdir)
    try:
        process = wine.start(os.path.abspath(ctx.program), cwd=empty)
        window = ctx.screen.window("^Install$")
        time.sleep(1)
        x, y, width, height = ctx.screen.geometry(window)
        text = ctx.screen.text(ctx.screen.shot().crop(x, y, width, height))
        check("installation failed" in text, "no failure reported: %r" % text)
        check("successfully" not in text, "success claimed: %r" % text)
        check(not os.path.exists(os.path.join(wine.windows_dir, "zarp", "a.jpg")), "a slide came from nowhere")
        ctx.screen.point_at(window)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "the installer did not end with exit code 0 on OK")
    finally:
        wine.close()


@test
def saver_placement_and_key(ctx):
    wine = ctx.wine("saver-100")
    try:
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.reg_add("delay", 60)
        wine.reg_add("scaling", 100)
        ctx.screen.move(400, 300)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        ctx.screen.window("^Form1$")
        time.sleep(1.5)
        saver_slide_check(ctx, (0, 0, 800, 600))
        check(cursor_pixels(ctx.display) == 0, "the cursor is not hidden")
        check(process.poll() is None, "the saver ended by itself")
        ctx.screen.key("a")
        check(wait_exit(process, 10) == 0, "a key press did not end the saver with exit code 0")
    finally:
        wine.close()


@test
def saver_half_size_and_mouse(ctx):
    wine = ctx.wine("saver-50")
    try:
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.reg_add("delay", 60)
        wine.reg_add("scaling", 50)
        ctx.screen.move(400, 300)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        ctx.screen.window("^Form1$")
        time.sleep(1.5)
        saver_slide_check(ctx, (200, 120, 600, 420))
        ctx.screen.move(400, 330)  # the first move only anchors
        ctx.screen.move(400, 150)  # up and down: never ends the show
        ctx.screen.move(405, 150)
        ctx.screen.move(395, 150)
        time.sleep(1)
        check(process.poll() is None, "a move of 5 pixels ended the saver")
        ctx.screen.move(406, 150)
        check(wait_exit(process, 10) == 0, "a move of 6 pixels did not end the saver with exit code 0")
    finally:
        wine.close()


@test
def saver_next_slide_after_delay(ctx):
    wine = ctx.wine("saver-next")
    try:
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a, "b.jpg": ctx.slide_b})
        wine.reg_add("delay", 3)
        wine.reg_add("scaling", 100)
        ctx.screen.move(400, 300)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        ctx.screen.window("^Form1$")
        started = time.time()
        time.sleep(1)
        check(near(ctx.colour_a, 24)(*ctx.screen.shot().pixel(400, 300)), "a.jpg is not shown first")
        shown_b = False
        while time.time() - started < 40 and not shown_b:
            shown_b = near(ctx.colour_b, 24)(*ctx.screen.shot().pixel(400, 300))
            time.sleep(0.3)
        check(shown_b, "b.jpg never came")
        ctx.screen.key("space")
        check(wait_exit(process, 20) == 0, "the saver did not end with exit code 0")
    finally:
        wine.close()


@test
def second_saver_ends_at_once(ctx):
    wine = ctx.wine("saver-twice")
    try:
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.reg_add("delay", 60)
        wine.reg_add("scaling", 100)
        ctx.screen.move(400, 300)
        first = wine.start("C:\\windows\\zarp.scr", "/s")
        ctx.screen.window("^Form1$")
        time.sleep(1)
        second = wine.start("C:\\windows\\zarp.scr", "/s")
        check(wait_exit(second, 15) == 0, "the second saver did not end with exit code 0")
        check(first.poll() is None, "the first saver ended too")
        ctx.screen.key("Escape")
        check(wait_exit(first, 10) == 0, "the first saver did not end with exit code 0")
    finally:
        wine.close()


@test
def settings_from_keyboard(ctx):
    wine = ctx.wine("settings-keys")
    try:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        window = ctx.screen.window("^Settings$")
        time.sleep(1)
        ctx.screen.move(300, 250)
        check(cursor_pixels(ctx.display) > 0, "no cursor over the dialog")
        x, y, width, height = ctx.screen.geometry(window)
        check((width, height) == (287, 211), "dialog is %dx%d, not 287x211" % (width, height))
        check((x, y) == ((800 - 287) // 2, (600 - 211) // 2), "dialog not centred: at %d,%d" % (x, y))
        text = ctx.screen.text(ctx.screen.shot().crop(x, y, width, height))
        for words in ("Interval:", "Seconds", "Scale:", "(min 3 max 60 seconds)", "(min 50% max 100%)"):
            check(words in text, "%r not shown: %r" % (words, text))
        check(wine.reg_dword("delay") == 10 and wine.reg_dword("scaling") == 100, "first use stored no defaults")
        ctx.screen.point_at(window)
        ctx.screen.key("Tab")          # focus from OK to the seconds box, its text selected
        ctx.screen.type("45")          # replaces it
        ctx.screen.key("BackSpace")    # edits it: 4
        ctx.screen.key("Tab")
        ctx.screen.type("120")
        ctx.screen.key("Tab")          # back on OK
        ctx.screen.key("space")
        check(wait_exit(process, 15) == 0, "Space on OK did not end the dialog with exit code 0")
        check(wine.reg_dword("delay") == 4, "delay stored as %s, not 4" % wine.reg_dword("delay"))
        check(wine.reg_dword("scaling") == 100, "scaling stored as %s, not 100" % wine.reg_dword("scaling"))
    finally:
        wine.close()


@test
def settings_enter_and_alt_f4(ctx):
    wine = ctx.wine("settings-close")
    try:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        ctx.screen.point_at(ctx.screen.window("^Settings$"))
        time.sleep(1)
        ctx.screen.key("Return")  # the focus starts on OK
        check(wait_exit(process, 15) == 0, "Enter on OK did not end the dialog with exit code 0")

        process = wine.start("C:\\windows\\zarp.scr", "/c")
        ctx.screen.point_at(ctx.screen.window("^Settings$"))
        time.sleep(1)
        ctx.screen.key("Tab", "Tab")
        ctx.screen.type("49")
        ctx.screen.key("shift+Tab")
        ctx.screen.type("61")
        ctx.screen.key("alt+F4")
        check(wait_exit(process, 15) == 0, "Alt+F4 did not end the dialog with exit code 0")
        check(wine.reg_dword("delay") == 60, "delay stored as %s, not 60" % wine.reg_dword("delay"))
        check(wine.reg_dword("scaling") == 50, "scaling stored as %s, not 50" % wine.reg_dword("scaling"))
    finally:
        wine.close()


@test
def settings_click_empties_box_then_report(ctx):
    wine = ctx.wine("settings-click")
    try:
        wine.install_saver(ctx.program, {})
        wine.reg_add("delay", 20)
        wine.reg_add("scaling", 70)
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        window = ctx.screen.window("^Settings$")
        time.sleep(1)
        x, y, _, _ = ctx.screen.geometry(window)
        # the seconds box: client 109,8, 28 x 28, below a frame of about 4 and a caption of about 19
        ctx.screen.move(x + 4 + 109 + 14, y + 23 + 8 + 14)
        ctx.screen.xdotool("click", "1")
        time.sleep(0.5)
        ctx.screen.key("alt+F4")
        report = ctx.screen.window("^zarp$")  # the application's title: the file name, "zarp"
        time.sleep(1)
        rx, ry, width, height = ctx.screen.geometry(report)
        text = ctx.screen.text(ctx.screen.shot().crop(rx, ry, width, height))
        check("is not a valid integer value." in text, "no conversion report for the emptied box: %r" % text)
        ctx.screen.point_at(report)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "the dialog did not end with exit code 0 after the report")
        check(wine.reg_dword("delay") == 20 and wine.reg_dword("scaling") == 70, "stored values changed")
    finally:
        wine.close()


@test
def preview_paints_until_hidden(ctx):
    wine = ctx.wine("preview")
    host = None
    try:
        bitmap = os.path.join(ctx.workdir, "pattern.bmp")
        pattern = lambda x, y: ((x * 5) % 256, (y * 7) % 256, ((x + y) * 3) % 256)
        write_bmp(bitmap, 200, 150, pattern)  # larger than the window: its top-left block shows
        wine.install_saver(ctx.program, {"cpl.bmp": bitmap})
        host = wine.start(os.path.abspath(ctx.args.host), "8")
        handle = host.stdout.readline().decode().strip()
        check(handle.isdigit(), "the preview host gave no window handle: %r" % handle)
        time.sleep(0.5)
        process = wine.start("C:\\windows\\zarp.scr", "/p", handle)
        time.sleep(3)
        shown = ctx.screen.shot().crop(100, 200, 152, 112)
        wrong = sum(1 for y in range(112) for x in range(152) if shown.pixel(x, y) != pattern(x, y))
        check(wrong == 0, "%d pixels of the preview window differ from the bitmap" % wrong)
        check(process.poll() is None, "the painter ended while the window was visible")
        check(wait_exit(process, 20) == 0, "the painter did not end with exit code 0 once the window was hidden")
    finally:
        if host:
            wait_exit(host, 10)
        wine.close()


@test
def preview_bad_handle_reports(ctx):
    wine = ctx.wine("preview-abc")
    try:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/p", "abc")
        window = ctx.screen.window("^Application Error$")
        time.sleep(1)
        x, y, width, height = ctx.screen.geometry(window)
        text = ctx.screen.text(ctx.screen.shot().crop(x, y, width, height))
        for words in ("EConvertError", "zarp.scr", "abc", "is not a valid integer value"):
            check(words in text, "%r not in the report: %r" % (words, text))
        ctx.screen.point_at(window)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 1, "the report did not end the program with exit code 1")
    finally:
        wine.close()


# ---- running -----------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--template", default=os.path.expanduser("~/.cache/zarp/wine-template"))
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    args.dist = os.path.abspath(args.dist)

    started = time.time()
    workdir = tempfile.mkdtemp(prefix="zarp-wine-")
    display = Display()
    passed = failed = 0
    try:
        wine_version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
        template = "%s-%s" % (args.template, re.sub(r"[^\w.~-]", "_", wine_version))
        if not os.path.exists(os.path.join(template, ".zarp-template")):
            print("== making the Wine prefix template (%s)" % wine_version, flush=True)
            make_template(template, display.name)
        ctx = Context(args, template, workdir, display.name)
        for function in TESTS:
            if args.only and function.__name__ not in args.only:
                continue
            began = time.time()
            try:
                function(ctx)
                passed += 1
                print("PASS %s (%.1f s)" % (function.__name__, time.time() - began), flush=True)
            except Exception as error:  # every failure is reported; the run goes on
                failed += 1
                detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
                print("FAIL %s (%.1f s): %s" % (function.__name__, time.time() - began, detail), flush=True)
    finally:
        display.stop()
        if failed == 0:
            shutil.rmtree(workdir, ignore_errors=True)
        else:
            print("screenshots and logs kept in %s" % workdir)
    print("wine tests took %.0f s" % (time.time() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
