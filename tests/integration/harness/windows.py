"""Window helpers over xprop, xwininfo, xdotool and wmctrl.

Windows are found through the window manager's client list (_NET_CLIENT_LIST), so only real
top-level windows count, not GTK's hidden helper windows. State changes go through the window
manager the way a desktop would ask for them: EWMH client messages (wmctrl), ICCCM iconify
(xdotool windowminimize), and a close request that the window manager turns into
WM_DELETE_WINDOW (wmctrl -c), so the program sees an ordinary close and can save its state.
"""

import re
import subprocess
from dataclasses import dataclass

from .wait import DEFAULT_TIMEOUT, wait_until


class XToolError(RuntimeError):
    pass


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int


def _unescape(text):
    """Undo xprop's C-like string escapes."""
    out, i = bytearray(), 0
    raw = text.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):  # backslash
            nxt = raw[i + 1:i + 4]
            if re.fullmatch(rb"[0-7]{3}", nxt):
                out.append(int(nxt, 8))
                i += 4
                continue
            out.append({ord("n"): 10, ord("t"): 9}.get(raw[i + 1], raw[i + 1]))
            i += 2
            continue
        out.append(c)
        i += 1
    return out.decode("utf-8", "replace")


class Windows:
    """Window operations on one display. `env` must hold DISPLAY."""

    def __init__(self, env):
        self.env = dict(env)
        self.env.setdefault("LC_ALL", "C.UTF-8")

    def run(self, *argv, check=True, timeout=15):
        result = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise XToolError(f"{' '.join(map(str, argv))} failed ({result.returncode}): "
                             f"{result.stderr.strip()}")
        return result.stdout

    # --- finding ------------------------------------------------------------------------------
    def client_ids(self):
        out = self.run("xprop", "-root", "_NET_CLIENT_LIST")
        return [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", out.partition("#")[2])]

    def all(self):
        return [Window(self, wid) for wid in self.client_ids()]

    def find(self, pid=None, title=None, wm_class=None):
        """Managed windows matching every given filter; `title` is a regular expression that
        must match somewhere in the title, `wm_class` the instance or class name."""
        found = []
        for win in self.all():
            try:
                if pid is not None and win.pid != pid:
                    continue
                if title is not None and not re.search(title, win.title or ""):
                    continue
                if wm_class is not None and wm_class not in win.wm_class:
                    continue
            except XToolError:  # gone between listing and asking
                continue
            found.append(win)
        return found

    def wait_for(self, pid=None, title=None, wm_class=None, mapped=True, timeout=DEFAULT_TIMEOUT):
        """Wait for exactly one matching window (mapped, unless mapped=False) and return it."""

        def one():
            wins = [w for w in self.find(pid, title, wm_class) if not mapped or w.is_mapped]
            if len(wins) > 1:
                raise AssertionError(f"several windows match pid={pid} title={title!r}: {wins}")
            return wins[0] if wins else None

        return wait_until(one, timeout, what=f"a window pid={pid} title={title!r} class={wm_class!r}",
                          ignore=(XToolError,))

    def wait_gone(self, window, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: window.id not in self.client_ids(), timeout, what=f"{window} to go away")

    def active(self):
        out = self.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
        m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
        wid = int(m.group(1), 16) if m else 0
        return Window(self, wid) if wid else None

    def screen_size(self):
        out = self.run("xwininfo", "-root")
        return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
                int(re.search(r"Height:\s+(\d+)", out).group(1)))

    # --- input --------------------------------------------------------------------------------
    def key(self, *keys, delay_ms=30):
        """Press keys (xdotool names: "F11", "alt+Return", "Escape", "alt") through XTEST, so
        they reach the focused window exactly as typed keys would."""
        self.run("xdotool", "key", "--delay", str(delay_ms), *keys)

    def type(self, text, delay_ms=20):
        self.run("xdotool", "type", "--delay", str(delay_ms), "--", text)

    def screenshot(self, path, window=None):
        """Save a PNG of the whole screen (or one window) for a human to look at."""
        self.run("import", "-window", hex(window.id) if window else "root", path, timeout=30)
        return path


