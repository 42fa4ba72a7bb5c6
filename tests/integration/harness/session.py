"""The whole throwaway environment of one test, and the unittest base class that builds it."""

import json
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

from . import namespace
from .display import DBusSession, Openbox, Weston, Xvfb, openbox_rc
from .process import App, alive
from .servers import HttpServer
from .tls import SYSTEM_BUNDLE, TestCA
from .wait import DEFAULT_TIMEOUT, wait_until
from .windows import Windows

# Variables of the outer environment that programs in the session still get: sanitizer and
# debugging switches. Everything else is built afresh so the machine's settings cannot leak in.
_PASS_THROUGH_PREFIXES = ("ASAN_", "UBSAN_", "LSAN_", "TSAN_", "MSAN_", "WEBKIT_", "LIBGL_", "MESA_",
                          "G_MESSAGES_DEBUG", "G_DEBUG", "G_SLICE")

URL_HANDLER_ID = "qv-url-recorder.desktop"

SESSIONS = ("x11", "wayland")


def session_from_environment():
    """The display session and scale a test script runs in: QV_SESSION (x11, the default, or
    wayland) and QV_SCALE (1, the default, or another whole number), set by the CTest entry."""
    session = os.environ.get("QV_SESSION") or "x11"
    if session not in SESSIONS:
        raise RuntimeError(f"QV_SESSION={session!r}: expected one of {SESSIONS}")
    scale = int(os.environ.get("QV_SCALE") or "1")
    if scale < 1:
        raise RuntimeError(f"QV_SCALE={scale}: expected a whole number from 1")
    return session, scale


