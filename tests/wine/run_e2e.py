#!/usr/bin/env python3
"""End-to-end tests of the 64-bit Windows program under Wine.

Each test runs in a fresh Wine prefix (a copy of one template prefix made
once, or of a variant of it at another DPI, see prefix.py), in an Xvfb
display of 800 x 600 (the two-monitor test: Xorg with its dummy driver), and
drives the program with xdotool. What lives in a window (captions, texts of controls and
message boxes, rectangles, focus) is read exactly through wintree.exe; what
the program paints itself (slides, the dialog's labels, the installer's
message) is checked by pixels in screenshots, texts against the same text
drawn by the same Wine in the same font.

    run_e2e.py --dist DIST --host PREVIEW_HOST_EXE --wintree WINTREE_EXE [--only NAME ...]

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

import prefix
from wintree import WindowTree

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

    def channel(self, index, wanted):
        """One byte per pixel, read as a number: 1 where wanted(value) holds
        for the pixel's channel (0 red, 1 green, 2 blue), else 0. Whole
        pictures are tested a channel at a time, with no loop per pixel."""
        table = bytes(1 if wanted(value) else 0 for value in range(256))
        return int.from_bytes(self.rgb[index::3].translate(table), "big")

    def mask(self, number):
        return number.to_bytes(self.width * self.height, "big")

    def bounds(self, mask):
        """Bounding box (left, top, right, bottom; exclusive) of the pixels
        set in the mask, and their count."""
        left, top, right, bottom = self.width, None, -1, None
        for y in range(self.height):
            row = mask[y * self.width:(y + 1) * self.width]
            first = row.find(1)
            if first < 0:
                continue
            top = y if top is None else top
            bottom = y + 1
            left, right = min(left, first), max(right, row.rfind(1) + 1)
        count = mask.count(1)
        return ((left, top, right, bottom) if count else None), count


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


def near_mask(image, colour, tolerance):
    """The pixels whose channels all lie within the tolerance of the colour's."""
    return image.mask(image.channel(0, lambda v: abs(v - colour[0]) <= tolerance)
                      & image.channel(1, lambda v: abs(v - colour[1]) <= tolerance)
                      & image.channel(2, lambda v: abs(v - colour[2]) <= tolerance))


def not_black_mask(image):
    return image.mask(image.channel(0, bool) | image.channel(1, bool) | image.channel(2, bool))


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
    """A private Xvfb on a display number it chooses itself."""

    def __init__(self, command=None, what="Xvfb"):
        ready_read, ready_write = os.pipe()
        command = command or ["Xvfb", "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"]
        self.process = subprocess.Popen(command + ["-displayfd", str(ready_write)], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=(ready_write,))
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            number = ready.readline().strip()
        check(number.isdigit(), "%s did not start" % what)
        self.name = ":" + number

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


# Two monitors side by side on one X screen of 1824 x 600: the left one
# (800 x 600) primary, the right one 1024 x 576. Xvfb has no monitors to
# speak of; Xorg's dummy driver has RandR, whose monitors Xinerama reports.
TWO_MONITORS_SCREEN = (1824, 600)
LEFT_MONITOR, RIGHT_MONITOR = (0, 0, 800, 600), (800, 0, 1824, 576)
XORG_CONFIG = """
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 16000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1824x600" 100.00 1824 1864 1904 1944 600 603 606 611
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 1824 600
        Modes "1824x600"
    EndSubSection
EndSection
"""


