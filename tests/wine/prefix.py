"""The Wine prefix of the end-to-end tests: one template, made once and kept
in the cache folder, that every test copies.

The template holds Wine's own fonts in its Fonts folder, as a Wine
installation provides them: Debian's Wine looks for them in a folder that
does not exist and would fall back to whatever fonts the host has, so "MS
Sans Serif" would be drawn with DejaVu Sans and the caption buttons without
Marlett.

The template's name carries a key made of everything that decides its
content: the Wine and font packages' versions and this file's own text.
A changed ingredient makes a new template; a stale one is never used.

A variant of the template holds some registry values besides (another DPI,
the display settings that let Wine see several monitors); each variant is
made once from the template and kept beside it, its key made of the
template's and its values.
"""

import fcntl
import hashlib
import os
import shutil
import subprocess

WINE_PACKAGES = ["wine", "wine64", "libwine", "fonts-wine"]
# Where the machine runs 32-bit programs, the 32-bit loader and its
# libraries make the prefix a 32- and 64-bit one.
WINE_32BIT_PACKAGES = ["wine32:i386", "libwine:i386"]
WINE_FONTS = "/usr/share/wine/fonts"

# Large folders that Wine only reads once the prefix is made: a test's copy
# links their files instead of copying them.
READ_ONLY_FOLDERS = ["drive_c/windows/system32", "drive_c/windows/syswow64", "drive_c/windows/winsxs"]

COMPLETE = ".zarp-template"


def package_versions():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Package}:${Architecture}=${Version}\n",
                             *WINE_PACKAGES, *WINE_32BIT_PACKAGES], capture_output=True, text=True)
    versions = sorted(line for line in result.stdout.splitlines() if not line.endswith("="))
    installed = {line.split(":")[0] for line in versions}
    missing = set(WINE_PACKAGES) - installed
    if missing:
        raise RuntimeError("not installed: %s" % " ".join(sorted(missing)))
    return versions


def template_key():
    """What the template is made of, and the short key naming it."""
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    with open(__file__, "rb") as f:
        code = hashlib.sha256(f.read()).hexdigest()
    ingredients = ["wine --version: " + wine] + package_versions() + ["prefix.py sha256: " + code]
    text = "\n".join(ingredients) + "\n"
    return hashlib.sha256(text.encode()).hexdigest()[:16], text


def wine_env(prefix, display):
    return dict(os.environ, WINEPREFIX=prefix, DISPLAY=display, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")


def make(path, display):
    env = wine_env(path, display)

    def wine(*args):
        subprocess.run(["wine", *args], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    fonts = os.path.join(path, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    names = sorted(os.listdir(WINE_FONTS))
    if not any(name.lower() == "sserife.fon" for name in names):
        raise RuntimeError("Wine's fonts are missing from %s" % WINE_FONTS)
    for name in names:
        shutil.copyfile(os.path.join(WINE_FONTS, name), os.path.join(fonts, name))
    # The next starts find the fonts and keep what they learnt of them in
    # the registry, so that the tests' starts need not look again.
    # Wine draws the window frames itself (there is no window manager), so
    # screenshots and geometry include captions.
    wine("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N", "/f")
    wine("reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f")
    # Off, so that switching it on shows.
    wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "ScreenSaveActive", "/t", "REG_SZ", "/d", "0", "/f")
    subprocess.run(["wineserver", "-w"], env=env, check=True)


def dpi_values(dpi):
    """The registry values of a variant whose screen has that DPI."""
    return {("HKEY_CURRENT_USER\\Control Panel\\Desktop", "LogPixels"): dpi}


# Wine's X11 driver takes monitors from Xinerama only when it does not use
# XRandR, and its XVidMode mode list breaks the second monitor.
SEVERAL_MONITORS = {
    ("HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver", "UseXRandR"): "N",
    ("HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver", "UseXVidMode"): "N",
}


def registry_text(values):
    """A .reg file that sets the values: numbers as DWORDs, texts as strings."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key in sorted({key for key, _ in values}):
        lines.append("[%s]" % key)
        for (owner, name), value in sorted(values.items()):
            if owner != key:
                continue
            data = "dword:%08x" % value if isinstance(value, int) else '"%s"' % value
            lines.append('"%s"=%s' % (name, data))
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def make_variant(path, base, display, values):
    clone(base, path)
    env = wine_env(path, display)
    reg = os.path.join(path, "variant.reg")
    with open(reg, "w", encoding="utf-16") as f:
        f.write(registry_text(values))
    subprocess.run(["wine", "reg", "import", "Z:" + reg.replace("/", "\\")], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    os.remove(reg)


def made_once(path, text, build, log):
    """Builds the folder once under a lock, in a partial folder that is
    renamed only when complete; runs that share the cache wait meanwhile."""
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(path, COMPLETE)):
            return path
        log("== making the Wine prefix template %s" % path)
        partial = "%s.partial-%d" % (path, os.getpid())
        shutil.rmtree(partial, ignore_errors=True)
        try:
            build(partial)
            with open(os.path.join(partial, COMPLETE), "w") as f:
                f.write(text)
            shutil.rmtree(path, ignore_errors=True)
            os.rename(partial, path)
        finally:
            shutil.rmtree(partial, ignore_errors=True)
    return path


def template(cache, display, log=print, values=None):
    """The path of the template for the Wine installed now, made if missing;
    with values, of its variant that holds them besides."""
    key, ingredients = template_key()
    os.makedirs(cache, exist_ok=True)
    base = made_once(os.path.join(cache, "wine-template-" + key), ingredients,
                     lambda partial: make(partial, display), log)
    if not values:
        return base
    text = ingredients + "".join("%s\\%s = %r\n" % (k, n, v) for (k, n), v in sorted(values.items()))
    variant = hashlib.sha256(text.encode()).hexdigest()[:16]
    return made_once(os.path.join(cache, "wine-template-%s-%s" % (key, variant)), text,
                     lambda partial: make_variant(partial, base, display, values), log)


def copy_into(folder, sources, link=False):
    flags = "-al" if link else "-a"
    return subprocess.run(["cp", flags, *sources, folder + "/"], stderr=subprocess.DEVNULL).returncode == 0


def clone(template_path, path):
    """A test's own prefix: a copy of the template whose read-only folders
    share the template's files (or are copied, on another file system)."""
    linked = [os.path.normpath(folder) for folder in READ_ONLY_FOLDERS]

    def copy(relative):
        source, target = os.path.join(template_path, relative), os.path.join(path, relative)
        os.makedirs(target)
        shutil.copystat(source, target)
        copied, links, descend = [], [], []
        for name in os.listdir(source):
            inner = os.path.normpath(os.path.join(relative, name))
            if inner in linked:
                links.append(os.path.join(source, name))
            elif any(folder.startswith(inner + "/") for folder in linked):
                descend.append(inner)
            else:
                copied.append(os.path.join(source, name))
        if links and not copy_into(target, links, link=True):
            copied += links
        if copied and not copy_into(target, copied):
            raise RuntimeError("cannot copy the Wine prefix template into %s" % target)
        for inner in descend:
            copy(inner)

    copy("")
