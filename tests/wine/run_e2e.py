#!/usr/bin/env python3
"""End-to-end tests of a Windows build (32- or 64-bit) under Wine.

Each test runs in a fresh Wine prefix (a copy of one template prefix made
once, or of a variant of it at another DPI, see prefix.py), in an Xvfb
display of 800 x 600 (the two-monitor tests: Xorg with its dummy driver), and
drives the program with xdotool. What lives in a window (captions, texts of controls and
message boxes, rectangles, focus) is read exactly through wintree.exe; what
the program paints itself (slides, the dialog's labels, the installer's
message) is checked by pixels in screenshots, texts against the same text
drawn by the same Wine in the same font.

    run_e2e.py --dist DIST --host PREVIEW_HOST_EXE --wintree WINTREE_EXE [--only NAME ...]

DIST holds Install.exe, the thirty slides and cpl.bmp. PREVIEW_HOST_EXE is
the small test program that plays the control panel's preview window. Each
result line names the build, x86 or x64, as Install.exe's header says.

This file holds the tests; beside it: prefix.py (the template prefix),
wine.py (one test's prefix and programs), wintree.py (the window tree),
xside.py (the display, input, screenshots), pictures.py and checks.py.
"""

import argparse
import contextlib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import prefix
import scriptlib
from checks import Failure, check, eventually, wait_exit
from pictures import near, near_mask, not_black_mask, write_bmp, write_jpeg
from slides import INSTALL_FOLDER_FILES, SLIDE_NAMES
from wine import Wine
from xside import (LEFT_OF_PRIMARY, RIGHT_MONITOR, SCREEN, SIDE_BY_SIDE, Display, Screen, as_wine_places,
                   cursor_pixels, two_monitor_display)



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


def start_show(ctx, wine, delay, scaling, slides=None):
    """The installed saver started with "/s" as Windows starts it, the
    slides (by default a.jpg alone) and the settings in place and the
    pointer in the screen's middle; returns its process once its window
    covers the screen."""
    wine.install_saver(ctx.program, slides or {"a.jpg": ctx.slide_a})
    wine.store_settings(delay, scaling)
    ctx.screen.move(SCREEN[0] // 2, SCREEN[1] // 2)
    process = wine.start("C:\\windows\\zarp.scr", "/s")
    saver_window(wine)
    return process


def installer_window(wine):
    window = wine.tree.wait(cls="ZarpForm", text="Install")
    check_centred(window)
    ok = wine.tree.child(window, cls="Button")
    check(ok.text == "OK" and ok.focused, "the OK button: %r, focused %s" % (ok.text, ok.focused))
    return window, ok


@test
def install_from_dist(ctx):
    with ctx.wine("install") as wine:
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
        for name in INSTALL_FOLDER_FILES:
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


# A folder named in Cyrillic, Japanese and with an emoji (a surrogate pair in
# UTF-16), whose path is longer than MAX_PATH (260): Wine, as Windows, can
# start no program in it, nor reach it without the long-path prefix.
WORLD_NAME = "\u0424\u043e\u0442\u043e \u5199\u771f \U0001F600"


def world_folder(root):
    folder = os.path.join(root, *[WORLD_NAME + " " + "x" * 30] * 7)
    os.makedirs(folder)
    return folder


@test
def install_from_world_folder(ctx):
    """Started from there, the installer takes its files from its own folder
    and installs every one of them, as it does from dist."""
    folder = world_folder(tempfile.mkdtemp(dir=ctx.workdir))
    for name in INSTALL_FOLDER_FILES + ["Install.exe"]:
        shutil.copyfile(os.path.join(ctx.args.dist, name), os.path.join(folder, name))
    with ctx.wine("install-world") as wine:
        with open(os.path.join(wine.windows_dir, "system.ini"), "rb") as f:
            ini = f.read()
        process = wine.start(os.path.join(folder, "Install.exe"), cwd=folder)
        window, ok = installer_window(wine)
        success = sans_serif_texts(wine, FORM_FONT, ["Saver has been successfully installed"])[0]
        check_drawn(ctx.screen, window, 60, 30, success)
        ctx.screen.point_at(window)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "the installer did not end with exit code 0 on OK")
        for name in INSTALL_FOLDER_FILES:
            with open(os.path.join(wine.windows_dir, "zarp", name), "rb") as a, open(os.path.join(folder, name), "rb") as b:
                check(a.read() == b.read(), "%s differs from the one beside the installer" % name)
        with open(os.path.join(wine.windows_dir, "zarp.scr"), "rb") as a, open(ctx.program, "rb") as b:
            check(a.read() == b.read(), "zarp.scr is not the installer's program")
        with open(os.path.join(wine.windows_dir, "system.ini"), "rb") as f:
            written = f.read()
        check(written == ini + b"[boot]\r\nSCRNSAVE.EXE=zarp.scr\r\n", "system.ini holds %r after %r" % (
            written[len(ini):], written[:len(ini)] == ini))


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
    empty = tempfile.mkdtemp(dir=ctx.workdir)
    with ctx.wine("install-empty") as wine:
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