def two_monitor_display(workdir):
    """Xorg with the dummy driver (it needs root), its screen cut into the
    two monitors above."""
    config = os.path.join(workdir, "xorg.conf")
    with open(config, "w") as f:
        f.write(XORG_CONFIG)
    display = Display(["/usr/lib/xorg/Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-novtswitch",
                       "-sharevts", "-logfile", os.path.join(workdir, "xorg.log"), "+extension", "RANDR"], "Xorg")
    env = dict(os.environ, DISPLAY=display.name)
    for name, (left, top, right, bottom), output in (("LEFT", LEFT_MONITOR, "DUMMY0"), ("RIGHT", RIGHT_MONITOR, "none")):
        width, height = right - left, bottom - top
        geometry = "%d/%dx%d/%d+%d+%d" % (width, width // 4, height, height // 4, left, top)
        subprocess.run(["xrandr", "--setmonitor", name, geometry, output], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return display


# ---- Wine --------------------------------------------------------------

class Wine:
    """A Wine prefix of one test, copied from the template, and the window
    tree of its programs."""

    def __init__(self, template, workdir, display, name, wintree):
        self.path = os.path.join(workdir, "prefix-" + name)
        prefix.clone(template, self.path)
        self.env = prefix.wine_env(self.path, display)
        self.tree = WindowTree(wintree, self.env)
        self.logs = os.path.join(workdir, "logs-" + name)
        os.makedirs(self.logs, exist_ok=True)
        self.started = 0
        # One server for the whole test, instead of one per command that
        # lingers after it and makes the next command wait or start anew.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    @property
    def windows_dir(self):
        return os.path.join(self.path, "drive_c", "windows")

    def start(self, program, *args, cwd=None, stdin=subprocess.DEVNULL):
        self.started += 1
        log = open(os.path.join(self.logs, "run%d.log" % self.started), "wb")
        return subprocess.Popen(["wine", program, *args], cwd=cwd or self.path, env=self.env,
                                stdin=stdin, stdout=subprocess.PIPE, stderr=log)

    def run(self, *args, timeout=60):
        """Runs a Wine program to its end; its output goes through a file, as
        the processes it may start keep a pipe open."""
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(["wine", *args], env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                    timeout=timeout)
            out.seek(0)
            result.stdout = out.read()
        return result

    def store_settings(self, delay, scaling):
        """Stores both settings with one start of Wine's reg."""
        path = os.path.join(self.logs, "settings.reg")
        with open(path, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\zarp]\r\n"
                    "\"delay\"=dword:%08x\r\n\"scaling\"=dword:%08x\r\n" % (delay, scaling))
        result = self.run("reg", "import", "Z:" + path.replace("/", "\\"))
        check(result.returncode == 0, "reg import of the settings failed")

    def stored_settings(self):
        """The stored delay and scaling (None for a missing one), read with one start of Wine's reg."""
        out = self.run("reg", "query", "HKCU\\Software\\zarp").stdout
        values = {name.decode(): int(value, 16)
                  for name, value in re.findall(rb"(\w+)\s+REG_DWORD\s+0x([0-9a-fA-F]+)", out)}
        return values.get("delay"), values.get("scaling")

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
        self.tree.close()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)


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

    def point_at(self, window):
        """Puts the pointer on the window's middle: without a window manager
        the keyboard goes to the window under the pointer."""
        left, top, right, bottom = window.rect
        self.move((left + right) // 2, (top + bottom) // 2)

    def shot(self):
        self.shots += 1
        path = os.path.join(self.workdir, "shot%d.ppm" % self.shots)
        subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:" + path], env=self.env, check=True,
                       timeout=30)
        return read_ppm(path)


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


def eventually(condition, timeout, interval=0.2):
    """Runs the check until it passes or the time is up; then its last failure counts."""
    deadline = time.time() + timeout
    while True:
        try:
            return condition()
        except Failure:
            if time.time() > deadline:
                raise
        time.sleep(interval)


# ---- texts the program draws -------------------------------------------

WHITE = (255, 255, 255)


def text_differences(image, left, top, text, width=None, height=None):
    """Pixels of the screen block at left, top (width x height, by default
    the text's own size) that differ from the text drawn black on white at
    its top-left corner, the rest of the block white."""
    width = text.width if width is None else width
    height = text.height if height is None else height
    wrong = 0
    for y in range(height):
        for x in range(width):
            expected = text.pixel(x, y) if x < text.width and y < text.height else WHITE
            if image.pixel(left + x, top + y) != expected:
                wrong += 1
    return wrong


def check_drawn(screen, window, x, y, text, width=None, height=None, timeout=5):
    """The text is drawn at x, y of the window's client area, alone in its
    block (by default just the text's size)."""
    def drawn():
        wrong = text_differences(screen.shot(), window.client[0] + x, window.client[1] + y, text, width, height)
        check(wrong == 0, "%r at %d,%d of %r: %d pixels differ from the text as Wine draws it in %s"
              % (text.text, x, y, window.text, wrong, text.face))
    eventually(drawn, timeout)


def check_fits(text, width, height, what):
    check(text.width <= width and text.height <= height,
          "%r in %s is %dx%d, larger than its box of %dx%d" % (text.text, what, text.width, text.height, width, height))