class Window:
    def __init__(self, windows, wid):
        self.windows = windows
        self.id = wid

    def __repr__(self):
        return f"<Window {hex(self.id)}>"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def _prop(self, name):
        """The raw value text of one property, or None when unset."""
        out = self.windows.run("xprop", "-id", hex(self.id), name)
        # Set: "NAME(TYPE) = value"; unset: "NAME:  not found." (a title may say "not found").
        m = re.match(re.escape(name) + r"\([^)]*\) = ?(.*)", out.strip(), re.S)
        return m.group(1).strip() if m else None

    # --- reading ------------------------------------------------------------------------------
    @property
    def title(self):
        value = self._prop("_NET_WM_NAME") or self._prop("WM_NAME")
        if value is None:
            return None
        m = re.fullmatch(r'"(.*)"', value, re.S)
        return _unescape(m.group(1)) if m else value

    @property
    def pid(self):
        value = self._prop("_NET_WM_PID")
        return int(value) if value else None

    @property
    def wm_class(self):
        value = self._prop("WM_CLASS")
        return tuple(re.findall(r'"((?:[^"\\]|\\.)*)"', value or ""))

    @property
    def state(self):
        """_NET_WM_STATE as a set of short names: fullscreen, maximized_vert, maximized_horz,
        hidden, above, focused, ..."""
        value = self._prop("_NET_WM_STATE") or ""
        return {a.strip().lower().removeprefix("_net_wm_state_") for a in value.split(",") if a.strip()}

    @property
    def is_fullscreen(self):
        return "fullscreen" in self.state

    @property
    def is_maximized(self):
        s = self.state
        return "maximized_vert" in s and "maximized_horz" in s

    @property
    def is_hidden(self):
        return "hidden" in self.state

    def _info(self):
        return self.windows.run("xwininfo", "-id", hex(self.id))

    @property
    def is_mapped(self):
        return "IsViewable" in self._info()

    @property
    def geometry(self):
        """Inner (client area) position on the screen and size, without the decorations."""
        out = self._info()

        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))

        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                        field("Width"), field("Height"))

    @property
    def frame_extents(self):
        """(left, right, top, bottom) of the decorations, as the window manager reports them."""
        value = self._prop("_NET_FRAME_EXTENTS")
        return tuple(int(v) for v in value.split(",")) if value else (0, 0, 0, 0)

    @property
    def is_active(self):
        return self.windows.active() == self

    # --- acting -------------------------------------------------------------------------------
    def _wmctrl(self, *args):
        self.windows.run("wmctrl", "-i", *args)

    def activate(self, wait=True):
        self._wmctrl("-a", hex(self.id))
        if wait:
            wait_until(lambda: self.is_active and self.is_mapped, what=f"{self} to be active",
                       ignore=(XToolError,))

    def minimize(self):
        self.windows.run("xdotool", "windowminimize", str(self.id))

    def set_fullscreen(self, on=True):
        self._wmctrl("-r", hex(self.id), "-b", ("add" if on else "remove") + ",fullscreen")

    def set_maximized(self, on=True):
        self._wmctrl("-r", hex(self.id), "-b", ("add" if on else "remove") + ",maximized_vert,maximized_horz")

    def move_resize(self, x=-1, y=-1, width=-1, height=-1):
        """Ask for a new frame position and client size (-1 keeps a value)."""
        self._wmctrl("-r", hex(self.id), "-e", f"0,{x},{y},{width},{height}")

    def close(self):
        """Ask the window to close, as its close button would (WM_DELETE_WINDOW)."""
        self._wmctrl("-c", hex(self.id))

    def key(self, *keys, synthetic=False, delay_ms=30):
        """Send keys to this window. By default it is activated and the keys are typed through
        XTEST; synthetic=True sends them with XSendEvent without changing focus (some
        toolkits ignore such events)."""
        if synthetic:
            self.windows.run("xdotool", "key", "--window", str(self.id), "--delay", str(delay_ms), *keys)
            return
        self.activate()
        self.windows.key(*keys, delay_ms=delay_ms)

    def wait(self, predicate, timeout=DEFAULT_TIMEOUT, what=None):
        """Wait until predicate(window) is true, e.g. win.wait(lambda w: w.is_fullscreen)."""
        return wait_until(lambda: predicate(self), timeout, what=what or f"{self} condition",
                          ignore=(XToolError,))
