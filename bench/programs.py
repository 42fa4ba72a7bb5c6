"""The programs under test and how each run starts and ends: the shell as built, shipped or
bundled, the bare WebKitGTK reference, the ablation program and Chromium, each with a fresh profile
on the current run's page, and whether its web process really ran in the sandbox."""

import glob
import os
import re
import shutil
import subprocess
import time

import harness

import procstat
from game_site import Site
from pages import GAME_URL

_TRACE_LINE = re.compile(r"^quorvale-trace ([a-z0-9:_-]+) ([0-9]+\.[0-9]+)$", re.M)
# The shell's default windowed size; the bare reference opens at the same size.
WINDOWED = '{"startFull":false,"width":1280,"height":800}'
# The drawing modes compared, as the environment of both programs. The shell's own switch is
# pinned in each, so that its automatic choice (safe where no GPU render node can be opened, as
# under Xvfb) never makes the shell draw differently from the bare reference of the same mode.
#   default  WebKit's default (accelerated) compositing: QUORVALE_RENDERING=gpu
#   nocomp   compositing off through WebKit's own switch
#   safe     QUORVALE_RENDERING=safe: hardware acceleration and the DMA-BUF renderer off
# None unsets a variable that the caller's environment might pass on.
MODES = {
    "default": {"QUORVALE_RENDERING": "gpu", "WEBKIT_DISABLE_COMPOSITING_MODE": None,
                "WEBKIT_DISABLE_DMABUF_RENDERER": None},
    "nocomp": {"QUORVALE_RENDERING": "gpu", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
               "WEBKIT_DISABLE_DMABUF_RENDERER": None},
    "safe": {"QUORVALE_RENDERING": "safe", "BARE_SAFE": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": None,
             "WEBKIT_DISABLE_DMABUF_RENDERER": "1"},
}


# The kinds of program whose confinement the shell decides itself (and logs).
SHELL_KINDS = ("shell", "shell-first", "installed", "appdir")


def is_shell(kind):
    """The shell as built, shipped or bundled, or with --shell-variant's variables (shell-v1, ...)."""
    return kind in SHELL_KINDS or kind.startswith("shell-v")