def check_centred(window):
    width, height = window.size
    check(window.rect[:2] == ((SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2),
          "%r not centred: at %d,%d" % (window.text, window.rect[0], window.rect[1]))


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

    def wine(self, name, values=None, display=None, screen=None):
        """A test's prefix: a copy of the template, or of its variant that
        holds those registry values; on the main display or another."""
        display = display or self.display
        template = self.template
        if values:
            template = prefix.template(self.args.cache, display, log=lambda line: print(line, flush=True),
                                       values=values)
        return Wine(template, self.workdir, display, name, self.args.wintree)


TESTS = []


def test(function):
    TESTS.append(function)
    return function


# Character heights of the forms' fonts, all "MS Sans Serif": the forms'
# own, the edit boxes' and the large labels'.
FORM_FONT, EDIT_FONT, LARGE_FONT = -11, -16, -24


def sans_serif_texts(wine, height, texts):
    """The texts drawn by Wine in its own "MS Sans Serif" (not a stand-in
    for a font missing from the prefix)."""
    drawn = wine.tree.texts("MS Sans Serif", height, texts)
    for text in drawn:
        check(text.face == "MS Sans Serif", "%r drawn in %r, not in Wine's MS Sans Serif" % (text.text, text.face))
    return drawn


def saver_slide_check(ctx, expected):
    """The slide in colour A fills exactly the expected rectangle; all else is black."""
    def shown():
        image = ctx.screen.shot()
        bounds, count = image.bounds(near_mask(image, ctx.colour_a, 24))
        check(bounds == expected, "slide at %s, expected %s" % (bounds, expected))
        left, top, right, bottom = expected
        check(count == (right - left) * (bottom - top), "the slide's rectangle is not one colour")
        _, others = image.bounds(not_black_mask(image))
        check(others == count, "%d pixels outside the slide are not black" % (others - count))
    eventually(shown, 5, interval=0.5)


def saver_window(wine):
    window = wine.tree.wait(cls="ZarpForm", text="Form1")
    check(window.rect == (0, 0) + SCREEN, "the saver window covers %s, not the screen" % (window.rect,))
    return window


def installer_window(wine):
    window = wine.tree.wait(cls="ZarpForm", text="Install")
    check_centred(window)
    ok = wine.tree.child(window, cls="Button")
    check(ok.text == "OK" and ok.focused, "the OK button: %r, focused %s" % (ok.text, ok.focused))
    return window, ok


@test
def install_from_dist(ctx):
    wine = ctx.wine("install")
    try:
        process = wine.start("Install.exe", cwd=ctx.args.dist)
        window, ok = installer_window(wine)
        left, top, right, bottom = window.client
        check((right - left, bottom - top) == (317, 89), "client area %dx%d, not 317x89" % (right - left, bottom - top))
        check(ok.relative_to(window) == (122, 56, 197, 81), "OK button at %s" % (ok.relative_to(window),))
        success = sans_serif_texts(wine, FORM_FONT, ["Saver has been successfully installed"])[0]
        check_drawn(ctx.screen, window, 60, 30, success)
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


def lowest_ink(image, window, outside):
    """The lowest row of the window's client area (client coordinates) with
    a pixel that is not white, outside the given screen rectangle; None
    for a blank area."""
    left, top, right, bottom = window.client
    o_left, o_top, o_right, o_bottom = outside
    for y in range(bottom - 1, top - 1, -1):
        for x in range(left, right):
            if not (o_left <= x < o_right and o_top <= y < o_bottom) and image.pixel(x, y) != WHITE:
                return y - top
    return None


def check_report_order(ctx, window, ok):
    """The OK button stands below every line of the report, inside the window."""
    left, top, right, bottom = ok.relative_to(window)
    width, height = window.client[2] - window.client[0], window.client[3] - window.client[1]
    lowest = lowest_ink(ctx.screen.shot(), window, ok.rect)
    check(lowest is not None and top > lowest, "OK at %d, not below the report's last line at %s" % (top, lowest))
    check(0 <= left and right <= width and bottom <= height, "OK at %s, outside the %dx%d window" % (
        (left, top, right, bottom), width, height))


@test
def install_from_empty_folder(ctx):
    wine = ctx.wine("install-empty")
    empty = tempfile.mkdtemp(dir=ctx.workdir)
    try:
        process = wine.start(os.path.abspath(ctx.program), cwd=empty)
        window, ok = installer_window(wine)
        failed, listed, missing, success = sans_serif_texts(wine, FORM_FONT, [
            "The installation failed.", "What did not succeed is listed below.", "Not found in the current folder:",
            "Saver has been successfully installed"])
        check_drawn(ctx.screen, window, 12, 12, failed)
        check_drawn(ctx.screen, window, 12, 30, listed)
        check_drawn(ctx.screen, window, 12, 54, missing)
        image = ctx.screen.shot()
        check(text_differences(image, window.client[0] + 60, window.client[1] + 30, success) > 0, "success claimed")
        check_report_order(ctx, window, ok)
        check(not os.path.exists(os.path.join(wine.windows_dir, "zarp", "a.jpg")), "a slide came from nowhere")
        ctx.screen.point_at(window)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 1, "the failed installation did not end with exit code 1 on OK")
    finally:
        wine.close()