# The installer's start with an administrator's rights (Install.exe
# /elevated, as the installer itself makes it when the Windows directory
# refuses its writes; Wine runs every program with those rights already,
# so here it is started directly): it installs without a window and tells
# the outcome by its exit code alone.
@test
def elevated_start_installs_without_a_window(ctx):
    empty = tempfile.mkdtemp(dir=ctx.workdir)
    with ctx.wine("elevated") as wine:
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


@test
def saver_placement_and_key(ctx):
    with ctx.wine("saver-100") as wine:
        process = start_show(ctx, wine, 60, 100)
        saver_slide_check(ctx, (0, 0, 800, 600))
        check(cursor_pixels(ctx.display) == 0, "the cursor is not hidden")
        check(process.poll() is None, "the saver ended by itself")
        ctx.screen.key("a")
        check(wait_exit(process, 10) == 0, "a key press did not end the saver with exit code 0")


@test
def saver_half_size_and_mouse(ctx):
    with ctx.wine("saver-50") as wine:
        process = start_show(ctx, wine, 60, 50)
        saver_slide_check(ctx, (200, 120, 600, 420))
        ctx.screen.move(400, 330)  # the first move only anchors
        ctx.screen.move(400, 150)  # up and down: never ends the show
        ctx.screen.move(405, 150)
        ctx.screen.move(395, 150)
        time.sleep(1)
        check(process.poll() is None, "a move of 5 pixels ended the saver")
        ctx.screen.move(406, 150)
        check(wait_exit(process, 10) == 0, "a move of 6 pixels did not end the saver with exit code 0")


@test
def saver_next_slide_after_delay(ctx):
    with ctx.wine("saver-next") as wine:
        # Every slide in place: a missing one would be reported, and a key
        # pressed during the wipe before it would meet the report.
        slides = {name: ctx.slide_b for name in SLIDE_NAMES}
        slides["a.jpg"] = ctx.slide_a
        process = start_show(ctx, wine, 3, 100, slides)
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