class Stub:
    """A program put first on PATH that records each call (argv, cwd) and exits as told."""

    def __init__(self, name, log_path):
        self.name = name
        self.log_path = log_path

    def calls(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def argvs(self):
        return [c["argv"] for c in self.calls()]

    def wait_called(self, count=1, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: len(self.calls()) >= count and self.calls(), timeout,
                          what=f"{count} call(s) of stub {self.name}")


_STUB_TEMPLATE = """\
#!{python}
import json, os, sys, time
with open({log!r}, "a", encoding="utf-8") as f:
    f.write(json.dumps({{"argv": sys.argv[1:], "cwd": os.getcwd(), "time": time.time()}}) + "\\n")
{body}
sys.stdout.write({stdout!r})
sys.stderr.write({stderr!r})
sys.exit({exit_code})
"""


class Environment:
    """Everything one test needs, torn down by close() (also usable as a context manager).

    Made inside the test namespace only (see namespace.reexec). Attributes once started:
      root, home, config_home, data_home, cache_home, state_home, runtime_dir, tmp_dir, log_dir
      ca (TestCA), https (HttpServer on :443), display (":N", X11 only), wayland_display,
      dbus_address, env (the environment programs get), windows (Windows helpers, X11 only)

    `session` is "x11" (Xvfb and openbox) or "wayland" (headless weston); `scale` the screen's
    scale factor (GDK_SCALE under X11, the output's scale under weston). `screen` is the size
    in logical pixels: the X screen or weston output has `scale` times as many pixels.
    """

    def __init__(self, name="session", extra_hostnames=(), screen=(1920, 1080), start_https=True,
                 with_display=True, extra_env=None, session="x11", scale=1, user=None,
                 runtime_dir_bytes=None):
        if not namespace.inside():
            raise RuntimeError("Environment must run inside the test namespace: call harness.main()")
        self.name = name
        self.extra_hostnames = tuple(extra_hostnames)
        self.screen = screen
        self.start_https = start_https
        self.with_display = with_display
        self.extra_env = dict(extra_env or {})
        self.session = session
        self.scale = scale
        # An ordinary account (a name from the password database) that the session bus and the
        # programs run as, as a player runs them; None: root, as the other tests run.
        self.user = pwd.getpwnam(user) if user else None
        # The length of runtime_dir's path in bytes (None: as short as it comes), for programs
        # that put sockets there: a socket address holds 107 bytes of path.
        self.runtime_dir_bytes = runtime_dir_bytes
        self.apps = []
        self.stubs = {}
        self.servers = []
        self._mounts = namespace.BindMounts()
        self._xvfb = self._dbus = self._openbox = self._weston = None
        self.windows = None
        self.wayland_display = None
        self.root = None

    # --- lifecycle ----------------------------------------------------------------------------
    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    def start(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def _start(self):
        self.root = tempfile.mkdtemp(prefix="qv-gui-")
        os.chmod(self.root, 0o755)
        j = lambda *p: os.path.join(self.root, *p)  # noqa: E731
        self.home, self.config_home, self.data_home = j("home"), j("config"), j("data")
        self.cache_home, self.state_home, self.tmp_dir = j("cache"), j("state"), j("tmp")
        self.runtime_dir, self.log_dir, self.bin_dir = self._runtime_path(), j("logs"), j("bin")
        for d in (self.home, self.config_home, self.data_home, self.cache_home, self.state_home,
                  self.tmp_dir, self.log_dir, self.bin_dir, j("stubs")):
            os.makedirs(d)
        os.makedirs(self.runtime_dir, mode=0o700)
        os.chmod(self.runtime_dir, 0o700)

        self._setup_network_files()
        self.env = self._base_env()
        self._install_url_handler()
        if self.user is not None:
            for top in (self.home, self.config_home, self.data_home, self.cache_home, self.state_home,
                        self.tmp_dir, self.runtime_dir, j("stubs")):
                for where, dirs, files in os.walk(top):
                    for name in [where, *(os.path.join(where, n) for n in dirs + files)]:
                        os.chown(name, self.user.pw_uid, self.user.pw_gid)

        # The bus's socket goes in the runtime directory, as a login session has it, unless its
        # path is longer than libdbus takes for a socket (99 bytes, short of the 107 of a socket
        # address).
        bus_dir = self.runtime_dir
        if len(os.path.join(bus_dir, "bus")) > 99:
            bus_dir = j("bus")
            os.makedirs(bus_dir, mode=0o700)
            if self.user is not None:
                os.chown(bus_dir, self.user.pw_uid, self.user.pw_gid)
        self._dbus = DBusSession(bus_dir, j("logs", "dbus.log"), prefix=self.as_user())
        self.dbus_address = self._dbus.start(self.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        self.display = None
        if self.with_display and self.session == "wayland":
            # weston's socket goes in the session's own runtime directory; the programs find it
            # there through XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
            self._weston = Weston(self.runtime_dir, j("weston.ini"), j("logs", "weston.log"),
                                  *self.screen, self.scale)
            self.wayland_display = self._weston.start(self.env)
            if self.user is not None:
                # Connecting takes write access to the socket, which root's weston made.
                os.chown(self._weston.socket_path, self.user.pw_uid, self.user.pw_gid)
            self.env["WAYLAND_DISPLAY"] = self.wayland_display
        elif self.with_display:
            if self.scale != 1:
                self.env["GDK_SCALE"] = str(self.scale)
            self._xvfb = Xvfb(j("logs", "xvfb.log"), self.screen[0] * self.scale, self.screen[1] * self.scale)
            self.display = self._xvfb.start(self.env)
            self.env["DISPLAY"] = self.display
            self._openbox = Openbox(openbox_rc(j("openbox-rc.xml")), j("logs", "openbox.log"))
            self._openbox.start(self.env)
            self.windows = Windows(self.env)

        self.https = self.http_server(443, tls=True, log_name="https-443.log")
        if self.start_https:
            self.https.start()

    def _runtime_path(self):
        """<root>/runtime, or a name padded to make the whole path runtime_dir_bytes long."""
        if self.runtime_dir_bytes is None:
            return os.path.join(self.root, "runtime")
        name_bytes = self.runtime_dir_bytes - len(self.root) - 1
        if not 1 <= name_bytes <= 255:
            raise ValueError(f"a runtime directory of {self.runtime_dir_bytes} bytes cannot be made in {self.root}")
        return os.path.join(self.root, ("runtime-" + "x" * 255)[:name_bytes])

    def _setup_network_files(self):
        if not os.path.isfile(SYSTEM_BUNDLE):
            raise RuntimeError(f"{SYSTEM_BUNDLE} is missing: install ca-certificates")
        self.ca = TestCA(os.path.join(self.root, "tls"), self.extra_hostnames)
        self._mounts.bind(self.ca.write_bundle(SYSTEM_BUNDLE), SYSTEM_BUNDLE)
        # WebKit and curl resolve *.localhost themselves; other clients (Python, tools) read hosts.
        hosts = os.path.join(self.root, "hosts")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n")
            f.write("".join(f"127.0.0.1 {h}\n" for h in self.ca.hostnames))
        self._mounts.bind(hosts, "/etc/hosts")
        # Any other name fails at once instead of waiting on the machine's resolver.
        resolv = os.path.join(self.root, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        self._mounts.bind(resolv, "/etc/resolv.conf")

    def _base_env(self):
        env = {k: v for k, v in os.environ.items() if k.startswith(_PASS_THROUGH_PREFIXES)}
        env.update({
            "PATH": self.bin_dir + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": self.home, "USER": self.user_name, "LOGNAME": self.user_name, "SHELL": "/bin/sh",
            "LANG": "C.UTF-8",
            "TMPDIR": self.tmp_dir,
            "XDG_CONFIG_HOME": self.config_home, "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home, "XDG_STATE_HOME": self.state_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share", "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_SESSION_TYPE": self.session, "GDK_BACKEND": self.session,
            # No accessibility bus, no dconf, no gvfs: nothing starts that the test did not ask for.
            "NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory", "GIO_USE_VFS": "local",
        })
        env.update(self.extra_env)
        return env

    @property
    def user_name(self):
        return self.user.pw_name if self.user is not None else "root"

    def close(self):
        """Tear everything down; safe to call twice and after a failed start."""
        for app in reversed(self.apps):
            app.kill()
        for server in self.servers:
            server.stop()
        for part in (self._openbox, self._xvfb, self._weston, self._dbus):
            if part is not None:
                part.stop()
        self._openbox = self._xvfb = self._weston = self._dbus = None
        self._kill_leftovers()
        self._mounts.undo()
        if self.root and os.environ.get("QV_KEEP_ROOT") != "1":
            shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def _kill_leftovers():
        """Anything still running in the namespace besides PID 1 and this process (daemons a
        program forked off, the URL handler) goes too, so the next test starts clean."""
        me = os.getpid()
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) not in (1, me):
                try:
                    os.kill(int(entry), signal.SIGKILL)
                except ProcessLookupError:
                    pass
        wait_until(lambda: not [e for e in os.listdir("/proc") if e.isdigit()
                                and int(e) not in (1, me) and alive(int(e))],
                   10, what="leftover processes to end")

    # --- servers ------------------------------------------------------------------------------
    @property
    def display_server_pid(self):
        """The X server's process id (benchmarks count its CPU time with the program's)."""
        server = self._xvfb or self._weston
        return server.process.pid if server is not None else None

    def http_server(self, port, tls=False, log_name=None):
        """Another site: HTTPS with the test certificate when tls=True, else plain HTTP.
        Not started; the session stops it at the end."""
        server = HttpServer(port, self.ca.server_context() if tls else None,
                            log_path=os.path.join(self.log_dir, log_name or f"http-{port}.log"))
        self.servers.append(server)
        return server

    # --- programs -----------------------------------------------------------------------------
    def program_env(self, extra=None):
        env = dict(self.env)
        for k, v in (extra or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = str(v)
        return env

    def as_user(self):
        """The command prefix that runs a program as the session's user (empty for root)."""
        if self.user is None:
            return []
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups",
                "--"]

    def run(self, argv, env=None, name=None, cwd=None):
        """Start a program in the session (see App), as the session's user; extra `env` entries set
        to None are removed."""
        name = name or os.path.basename(str(argv[0]))
        app = App([*self.as_user(), *argv], self.program_env(env), self.log_dir, name=name,
                  cwd=cwd or self.home)
        self.apps.append(app)
        return app

    def check_output(self, argv, env=None, timeout=30):
        """Run a short helper program to completion and return its stdout; fail on non-zero."""
        result = subprocess.run([str(a) for a in argv], env=self.program_env(env), cwd=self.home,
                                capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0:
            raise AssertionError(f"{argv} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def lay_over(self, source, target):
        """`source` seen at the system path `target` for the rest of the session (a bind mount in
        the test's own mount namespace), for programs that are started by absolute path."""
        self._mounts.bind(source, target)

    def stub(self, name, exit_code=0, stdout="", stderr="", body=""):
        """Put a recording `name` first on PATH. `body` is extra Python run after recording."""
        log = os.path.join(self.root, "stubs", f"{name}.jsonl")
        path = os.path.join(self.bin_dir, name)
        with open(path, "w", encoding="utf-8") as f:
            # The session's user cannot run a Python that lives in root's home folder.
            python = sys.executable if self.user is None else "/usr/bin/python3"
            f.write(_STUB_TEMPLATE.format(python=python, log=log, body=textwrap.dedent(body),
                                          stdout=stdout, stderr=stderr, exit_code=int(exit_code)))
        os.chmod(path, 0o755)
        self.stubs[name] = Stub(name, log)
        return self.stubs[name]

    # --- the desktop's default URL handler ----------------------------------------------------
    def _install_url_handler(self):
        self.opened_urls_log = os.path.join(self.root, "opened-urls.jsonl")
        script = os.path.join(self.root, "url-recorder")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"#!{sys.executable}\nimport json, sys, time\n"
                    f"with open({self.opened_urls_log!r}, 'a', encoding='utf-8') as f:\n"
                    "    for url in sys.argv[1:]:\n"
                    "        f.write(json.dumps({'url': url, 'time': time.time()}) + '\\n')\n")
        os.chmod(script, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        apps = os.path.join(self.data_home, "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, URL_HANDLER_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=URL recorder\n"
                    f"Exec={script} %u\nNoDisplay=true\nTerminal=false\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        defaults = ("[Default Applications]\n"
                    f"x-scheme-handler/https={URL_HANDLER_ID}\nx-scheme-handler/http={URL_HANDLER_ID}\n")
        for path in (os.path.join(self.config_home, "mimeapps.list"), os.path.join(apps, "mimeapps.list")):
            with open(path, "w") as f:
                f.write(defaults)

    def opened_urls(self):
        """URLs handed to the desktop's default handler so far, oldest first."""
        try:
            with open(self.opened_urls_log, encoding="utf-8") as f:
                return [json.loads(line)["url"] for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_opened_url(self, url=None, count=1, timeout=DEFAULT_TIMEOUT):
        """Wait until `count` URLs (equal to `url` when given) were opened; return them all."""
        def enough():
            urls = self.opened_urls()
            hits = urls if url is None else [u for u in urls if u == url]
            return urls if len(hits) >= count else None
        return wait_until(enough, timeout, what=f"{count} opened URL(s) {url or ''}")

    # --- debugging ----------------------------------------------------------------------------
    def screenshot(self, path=None):
        """A PNG of the whole screen in physical pixels."""
        path = path or os.path.join(self.log_dir, f"screen-{time.strftime('%H%M%S')}.png")
        if self._weston is not None:
            return self._weston.screenshot(path, self.env)
        return self.windows.screenshot(path)

    def save_artifacts(self, directory, screenshot=True):
        """Copy logs (and a screenshot) somewhere that outlives the session."""
        if screenshot and (self._xvfb is not None or self._weston is not None):
            try:
                self.screenshot(os.path.join(self.log_dir, "final-screen.png"))
            except Exception as exc:  # a broken display must not hide the test's own failure
                print(f"screenshot failed: {exc}", file=sys.stderr)
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(self.log_dir, directory)
        for stub in self.stubs.values():
            if os.path.exists(stub.log_path):
                shutil.copy(stub.log_path, directory)
        if os.path.exists(self.opened_urls_log):
            shutil.copy(self.opened_urls_log, directory)
        return directory


class GuiTestCase(unittest.TestCase):
    """A test case with a fresh Environment per test method as self.env.

    Class attributes tailor it: extra_hostnames (more names in the server certificate and
    /etc/hosts), screen (logical size), start_https, user (an ordinary account that the programs
    and the session bus run as; None: root), runtime_dir_bytes (the length of the runtime
    directory's path; None: short). The session and scale come from QV_SESSION
    and QV_SCALE (session_from_environment). On failure the logs, a screenshot and the tails of
    every program's output are kept under $QV_ARTIFACTS_DIR/<test id>.
    """

    extra_hostnames = ()
    screen = (1920, 1080)
    start_https = True
    user = None
    runtime_dir_bytes = None

    def setUp(self):
        super().setUp()
        self.session, self.scale = session_from_environment()
        self.env = Environment(name=self.id(), extra_hostnames=self.extra_hostnames,
                               screen=self.screen, start_https=self.start_https,
                               session=self.session, scale=self.scale, user=self.user,
                               runtime_dir_bytes=self.runtime_dir_bytes)
        self.addCleanup(self._close_env)
        self.env.start()

    def _failed(self):
        # Cleanups run before the result is final, so look for this test (or one of its subtests)
        # among the failures recorded so far.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _ in [*result.errors, *result.failures])

    def _close_env(self):
        try:
            if self._failed():
                for app in self.env.apps:
                    for stream in ("stdout", "stderr"):
                        tail = app.tail(stream)
                        if tail:
                            print(f"--- {app.name} {stream} (tail) ---\n{tail}", file=sys.stderr)
                where = os.environ.get("QV_ARTIFACTS_DIR")
                if where:
                    saved = self.env.save_artifacts(os.path.join(where, self.id()))
                    print(f"artifacts: {saved}", file=sys.stderr)
        finally:
            self.env.close()

    # --- the programs under test --------------------------------------------------------------
    @staticmethod
    def program_path(var="QV_APP"):
        """The built program named by an environment variable that CTest sets."""
        path = os.environ.get(var)
        if not path or not os.access(path, os.X_OK):
            raise AssertionError(f"{var} does not name a built program ({path!r}); run through CTest "
                                 "after building it")
        return path

    def start_app(self, env=None, args=(), var="QV_APP", name=None):
        """Start the program under test in the session."""
        path = self.program_path(var)
        return self.env.run([path, *args], env=env, name=name or os.path.basename(path))
