"""Facts that the scripts' shared helpers (scripts/lib.sh) hold, asked of
them rather than written again: the cache folder, and the Xorg
dummy-driver configuration for a screen size."""

import os
import subprocess

LIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib.sh")


def _ask(function, *args):
    """What the function of lib.sh prints, its arguments passed as they are."""
    return subprocess.run(["bash", "-c", '. "$0" && "$@"', LIB, function, *map(str, args)],
                          check=True, capture_output=True, text=True).stdout


def cache_folder():
    """$ZARP_CACHE, else zarp in the user's cache folder."""
    return _ask("zarp_cache").rstrip("\n")


def xorg_dummy_config(width, height):
    """tests/xorg-dummy.conf with each X screen width x height."""
    return _ask("xorg_dummy_config", width, height)