# The installer's start with an administrator's rights (Install.exe
# /elevated, as the installer itself makes it when the Windows directory
# refuses its writes; Wine runs every program with those rights already,
# so here it is started directly): it installs without a window and tells
# the outcome by its exit code alone.
@test
def elevated_start_installs_without_a_window(ctx):
    wine = ctx.wine("elevated")
    empty = tempfile.mkdtemp(dir=ctx.workdir)
    try:
        for folder, code in ((empty, 1), (ctx.args.dist, 0)):
            process = wine.start("Install.exe" if folder == ctx.args.dist else os.path.abspath(ctx.program),
                                 "/elevated", cwd=folder)
            while process.poll() is None:
                shown = [w for w in wine.tree.windows() if w.visible and w.cls in ("ZarpForm", "#32770")]
                check(not shown, "the elevated start shows %s" % shown)
                time.sleep(0.2)
            check(process.returncode == code, "the elevated start from %s ended with %s, not %d" % (
                "the empty folder" if code else "dist", process.returncode, code))
        with open(os.path.join(wine.windows_dir, "zarp.scr"), "rb") as a, open(ctx.program, "rb") as b:
            check(a.read() == b.read(), "zarp.scr is not the installer's program")
        check(os.path.isfile(os.path.join(wine.windows_dir, "zarp", "zd.jpg")), "the slides are not installed")
        check(wine.reg_text("HKCU\\Control Panel\\Desktop", "ScreenSaveActive") == "1", "screen saver not on")
    finally:
        wine.close()


@test
def saver_placement_and_key(ctx):
    wine = ctx.wine("saver-100")
    try:
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.store_settings(60, 100)
        ctx.screen.move(400, 300)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        saver_window(wine)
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
        wine.store_settings(60, 50)
        ctx.screen.move(400, 300)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        saver_window(wine)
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
        # Every slide in place: a missing one would be reported, and a key
        # pressed during the wipe before it would meet the report.
        slides = {name + ".jpg": ctx.slide_b for name in SLIDES}
        slides["a.jpg"] = ctx.slide_a
        wine.install_saver(ctx.program, slides)
        wine.store_settings(3, 100)
        ctx.screen.move(400, 300)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        saver_window(wine)
        started = time.time()
        eventually(lambda: check(near(ctx.colour_a, 24)(*ctx.screen.shot().pixel(400, 300)), "a.jpg is not shown first"),
                   2)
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
        wine.store_settings(60, 100)
        ctx.screen.move(400, 300)
        first = wine.start("C:\\windows\\zarp.scr", "/s")
        saver_window(wine)
        second = wine.start("C:\\windows\\zarp.scr", "/s")
        check(wait_exit(second, 15) == 0, "the second saver did not end with exit code 0")
        check(first.poll() is None, "the first saver ended too")
        check(len(wine.tree.find(cls="ZarpForm", visible=True)) == 1, "the second saver showed a window")
        ctx.screen.key("Escape")
        check(wait_exit(first, 10) == 0, "the first saver did not end with exit code 0")
    finally:
        wine.close()


# The settings dialog as designed: each label's box (left, top, width,
# height) in the client area, its text and its font's character height.
SETTINGS_LABELS = [
    ((16, 8, 83, 29), "Interval:", LARGE_FONT),
    ((158, 48, 111, 13), "(min 3 max 60 seconds)", FORM_FONT),
    ((16, 80, 67, 29), "Scale:", LARGE_FONT),
    ((158, 120, 96, 13), "(min 50% max 100%)", FORM_FONT),
    ((158, 8, 95, 29), "Seconds", LARGE_FONT),
    ((158, 80, 22, 29), "%", LARGE_FONT),
]


def settings_dialog(wine):
    """The dialog and its OK button, Edit1 and Edit2, checked against the design."""
    dialog = wine.tree.wait(cls="ZarpForm", text="Settings")
    check(dialog.size == (287, 211), "dialog is %dx%d, not 287x211" % dialog.size)
    check_centred(dialog)
    controls = {(w.cls, w.relative_to(dialog)): w for w in wine.tree.children(dialog)}
    design = [("Button", (104, 152, 179, 177)), ("Edit", (109, 8, 137, 36)), ("Edit", (109, 80, 145, 108))]
    check(sorted(controls) == sorted(design), "controls at %s" % sorted(controls))
    return dialog, controls[design[0]], controls[design[1]], controls[design[2]]


