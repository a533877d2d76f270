#!/usr/bin/env python3
"""A plain window of "another program" for the preview painter to paint in.

    window.py WIDTH HEIGHT

Prints the window's id (decimal) once it is on screen, then waits; a line
"hide" on standard input unmaps it, end of input destroys it and ends.
"""
import ctypes
import ctypes.util
import sys


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XMapWindow", "XUnmapWindow", "XDestroyWindow"):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("window.py: cannot open the display")
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 100, 100, width, height, 0, 0,
                                     0x808080)
    x11.XMapWindow(display, window)
    x11.XSync(display, 0)
    print(window, flush=True)
    for line in sys.stdin:
        if line.strip() == "hide":
            x11.XUnmapWindow(display, window)
            x11.XSync(display, 0)
    x11.XDestroyWindow(display, window)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
