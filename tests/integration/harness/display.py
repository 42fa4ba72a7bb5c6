"""The display session: Xvfb with the openbox window manager, or a headless weston (Wayland),
and a private D-Bus session bus."""

import glob
import os
import re
import select
import signal
import socket
import subprocess

from .wait import Deadline, scaled, wait_until


def _read_line_from(fd, proc, what, timeout):
    """Read one line that a child writes to the pipe `fd`, failing fast if the child dies."""
    deadline = Deadline(timeout)
    data = b""
    while b"\n" not in data:
        if proc.poll() is not None:
            raise RuntimeError(f"{what} exited with {proc.returncode} before it was ready")
        ready, _, _ = select.select([fd], [], [], min(0.1, deadline.remaining()))
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise RuntimeError(f"{what} closed its ready pipe without a line")
            data += chunk
        elif deadline.expired():
            raise TimeoutError(f"{what} not ready within {deadline.seconds:.1f}s")
    return data.split(b"\n", 1)[0].decode().strip()


def _stop(proc, timeout=5):
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=5)


class Xvfb:
    """A virtual X server on the first free display number (chosen by Xvfb through -displayfd)."""

    def __init__(self, log_path, width=1920, height=1080, depth=24):
        self.log_path = log_path
        self.size = (width, height)
        self.depth = depth
        self.process = None
        self.display = None

    def start(self, env):
        read_fd, write_fd = os.pipe()
        try:
            with open(self.log_path, "ab") as log:
                self.process = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                     f"{self.size[0]}x{self.size[1]}x{self.depth}", "-nolisten", "tcp", "-noreset",
                     "+extension", "RANDR"],
                    env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            number = _read_line_from(read_fd, self.process, "Xvfb", scaled(20))
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = f":{int(number)}"
        return self.display

    def stop(self):
        _stop(self.process)
        if self.display:
            # Lock and socket files stay behind only when the server is killed; tidy them.
            n = self.display[1:]
            for path in (f"/tmp/.X{n}-lock", f"/tmp/.X11-unix/X{n}"):
                try:
                    os.unlink(path)
                except OSError:
                    pass


class DBusSession:
    """A private session bus listening on a socket in the runtime directory."""

    def __init__(self, runtime_dir, log_path, prefix=()):
        self.prefix = list(prefix)  # runs the bus as the session's user, whose programs it serves
        self.socket_path = os.path.join(runtime_dir, "bus")
        self.log_path = log_path
        self.process = None
        self.address = None

    def start(self, env):
        read_fd, write_fd = os.pipe()
        try:
            with open(self.log_path, "ab") as log:
                self.process = subprocess.Popen(
                    [*self.prefix, "dbus-daemon", "--session", "--nofork", "--nopidfile",
                     f"--address=unix:path={self.socket_path}", f"--print-address={write_fd}"],
                    env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            self.address = _read_line_from(read_fd, self.process, "dbus-daemon", scaled(20))
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        return self.address

    def stop(self):
        _stop(self.process)


# Our own openbox settings: the stock ones with every key binding taken out, so no key that a
# test sends to the app (Alt, Alt+Enter, F11, Esc...) is swallowed by the window manager.
_MINIMAL_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard><chainQuitKey>C-g</chainQuitKey></keyboard>
</openbox_config>
"""


def openbox_rc(path, system_rc="/etc/xdg/openbox/rc.xml"):
    try:
        with open(system_rc, encoding="utf-8") as f:
            text = f.read()
        text, count = re.subn(r"<keyboard>.*?</keyboard>",
                              "<keyboard><chainQuitKey>C-g</chainQuitKey></keyboard>", text, flags=re.S)
        text = re.sub(r"<number>\d+</number>", "<number>1</number>", text, count=1)
        if count != 1:
            text = _MINIMAL_RC
    except OSError:
        text = _MINIMAL_RC
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


class Openbox:
    def __init__(self, config_path, log_path):
        self.config_path = config_path
        self.log_path = log_path
        self.process = None

    def start(self, env, timeout=20):
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                ["openbox", "--sm-disable", "--config-file", self.config_path],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)

        def managing():
            if self.process.poll() is not None:
                raise RuntimeError(f"openbox exited with {self.process.returncode}")
            # An EWMH window manager announces itself on the root window once it manages windows.
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                 capture_output=True, text=True, timeout=10).stdout
            m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
            if not m:
                return False
            name = subprocess.run(["xprop", "-id", m.group(1), "_NET_WM_NAME"], env=env,
                                  capture_output=True, text=True, timeout=10).stdout
            return "Openbox" in name

        wait_until(managing, timeout, what="openbox to manage windows")

    def stop(self):
        _stop(self.process)


# weston's own settings: no panel (the whole output is the work area, as under openbox), no
# lock screen and no idle fade, whatever the test's length.
_WESTON_INI = """[core]
idle-time=0
[shell]
panel-position=none
locking=false
background-color=0xff102030
"""


class Weston:
    """A headless weston with the CPU (pixman) renderer, listening in the session's runtime
    directory. There is no seat: nothing can type into its windows or move them from outside.
    `--debug` enables the screenshooter protocol that `weston-screenshooter` uses. The headless
    output's width and height are logical pixels; its frame buffer has `scale` times as many."""

    SOCKET = "wayland-qv"

    def __init__(self, runtime_dir, config_path, log_path, width=1920, height=1080, scale=1):
        self.runtime_dir = runtime_dir
        self.config_path = config_path
        self.log_path = log_path
        self.size = (width, height)
        self.scale = scale
        self.process = None

    @property
    def socket_path(self):
        return os.path.join(self.runtime_dir, self.SOCKET)

    def start(self, env, timeout=20):
        with open(self.config_path, "w", encoding="utf-8") as f:
            f.write(_WESTON_INI)
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={self.size[0]}",
                 f"--height={self.size[1]}", f"--scale={self.scale}", f"--socket={self.SOCKET}",
                 f"--config={self.config_path}", "--idle-time=0", "--debug"],
                env={**env, "XDG_RUNTIME_DIR": self.runtime_dir}, stdin=subprocess.DEVNULL,
                stdout=log, stderr=log)

        def listening():
            if self.process.poll() is not None:
                raise RuntimeError(f"weston exited with {self.process.returncode}")
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                try:
                    s.connect(self.socket_path)
                except OSError:
                    return False
            return True

        wait_until(listening, timeout, what="weston to listen")
        return self.SOCKET

    def screenshot(self, path, env):
        """Save a PNG of the whole output (physical pixels). weston-screenshooter writes into its
        working folder under a name of its own choosing."""
        folder = os.path.join(os.path.dirname(path), ".shots")
        os.makedirs(folder, exist_ok=True)
        for old in glob.glob(os.path.join(folder, "*.png")):
            os.unlink(old)
        subprocess.run(["weston-screenshooter"], env=env, cwd=folder, check=True, capture_output=True,
                       timeout=30)
        shots = glob.glob(os.path.join(folder, "*.png"))
        if len(shots) != 1:
            raise RuntimeError(f"weston-screenshooter left {shots}")
        os.replace(shots[0], path)
        return path

    def stop(self):
        _stop(self.process)