def check_settings_labels(ctx, wine, dialog):
    """Every label in Wine's "MS Sans Serif", fitting its box, drawn there alone."""
    for (left, top, width, height), caption, size in SETTINGS_LABELS:
        text = sans_serif_texts(wine, size, [caption])[0]
        check_fits(text, width, height, "its label")
        check_drawn(ctx.screen, dialog, left, top, text, width, height)


def check_shows_whole(ctx, wine, edit, text, font=EDIT_FONT):
    """The edit box shows all of its text, in its font, from its left margin."""
    drawn = sans_serif_texts(wine, font, [text])[0]
    box = edit.fields
    (x, y), margin_right = box["chars"][0], box["margins"][1]
    width = edit.client[2] - edit.client[0]
    check(0 <= x and x + drawn.width <= width - margin_right,
          "%r from x %d, %d wide, does not fit the box's %d pixels" % (text, x, drawn.width, width - margin_right))
    wrong = text_differences(ctx.screen.shot(), edit.client[0] + x, edit.client[1] + y, drawn)
    check(wrong == 0, "%r in the edit box: %d pixels differ from the text as Wine draws it" % (text, wrong))


@test
def settings_from_keyboard(ctx):
    wine = ctx.wine("settings-keys")
    try:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, ok, edit1, edit2 = settings_dialog(wine)
        check(ok.text == "OK" and ok.focused, "the focus does not start on OK")
        check((edit1.text, edit2.text) == ("10", "100"), "the boxes show %r and %r" % (edit1.text, edit2.text))
        check(wine.tree.texts("Marlett", -13, ["r"])[0].face == "Marlett", "no Marlett for the caption buttons")
        check_settings_labels(ctx, wine, dialog)
        check_shows_whole(ctx, wine, edit2, "100")
        ctx.screen.move(300, 250)
        check(cursor_pixels(ctx.display) > 0, "no cursor over the dialog")
        stored = wine.stored_settings()
        check(stored == (10, 100), "first use stored %s, not the defaults" % (stored,))

        ctx.screen.point_at(dialog)
        ctx.screen.key("Tab")          # focus from OK to the seconds box, its text selected
        ctx.screen.type("45")          # replaces it
        ctx.screen.key("BackSpace")    # edits it: 4
        ctx.screen.key("Tab")
        ctx.screen.type("120")
        _, _, edit1, edit2 = settings_dialog(wine)
        check((edit1.text, edit2.text) == ("4", "120"), "the boxes hold %r and %r" % (edit1.text, edit2.text))
        check(edit2.focused, "Tab did not move the focus to the scale box")
        ctx.screen.key("Tab")          # back on OK
        check(settings_dialog(wine)[1].focused, "Tab did not bring the focus back to OK")
        ctx.screen.key("space")
        check(wait_exit(process, 15) == 0, "Space on OK did not end the dialog with exit code 0")
        stored = wine.stored_settings()
        check(stored == (4, 100), "stored %s, not (4, 100)" % (stored,))
    finally:
        wine.close()


@test
def settings_enter_and_alt_f4(ctx):
    wine = ctx.wine("settings-close")
    try:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, ok, _, _ = settings_dialog(wine)
        check(ok.focused, "the focus does not start on OK")
        ctx.screen.point_at(dialog)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "Enter on OK did not end the dialog with exit code 0")

        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, _, _, _ = settings_dialog(wine)
        ctx.screen.point_at(dialog)
        ctx.screen.key("Tab", "Tab")
        ctx.screen.type("49")
        ctx.screen.key("shift+Tab")
        ctx.screen.type("61")
        ctx.screen.key("alt+F4")
        check(wait_exit(process, 15) == 0, "Alt+F4 did not end the dialog with exit code 0")
        stored = wine.stored_settings()
        check(stored == (60, 50), "stored %s, not (60, 50)" % (stored,))
    finally:
        wine.close()


def message_box(wine, caption):
    """The message box of that caption, its text and its buttons."""
    box = wine.tree.wait(cls="#32770", text=caption)
    texts = [w.text for w in wine.tree.children(box, cls="Static") if w.text]
    buttons = [w.text for w in wine.tree.children(box, cls="Button")]
    check(len(texts) == 1, "the message box holds the texts %r" % texts)
    return box, texts[0], buttons


