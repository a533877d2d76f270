#!/usr/bin/env python3
"""Starts a program and times its first picture on the screen.

    first_picture.py RGBHEX SECONDS PROGRAM ARGS...

Polls the pixel in the middle of the screen ($DISPLAY) until it is within
a few steps of the colour; prints the milliseconds from the start to then,
and, SECONDS later, the program's peak resident memory in KB; then ends the
program with SIGTERM and waits for it.
"""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time


def main():
    colour, seconds, command = int(sys.argv[1], 16), float(sys.argv[2]), sys.argv[3:]
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    for name in ("XDisplayWidth", "XDisplayHeight"):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage = None
    display = x11.XOpenDisplay(None)
    root = x11.XDefaultRootWindow(display)
    x, y = x11.XDisplayWidth(display, 0) // 2, x11.XDisplayHeight(display, 0) // 2

    def near(pixel):
        return all(abs(((pixel >> s) & 255) - ((colour >> s) & 255)) <= 12 for s in (0, 8, 16))

    started = time.monotonic()
    program = subprocess.Popen(command, stderr=subprocess.DEVNULL)
    shown = None
    while time.monotonic() - started < 60 and program.poll() is None:
        image = x11.XGetImage(display, root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if image and near(x11.XGetPixel(image, 0, 0)):
            shown = time.monotonic() - started
            break
        time.sleep(0.002)
    time.sleep(seconds)
    peak = 0
    with open("/proc/%d/status" % program.pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1])
    program.send_signal(signal.SIGTERM)
    program.wait(timeout=30)
    print("%.1f %d" % (shown * 1000 if shown is not None else -1, peak))


if __name__ == "__main__":
    main()