@test
def saver_shows_a_folder_with_non_latin_names_past_max_path(ctx):
    """The user's folder, named in Cyrillic, CJK and an emoji (a surrogate
    pair), the picture deeper than MAX_PATH: the picture is shown in place
    of the installed a.jpg, and the deck's log in %LOCALAPPDATA%\\zarp names
    it as the card dealt."""
    with ctx.wine("saver-folder") as wine:
        parts = ["Фото 写真 🌄"] + ["Папка-%d-%s" % (i, "я" * 40) for i in range(5)]
        windows_folder = "C:\\" + "\\".join(parts)
        folder = os.path.join(wine.path, "drive_c", *parts)
        os.makedirs(folder)
        shutil.copyfile(ctx.slide_b, os.path.join(folder, "дом 家.jpg"))
        check(len(windows_folder + "\\дом 家.jpg") > 260, "the picture's path is not past MAX_PATH")
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.store_settings(60, 100, folder=windows_folder)
        ctx.screen.move(SCREEN[0] // 2, SCREEN[1] // 2)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        saver_window(wine)
        eventually(lambda: check(near(ctx.colour_b, 24)(*ctx.screen.shot().pixel(400, 300)),
                                 "the folder's picture is not shown"), 10)
        logs = glob.glob(os.path.join(wine.path, "drive_c", "users", "*", "AppData", "Local", "zarp", "deck-*.txt"))
        check(len(logs) == 1, "no deck log in the local application data: %s" % logs)
        with open(logs[0], encoding="utf-8") as f:
            lines = f.read().split("\n")
        check("folder " + windows_folder in lines, "the log names another folder: %s" % lines[:4])
        check(lines[4:5] == ["дом 家.jpg"], "the card dealt is not the picture: %s" % lines[4:])
        ctx.screen.key("a")
        check(wait_exit(process, 10) == 0, "a key press did not end the saver with exit code 0")


@test
def saver_shows_a_folder_of_every_format(ctx):
    """A folder of a picture of every format that the show reads, each all
    one colour (made by the native makepictures: a HEIC in tiles, an AVIF,
    a WebP, a GIF, a TIFF, a BMP, a PNG, and a HEIC an export named .jpg),
    and a HEIC cut short: each picture fills the screen in its turn, the cut
    one is passed over, and a key ends the show with exit code 0."""
    with ctx.wine("saver-formats") as wine:
        folder = os.path.join(wine.path, "drive_c", "Pictures")
        made = subprocess.run([ctx.args.makepictures, folder], capture_output=True, text=True, check=True)
        unseen = {name: tuple(bytes.fromhex(colour)) for name, colour in
                  (line.split() for line in made.stdout.splitlines())}
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.store_settings(1, 100, folder="C:\\Pictures")
        ctx.screen.move(SCREEN[0] // 2, SCREEN[1] // 2)
        process = wine.start("C:\\windows\\zarp.scr", "/s")
        saver_window(wine)

        def every_picture_shown():
            image = ctx.screen.shot()
            for name, colour in list(unseen.items()):
                if image.bounds(near_mask(image, colour, 24))[1] == SCREEN[0] * SCREEN[1]:
                    del unseen[name]
            check(not unseen, "never filled the screen: %s" % ", ".join(sorted(unseen)))
        eventually(every_picture_shown, 60, interval=0.3)
        ctx.screen.key("a")
        check(wait_exit(process, 10) == 0, "a key press did not end the saver with exit code 0")


@test
def second_saver_ends_at_once(ctx):
    with ctx.wine("saver-twice") as wine:
        first = start_show(ctx, wine, 60, 100)
        second = wine.start("C:\\windows\\zarp.scr", "/s")
        check(wait_exit(second, 15) == 0, "the second saver did not end with exit code 0")
        check(first.poll() is None, "the first saver ended too")
        check(len(wine.tree.find(cls="ZarpForm", visible=True)) == 1, "the second saver showed a window")
        ctx.screen.key("Escape")
        check(wait_exit(first, 10) == 0, "the first saver did not end with exit code 0")


# The settings dialog as designed: each label's box (left, top, width,
# height) in the client area, its text and its font's character height.
SETTINGS_LABELS = [
    ((16, 8, 83, 29), "Interval:", LARGE_FONT),
    ((158, 48, 111, 13), "(min 3 max 60 seconds)", FORM_FONT),
    ((16, 80, 67, 29), "Scale:", LARGE_FONT),
    ((158, 120, 96, 13), "(min 50% max 100%)", FORM_FONT),
    ((158, 8, 95, 29), "Seconds", LARGE_FONT),
    ((158, 80, 22, 29), "%", LARGE_FONT),
    ((16, 188, 45, 13), "Pictures:", FORM_FONT),
]

# The dialog's outer size and its controls (class, box: left, top, width,
# height): OK, the two boxes, then the pictures' row below them: the folder
# (a static control with the path ellipsis), Browse and the installed slides;
# then the monitors' row: the check box.
DIALOG_SIZE = (287, 211 + 64 + 25)
DIALOG_CONTROLS = [("Button", (104, 152, 75, 25)), ("Edit", (109, 8, 28, 28)), ("Edit", (109, 80, 36, 28)),
                   ("Static", (64, 188, 199, 13)), ("Button", (64, 208, 75, 25)), ("Button", (147, 208, 100, 25)),
                   ("Button", (16, 241, 97, 17))]
SS_PATHELLIPSIS = 0x8000
BS_AUTOCHECKBOX, BS_TYPEMASK, WS_TABSTOP = 0x3, 0xF, 0x10000
INSTALLED_SLIDES = "the installed slides"
EVERY_MONITOR = "Every monitor"


def settings_dialog(wine):
    """The dialog and its OK button, Edit1, Edit2, the folder's label, Browse,
    the installed slides' button and the monitors' box, checked against the design."""
    dialog = wine.tree.wait(cls="ZarpForm", text="Settings")
    check(dialog.size == DIALOG_SIZE, "dialog is %dx%d, not %dx%d" % (dialog.size + DIALOG_SIZE))
    check_centred(dialog)
    controls = {(w.cls, w.relative_to(dialog)): w for w in wine.tree.children(dialog)}
    design = [(cls, (left, top, left + width, top + height)) for cls, (left, top, width, height) in DIALOG_CONTROLS]
    check(sorted(controls) == sorted(design), "controls at %s" % sorted(controls))
    return (dialog,) + tuple(controls[part] for part in design)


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
    with ctx.wine("settings-keys") as wine:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, ok, edit1, edit2, folder, browse, installed, every = settings_dialog(wine)
        check(ok.text == "OK" and ok.focused, "the focus does not start on OK")
        check((folder.text, browse.text, installed.text) == (INSTALLED_SLIDES, "Browse...", "Installed slides"),
              "the pictures' row shows %r, %r, %r" % (folder.text, browse.text, installed.text))
        check((edit1.text, edit2.text) == ("10", "100"), "the boxes show %r and %r" % (edit1.text, edit2.text))
        check((every.text, every.checked) == (EVERY_MONITOR, 0),
              "the monitors' box: %r, %r" % (every.text, every.checked))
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
        _, _, edit1, edit2, _, _, _, _ = settings_dialog(wine)
        check((edit1.text, edit2.text) == ("4", "120"), "the boxes hold %r and %r" % (edit1.text, edit2.text))
        check(edit2.focused, "Tab did not move the focus to the scale box")
        for name, index in (("Browse", 5), ("the installed slides' button", 6), ("the monitors' box", 7), ("OK", 1)):
            ctx.screen.key("Tab")      # through the pictures' and monitors' rows, back on OK
            check(settings_dialog(wine)[index].focused, "Tab did not move the focus to %s" % name)
        ctx.screen.key("space")
        check(wait_exit(process, 15) == 0, "Space on OK did not end the dialog with exit code 0")
        stored = wine.stored_settings()
        check(stored == (4, 100), "stored %s, not (4, 100)" % (stored,))
        check(wine.tree.value("Software\\zarp", "monitors") is None, "the monitors' box left clear stored a value")


@test
def settings_enter_and_alt_f4(ctx):
    with ctx.wine("settings-close") as wine:
        wine.install_saver(ctx.program, {})
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, ok = settings_dialog(wine)[:2]
        check(ok.focused, "the focus does not start on OK")
        ctx.screen.point_at(dialog)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 0, "Enter on OK did not end the dialog with exit code 0")

        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog = settings_dialog(wine)[0]
        ctx.screen.point_at(dialog)
        ctx.screen.key("Tab", "Tab")
        ctx.screen.type("49")
        ctx.screen.key("shift+Tab")
        ctx.screen.type("61")
        ctx.screen.key("alt+F4")
        check(wait_exit(process, 15) == 0, "Alt+F4 did not end the dialog with exit code 0")
        stored = wine.stored_settings()
        check(stored == (60, 50), "stored %s, not (60, 50)" % (stored,))


def message_box(wine, caption):
    """The message box of that caption, its text and its buttons."""
    box = wine.tree.wait(cls="#32770", text=caption)
    texts = [w.text for w in wine.tree.children(box, cls="Static") if w.text]
    buttons = [w.text for w in wine.tree.children(box, cls="Button")]
    check(len(texts) == 1, "the message box holds the texts %r" % texts)
    return box, texts[0], buttons


@test
def settings_click_empties_box_then_report(ctx):
    with ctx.wine("settings-click") as wine:
        wine.install_saver(ctx.program, {})
        wine.store_settings(20, 70)
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, _, edit1 = settings_dialog(wine)[:3]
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


# ---- the pictures' row ----------------------------------------------------

PICKER_TITLE = "Choose a folder of pictures"
# Folders named in Cyrillic, in Japanese, and with an emoji, which UTF-16
# holds as a surrogate pair.
WORLD_FOLDERS = ["C:\\\u0424\u043e\u0442\u043e \u5199\u771f", "C:\\\u0424\u043e\u0442\u043e \u5199\u771f\\\U0001F600 2024"]


def click_on(ctx, window):
    left, top, right, bottom = window.rect
    ctx.screen.move((left + right) // 2, (top + bottom) // 2)
    ctx.screen.xdotool("click", "1")


def answer_picker(ctx, wine, folder):
    """The folder picker that Browse opened: the system's common item
    dialog, titled as the program asks; the folder typed into its name box
    and Enter pressed, or Escape when folder is None. Waits until it has gone."""
    picker = wine.tree.wait(text=PICKER_TITLE)
    check(picker.owner == settings_dialog(wine)[0].hwnd, "the picker is not the dialog's own")
    name = wine.tree.child(picker, cls="Edit")
    if folder is not None:
        wine.tree.set_text(name, folder)
    ctx.screen.point_at(picker)
    ctx.screen.key("Return" if folder is not None else "Escape")

    def gone():
        check(not wine.tree.find(text=PICKER_TITLE, visible=True), "the picker is still open")
    eventually(gone, 10)


def stored_folder(wine):
    """The folder the key holds, exactly as the registry has it, or None."""
    value = wine.tree.value("Software\\zarp", "folder")
    if value is None:
        return None
    check(value["type"] == 1, "the folder is stored as type %d, not REG_SZ" % value["type"])
    units = len(value["text"].encode("utf-16-le")) // 2
    check(value["size"] == 2 * (units + 1), "%d bytes stored for %d UTF-16 units and the NUL" % (value["size"], units))
    return value["text"]


@test
def settings_pictures_folder(ctx):
    """Browse opens the picker; the folder chosen there, in any script, is
    shown in the row and stored as REG_SZ after the numbers, exactly; a
    cancel changes nothing; the installed slides take it away again."""
    with ctx.wine("settings-folder") as wine:
        wine.install_saver(ctx.program, {})
        wine.store_settings(20, 70)
        for folder in WORLD_FOLDERS:
            os.makedirs(os.path.join(wine.path, "drive_c", folder[3:].replace("\\", "/")), exist_ok=True)

        process = wine.start("C:\\windows\\zarp.scr", "/c")
        dialog, _, _, _, label, browse, _, _ = settings_dialog(wine)
        check(label.text == INSTALLED_SLIDES, "the row shows %r" % label.text)
        check(label.style & SS_PATHELLIPSIS, "the folder's label has no path ellipsis")
        text = sans_serif_texts(wine, FORM_FONT, [INSTALLED_SLIDES])[0]
        left, top, right, bottom = label.rect
        check_drawn(ctx.screen, dialog, left - dialog.client[0], top - dialog.client[1], text, right - left,
                    bottom - top)  # on the form's white, in its font
        click_on(ctx, browse)
        answer_picker(ctx, wine, WORLD_FOLDERS[1])
        label = settings_dialog(wine)[4]
        check(label.text == WORLD_FOLDERS[1], "the row shows %r, not the folder chosen" % label.text)
        check(stored_folder(wine) is None, "the folder was stored before the dialog ended")
        click_on(ctx, settings_dialog(wine)[1])
        check(wait_exit(process, 15) == 0, "OK did not end the dialog with exit code 0")
        check(stored_folder(wine) == WORLD_FOLDERS[1], "stored %r, not %r" % (stored_folder(wine), WORLD_FOLDERS[1]))
        check(wine.stored_settings() == (20, 70), "the numbers changed to %s" % (wine.stored_settings(),))

        # Stored from elsewhere, in any script: shown as it is; a cancel keeps it.
        wine.store_settings(20, 70, WORLD_FOLDERS[0])
        process = wine.start("C:\\windows\\zarp.scr", "/c")
        browse = settings_dialog(wine)[5]
        check(settings_dialog(wine)[4].text == WORLD_FOLDERS[0], "the row does not show the stored folder")
        click_on(ctx, browse)
        answer_picker(ctx, wine, None)
        check(settings_dialog(wine)[4].text == WORLD_FOLDERS[0], "a cancel changed the row")
        click_on(ctx, settings_dialog(wine)[6])
        check(settings_dialog(wine)[4].text == INSTALLED_SLIDES, "the row does not show the installed slides again")
        ctx.screen.key("alt+F4")
        check(wait_exit(process, 15) == 0, "Alt+F4 did not end the dialog with exit code 0")
        check(stored_folder(wine) is None, "the installed slides chosen again left %r" % stored_folder(wine))


# ---- the monitors' box ----------------------------------------------------

def stored_monitors(wine):
    """The monitors value exactly as the registry has it: (type, number), or None."""
    value = wine.tree.value("Software\\zarp", "monitors")
    return None if value is None else (value["type"], value.get("number"))


@test
def settings_every_monitor(ctx):
    """The monitors' box: a check box of the system's, last in the tab order;
    shown checked for a stored 1 alone; a click or Space toggles it; every
    closing stores it as a REG_DWORD, 0 or 1."""
    with ctx.wine("settings-monitors") as wine:
        wine.install_saver(ctx.program, {})
        # (what the key holds, as it reads, how the box is toggled, shown
        # before, shown after, stored at the end); the first finds none yet
        cases = [(None, None, "click", 0, 1, (4, 1)), (1, (4, 1), "space", 1, 0, (4, 0)),
                 ("1", (1, None), None, 0, 0, (4, 0))]
        for stored, reads, toggle, before, after, result in cases:
            wine.store_settings(20, 70, monitors=stored)
            check(stored_monitors(wine) == reads, "the key holds %s" % (stored_monitors(wine),))
            process = wine.start("C:\\windows\\zarp.scr", "/c")
            dialog, ok = settings_dialog(wine)[:2]
            every = wine.tree.child(dialog, text=EVERY_MONITOR)
            check(every.cls == "Button" and every.relative_to(dialog) == (16, 241, 113, 258),
                  "the monitors' box is a %s at %s" % (every.cls, every.relative_to(dialog)))
            check(every.style & BS_TYPEMASK == BS_AUTOCHECKBOX and every.style & WS_TABSTOP,
                  "the monitors' box has the style %#x" % every.style)
            check(every.checked == before, "with %r stored the box shows %r" % (stored, every.checked))
            ctx.screen.point_at(dialog)
            if toggle == "click":
                click_on(ctx, every)
            elif toggle == "space":
                ctx.screen.key("shift+Tab")
                check(settings_dialog(wine)[7].focused, "Shift+Tab from OK did not reach the monitors' box")
                ctx.screen.key("space")
            eventually(lambda: check(settings_dialog(wine)[7].checked == after, "the box did not toggle"), 5)
            check(stored_monitors(wine) == reads, "the box was stored before the dialog ended")
            ctx.screen.key("alt+F4")
            check(wait_exit(process, 15) == 0, "Alt+F4 did not end the dialog with exit code 0")
            check(stored_monitors(wine) == result,
                  "with %r stored, %s left %s" % (stored, toggle, stored_monitors(wine)))
            check(wine.stored_settings() == (20, 70), "the numbers changed to %s" % (wine.stored_settings(),))


def preview_in_host(ctx, wine, program, pattern, stays=False):
    """The preview of program in the preview host's window (152 x 112 at 100,
    200): it paints pattern, stays while the window is visible when asked,
    and ends with 0 once the window is hidden."""
    host = None
    try:
        host = wine.start(os.path.abspath(ctx.args.host), "30", stdin=subprocess.PIPE)
        handle = host.stdout.readline().decode().strip()
        check(handle.isdigit(), "the preview host gave no window handle: %r" % handle)
        process = wine.start(program, "/p", handle)

        def painted():
            shown = ctx.screen.shot().crop(100, 200, 152, 112)
            wrong = sum(1 for y in range(112) for x in range(152) if shown.pixel(x, y) != pattern(x, y))
            check(wrong == 0, "%d pixels of the preview window differ from the bitmap" % wrong)
        eventually(painted, 6, interval=0.5)
        if stays:
            time.sleep(0.5)
            check(process.poll() is None, "the painter ended while the window was visible")
        host.stdin.write(b"hide\n")
        host.stdin.flush()
        check(wait_exit(process, 20) == 0, "the painter did not end with exit code 0 once the window was hidden")
    finally:
        if host:
            wait_exit(host, 10)


@test
def preview_paints_until_hidden(ctx):
    with ctx.wine("preview") as wine:
        bitmap = os.path.join(ctx.workdir, "pattern.bmp")
        pattern = lambda x, y: ((x * 5) % 256, (y * 7) % 256, ((x + y) * 3) % 256)
        write_bmp(bitmap, 200, 150, pattern)  # larger than the window: its top-left block shows
        wine.install_saver(ctx.program, {"cpl.bmp": bitmap})
        preview_in_host(ctx, wine, "C:\\windows\\zarp.scr", pattern, stays=True)


@test
def preview_bad_handle_reports(ctx):
    with ctx.wine("preview-abc") as wine:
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


@test
def preview_and_report_from_world_folder(ctx):
    """The program at a path in any script, longer than MAX_PATH: the preview
    paints; a report shows its file's name and a path it was given exactly."""
    program = os.path.join(world_folder(tempfile.mkdtemp(dir=ctx.workdir)), WORLD_NAME + ".scr")
    with ctx.wine("preview-world") as wine:
        bitmap = os.path.join(ctx.workdir, "pattern-world.bmp")
        pattern = lambda x, y: ((x * 3) % 256, (y * 5) % 256, 90)
        write_bmp(bitmap, 152, 112, pattern)
        wine.install_saver(ctx.program, {"cpl.bmp": bitmap})
        shutil.copyfile(ctx.program, program)
        preview_in_host(ctx, wine, program, pattern)

        path = "C:\\" + WORLD_NAME + "\\" + "\u0444\u043e\u0442\u043e.bmp"
        process = wine.start(program, "/p", path)
        report, text, buttons = message_box(wine, "Application Error")
        expected = (r"Exception EConvertError in module %s\.scr at [0-9A-F]{8}\.\n'%s' is not a valid integer value\."
                    % (re.escape(WORLD_NAME), re.escape(path)))
        check(re.fullmatch(expected, text), "the report says %r" % text)
        ctx.screen.point_at(report)
        ctx.screen.key("Return")
        check(wait_exit(process, 15) == 1, "the report did not end the program with exit code 1")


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
    size = (scaled(DIALOG_SIZE[0], dpi), scaled(DIALOG_SIZE[1], dpi))
    check(dialog.size == size, "dialog is %dx%d at %d dpi" % (dialog.size + (dpi,)))
    check_centred(dialog)
    children = wine.tree.children(dialog)
    controls = {}
    for w in children:
        check_inside(dialog, w)
        controls[(w.cls, w.relative_to(dialog))] = w
    expected = []
    for cls, box in DIALOG_CONTROLS:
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
    ctx.screen.key("Tab", "Tab", "Tab", "Tab", "space")  # through the pictures' and monitors' rows to OK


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
        with ctx.wine("dpi-%d" % dpi, values=prefix.dpi_values(dpi)) as wine:
            check_installer_at(ctx, wine, dpi)
            wine.store_settings(20, 70)
            process = wine.start("C:\\windows\\zarp.scr", "/c")
            dialog, (ok, edit1, edit2, _, _, _, _) = check_dialog_at(ctx, wine, dpi)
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

    run.__name__ = "forms_at_%d_dpi" % dpi
    return test(run)


forms_at(144, "click", (20, 70))
forms_at(192, "keyboard", (4, 100))


# ---- two monitors -------------------------------------------------------

def rgb_of(colour):
    return "#%02x%02x%02x" % colour


@contextlib.contextmanager
def two_monitors(ctx, name, monitors=SIDE_BY_SIDE):
    """Xorg's two monitors, a prefix whose Wine sees them where they are, the
    desktop a colour of its own; yields the prefix, the screen and that colour."""
    folder = os.path.join(ctx.workdir, name)
    os.makedirs(folder)
    with two_monitor_display(folder, monitors) as display, \
            ctx.wine(name, values=prefix.SEVERAL_MONITORS, display=display.name) as wine:
        screen = Screen(display.name, folder)
        seen = sorted((tuple(m["rect"]), m["primary"]) for m in wine.tree.monitors())
        expected = sorted((as_wine_places(rect, monitors), k == 0) for k, rect in enumerate(monitors))
        check(seen == expected, "Wine's monitors: %s, not %s" % (seen, expected))
        desktop = (40, 90, 200)  # the root window's colour: whatever is not covered shows it
        subprocess.run(["xsetroot", "-solid", rgb_of(desktop)], env=screen.env, check=True)
        yield wine, screen, desktop


def middle(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def start_covered_show(wine, screen, monitors=SIDE_BY_SIDE):
    """The default show started with the pointer parked in the middle of the
    other monitor: the show on the primary one, the other covered by the
    show's own black window as soon as the show is seen, for input there may
    come at once; returns the show's process."""
    screen.move(*middle(monitors[1]))
    process = wine.start("C:\\windows\\zarp.scr", "/s")
    show = wine.tree.wait(cls="ZarpForm", text="Form1")
    covers = wine.tree.find(cls="ZarpCover", visible=True)
    primary, other = (as_wine_places(rect, monitors) for rect in monitors)
    check(show.rect == primary, "the show covers %s, not the primary monitor %s" % (show.rect, primary))
    check([c.rect for c in covers] == [other], "covers at %s once the show is seen, not at %s" % (
        [c.rect for c in covers], other))
    check(covers[0].owner == show.hwnd, "the cover is not the show's own")
    return process


@test
def show_covers_the_other_monitor(ctx):
    """The show on the primary (left) monitor, a black window over the right
    one; moves of 5 pixels sideways from where the pointer was at the start
    leave the show; a longer move, a click and a key there end it."""
    with two_monitors(ctx, "monitors") as (wine, screen, desktop):
        wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
        wine.store_settings(60, 50)
        x, y = middle(RIGHT_MONITOR)
        endings = [("a move of 6 pixels sideways", lambda: (screen.move(x + 6, y - 100))),
                   ("a click", lambda: screen.xdotool("click", "1")),
                   ("a key", lambda: screen.key("a"))]
        for what, end in endings:
            process = start_covered_show(wine, screen)

            def shown():
                image = screen.shot()
                right = image.crop(RIGHT_MONITOR[0], 0, RIGHT_MONITOR[2] - RIGHT_MONITOR[0], RIGHT_MONITOR[3])
                _, lit = right.bounds(not_black_mask(right))
                check(lit == 0, "%d pixels of the right monitor are not black" % lit)
                check(near(ctx.colour_a, 24)(*image.pixel(400, 300)), "no slide on the left monitor")
                check(image.pixel(1000, 590) == desktop, "the screen outside the monitors is covered too")
            eventually(shown, 5, interval=0.5)
            screen.move(x, y + 5)
            screen.move(x + 5, y - 100)
            screen.move(x - 5, y - 50)
            time.sleep(0.5)
            check(process.poll() is None, "a move of 5 pixels on the cover ended the show")
            end()
            check(wait_exit(process, 10) == 0, "%s on the cover did not end the show with exit code 0" % what)


@test
def first_input_on_the_other_monitor_ends_the_show(ctx):
    """Nothing before it, as soon as the show is seen: the pointer's first
    move on the cover, 6 pixels sideways, and, in a show of its own, a click
    there without a move; with the other monitor right of the primary and
    left of it. The show's folder holds many files, so that its activation,
    which lists them, lasts a while: input on the other monitor meanwhile
    finds the cover already."""
    slow = os.path.join(ctx.workdir, "slow-to-list")
    os.makedirs(slow)
    for i in range(30000):
        open(os.path.join(slow, "note%05d.txt" % i), "wb").close()
    for layout, monitors in (("right", SIDE_BY_SIDE), ("left", LEFT_OF_PRIMARY)):
        with two_monitors(ctx, "monitors-first-" + layout, monitors) as (wine, screen, _):
            wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a})
            wine.store_settings(60, 50, folder="Z:" + slow.replace("/", "\\"))
            x, y = middle(monitors[1])
            for what, end in (("a move of 6 pixels sideways", lambda: screen.move(x - 6, y)),
                              ("a click", lambda: screen.xdotool("click", "1"))):
                process = start_covered_show(wine, screen, monitors)
                end()
                check(wait_exit(process, 8) == 0, "%s as the first input on the cover %s of the primary did not end "
                      "the show with exit code 0" % (what, layout))


def show_on_every_monitor(layout, monitors):
    """With the setting: one window over both monitors, its client area all
    of it, nothing covered, each monitor its own slide (the primary the first
    installed, the other the second) stretched over it; a click on the other
    monitor, and in a show of its own a move there of 6 pixels sideways from
    where the pointer was at the start, end it."""
    def run(ctx):
        with two_monitors(ctx, "monitors-every-" + layout, monitors) as (wine, screen, _):
            wine.install_saver(ctx.program, {"a.jpg": ctx.slide_a, "b.jpg": ctx.slide_b})
            wine.store_settings(60, 100, monitors=1)
            placed = [as_wine_places(rect, monitors) for rect in monitors]
            bounds = tuple(f(r[i] for r in placed) for i, f in enumerate((min, min, max, max)))
            x, y = middle(monitors[1])
            for what, end in (("a click", lambda: screen.xdotool("click", "1")),
                              ("a move of 6 pixels sideways", lambda: screen.move(x + 6, y))):
                screen.move(x, y)
                process = wine.start("C:\\windows\\zarp.scr", "/s")

                def spread():
                    show = wine.tree.wait(cls="ZarpForm", text="Form1")
                    check(show.rect == bounds, "the show covers %s, not both monitors %s" % (show.rect, bounds))
                    check(show.client == show.rect, "the show's client area %s is not its window" % (show.client,))
                    covers = wine.tree.find(cls="ZarpCover", visible=True)
                    check(not covers, "covers at %s" % [c.rect for c in covers])
                eventually(spread, 10)

                def shown():
                    image = screen.shot()
                    for colour, rect in zip((ctx.colour_a, ctx.colour_b), monitors):
                        found, count = image.bounds(near_mask(image, colour, 24))
                        check(found == rect, "the slide in %s at %s, not %s" % (colour, found, rect))
                        check(count == (rect[2] - rect[0]) * (rect[3] - rect[1]), "the slide at %s is not one colour"
                              % (rect,))
                if what == "a click":
                    eventually(shown, 10, interval=0.5)
                end()
                check(wait_exit(process, 10) == 0, "%s on the other monitor did not end the show with exit code 0" % what)

    run.__name__ = "show_on_every_monitor_" + layout
    return test(run)


show_on_every_monitor("side_by_side", SIDE_BY_SIDE)
show_on_every_monitor("left_of_the_primary", LEFT_OF_PRIMARY)


# ---- running -----------------------------------------------------------

def build_of(program):
    """x86 or x64: the machine that the program's PE header names."""
    with open(program, "rb") as f:
        data = f.read(4096)
    header = int.from_bytes(data[0x3C:0x40], "little")
    machine = int.from_bytes(data[header + 4:header + 6], "little")
    return {0x14C: "x86", 0x8664: "x64"}.get(machine, "machine %#x" % machine)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--wintree", required=True)
    parser.add_argument("--cache", default=scriptlib.cache_folder(), help="where the prefix template is kept")
    parser.add_argument("--makepictures", default=os.path.join(os.environ.get("ZARP_NATIVE_BUILD", "build"),
                                                               "tools", "makepictures"),
                        help="the native tool that writes a folder of a picture of every format")
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    args.dist = os.path.abspath(args.dist)
    args.host = os.path.abspath(args.host)
    args.wintree = os.path.abspath(args.wintree)
    args.makepictures = os.path.abspath(args.makepictures)

    build = build_of(os.path.join(args.dist, "Install.exe"))
    started = time.time()
    workdir = tempfile.mkdtemp(prefix="zarp-wine-")
    display = Display()
    passed = failed = 0
    try:
        template = prefix.template(args.cache, display.name, log=lambda line: print(line, flush=True))
        ctx = Context(args, template, workdir, display.name)
    except Exception:  # nothing can run without the prefix: one failure
        failed += 1
        print("FAIL [%s] making the Wine prefix: %s" % (build, traceback.format_exc()), flush=True)
        ctx = None
    try:
        for function in TESTS if ctx else []:
            if args.only and function.__name__ not in args.only:
                continue
            began = time.time()
            try:
                function(ctx)
                passed += 1
                print("PASS [%s] %s (%.1f s)" % (build, function.__name__, time.time() - began), flush=True)
            except Exception as error:  # every failure is reported; the run goes on
                failed += 1
                detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
                print("FAIL [%s] %s (%.1f s): %s" % (build, function.__name__, time.time() - began, detail), flush=True)
    finally:
        display.close()
        if failed == 0:
            shutil.rmtree(workdir, ignore_errors=True)
        else:
            print("screenshots and logs kept in %s" % workdir)
    print("wine tests of the %s build took %.0f s" % (build, time.time() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