@test
def settings_click_empties_box_then_report(ctx):
    wine = ctx.wine("settings-click")
    try:
        wine.install_saver(ctx.program, {})
        wine.store_settings(20, 70)
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, _, edit1, _ = settings_dialog(wine)
        check(edit1.text == "20", "the seconds box shows %r, not the stored 20" % edit1.text)
        ctx.screen.point_at(edit1)
        ctx.screen.xdotool("click", "1")
        eventually(lambda: check(settings_dialog(wine)[2].text == "", "the click did not empty the seconds box"), 5)
        ctx.screen.key("alt+F4")
        report, text, buttons = message_box(wine, "zarp")  # the application's title: the file name, "zarp"
        check(text == "'' is not a valid integer value.", "the report says %r" % text)
        check(buttons == ["OK"], "the report's buttons: %r" % buttons)
        owner = [w for w in wine.tree.windows() if w.hwnd == report.owner]
        check(owner and owner[0].cls == "ZarpApplication", "the report is not owned by the application window")
        ctx.screen.point_at(report)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "the dialog did not end with exit code 0 after the report")
        stored = wine.stored_settings()
        check(stored == (20, 70), "the stored values changed to %s" % (stored,))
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
        host = wine.start(os.path.abspath(ctx.args.host), "30", stdin=subprocess.PIPE)
        handle = host.stdout.readline().decode().strip()
        check(handle.isdigit(), "the preview host gave no window handle: %r" % handle)
        process = wine.start("C:\\windows\\zarp.scr", "/p", handle)

        def painted():
            shown = ctx.screen.shot().crop(100, 200, 152, 112)
            wrong = sum(1 for y in range(112) for x in range(152) if shown.pixel(x, y) != pattern(x, y))
            check(wrong == 0, "%d pixels of the preview window differ from the bitmap" % wrong)
        eventually(painted, 6, interval=0.5)
        time.sleep(0.5)
        check(process.poll() is None, "the painter ended while the window was visible")
        host.stdin.write(b"hide\n")
        host.stdin.flush()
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
        report, text, buttons = message_box(wine, "Application Error")
        check(re.fullmatch(r"Exception EConvertError in module zarp\.scr at [0-9A-F]{8}\.\n"
                           r"'abc' is not a valid integer value\.", text), "the report says %r" % text)
        check(buttons == ["OK"], "the report's buttons: %r" % buttons)
        check(report.owner == 0, "the last-chance report has an owner window")
        ctx.screen.point_at(report)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 1, "the report did not end the program with exit code 1")
    finally:
        wine.close()


# ---- at other DPIs -------------------------------------------------------

def scaled(value, dpi):
    """value * dpi / 96, halves away from zero, as the forms scale their design."""
    product = abs(value) * dpi
    result = (product + 48) // 96
    return result if value >= 0 else -result


def scaled_box(box, dpi):
    left, top, width, height = box
    return scaled(left, dpi), scaled(top, dpi), scaled(width, dpi), scaled(height, dpi)


def check_inside(window, child):
    left, top, right, bottom = child.relative_to(window)
    width, height = window.client[2] - window.client[0], window.client[3] - window.client[1]
    check(0 <= left and 0 <= top and right <= width and bottom <= height,
          "%r at %s lies outside the %dx%d client area of %r" % (child.text, (left, top, right, bottom), width,
                                                                 height, window.text))


def check_installer_at(ctx, wine, dpi):
    process = wine.start("Install.exe", cwd=ctx.args.dist)
    window, ok = installer_window(wine)
    check(window.dpi == dpi, "the installer's window has %s dpi" % window.dpi)
    size = (window.client[2] - window.client[0], window.client[3] - window.client[1])
    check(size == (scaled(317, dpi), scaled(89, dpi)), "client area %dx%d at %d dpi" % (size + (dpi,)))
    left, top, width, height = scaled_box((122, 56, 75, 25), dpi)
    check(ok.relative_to(window) == (left, top, left + width, top + height), "OK at %s" % (ok.relative_to(window),))
    success = sans_serif_texts(wine, scaled(FORM_FONT, dpi), ["Saver has been successfully installed"])[0]
    check_fits(success, size[0] - scaled(60, dpi), size[1] - scaled(30, dpi), "the installer's window")
    check_drawn(ctx.screen, window, scaled(60, dpi), scaled(30, dpi), success)
    ctx.screen.point_at(window)
    ctx.screen.key("Return")
    check(wait_exit(process, 15) == 0, "the installer did not end with exit code 0 on OK")


