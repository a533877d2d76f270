#!/usr/bin/env python3
"""Reads the released programs and checks that each carries the hardening
its platform's guidance asks of a program that reads files from anywhere.

Linux (the program as the package holds it, and the same build unstripped
for the flags its objects were compiled with):
- a position-independent executable, with full RELRO (a read-only
  relocation segment and every symbol bound at start) and no executable
  stack;
- the stack protector and fortified C library calls in use;
- every object of zarp's own compiled with -fstack-protector-strong,
  -fstack-clash-protection and -fcf-protection (read from the debug
  information's producer lines);
- no .comment section and no debug sections.

Windows (each Install.exe, and the libraries it was linked with: the
archives of libjpeg, libpng and zlib, and of the picture libraries, libheif
with libde265 and dav1d, libwebp's decoder and demuxer, giflib, libtiff and
Little CMS):
- ASLR (dynamic base, relocations kept; high entropy on x64) and DEP;
- no time stamp in the header;
- the stack protector's and fortified calls' run-time support linked in,
  and no DLL beside Windows' own;
- each library's objects compiled with the stack protector.

    check_hardening.py --linux PACKAGED UNSTRIPPED [--windows PROGRAM.exe LIBRARY.a... ...]

Prints PASS or FAIL for each file, then "N passed, M failed".
"""

import argparse
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from check_resources import PeFile  # noqa: E402

OWN_SOURCE = re.compile(r"(^|/)src/(rtl|vcl|backends|zarp|app)/")
OWN_FLAGS = ["-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection"]
# What libssp prints when it stops a program: its stack protector's and its
# fortified calls' reports.
SSP_MESSAGES = [b"*** stack smashing detected ***", b"*** buffer overflow detected ***"]
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll",
                "ole32.dll", "comctl32.dll", "shcore.dll", "winmm.dll"}

PE_RELOCS_STRIPPED = 0x0001
DLL_HIGH_ENTROPY_VA, DLL_DYNAMIC_BASE, DLL_NX_COMPAT = 0x0020, 0x0040, 0x0100


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], check=True, capture_output=True, text=True).stdout


def elf_problems(path):
    problems = []
    if "DYN (Position-Independent Executable file)" not in readelf("-h", path):
        problems.append("not a position-independent executable")
    segments = readelf("-l", path)
    if "GNU_RELRO" not in segments:
        problems.append("no RELRO segment")
    stack = re.search(r"GNU_STACK\s+(?:\S+\s+){5}(\S+)", segments)
    if not stack or "E" in stack.group(1):
        problems.append("the stack is executable")
    dynamic = readelf("-d", path)
    if not re.search(r"\(FLAGS\)\s.*BIND_NOW|\(FLAGS_1\)\s.*\bNOW\b", dynamic):
        problems.append("symbols are not bound at start (no BIND_NOW)")
    if not re.search(r"\(FLAGS_1\)\s.*\bPIE\b", dynamic):
        problems.append("no PIE flag")
    imports = set(re.findall(r"\s(\w+)@GLIBC", readelf("--dyn-syms", path)))
    if "__stack_chk_fail" not in imports:
        problems.append("no stack protector (__stack_chk_fail is not used)")
    if not any(name.startswith("__") and name.endswith("_chk") and name != "__stack_chk_fail" for name in imports):
        problems.append("no fortified C library call")
    sections = re.findall(r"\]\s+(\.\S+)", readelf("-S", path))
    unwanted = [name for name in sections if name == ".comment" or name.startswith(".debug")]
    if unwanted:
        problems.append("sections %s" % ", ".join(unwanted))
    return problems


def producer_problems(path):
    """The flags of every compilation unit of zarp's own sources."""
    text = readelf("--debug-dump=info", "--dwarf-depth=1", path)
    problems, own = [], 0
    for unit in text.split("Compilation Unit @")[1:]:
        name = re.search(r"DW_AT_name\s*:.*?:\s*(\S+)\s*$", unit, re.M)
        producer = re.search(r"DW_AT_producer\s*:.*?:\s*(.+)$", unit, re.M)
        if not name or not producer or not OWN_SOURCE.search(name.group(1)):
            continue
        own += 1
        words = producer.group(1).split()
        missing = [flag for flag in OWN_FLAGS
                   if not any(word == flag or word.startswith(flag + "=") and word != flag + "=none" for word in words)]
        if missing:
            problems.append("%s compiled without %s" % (name.group(1), " ".join(missing)))
    if own == 0:
        problems.append("no compilation unit of zarp's sources in its debug information")
    return problems


def pe_problems(path):
    with open(path, "rb") as f:
        pe = PeFile(f.read())
    problems = []
    wanted = DLL_DYNAMIC_BASE | DLL_NX_COMPAT | (DLL_HIGH_ENTROPY_VA if pe.is64 else 0)
    if pe.dll_characteristics & wanted != wanted:
        problems.append("DllCharacteristics %#x lacks %#x" % (pe.dll_characteristics, wanted & ~pe.dll_characteristics))
    if pe.characteristics & PE_RELOCS_STRIPPED or ".reloc" not in [name for name, _, _, _ in pe.sections]:
        problems.append("no relocations: it cannot be moved by ASLR")
    if pe.time_stamp:
        problems.append("time stamp %#x in the header" % pe.time_stamp)
    foreign = [name for name in pe.imported_dlls() if name not in WINDOWS_DLLS]
    if foreign:
        problems.append("needs DLLs beside Windows' own: %s" % ", ".join(foreign))
    for message in SSP_MESSAGES:
        if message not in pe.data:
            problems.append("no %r: the stack protector's or fortified calls' support is missing" % message.decode())
    return problems


def archive_problems(path, nm):
    """Members of the archive that have a stack frame to protect and use the
    protector; none means it was built without it."""
    text = subprocess.run([nm, "-u", path], check=True, capture_output=True, text=True).stdout
    if not re.search(r"\b_*stack_chk_fail\b", text):
        return ["no object uses the stack protector"]
    return []


def report(label, function, *args):
    try:
        problems = function(*args)
    except (OSError, ValueError, struct.error, subprocess.CalledProcessError) as error:
        problems = ["cannot read it: %s" % error]
    if problems:
        print("FAIL %s: %s" % (label, "; ".join(problems)))
        return False
    print("PASS %s" % label)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", nargs=2, metavar=("PACKAGED", "UNSTRIPPED"))
    parser.add_argument("--windows", nargs="+", action="append", default=[], metavar="PROGRAM LIBRARY.a")
    args = parser.parse_args()
    results = []
    if args.linux:
        packaged, unstripped = args.linux
        results.append(report("hardening of the packaged Linux program %s" % packaged, elf_problems, packaged))
        results.append(report("compile flags of every object of %s" % unstripped, producer_problems, unstripped))
    for program, *libraries in args.windows:
        if not libraries:
            parser.error("--windows %s names no library it was linked with" % program)
        results.append(report("hardening of %s" % program, pe_problems, program))
        with open(program, "rb") as f:
            nm = ("x86_64" if PeFile(f.read()).is64 else "i686") + "-w64-mingw32-nm"
        for library in libraries:
            results.append(report("stack protector in %s" % library, archive_problems, library, nm))
    passed = results.count(True)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
