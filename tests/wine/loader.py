"""The Wine loader that starts a program. Where Debian's 32-bit Wine is
installed, its `wine` command is the 32-bit loader, which hands a 64-bit
program on through a shell start that takes no path longer than MAX_PATH;
a 64-bit program is therefore started by the 64-bit loader itself."""

import os
import struct

WINE64 = "/usr/lib/wine/wine64"
IMAGE_FILE_MACHINE_AMD64 = 0x8664


def is_64bit_program(path):
    """True for a PE file built for x64."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:2] != b"MZ":
                return False
            f.seek(struct.unpack_from("<I", head, 0x3C)[0])
            pe = f.read(6)
    except OSError:
        return False
    return len(pe) == 6 and pe[:4] == b"PE\0\0" and struct.unpack_from("<H", pe, 4)[0] == IMAGE_FILE_MACHINE_AMD64


def command(program, env):
    """The command line's start and the environment that start program."""
    if is_64bit_program(program) and os.access(WINE64, os.X_OK):
        return [WINE64, program], dict(env, WINELOADER=WINE64)
    return ["wine", program], env
