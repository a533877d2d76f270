"""What the window system knows about the windows under Wine, read through
wintree.exe (tests/wine/wintree.c) running in the same Wine prefix.

    tree = WindowTree("wintree.exe", env)        # env: WINEPREFIX, DISPLAY...
    dialog = tree.wait(cls="ZarpForm", text="Settings")
    ok = tree.child(dialog, cls="Button")
    ok.focused, ok.rect, ok.client, tree.children(dialog)
    tree.monitors()                              # [{"rect", "work", "primary", "dpi"}]
    label = tree.texts("MS Sans Serif", -24, ["Interval:"])[0]
    label.face, label.width, label.height, label.pixel(x, y)

Rectangles are (left, top, right, bottom) in screen pixels.
"""

import json
import subprocess
import tempfile
import time


class Window:
    def __init__(self, fields):
        self.fields = fields
        self.hwnd = fields["hwnd"]
        self.parent = fields["parent"]
        self.owner = fields["owner"]
        self.cls = fields["class"]
        self.text = fields["text"]
        self.id = fields["id"]
        self.rect = tuple(fields["rect"])
        self.client = tuple(fields["client"])
        self.visible = fields["visible"]
        self.enabled = fields["enabled"]
        self.focused = fields["focused"]
        self.style = fields["style"]
        self.dpi = fields["dpi"]

    @property
    def size(self):
        left, top, right, bottom = self.rect
        return right - left, bottom - top

    def relative_to(self, other):
        """This window's rectangle in the client coordinates of another."""
        left, top, right, bottom = self.rect
        x, y = other.client[0], other.client[1]
        return left - x, top - y, right - x, bottom - y

    def matches(self, criteria):
        return all(getattr(self, name) == value for name, value in criteria.items())

    def __repr__(self):
        return "<%s %r %s>" % (self.cls, self.text, self.rect)


class Text:
    """A text as drawn by the system: black on white in the named font."""

    def __init__(self, fields):
        self.text = fields["text"]
        self.face = fields["face"]
        self.width, self.height = fields["size"]
        self.rows = [bytes.fromhex(row) for row in fields["rows"]]

    def pixel(self, x, y):
        i = x * 3
        return tuple(self.rows[y][i:i + 3])


class WindowTree:
    def __init__(self, program, env, timeout=30):
        self.program, self.env, self.timeout = program, env, timeout

    def run(self, *args):
        # Into files, not pipes: the first program of a prefix starts Wine's
        # desktop process, which inherits its output and outlives it.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(["wine", self.program, *args], env=self.env, stdout=out, stderr=err,
                                    timeout=self.timeout).returncode
            out.seek(0)
            err.seek(0)
            if status != 0:
                raise RuntimeError("wintree %s ended with %d: %s" % (" ".join(args), status,
                                                                     err.read().decode(errors="replace")[-400:]))
            return [json.loads(line) for line in out.read().decode().splitlines() if line.startswith("{")]

    def windows(self):
        """Every window: the top-level ones in their z-order, each followed by its descendants."""
        return [Window(fields) for fields in self.run("windows")]

    def find(self, **criteria):
        """The windows whose attributes equal the given values (cls=, text=, visible=, parent=...)."""
        return [w for w in self.windows() if w.matches(criteria)]

    def wait(self, timeout=20, **criteria):
        """The first visible window that matches, waited for."""
        criteria.setdefault("visible", True)
        deadline = time.time() + timeout
        while True:
            found = self.find(**criteria)
            if found:
                return found[0]
            if time.time() > deadline:
                raise LookupError("no window %s appeared" % criteria)
            time.sleep(0.2)

    def children(self, window, **criteria):
        return [w for w in self.windows() if w.parent == window.hwnd and w.matches(criteria)]

    def child(self, window, **criteria):
        found = self.children(window, **criteria)
        if len(found) != 1:
            raise LookupError("%d children %s in %r" % (len(found), criteria, window))
        return found[0]

    def monitors(self):
        return [fields for fields in self.run("monitors") if "monitor" in fields]

    def texts(self, font, height, texts):
        return [Text(fields) for fields in self.run("text", font, str(height), *texts)]
