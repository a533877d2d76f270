#!/usr/bin/env python3
"""Reads the resources of built Windows programs and checks what Windows
makes of them before the program even starts:

- the manifest asks for no elevation (requestedExecutionLevel asInvoker)
  and declares per-monitor DPI awareness (PerMonitorV2, with the
  system-aware fallback);
- no field of the version resource holds "install", "setup", "update" or
  "patch" (any case): Windows' installer detection would otherwise take the
  program for an installer and want it elevated; the version is the one
  set in CMakeLists.txt; LegalCopyright names the zarp developers and the
  MIT licence;
- the icon holds 16, 24, 32, 48 and 256 pixels at 32 bits;
- the file carries no symbols or debug sections (a stripped release);
- every DLL it imports is one of Windows' known DLLs, which the loader
  takes from the system folder whatever the search order: a DLL of any
  other name would be looked for in the program's folder first, where
  anyone could plant one (the program loads the others it uses, such as
  ole32.dll for the folder picker, at run time by their full path).

    check_resources.py [--version X.Y.Z] PROGRAM.exe...

Prints PASS or FAIL for each file, then "N passed, M failed".
"""

import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs of
# Windows 10 and 11, those a desktop program may import.
KNOWN_DLLS = {"advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "gdi32.dll", "gdiplus.dll",
              "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
              "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll",
              "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll"}
INSTALLER_WORDS = ("install", "setup", "update", "patch")
ICON_SIZES = [16, 24, 32, 48, 256]


