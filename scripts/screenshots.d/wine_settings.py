"""The settings dialog of a Windows build under Wine, for the README: the
program put in place in a fresh copy of the end-to-end tests' Wine
prefix, started with /c on the X display in $DISPLAY, and the dialog's
window (its frame and caption as Wine draws them) written as a picture.

Usage: wine_settings.py INSTALL_EXE WINTREE_EXE OUT.ppm
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "wine"))
import prefix  # noqa: E402
import scriptlib  # noqa: E402
from checks import wait_exit  # noqa: E402
from wine import Wine  # noqa: E402
from xside import Screen  # noqa: E402


def main():
    program, wintree, out = (os.path.abspath(a) for a in sys.argv[1:4])
    display = os.environ["DISPLAY"]
    workdir = tempfile.mkdtemp(prefix="zarp-screenshots-wine-")
    try:
        template = prefix.template(scriptlib.cache_folder(), display, log=lambda line: print(line, file=sys.stderr))
        with Wine(template, workdir, display, "settings", wintree=wintree) as wine:
            wine.install_saver(program, {})
            wine.store_settings(10, 100)
            process = wine.start("C:\\windows\\zarp.scr", "/c")
            dialog = wine.tree.wait(cls="ZarpForm", text="Settings")
            screen = Screen(display, workdir)
            screen.point_at(dialog)  # the pointer's window has the keyboard: the dialog's OK
            time.sleep(1)
            left, top, right, bottom = dialog.rect
            subprocess.run(["import", "-silent", "-window", "root", "-crop",
                            "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", "-depth", "8",
                            "ppm:" + out], env=screen.env, check=True, timeout=30)
            screen.key("Return")
            return 0 if wait_exit(process, 15) == 0 else 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
