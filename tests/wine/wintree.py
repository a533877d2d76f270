"""What the window system knows about the windows under Wine, read through
wintree.exe (tests/wine/wintree.c) running in the same Wine prefix.

    tree = WindowTree("wintree.exe", env)        # env: WINEPREFIX, DISPLAY...; tree.close() at the end
    dialog = tree.wait(cls="ZarpForm", text="Settings")
    ok = tree.child(dialog, cls="Button")
    ok.focused, ok.rect, ok.client, tree.children(dialog)
    tree.monitors()                              # [{"rect", "work", "primary", "dpi"}]
    label = tree.texts("MS Sans Serif", -24, ["Interval:"])[0]
    label.face, label.width, label.height, label.pixel(x, y)
    tree.value("Software\\zarp", "folder")     # {"type", "size", "text"} or None
    tree.set_text(edit, "C:\\\u0424\u043e\u0442\u043e")

Rectangles are (left, top, right, bottom) in screen pixels.
"""

import json
import os
import select
import subprocess
import time

import loader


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
        self.checked = fields.get("checked")  # a check box's state, else None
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
    """Asks one wintree.exe process, started at the first question and
    ended by close(); the texts asked about hold no tab or line break."""

    def __init__(self, program, env, timeout=30):
        self.program, self.env, self.timeout = program, env, timeout
        self.process = None
        self.pending = b""

    def run(self, *args):
        if self.process is None:
            start, env = loader.command(self.program, self.env)
            self.process = subprocess.Popen([*start, "serve"], env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.process.stdin.write(("\t".join(args) + "\n").encode())
        self.process.stdin.flush()
        answer = []
        deadline = time.time() + self.timeout
        while True:
            fields = json.loads(self.read_line(deadline))
            if "end" in fields:
                if fields["end"] != 0:
                    raise RuntimeError("wintree %s ended with %d" % (" ".join(args), fields["end"]))
                return answer
            answer.append(fields)

    def read_line(self, deadline):
        # Not up to the end of the output: the first program of a prefix
        # starts Wine's desktop process, which inherits the pipe and outlives it.
        out = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            ready, _, _ = select.select([out], [], [], max(0, deadline - time.time()))
            chunk = os.read(out, 1 << 16) if ready else b""
            if not chunk:
                raise RuntimeError("wintree gave no answer" if not ready else "wintree ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def close(self):
        if self.process is None:
            return
        self.process.stdin.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process = None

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

    def value(self, key, name):
        """A value under HKEY_CURRENT_USER as the wide-character API reads it:
        {"type", "size", "text"}, {"type", "number"}, or None when missing."""
        fields = self.run("value", key, name)[0]
        return None if fields.get("missing") else fields

    def set_text(self, window, text):
        """Gives the window (an edit box) the text, in any script."""
        self.run("settext", str(window.hwnd), text)