def check_dialog_at(ctx, wine, dpi):
    """The dialog grown in proportion, everything inside; returns it with its controls."""
    dialog = wine.tree.wait(cls="ZarpForm", text="Settings")
    check(dialog.dpi == dpi, "the dialog has %s dpi" % dialog.dpi)
    check(dialog.size == (scaled(287, dpi), scaled(211, dpi)), "dialog is %dx%d at %d dpi" % (dialog.size + (dpi,)))
    check_centred(dialog)
    children = wine.tree.children(dialog)
    controls = {}
    for w in children:
        check_inside(dialog, w)
        controls[(w.cls, w.relative_to(dialog))] = w
    design = [("Button", (104, 152, 75, 25)), ("Edit", (109, 8, 28, 28)), ("Edit", (109, 80, 36, 28))]
    expected = []
    for cls, box in design:
        left, top, width, height = scaled_box(box, dpi)
        expected.append((cls, (left, top, left + width, top + height)))
    check(sorted(controls) == sorted(expected), "controls at %s, not %s" % (sorted(controls), sorted(expected)))
    # A bitmap font comes in a few sizes only, so a text may be a little
    # wider than its box grown in proportion: each is drawn in full where its
    # box starts, inside the client area, clear of every other text and control.
    client = dialog.client[2] - dialog.client[0], dialog.client[3] - dialog.client[1]
    parts = [(w.text, w.relative_to(dialog)) for w in children]
    for box, caption, size in SETTINGS_LABELS:
        left, top, _, _ = scaled_box(box, dpi)
        text = sans_serif_texts(wine, scaled(size, dpi), [caption])[0]
        check_drawn(ctx.screen, dialog, left, top, text)
        rect = (left, top, left + text.width, top + text.height)
        check(rect[2] <= client[0] and rect[3] <= client[1], "%r at %s runs out of the %dx%d client area" % (
            caption, rect, client[0], client[1]))
        parts.append((caption, rect))
    for i, (a, ra) in enumerate(parts):
        for b, rb in parts[i + 1:]:
            check(ra[2] <= rb[0] or rb[2] <= ra[0] or ra[3] <= rb[1] or rb[3] <= ra[1],
                  "%r at %s and %r at %s overlap" % (a, ra, b, rb))
    return dialog, [controls[c] for c in expected]


def check_report_fits(wine):
    """The application's report in its own scaling: text and button inside the box, apart."""
    box, text, buttons = message_box(wine, "zarp")
    statics = [w for w in wine.tree.children(box, cls="Static") if w.text]
    ok = wine.tree.child(box, cls="Button")
    for part in statics + [ok]:
        check_inside(box, part)
    check(statics[0].rect[3] <= ok.rect[1], "the report's text reaches into its button")
    return box


def keyboard_edit(ctx, dialog):
    """The edits of settings_from_keyboard: they store (4, 100) at 96 dpi."""
    ctx.screen.point_at(dialog)
    ctx.screen.key("Tab")
    ctx.screen.type("45")
    ctx.screen.key("BackSpace", "Tab")
    ctx.screen.type("120")
    ctx.screen.key("Tab", "space")


def click_and_close(ctx, wine, edit1):
    """The ending of settings_click_empties_box_then_report: a click empties
    the seconds box, Alt+F4 reports it, and nothing is stored; returns the
    report after OK was pressed on it."""
    ctx.screen.point_at(edit1)
    ctx.screen.xdotool("click", "1")
    ctx.screen.key("alt+F4")
    report = check_report_fits(wine)
    ctx.screen.point_at(report)
    ctx.screen.key("Return")
    return report


def forms_at(dpi, edit, stored):
    """At that DPI: the installer's window, then the dialog, edited as one of
    the tests at 96 dpi does it, storing what that test stores there."""
    def run(ctx):
        wine = ctx.wine("dpi-%d" % dpi, values=prefix.dpi_values(dpi))
        try:
            check_installer_at(ctx, wine, dpi)
            wine.store_settings(20, 70)
            process = wine.start("C:\\windows\\zarp.scr", "/c")
            dialog, (ok, edit1, edit2) = check_dialog_at(ctx, wine, dpi)
            check(ok.focused, "the focus does not start on OK")
            check((edit1.text, edit2.text) == ("20", "70"), "the boxes show %r and %r" % (edit1.text, edit2.text))
            check_shows_whole(ctx, wine, edit2, "70", scaled(EDIT_FONT, dpi))
            if edit == "keyboard":
                keyboard_edit(ctx, dialog)
            else:
                click_and_close(ctx, wine, edit1)
            check(wait_exit(process, 15) == 0, "the dialog did not end with exit code 0")
            check(wine.stored_settings() == stored, "stored %s at %d dpi, not %s as at 96" % (
                wine.stored_settings(), dpi, stored))
        finally:
            wine.close()

    run.__name__ = "forms_at_%d_dpi" % dpi
    return test(run)


