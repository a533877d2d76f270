"""A Wine prefix of one test and the programs run in it."""

import os
import re
import shutil
import subprocess
import tempfile

import loader
import prefix
from checks import Closing, check
from wintree import WindowTree


class Wine(Closing):
    """A Wine prefix of one test, copied from the template, and the window
    tree of its programs."""

    def __init__(self, template, workdir, display, name, wintree):
        self.path = os.path.join(workdir, "prefix-" + name)
        prefix.clone(template, self.path)
        self.env = prefix.wine_env(self.path, display)
        self.tree = WindowTree(wintree, self.env)
        self.logs = os.path.join(workdir, "logs-" + name)
        os.makedirs(self.logs, exist_ok=True)
        self.started = 0
        # One server for the whole test, instead of one per command that
        # lingers after it and makes the next command wait or start anew.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    @property
    def windows_dir(self):
        return os.path.join(self.path, "drive_c", "windows")

    def start(self, program, *args, cwd=None, stdin=subprocess.DEVNULL):
        self.started += 1
        log = open(os.path.join(self.logs, "run%d.log" % self.started), "wb")
        start, env = loader.command(program, self.env)
        return subprocess.Popen([*start, *args], cwd=cwd or self.path, env=env,
                                stdin=stdin, stdout=subprocess.PIPE, stderr=log)

    def run(self, *args, timeout=60):
        """Runs a Wine program to its end; its output goes through a file, as
        the processes it may start keep a pipe open."""
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(["wine", *args], env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                    timeout=timeout)
            out.seek(0)
            result.stdout = out.read()
        return result

    def store_settings(self, delay, scaling, folder=None, monitors=None):
        """Stores both settings, the pictures' folder when one is given (in
        any script), and the monitors value when one is given (a number as a
        REG_DWORD, a text as a REG_SZ), with one start of Wine's reg."""
        path = os.path.join(self.logs, "settings.reg")
        with open(path, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\zarp]\r\n"
                    "\"delay\"=dword:%08x\r\n\"scaling\"=dword:%08x\r\n" % (delay, scaling))
            if folder is not None:
                f.write("\"folder\"=\"%s\"\r\n" % folder.replace("\\", "\\\\").replace('"', '\\"'))
            if isinstance(monitors, int):
                f.write("\"monitors\"=dword:%08x\r\n" % monitors)
            elif monitors is not None:
                f.write("\"monitors\"=\"%s\"\r\n" % monitors)
        result = self.run("reg", "import", "Z:" + path.replace("/", "\\"))
        check(result.returncode == 0, "reg import of the settings failed")

    def stored_settings(self):
        """The stored delay and scaling (None for a missing one), read with one start of Wine's reg."""
        out = self.run("reg", "query", "HKCU\\Software\\zarp").stdout
        values = {name.decode(): int(value, 16)
                  for name, value in re.findall(rb"(\w+)\s+REG_DWORD\s+0x([0-9a-fA-F]+)", out)}
        return values.get("delay"), values.get("scaling")

    def reg_text(self, key, name):
        result = self.run("reg", "query", key, "/v", name)
        match = re.search(rb"REG_SZ\s+(\S*)", result.stdout)
        return match.group(1).decode() if match else None

    def install_saver(self, program, slides):
        """Puts the program and the given slides in place as the installer would."""
        os.makedirs(os.path.join(self.windows_dir, "zarp"), exist_ok=True)
        shutil.copyfile(program, os.path.join(self.windows_dir, "zarp.scr"))
        for name, source in slides.items():
            shutil.copyfile(source, os.path.join(self.windows_dir, "zarp", name))

    def close(self):
        self.tree.close()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)
