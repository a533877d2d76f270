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
"""

import contextlib
import fcntl
import hashlib
import os
import shutil
import subprocess

WINE_PACKAGES = ["wine", "wine64", "libwine", "fonts-wine"]
WINE_FONTS = "/usr/share/wine/fonts"

# Large folders that Wine only reads once the prefix is made: a test's copy
# links their files instead of copying them.
READ_ONLY_FOLDERS = ["drive_c/windows/system32", "drive_c/windows/syswow64", "drive_c/windows/winsxs"]

COMPLETE = ".zarp-template"


def package_versions():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Package}=${Version}\n", *WINE_PACKAGES],
                            capture_output=True, text=True)
    versions = sorted(line for line in result.stdout.splitlines() if not line.endswith("="))
    missing = set(WINE_PACKAGES) - {line.split("=")[0] for line in versions}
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


def template(cache, display, log=print):
    """The path of the template for the Wine installed now, made if missing.
    Runs that share the cache wait for each other while one makes it."""
    key, ingredients = template_key()
    path = os.path.join(cache, "wine-template-" + key)
    os.makedirs(cache, exist_ok=True)
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(path, COMPLETE)):
            return path
        log("== making the Wine prefix template %s" % path)
        partial = "%s.partial-%d" % (path, os.getpid())
        shutil.rmtree(partial, ignore_errors=True)
        try:
            make(partial, display)
            with open(os.path.join(partial, COMPLETE), "w") as f:
                f.write(ingredients)
            shutil.rmtree(path, ignore_errors=True)
            os.rename(partial, path)
        finally:
            shutil.rmtree(partial, ignore_errors=True)
    return path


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
