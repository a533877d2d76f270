#!/usr/bin/env python3
"""Whether this machine runs 32-bit x86 Linux programs, which Wine's 32-bit
loader is (Debian's wine32): some kernels are built or booted without
them, and there the loader fails with "Exec format error". Runs the
smallest such program, which only ends with status 42.

    i386.py         exit status 0 when it can, 1 when it cannot, saying why
"""

import os
import struct
import subprocess
import sys
import tempfile

BASE = 0x08048000


def smallest_program():
    code = bytes([0xB8, 1, 0, 0, 0,      # mov eax, 1 (exit)
                  0xBB, 42, 0, 0, 0,     # mov ebx, 42
                  0xCD, 0x80])           # int 0x80
    header_size, segment_size = 52, 32
    entry = BASE + header_size + segment_size
    header = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)
    header += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, entry, header_size, 0, 0, header_size, segment_size, 1, 0, 0, 0)
    size = header_size + segment_size + len(code)
    segment = struct.pack("<IIIIIIII", 1, 0, BASE, BASE, size, size, 5, 0x1000)
    return header + segment + code


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "i386")
        with open(path, "wb") as f:
            f.write(smallest_program())
        os.chmod(path, 0o755)
        try:
            status = subprocess.run([path]).returncode
        except OSError as error:
            print("this machine does not run 32-bit x86 programs: %s" % error.strerror)
            return 1
    if status != 42:
        print("this machine does not run 32-bit x86 programs: the smallest one ended with %d" % status)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
