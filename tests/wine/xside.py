"""The X side of the tests: the display (Xvfb, or Xorg with two monitors),
input and screenshots through xdotool and ImageMagick, the pointer's image."""

import ctypes
import os
import subprocess
import time

import scriptlib
from checks import Closing, check
from pictures import read_ppm

SCREEN = (800, 600)


class Display(Closing):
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

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


# Two monitors on one X screen of 1824 x 600, each (left, top, right, bottom)
# on it, the primary first. Xvfb has no monitors to speak of; Xorg's dummy
# driver has RandR, whose monitors Xinerama reports. Wine puts the primary
# at 0, 0 and the other where it lies from it.
TWO_MONITORS_SCREEN = (1824, 600)
# The primary (800 x 600) on the left, the other (1024 x 576) right of it.
SIDE_BY_SIDE = ((0, 0, 800, 600), (800, 0, 1824, 576))
RIGHT_MONITOR = SIDE_BY_SIDE[1]
# The other (1024 x 576) left of the primary, their bottoms level.
LEFT_OF_PRIMARY = ((1024, 0, 1824, 600), (0, 24, 1024, 600))


def as_wine_places(rect, monitors):
    """A rectangle of the X screen in Wine's screen coordinates, whose
    origin is the primary monitor's top-left corner."""
    x, y = monitors[0][:2]
    return rect[0] - x, rect[1] - y, rect[2] - x, rect[3] - y


def two_monitor_display(workdir, monitors=SIDE_BY_SIDE):
    """Xorg with the dummy driver (it needs root), its screen cut into the
    two monitors."""
    config = os.path.join(workdir, "xorg.conf")
    with open(config, "w") as f:
        f.write(scriptlib.xorg_dummy_config(*TWO_MONITORS_SCREEN))
    display = Display(["/usr/lib/xorg/Xorg", "-config", config, "-layout", "one", "-noreset", "-nolisten", "tcp",
                       "-novtswitch", "-sharevts", "-logfile", os.path.join(workdir, "xorg.log"),
                       "+extension", "RANDR"], "Xorg")
    env = dict(os.environ, DISPLAY=display.name)
    for (name, output), (left, top, right, bottom) in zip((("PRIMARY", "DUMMY0"), ("OTHER", "none")), monitors):
        width, height = right - left, bottom - top
        geometry = "%d/%dx%d/%d+%d+%d" % (width, width // 4, height, height // 4, left, top)
        subprocess.run(["xrandr", "--setmonitor", name, geometry, output], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return display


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