class PeFile:
    """The parts of a PE file that the checks read: the header's fields
    (time stamp, characteristics, DLL characteristics), sections, the COFF
    symbol table's position, the imported DLLs and the resource tree."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        (_, sections, self.time_stamp, self.symbol_table, self.symbols, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.is64 = struct.unpack_from("<H", data, optional)[0] == 0x20B
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directories = optional + (112 if self.is64 else 96)
        self.import_rva = struct.unpack_from("<I", data, directories + 8)[0]
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x lies in no section" % rva)

    def imported_dlls(self):
        """The names of the DLLs the program imports from, in lower case."""
        names, at = [], self.offset(self.import_rva)
        while True:
            name_rva = struct.unpack_from("<I", self.data, at + 12)[0]
            if name_rva == 0:
                return names
            start = self.offset(name_rva)
            names.append(self.data[start:self.data.index(b"\0", start)].decode("latin-1").lower())
            at += 20

    def resources(self):
        """{(type, name): bytes} of every resource (first language of each)."""
        found = {}
        if not self.resource_rva:
            return found
        base = self.offset(self.resource_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                yield ident, target

        for type_id, type_dir in entries(0):
            for name_id, name_dir in entries(type_dir & 0x7FFFFFFF):
                for _, leaf in entries(name_dir & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    found.setdefault((type_id, name_id), self.data[start:start + size])
                    break
        return found


def version_block(data, at=0):
    """One block of a version resource: (key, value bytes, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    position = at + 6
    key_end = position
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[position:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child = version_block(data, position)
        children.append(child)
        child_length = struct.unpack_from("<H", data, position)[0]
        if child_length == 0:
            break
        position = (position + child_length + 3) & ~3
    return key, value, children


def version_strings(data):
    key, fixed, children = version_block(data)
    if key != "VS_VERSION_INFO":
        raise ValueError("the version resource starts with %r" % key)
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed, 0)
    if signature != 0xFEEF04BD:
        raise ValueError("no fixed file information")
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for name, _, tables in children:
        if name != "StringFileInfo":
            continue
        for _, _, entries in tables:
            for field, value, _ in entries:
                strings[field] = value.decode("utf-16-le").rstrip("\0")
    return numbers, strings


def manifest_problems(text):
    problems = []
    root = ET.fromstring(text)
    levels = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        problems.append("requestedExecutionLevel is %s, not asInvoker" % (levels or "missing"))
    awareness = [e.text or "" for e in root.iter() if e.tag.endswith("}dpiAwareness")]
    if not awareness or awareness[0].replace(" ", "").split(",")[0].lower() != "permonitorv2":
        problems.append("dpiAwareness is %r, not PerMonitorV2 first" % awareness)
    aware = [(e.text or "").strip().lower() for e in root.iter() if e.tag.endswith("}dpiAware")]
    if aware != ["true/pm"]:
        problems.append("dpiAware is %r, not true/pm" % aware)
    return problems


def version_problems(data, expected):
    problems = []
    numbers, strings = version_strings(data)
    for field, value in sorted(strings.items()):
        for word in INSTALLER_WORDS:
            if word in value.lower() or word in field.lower():
                problems.append("version field %s = %r holds %r" % (field, value, word))
    if expected:
        wanted = tuple(int(n) for n in expected.split(".")) + (0,)
        if numbers != wanted:
            problems.append("file version %s, not %s" % (".".join(map(str, numbers)), expected))
        copyright = strings.get("LegalCopyright", "")
        if "the zarp developers" not in copyright or "MIT" not in copyright:
            problems.append("LegalCopyright is %r, not the project's copyright and licence" % copyright)
        for field in ("FileVersion", "ProductVersion"):
            if strings.get(field) != expected + ".0":
                problems.append("%s is %r, not %r" % (field, strings.get(field), expected + ".0"))
    return problems


def icon_problems(resources):
    groups = [data for (kind, _), data in resources.items() if kind == RT_GROUP_ICON]
    if len(groups) != 1:
        return ["%d icon groups, not one" % len(groups)]
    data = groups[0]
    count = struct.unpack_from("<H", data, 4)[0]
    sizes, problems = [], []
    for i in range(count):
        width, _, _, _, _, bits, _, ident = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        sizes.append(width or 256)
        if bits != 32:
            problems.append("the %d-pixel icon has %d bits" % (width or 256, bits))
        if (RT_ICON, ident) not in resources:
            problems.append("icon %d is missing" % ident)
    if sorted(sizes) != ICON_SIZES:
        problems.append("icon sizes %s, not %s" % (sorted(sizes), ICON_SIZES))
    return problems


def symbol_problems(pe):
    problems = []
    if pe.symbol_table or pe.symbols:
        problems.append("%d COFF symbols" % pe.symbols)
    debug = [name for name, _, _, _ in pe.sections if name.startswith(".debug") or name.startswith("/")]
    if debug:
        problems.append("debug sections %s" % debug)
    return problems


def import_problems(pe):
    searched = [name for name in pe.imported_dlls() if name not in KNOWN_DLLS]
    return ["imports %s, which Windows looks for beside the program first" % ", ".join(searched)] if searched else []


def check(path, version):
    with open(path, "rb") as f:
        pe = PeFile(f.read())
    resources = pe.resources()
    problems = []
    manifests = [data for (kind, _), data in resources.items() if kind == RT_MANIFEST]
    versions = [data for (kind, _), data in resources.items() if kind == RT_VERSION]
    if len(manifests) != 1:
        problems.append("%d manifests, not one" % len(manifests))
    else:
        problems += manifest_problems(manifests[0])
    if len(versions) != 1:
        problems.append("%d version resources, not one" % len(versions))
    else:
        problems += version_problems(versions[0], version)
    problems += icon_problems(resources)
    problems += symbol_problems(pe)
    problems += import_problems(pe)
    return problems


def project_version():
    """The version set in the top CMakeLists.txt."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top) as f:
        match = re.search(r"project\(\s*zarp\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", f.read())
    return match.group(1) if match else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", default=project_version())
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    passed = failed = 0
    for path in args.programs:
        try:
            problems = check(path, args.version)
        except (OSError, ValueError, struct.error, ET.ParseError) as error:
            problems = ["cannot read it: %s" % error]
        if problems:
            failed += 1
            print("FAIL resources of %s: %s" % (path, "; ".join(problems)))
        else:
            passed += 1
            print("PASS resources of %s" % path)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