forms_at(144, "click", (20, 70))
forms_at(192, "keyboard", (4, 100))


# ---- two monitors -------------------------------------------------------

def rgb_of(colour):
    return "#%02x%02x%02x" % colour


@test
def show_covers_the_other_monitor(ctx):
    """The show on the primary (left) monitor, a black window over the right
    one; a move, a click and a key there end the show as on the show."""
    folder = os.path.join(ctx.workdir, "monitors")
    os.makedirs(folder)
    display = two_monitor_display(folder)
    screen = Screen(display.name, folder)
    wine = None
    try:
        wine = ctx.wine("monitors", values=prefix.SEVERAL_MONITORS, display=display.name)
        monitors = [(tuple(m["rect"]), m["primary"]) for m in wine.tree.monitors()]
        check(sorted(monitors) == [(LEFT_MONITOR, True), (RIGHT_MONITOR, False)], "Wine's monitors: %s" % monitors)
        desktop = (40, 90, 200)  # the root window's colour: whatever is not covered shows it
        subprocess.run(["xsetroot", "-solid", rgb_of(desktop)], env=screen.env, check=True)
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.store_settings(60, 50)

        endings = [("a move of 6 pixels sideways", lambda: (screen.move(1206, 200))),
                   ("a click", lambda: screen.xdotool("click", "1")),
                   ("a key", lambda: screen.key("a"))]
        for what, end in endings:
            screen.move(1200, 300)
            process = wine.start("C:\\windows\\zarp.scr", "/s")
            show = wine.tree.wait(cls="ZarpForm", text="Form1")
            check(show.rect == LEFT_MONITOR, "the show covers %s, not the primary monitor" % (show.rect,))

            def covered():
                covers = wine.tree.find(cls="ZarpCover", visible=True)
                check([c.rect for c in covers] == [RIGHT_MONITOR], "covers at %s" % [c.rect for c in covers])
                check(covers[0].owner == show.hwnd, "the cover is not the show's own")
            eventually(covered, 5)

            def shown():
                image = screen.shot()
                right = image.crop(RIGHT_MONITOR[0], 0, RIGHT_MONITOR[2] - RIGHT_MONITOR[0], RIGHT_MONITOR[3])
                _, lit = right.bounds(not_black_mask(right))
                check(lit == 0, "%d pixels of the right monitor are not black" % lit)
                check(near(ctx.colour_a, 24)(*image.pixel(400, 300)), "no slide on the left monitor")
                check(image.pixel(1000, 590) == desktop, "the screen outside the monitors is covered too")
            eventually(shown, 5, interval=0.5)
            screen.move(1200, 305)  # the first move anchors
            screen.move(1205, 200)  # up, and 5 pixels sideways: no end
            screen.move(1195, 250)
            time.sleep(0.5)
            check(process.poll() is None, "a move of 5 pixels on the cover ended the show")
            end()
            check(wait_exit(process, 10) == 0, "%s on the cover did not end the show with exit code 0" % what)
    finally:
        if wine:
            wine.close()
        display.stop()


# ---- running -----------------------------------------------------------

def default_cache():
    if os.environ.get("ZARP_CACHE"):
        return os.environ["ZARP_CACHE"]
    return os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zarp")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--wintree", required=True)
    parser.add_argument("--cache", default=default_cache(), help="where the prefix template is kept")
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    args.dist = os.path.abspath(args.dist)
    args.host = os.path.abspath(args.host)
    args.wintree = os.path.abspath(args.wintree)

    started = time.time()
    workdir = tempfile.mkdtemp(prefix="zarp-wine-")
    display = Display()
    passed = failed = 0
    try:
        template = prefix.template(args.cache, display.name, log=lambda line: print(line, flush=True))
        ctx = Context(args, template, workdir, display.name)
    except Exception:  # nothing can run without the prefix: one failure
        failed += 1
        print("FAIL making the Wine prefix: %s" % traceback.format_exc(), flush=True)
        ctx = None
    try:
        for function in TESTS if ctx else []:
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