def mount_namespace(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/mnt")
    except OSError:
        return None


def trace_milestones(stderr, t0):
    """The QUORVALE_TRACE=1 lines of a run, as ms from the spawn (the first of each name)."""
    out = {}
    for name, mono_ms in _TRACE_LINE.findall(stderr):
        out.setdefault(name, float(mono_ms) - t0 * 1000)
    return out


def sandbox_text(state):
    if state["confined"] is None:
        return "its own sandbox"
    where = "confined" if state["confined"] else "unconfined"
    log = f", log: sandbox: {state['log']}" if state["log"] is not None else ""
    return f"{where} ({state['web_processes']} web process(es){log}){'' if state['ok'] else ' NOT AS EXPECTED'}"


class Programs:
    """Starts and ends the runs of every scenario; `site` serves their pages."""

    # The game server a net run goes through (h1, h2), which decides what a shell's previous
    # start would have noted of the server's protocol; None outside the net scenario.
    server = None

    def __init__(self, env, args):
        self.env = env
        self.args = args
        self.site = Site(env.https)
        self.n = 0
        self.x_pid = env.display_server_pid
        self.profiles = os.path.join(env.root, "profiles")
        os.makedirs(self.profiles)
        self.mesa_cache = os.path.join(env.root, "mesa-shader-cache")
        os.makedirs(self.mesa_cache)
        self.own(self.mesa_cache)

    def own(self, top):
        """Hand `top` and everything below it to the session's user, who runs the programs."""
        user = self.env.user
        if user is None:
            return
        for where, dirs, files in os.walk(top):
            for name in [where, *(os.path.join(where, n) for n in dirs + files)]:
                os.chown(name, user.pw_uid, user.pw_gid)

    def server_spki(self):
        """The test server's key, as Chromium's list of keys to accept: Chromium on Linux trusts
        its own root store and NSS's database, not the bundle the harness puts the test CA in,
        and this switch (honoured with a profile folder of its own) is the least it takes. It
        skips the chain's verification for this one key, which costs WebKit well under a
        millisecond on loopback."""
        if not hasattr(self, "_spki"):
            der = subprocess.run(["openssl", "x509", "-in", self.env.ca.server_cert, "-noout", "-pubkey"],
                                 check=True, capture_output=True).stdout
            der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der, check=True,
                                 capture_output=True).stdout
            import base64
            import hashlib
            self._spki = base64.b64encode(hashlib.sha256(der).digest()).decode()
        return self._spki

    def confined_expected(self, kind):
        """Whether this kind's web process should run in the sandbox."""
        return self.args.sandbox == "on" and kind != "bare-off"

    def sandbox_state(self, kind, app, home):
        """Whether the run's web processes really were confined: each in a mount namespace of its
        own (bwrap's), not the program's; for the shell also its log's "sandbox:" line. Read while
        the game is loaded."""
        if kind == "chromium":  # its own sandbox, not WebKit's: not judged here
            return {"expected": None, "confined": None, "web_processes": 0, "log": None, "ok": True,
                    "shader_cache_seen": None}
        own = mount_namespace(app.pid)
        web = [p for p in procstat.tree(app.pid) if procstat.comm(p).startswith("WebKitWebProces")]
        namespaces = [mount_namespace(p) for p in web]
        confined = bool(web) and own is not None and all(ns is not None and ns != own for ns in namespaces)
        log = None
        if is_shell(kind):
            for path in glob.glob(os.path.join(home, "state", "*", "quorvale.log")):
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = re.findall(r"sandbox: (on|off.*)$", f.read(), re.M)
                if lines:
                    log = lines[-1]
        # Whether the web process can reach the shared warm shader cache at all (bwrap shows it
        # only what WebKit binds), which decides whether default compositing compiles afresh.
        cache_seen = [os.path.isdir(f"/proc/{p}/root{self.mesa_cache}") for p in web]
        expected = self.confined_expected(kind)
        ok = confined == expected and (log is None and not is_shell(kind) or
                                       log is not None and (log == "on") == expected)
        return {"expected": expected, "confined": confined, "web_processes": len(web), "log": log, "ok": ok,
                "shader_cache_seen": all(cache_seen) if cache_seen else None}

    def launch(self, kind, mode, page, headers=None, trace=False):
        """Start the shell or the bare reference with a fresh profile on `page` (a function of
        the run id). Returns (run id, App, spawn time)."""
        self.n += 1
        run = f"{kind}-{mode}-{self.n}"
        self.site.serve(run, page(run), headers)
        home = os.path.join(self.profiles, run)
        dirs = {v: os.path.join(home, v.split("_")[1].lower()) for v in
                ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")}
        for d in dirs.values():
            os.makedirs(d)
        env = dict(dirs)
        env.update(MODES[mode])
        # WebKit's own switch, which the shell honours too; passed on from the caller otherwise.
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1" if self.args.sandbox == "off" else None
        env["BARE_SANDBOX"] = "1" if self.confined_expected(kind) and not is_shell(kind) else None
        env["QUORVALE_TRACE"] = "1" if trace else None
        if self.args.mesa_cache == "shared":
            # Mesa keeps compiled shaders under XDG_CACHE_HOME; a player's machine has them
            # from earlier starts (of any program), so every run shares one warm cache rather
            # than compiling Skia's shaders afresh in the fresh profile.
            env["MESA_SHADER_CACHE_DIR"] = self.mesa_cache
        if kind.startswith("shell-v"):
            # The same shell with experimental environment variables, interleaved with the others.
            for pair in self.args.shell_variant.split(";")[int(kind[7:]) - 1].split(","):
                name, _, value = pair.partition("=")
                env[name] = value
        if is_shell(kind):
            state = os.path.join(dirs["XDG_CONFIG_HOME"], "com.quorvale.desktop")
            os.makedirs(state)
            with open(os.path.join(state, "window.json"), "w") as f:
                f.write(WINDOWED)
            if self.args.protocol_note == "noted" and kind != "shell-first":
                # What the shell's previous start on this server would have noted (its cache
                # folder's game-protocol): a player's every start but the first.
                noted = os.path.join(dirs["XDG_CACHE_HOME"], "com.quorvale.desktop")
                os.makedirs(noted)
                with open(os.path.join(noted, "game-protocol"), "w") as f:
                    f.write("h2\n" if self.server == "h2" else "http/1.1\n")
            env["QUORVALE_UPDATE"] = "0"
            argv = [{"shell": self.args.app, "installed": self.args.installed,
                     "appdir": os.path.join(self.args.appdir or "", "AppRun")}.get(kind, self.args.app)]
        elif kind == "chromium":
            # Chromium as an installed web app would run: its own window on the game, a fresh
            # profile, and nothing of its own on the network (a closed network has no update,
            # sync or QUIC server to reach, and trying would only add noise).
            argv = [self.args.chromium, f"--app={GAME_URL}", f"--user-data-dir={os.path.join(home, 'chromium')}",
                    "--no-first-run", "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--disable-quic", "--password-store=basic", "--window-position=0,0",
                    "--window-size=1280,800", f"--ignore-certificate-errors-spki-list={self.server_spki()}",
                    *self.args.chromium_flags.split()]
        elif kind.startswith("abl:"):
            parts = [p for p in kind[4:].split("+") if p != "none"]
            argv = [self.args.ablate, *(f"--{p}" for p in parts), GAME_URL]
        else:
            argv = [self.args.bare, GAME_URL]
        self.own(home)
        self.spawn_wall = time.time()
        t0 = time.monotonic()
        app = self.env.run(argv, env=env, name=run)
        return run, app, t0

    def finish(self, app, run):
        app.kill()
        harness.wait_until(lambda: not app.running and not harness.descendants(app.pid), 10,
                           what=f"{run} to end")
        shutil.rmtree(os.path.join(self.profiles, run), ignore_errors=True)

    def loaded(self, run, app, t0=None):
        try:
            return self.site.beacon(run, "load", timeout=self.args.load_timeout)
        except TimeoutError:
            seen = [f"{r.method} {r.host}{r.target} +{(r.time - t0) * 1000:.0f} ms"
                    for r in self.env.https.requests if t0 is not None and r.time >= t0]
            shot = os.path.join(os.path.dirname(self.args.out), f"failed-{run}.png")
            try:
                self.env.screenshot(shot)
            except Exception as exc:  # the figures matter more than the picture
                shot = f"no screenshot ({exc})"
            raise RuntimeError(f"{run}: no load beacon within {self.args.load_timeout:.0f} s; running "
                               f"{app.running}; requests {seen}; screen {shot}; stderr tail:\n{app.tail()}") from None

    def unconfined_bare(self):
        """The bare reference without the sandbox, beside the confined one, for the sandbox's own cost."""
        return ["bare-off"] if self.args.sandbox == "on" else []
