#!/usr/bin/env python3
"""Measures quorvale-test against the bare WebKitGTK reference inside the integration tests'
throwaway environment (private namespaces, test CA, HTTPS game server on :443, Xvfb, openbox,
D-Bus), and writes the raw figures as JSON. bench/run.sh builds the programs and calls this;
bench/report.py turns the JSON into the report.

Scenarios (each program gets a fresh profile, a fresh XDG config/data/cache tree, every run):
  ttg     time from spawn to the game page's `load` beacon, and the tree's memory a few seconds
          later; shell and bare interleaved, default compositing and compositing off
  render  a requestAnimationFrame canvas: frames per second and CPU per frame of the tree plus
          the X server, in both compositing modes
  idle    CPU time of the shell's own process over a quiet window on a static game page, with
          presence on (no Discord client: the worker searches and backs off) and off
  bridge  1,000 sequential desk_full_off calls from a windowed game page
  net     time to game as ttg, through bench/relay.py, which gives loopback a network's round
          trip (--rtts, default 0, 40 and 120 ms): shell and bare interleaved at each

Both programs run with QUORVALE_TRACE=1 in ttg and net (unless --no-trace): their start-up
milestones, read from standard error, go into the results beside the server's own times.

The programs run as an ordinary user (--user, nobody by default), as a player runs them: as root,
bwrap makes no user namespace, so the web process's sandbox would not cost what it costs a player.
With --sandbox on (the default) the shell confines its web process as it decides to wherever bwrap
works, the bare reference ("bare") is given the same sandbox (BARE_SANDBOX=1), so that shell
against bare shows the shell's own cost, and in ttg and net the bare reference also runs without
it ("bare-off"), so that bare against bare-off shows the sandbox's own. Every run records whether
its web process really was confined (its own mount namespace; for the shell also its log's
"sandbox:" line). --sandbox off runs every program unconfined (WebKit's own switch).

With --appdir, ttg also times the AppImage's start: the AppDir's AppRun (kind "appdir") against
the same shipped program built normally and run on the system's libraries (kind "installed",
--installed, by default the `quorvale` beside --app), interleaved with the others. Both are the
shipped configuration, whose game host quorvale.com the test server answers here too.
"""

import argparse
import glob
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

import harness  # noqa: E402
from harness import Response, namespace  # noqa: E402

import procstat  # noqa: E402

GAME_URL = "https://game.localhost/play"
# Where the test server listens while the relay takes its place on :443; with nginx in front
# (HTTP/2), nginx listens there and the test server one port further.
RELAY_UPSTREAM_PORT = 8443
NGINX_UPSTREAM_PORT = 8444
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


# --- game pages ---------------------------------------------------------------------------------

def _html(body, title="Game"):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>%s</title>"
            "<meta name='viewport' content='width=device-width'></head>"
            "<body style='margin:0;background:#1b1712;color:#f3e7d3;font:16px sans-serif'>%s</body></html>"
            % (title, body))


# The load beacon carries the document's navigation timing: its time origin (wall clock, ms) and
# the phases after it, which split the time to the game into before and after the game page.
_BEACON = ("function beacon(ev){var b='';if(ev==='load'){try{var n=performance.getEntriesByType('navigation')[0];"
           "b=JSON.stringify({origin:performance.timeOrigin,requestStart:n.requestStart,"
           "responseEnd:n.responseEnd,domContentLoaded:n.domContentLoadedEventEnd,now:performance.now()});}catch(e){}}"
           "navigator.sendBeacon('/beacon?run=%(run)s&ev='+ev,b);}")
_REPORT = ("function report(o){o.run='%(run)s';"
           "fetch('/report?run=%(run)s',{method:'POST',body:JSON.stringify(o),keepalive:true});}")


def static_page(run, presence=False):
    """A small game page: text, a stylesheet's worth of layout, the load beacon. With `presence`
    it asks for Discord presence once loaded, as a game does."""
    script = (_BEACON % {"run": run}) + (
        "addEventListener('load',function(){beacon('load');%s});" % (
            "if(window.__desk)window.__desk.invoke('desk_presence',{details:'Resting at the inn',"
            "state:'Level 12'}).then(function(){beacon('presence')},function(e){beacon('presence-error')});"
            if presence else ""))
    body = ("<h1 style='margin:24px'>Quorvale</h1><p style='margin:24px'>The gates of the Ashen Vale "
            "open at dusk.</p><script>%s</script>" % script)
    return _html(body)


def canvas_page(run):
    """A game-like page: a full-window canvas redrawn on every animation frame; it reports its
    frame count once a second."""
    script = (_BEACON + _REPORT) % {"run": run} + r"""
var c=document.getElementById('c'),g=c.getContext('2d'),frames=0;
function size(){c.width=innerWidth;c.height=innerHeight;}
size();addEventListener('resize',size);
function draw(t){
  frames++;
  g.fillStyle='#1b1712';g.fillRect(0,0,c.width,c.height);
  for(var i=0;i<300;i++){
    var x=(Math.sin(t/900+i)*0.5+0.5)*(c.width-24),y=(Math.cos(t/1300+i*1.7)*0.5+0.5)*(c.height-24);
    g.fillStyle='hsl('+((i*7+t/20)%360)+',70%,55%)';g.fillRect(x,y,24,24);
  }
  g.fillStyle='#f3e7d3';g.font='20px sans-serif';g.fillText('frame '+frames,16,32);
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
addEventListener('load',function(){beacon('load');
  setInterval(function(){report({frames:frames,t:performance.now()});},1000);});
"""
    return _html("<canvas id='c' style='display:block;width:100vw;height:100vh'></canvas><script>%s</script>"
                 % script)


def bridge_page(run, calls, warmup):
    """Calls desk_full_off (a no-op while windowed) `calls` times in sequence and reports every
    call's time. Served cross-origin isolated, which gives performance.now() its fine grain."""
    script = (_BEACON + _REPORT) % {"run": run} + r"""
addEventListener('load',function(){beacon('load');setTimeout(run,500);});
async function run(){
  var d=window.__desk;
  if(!d){report({kind:'bridge',error:'no bridge'});return;}
  try{
    for(var i=0;i<%(warmup)d;i++)await d.invoke('desk_full_off',{});
    var times=new Array(%(calls)d),all0=performance.now();
    for(var i=0;i<%(calls)d;i++){var t0=performance.now();await d.invoke('desk_full_off',{});
      times[i]=performance.now()-t0;}
    var total=performance.now()-all0;
    var grain=Infinity;for(var k=0;k<200;k++){var a=performance.now(),b;while((b=performance.now())===a){}
      grain=Math.min(grain,b-a);}
    report({kind:'bridge',times:times,total:total,grain:grain,isolated:!!self.crossOriginIsolated});
  }catch(e){report({kind:'bridge',error:String(e)});}
}
""" % {"calls": calls, "warmup": warmup}
    return _html("<p style='margin:24px'>bridge</p><script>%s</script>" % script)


def _png(seed, side):
    """A valid PNG of noise, `side` pixels square: incompressible, so its size is its cost."""
    import random
    import struct
    import zlib
    rnd = random.Random(seed)
    raw = b"".join(b"\0" + rnd.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b""))


def _filler(seed, size):
    import random
    rnd = random.Random(seed)
    return "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(size))


# The game page of the network scenario: like a game's entry page, a document that names a
# stylesheet and three scripts in its head and three images in its body, about 520 KB in all, so
# that how an engine spreads requests over connections shows. Made once, the same every run.
_ASSETS = None


def assets():
    global _ASSETS
    if _ASSETS is None:
        _ASSETS = {
            "/assets/style.css": ("text/css", ("body{margin:0}/*%s*/" % _filler(1, 30000)).encode()),
            "/assets/vendor.js": ("application/javascript", ("var vendorPad='%s';" % _filler(2, 160000)).encode()),
            "/assets/app.js": ("application/javascript", ("var appPad='%s';" % _filler(3, 110000)).encode()),
            "/assets/ui.js": ("application/javascript", ("var uiPad='%s';" % _filler(4, 40000)).encode()),
            **{f"/assets/tile{i}.png": ("image/png", _png(10 + i, 128)) for i in range(3)},
        }
    return _ASSETS


def assets_page(run):
    script = (_BEACON % {"run": run}) + "addEventListener('load',function(){beacon('load');});"
    head = ("<link rel='stylesheet' href='/assets/style.css'><script src='/assets/vendor.js'></script>"
            "<script src='/assets/app.js'></script>")
    body = ("<h1 style='margin:24px'>Quorvale</h1><p style='margin:24px'>%s</p>%s"
            "<script src='/assets/ui.js'></script><script>%s</script>" % (
                _filler(5, 30000), "".join(f"<img src='/assets/tile{i}.png' width=110 height=110>"
                                           for i in range(3)), script))
    return _html(body).replace("</head>", head + "</head>")


PAGES = {"static": static_page, "assets": assets_page}


# --- the site -----------------------------------------------------------------------------------

class Site:
    """The game server's routes: /play answers the current run's page; beacons and reports are
    kept per run with their arrival time, and a report's arrival also samples the CPU time of
    whatever `on_report` returns, so frame counts and CPU time are read at the same moment."""

    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.page = ("", "")
        self.headers = {}
        self.beacons = {}
        self.reports = {}
        self.on_report = None
        server.route("/play", handler=self._play)
        server.route("/beacon", method="POST", handler=self._beacon)
        server.route("/report", method="POST", handler=self._report)
        server.route("/favicon.ico", status=404, body="")
        server.route("/assets/", prefix=True, handler=self._asset)

    @staticmethod
    def _asset(req):
        found = assets().get(req.path)
        if found is None:
            return Response(status=404, body="")
        return Response(body=found[1], content_type=found[0])

    def serve(self, run, html, headers=None):
        with self.lock:
            self.page = (run, html)
            self.headers = dict(headers or {})

    def _play(self, req):
        with self.lock:
            _, html = self.page
            headers = dict(self.headers)
        return Response(body=html, content_type="text/html; charset=utf-8", headers=headers)

    @staticmethod
    def _query(req):
        return dict(p.partition("=")[::2] for p in req.query.split("&") if p)

    def _beacon(self, req):
        q = self._query(req)
        try:
            body = json.loads(req.body.decode("utf-8")) if req.body else None
        except ValueError:
            body = None
        with self.lock:
            self.beacons.setdefault(q.get("run"), {}).setdefault(q.get("ev"), req.time)
            if body is not None:
                self.beacons[q.get("run")].setdefault(q.get("ev") + ":body", body)
        return Response(status=204)

    def _report(self, req):
        q = self._query(req)
        sample = self.on_report() if self.on_report else None
        try:
            body = json.loads(req.body.decode("utf-8"))
        except ValueError:
            body = {"error": "unreadable report"}
        with self.lock:
            self.reports.setdefault(q.get("run"), []).append({"time": req.time, "body": body, "sample": sample})
        return Response(status=204)

    def beacon(self, run, ev, timeout=60):
        def seen():
            with self.lock:
                return self.beacons.get(run, {}).get(ev)
        return harness.wait_until(seen, timeout, what=f"beacon {ev} of {run}")

    def beacon_body(self, run, ev):
        with self.lock:
            return self.beacons.get(run, {}).get(ev + ":body")

    def run_reports(self, run):
        with self.lock:
            return list(self.reports.get(run, []))

    def play_requests(self, since):
        return [r for r in self.server.requests if r.path == "/play" and r.time >= since]



# --- programs -----------------------------------------------------------------------------------

class Bench:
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

    # --- time to game and memory ----------------------------------------------------------------
    def ttg_once(self, kind, mode, memory=True, page=static_page):
        run, app, t0 = self.launch(kind, mode, page, trace=self.args.trace)
        try:
            t_load = self.loaded(run, app, t0)
            sandbox = self.sandbox_state(kind, app, os.path.join(self.profiles, run))
            # CPU spent by each process up to the load: the work a slower or busier machine pays
            # for, less disturbed by other load than the wall-clock time.
            cpu = [{"comm": procstat.comm(p), "cpu_ms": procstat.cpu_ms(p)} for p in procstat.tree(app.pid)]
            plays = self.site.play_requests(t0)
            nav = self.site.beacon_body(run, "load") or {}
            # The game document's navigation start, from the spawn (wall clocks of one machine).
            game_nav_ms = nav["origin"] - self.spawn_wall * 1000 if "origin" in nav else None
            # When the page's `load` event fired, on the same clocks. The beacon's arrival is later
            # by its own trip, which differs between engines: WebKit sends it on a connection of its
            # own (a new TCP and TLS set-up through the relay), Chromium on one it already has.
            load_ms = game_nav_ms + nav["now"] if game_nav_ms is not None and "now" in nav else None
            mem = None
            if memory:
                time.sleep(self.args.settle)
                mem = procstat.tree_memory(app.pid)
            return {
                "run": run, "kind": kind, "mode": mode, "ms": (t_load - t0) * 1000, "load_ms": load_ms,
                # Every GET /play after the spawn: the shell's launcher probes it first, then
                # navigates to it; the client port tells whether the connection was reused.
                "plays": [{"ms": (r.time - t0) * 1000, "port": r.client[1],
                           "mode": r.header("sec-fetch-mode"), "dest": r.header("sec-fetch-dest")}
                          for r in plays],
                "game_nav_ms": game_nav_ms, "nav_timing": nav, "cpu_to_load": cpu,
                "memory": mem, "trace": trace_milestones(app.stderr(), t0) if self.args.trace else None,
                "connections": self.relay_accepts(t0), "sandbox": sandbox,
                "timeline": self.timeline(t0, t_load),
            }
        finally:
            self.finish(app, run)

    def unconfined_bare(self):
        """The bare reference without the sandbox, beside the confined one, for the sandbox's own cost."""
        return ["bare-off"] if self.args.sandbox == "on" else []

    def ttg(self, modes):
        out = []
        variants = [f"abl:{v}" for v in self.args.variants.split(",") if v] if self.args.ablate else []
        for rnd in range(self.args.rounds + 1):  # round 0 warms caches and is not counted
            for mode in modes:
                # The bare reference in the middle; the others swap places every round. The
                # shell's parts alone run in the first mode only.
                ends = ["shell", *(["installed", "appdir"] if self.args.appdir else []),
                        *(variants if mode == modes[0] else []), *self.unconfined_bare()]
                if rnd % 2:
                    ends.reverse()
                half = (len(ends) + 1) // 2
                order = ends[:half] + ["bare"] + ends[half:]
                for kind in order:
                    try:
                        r = self.ttg_once(kind, mode)
                    except RuntimeError as exc:
                        # One stuck start must not cost the whole run; it is reported as failed.
                        print(f"ttg {mode:7} round {rnd} {kind}: FAILED: {exc}", flush=True)
                        out.append({"kind": kind, "mode": mode, "round": rnd, "failed": str(exc)})
                        continue
                    r["round"] = rnd
                    r["warmup"] = rnd == 0
                    print(f"ttg {mode:7} round {rnd} {kind:12} {r['ms']:7.1f} ms  "
                          f"pss {r['memory']['Pss'] / 1024:6.1f} MiB  anon+shmem "
                          f"{r['memory']['anon_shmem'] / 1024:6.1f} MiB  procs {len(r['memory']['processes'])}  "
                          f"{sandbox_text(r['sandbox'])}", flush=True)
                    out.append(r)
        return out

    # --- time to game over an emulated network ---------------------------------------------------
    relay_log = None

    def relay_accepts(self, t0):
        """When the relay accepted each connection of this run, ms from the spawn (None without
        the relay). Runs follow each other, so every accept after this spawn is this run's."""
        if not self.relay_log:
            return None
        with open(self.relay_log) as f:
            times = [float(line.split()[1]) for line in f if line.startswith("accept ")]
        return [round((t - t0) * 1000, 1) for t in times if t >= t0]

    def net(self, modes):
        """Time to game with bench/relay.py in front of the game server at each round trip, on
        each of --servers: h1, the test server itself (HTTP/1.1); h2, Debian's nginx with TLS
        and HTTP/2 in front of it. The test server moves to another port for the scenario and the
        relay takes :443, where every program resolves game.localhost."""
        https = self.env.https
        out = []
        for server in [x for x in self.args.servers.split(",") if x]:
            https.stop()
            https.port = RELAY_UPSTREAM_PORT if server == "h1" else NGINX_UPSTREAM_PORT
            https.start()
            self.server = server
            nginx = self.start_nginx() if server == "h2" else None
            try:
                for rtt in [float(x) for x in self.args.rtts.split(",") if x]:
                    out += self.net_at(server, rtt, modes)
            finally:
                if nginx:
                    nginx.terminate()
                    nginx.wait(timeout=10)
                self.server = None
                https.stop()
                https.port = 443
                https.start()
        return out

    def net_at(self, server, rtt, modes):
        out = []
        self.relay_log = os.path.join(self.env.root, f"relay-{server}-{rtt:.0f}.log")
        self.rtt = rtt
        relay = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "relay.py"), "--listen", "[::]:443",
             "--to", f"127.0.0.1:{RELAY_UPSTREAM_PORT}", "--rtt-ms", str(rtt), "--log", self.relay_log],
            stdout=subprocess.PIPE, text=True)
        page = PAGES[self.args.net_page]
        try:
            if relay.stdout.readline().strip() != "listening":
                raise RuntimeError(f"the relay did not start (exit {relay.poll()})")
            for rnd in range(self.args.rounds + 1):  # round 0 warms up and is not counted
                for mode in modes:
                    # Chromium draws its own way: it runs once a round, in the first mode.
                    order = [k for k in self.net_contenders() if k != "chromium" or mode == modes[0]]
                    if rnd % 2:
                        order.reverse()
                    for kind in order:
                        try:
                            r = self.ttg_once(kind, mode, memory=False, page=page)
                        except RuntimeError as exc:
                            print(f"net {server} rtt {rtt:.0f} {mode:7} round {rnd} {kind}: FAILED: {exc}", flush=True)
                            out.append({"kind": kind, "mode": mode, "rtt_ms": rtt, "round": rnd,
                                        "server": server, "failed": str(exc)})
                            continue
                        r.update(round=rnd, warmup=rnd == 0, rtt_ms=rtt, server=server, page=self.args.net_page)
                        conns = r["timeline"] or []
                        load = f"{r['load_ms']:7.1f}" if r.get("load_ms") is not None else "    n/a"
                        print(f"net {server} rtt {rtt:5.0f} ms {mode:7} round {rnd} {kind:8} beacon {r['ms']:7.1f} ms  "
                              f"load {load} ms  "
                              f"{len(conns)} conn  {sandbox_text(r['sandbox'])}", flush=True)
                        out.append(r)
        finally:
            relay.terminate()
            relay.wait(timeout=10)
            self.relay_log = None
        return out

    def net_contenders(self):
        variants = [f"shell-v{i + 1}" for i, v in enumerate(self.args.shell_variant.split(";")) if v]
        # shell-first (a first start, nothing noted of the server's protocol) only when asked for.
        first = ["shell-first"] if "shell-first" in self.args.contenders.split(",") else []
        kinds = ["shell", *first, *variants, "bare", *self.unconfined_bare(),
                 *(["chromium"] if self.args.chromium else [])]
        wanted = [k for k in self.args.contenders.split(",") if k] if self.args.contenders else kinds
        return [k for k in kinds if k in wanted]

    server = None
    rtt = 0.0
    NGINX_LOG = "nginx-access.log"

    def start_nginx(self):
        """Debian's nginx with TLS and HTTP/2 on the relay's upstream port, passing every request
        to the test server (over TLS, connections kept), so that the same site answers over
        HTTP/2. Its access log notes each request's end, its duration and the client port (the
        relay's upstream port), for the timelines."""
        d = os.path.join(self.env.root, "nginx")
        os.makedirs(d, exist_ok=True)
        os.chmod(d, 0o777)
        conf = os.path.join(d, "nginx.conf")
        self.nginx_log = os.path.join(d, self.NGINX_LOG)
        ca = self.env.ca
        with open(conf, "w") as f:
            f.write(f"""
pid {d}/nginx.pid;
error_log {d}/error.log warn;
worker_processes 1;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {d}/body; proxy_temp_path {d}/proxy; fastcgi_temp_path {d}/fcgi;
  uwsgi_temp_path {d}/uwsgi; scgi_temp_path {d}/scgi;
  log_format timeline '$msec $request_time $remote_port $connection $connection_requests $server_protocol "$request" $status $body_bytes_sent';
  upstream game {{ server 127.0.0.1:{NGINX_UPSTREAM_PORT}; keepalive 32; }}
  server {{
    listen 127.0.0.1:{RELAY_UPSTREAM_PORT} ssl http2;
    server_name game.localhost;
    ssl_certificate {ca.server_cert};
    ssl_certificate_key {ca.server_key};
    ssl_protocols TLSv1.2 TLSv1.3;
    access_log {self.nginx_log} timeline;
    location / {{
      proxy_pass https://game;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
      proxy_ssl_server_name on;
      proxy_ssl_name game.localhost;
      proxy_buffering off;
      proxy_request_buffering off;
    }}
  }}
}}
""")
        nginx = subprocess.Popen(["nginx", "-p", d, "-c", conf, "-g", "daemon off;"])
        harness.wait_until(lambda: _port_open(RELAY_UPSTREAM_PORT) or nginx.poll() is not None, 10,
                           what="nginx to listen")
        if nginx.poll() is not None:
            raise RuntimeError(f"nginx did not start (exit {nginx.returncode}); see {d}/error.log")
        return nginx

    def timeline(self, t0, t_load):
        """This run's connections through the relay, ms from the spawn: when each was accepted,
        when its TLS handshake was done (the client's second flight reached the relay), and the
        requests it carried: when each reached the server and when its answer's last bytes were
        handed to the client. None without the relay."""
        if not self.relay_log:
            return None
        conns = {}
        with open(self.relay_log) as f:
            for line in f:
                w = line.split()
                if w[0] == "accept" and float(w[1]) >= t0:
                    conns[w[2]] = {"id": int(w[2]), "accept": (float(w[1]) - t0) * 1000, "up": None,
                                   "c2s": [], "s2c": []}
                elif w[0] == "up" and w[1] in conns:
                    conns[w[1]]["up"] = int(w[2])
                elif w[0] in ("c2s", "s2c") and w[1] in conns:
                    conns[w[1]][w[0]].append(((float(w[2]) - t0) * 1000, (float(w[3]) - t0) * 1000, int(w[4])))
        by_port = {c["up"]: c for c in conns.values()}
        reqs = []  # (port, ms at the server, ms done at the server or None, method, path)
        if self.server == "h2":
            with open(self.nginx_log) as f:
                for line in f:
                    m = re.match(r'^(\S+) (\S+) (\d+) \S+ \S+ \S+ "(\S+) (\S+)', line)
                    if not m:
                        continue
                    end = (float(m.group(1)) - self.spawn_wall) * 1000
                    start = end - float(m.group(2)) * 1000
                    if start >= -1:
                        reqs.append((int(m.group(3)), start, end, m.group(4), m.group(5).split("?")[0]))
        else:
            for r in self.env.https.requests:
                if r.time >= t0:
                    reqs.append((r.client[1], (r.time - t0) * 1000, None, r.method, r.path))
        out = []
        for c in sorted(conns.values(), key=lambda c: c["accept"]):
            mine = sorted([r for r in reqs if r[0] == c["up"]], key=lambda r: r[1])
            carried = []
            for i, (_, at, end, method, path) in enumerate(mine):
                if end is not None:  # nginx: the answer's end, handed on half a round trip later
                    answered = end + self.rtt / 2
                else:  # HTTP/1.1: the last bytes the server sent before the next request came
                    nxt = mine[i + 1][1] if i + 1 < len(mine) else float("inf")
                    dues = [due for read, due, _ in c["s2c"] if at <= read < nxt]
                    answered = max(dues) if dues else None
                carried.append({"method": method, "path": path, "at": round(at, 1),
                                "answered": round(answered, 1) if answered is not None else None})
            tls = c["c2s"][1][0] if len(c["c2s"]) > 1 else None
            out.append({"accept": round(c["accept"], 1), "tls": round(tls, 1) if tls is not None else None,
                        "requests": carried, "bytes_in": sum(n for *_, n in c["s2c"])})
        return out

    # --- rendering ------------------------------------------------------------------------------
    def render_once(self, kind, mode):
        run, app, t0 = self.launch(kind, mode, canvas_page)
        try:
            self.site.on_report = lambda: {"tree": procstat.tree_cpu_ms(procstat.tree(app.pid)),
                                           "x": procstat.cpu_ms(self.x_pid), "mono": time.monotonic()}
            t_load = self.loaded(run, app, t0)
            sandbox = self.sandbox_state(kind, app, os.path.join(self.profiles, run))
            start_after = t_load + self.args.render_warmup
            end_after = start_after + self.args.render_seconds
            harness.wait_until(lambda: any(r["time"] >= end_after for r in self.site.run_reports(run)),
                               self.args.render_seconds + self.args.render_warmup + 30,
                               what=f"frame reports of {run}")
            reports = [r for r in self.site.run_reports(run) if "frames" in r["body"]]
            first = next(r for r in reports if r["time"] >= start_after)
            last = next(r for r in reports if r["time"] >= end_after)
            frames = last["body"]["frames"] - first["body"]["frames"]
            page_s = (last["body"]["t"] - first["body"]["t"]) / 1000
            wall_s = last["sample"]["mono"] - first["sample"]["mono"]
            tree_ms = last["sample"]["tree"] - first["sample"]["tree"]
            x_ms = last["sample"]["x"] - first["sample"]["x"]
            mem = procstat.tree_memory(app.pid)
            return {"run": run, "kind": kind, "mode": mode, "frames": frames, "seconds": page_s,
                    "fps": frames / page_s if page_s > 0 else 0.0,
                    "cpu_ms_per_frame": (tree_ms + x_ms) / frames if frames else None,
                    "tree_cpu_ms": tree_ms, "x_cpu_ms": x_ms, "wall_s": wall_s,
                    "cpu_share": (tree_ms + x_ms) / 1000 / wall_s if wall_s > 0 else None,
                    "memory": mem, "sandbox": sandbox}
        finally:
            self.site.on_report = None
            self.finish(app, run)

    def render(self, modes):
        out = []
        for rnd in range(self.args.render_rounds):
            order = ["shell", "bare"] if rnd % 2 == 0 else ["bare", "shell"]
            for mode in modes:
                for kind in order:
                    try:
                        r = self.render_once(kind, mode)
                    except RuntimeError as exc:
                        print(f"render {mode:7} round {rnd} {kind}: FAILED: {exc}", flush=True)
                        out.append({"kind": kind, "mode": mode, "round": rnd, "failed": str(exc)})
                        continue
                    r["round"] = rnd
                    print(f"render {mode:7} round {rnd} {kind:5} {r['fps']:5.1f} fps  "
                          f"{r['cpu_ms_per_frame']:6.2f} CPU ms/frame (tree {r['tree_cpu_ms']:.0f} + "
                          f"X {r['x_cpu_ms']:.0f} ms over {r['wall_s']:.1f} s)", flush=True)
                    out.append(r)
        return out

    # --- idle -----------------------------------------------------------------------------------
    def idle_once(self, kind, presence, discord=False):
        fake = self.fake_discord() if discord else None
        run, app, t0 = self.launch(kind, "default", lambda run: static_page(run, presence=presence))
        try:
            self.loaded(run, app, t0)
            if presence:
                self.site.beacon(run, "presence", timeout=30)
            time.sleep(self.args.idle_settle)
            before, cpu0, m0 = procstat.threads(app.pid), procstat.cpu_ms(app.pid), time.monotonic()
            time.sleep(self.args.idle_seconds)
            after, cpu1, m1 = procstat.threads(app.pid), procstat.cpu_ms(app.pid), time.monotonic()
            wall = m1 - m0
            per_thread = {}
            for tid, (name, ns, sw) in after.items():
                name0, ns0, sw0 = before.get(tid, (name, 0, 0))
                # Unnamed threads carry the program's name; the main thread is the one to watch.
                name = "main thread" if tid == app.pid else name
                t = per_thread.setdefault(name, {"cpu_ms": 0.0, "wakeups": 0, "threads": 0})
                t["cpu_ms"] += (ns - ns0) / 1e6
                t["wakeups"] += sw - sw0
                t["threads"] += 1
            cpu = sum(t["cpu_ms"] for t in per_thread.values())
            return {"run": run, "kind": kind, "presence": presence, "discord": discord, "seconds": wall,
                    "cpu_ms": cpu, "core_percent": cpu / 1000 / wall * 100, "tick_cpu_ms": cpu1 - cpu0,
                    "threads": per_thread, "discord_frames": fake.count(m0, m1) if fake else None}
        finally:
            self.finish(app, run)
            if fake:
                fake.close()

    def fake_discord(self):
        """The Discord stand-in on the runtime folder's socket. The shell talks only to a peer of
        its own user (SO_PEERCRED, which records who called listen()), so with an ordinary user
        the socket is made and listened on as that user."""
        path = os.path.join(self.env.runtime_dir, "discord-ipc-0")
        user = self.env.user
        if user is None:
            return harness.FakeDiscord(path)
        os.setegid(user.pw_gid)
        os.seteuid(user.pw_uid)
        try:
            return harness.FakeDiscord(path)
        finally:
            os.seteuid(0)
            os.setegid(0)

    def idle(self):
        out = []
        for rnd in range(self.args.idle_rounds):
            cases = [("shell", True, False), ("shell", False, False), ("bare", False, False)]
            if self.args.idle_discord:
                cases.insert(1, ("shell", True, True))
            for kind, presence, discord in cases:
                try:
                    r = self.idle_once(kind, presence, discord)
                except RuntimeError as exc:
                    print(f"idle round {rnd} {kind}: FAILED: {exc}", flush=True)
                    out.append({"kind": kind, "presence": presence, "round": rnd, "failed": str(exc)})
                    continue
                r["round"] = rnd
                busiest = sorted(r["threads"].items(), key=lambda kv: -kv[1]["cpu_ms"])[:4]
                print(f"idle round {rnd} {kind:5} presence {'on ' if presence else 'off'}"
                      f"{' (Discord present: ' + str(r['discord_frames']) + ' frames)' if discord else ''} "
                      f"{r['cpu_ms']:7.2f} ms in {r['seconds']:.1f} s = {r['core_percent']:.3f} % of a core; "
                      + ", ".join(f"{n} {t['cpu_ms']:.2f} ms/{t['wakeups']} wakeups" for n, t in busiest),
                      flush=True)
                out.append(r)
        return out

    # --- bridge ---------------------------------------------------------------------------------
    def bridge_once(self):
        headers = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}
        run, app, t0 = self.launch("shell", "default",
                                   lambda run: bridge_page(run, self.args.bridge_calls, 20), headers)
        try:
            self.loaded(run, app, t0)
            harness.wait_until(lambda: any(r["body"].get("kind") == "bridge" for r in self.site.run_reports(run)),
                               120, what=f"bridge report of {run}")
            body = next(r["body"] for r in self.site.run_reports(run) if r["body"].get("kind") == "bridge")
            if "error" in body:
                raise RuntimeError(f"{run}: bridge page failed: {body['error']}")
            times = sorted(body["times"])
            return {"run": run, "calls": len(times), "median_ms": _quantile(times, 0.5),
                    "p99_ms": _quantile(times, 0.99), "min_ms": times[0], "max_ms": times[-1],
                    "mean_ms": body["total"] / len(times), "grain_ms": body["grain"],
                    "isolated": body["isolated"]}
        finally:
            self.finish(app, run)

    def bridge(self):
        out = []
        for rnd in range(self.args.bridge_rounds):
            try:
                r = self.bridge_once()
            except RuntimeError as exc:
                print(f"bridge round {rnd}: FAILED: {exc}", flush=True)
                out.append({"kind": "shell", "round": rnd, "failed": str(exc)})
                continue
            r["round"] = rnd
            print(f"bridge round {rnd}: median {r['median_ms']:.3f} ms, p99 {r['p99_ms']:.3f} ms, mean "
                  f"{r['mean_ms']:.3f} ms over {r['calls']} calls (timer grain {r['grain_ms']:.3f} ms)", flush=True)
            out.append(r)
        return out


def sandbox_text(state):
    if state["confined"] is None:
        return "its own sandbox"
    where = "confined" if state["confined"] else "unconfined"
    log = f", log: sandbox: {state['log']}" if state["log"] is not None else ""
    return f"{where} ({state['web_processes']} web process(es){log}){'' if state['ok'] else ' NOT AS EXPECTED'}"


def _quantile(sorted_values, q):
    """Linear interpolation between the closest ranks."""
    if not sorted_values:
        return None
    pos = (len(sorted_values) - 1) * q
    lo = int(pos)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (pos - lo)


def trace_milestones(stderr, t0):
    """The QUORVALE_TRACE=1 lines of a run, as ms from the spawn (the first of each name)."""
    out = {}
    for name, mono_ms in _TRACE_LINE.findall(stderr):
        out.setdefault(name, float(mono_ms) - t0 * 1000)
    return out


def _port_open(port):
    import socket
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--app", required=True, help="quorvale-test")
    p.add_argument("--bare", required=True, help="quorvale-bench-bare")
    p.add_argument("--out", required=True, help="JSON file to write")
    p.add_argument("--ablate", help="quorvale-bench-ablate: also time the bare reference plus parts of the shell")
    p.add_argument("--variants", default="launcher,bridge+glue",
                   help="parts of the shell for --ablate, comma-separated; parts joined with +")
    p.add_argument("--mesa-cache", choices=("shared", "fresh"), default="shared",
                   help="Mesa's shader cache: one warm cache for every run, or fresh with each profile")
    p.add_argument("--appdir", help="Quorvale.AppDir: ttg also times its AppRun against --installed")
    p.add_argument("--installed", help="the shipped program run on the system's libraries, compared with "
                   "--appdir (default: quorvale beside --app)")
    p.add_argument("--user", default="nobody",
                   help="the ordinary account the programs run as, as a player runs them; root: as root "
                   "(bwrap then makes no user namespace, so the sandbox costs what it does not for a player)")
    p.add_argument("--sandbox", choices=("on", "off"), default="on",
                   help="on: the shell as it decides, the bare reference confined as well, and in ttg and "
                   "net also unconfined (bare-off); off: every program unconfined")
    p.add_argument("--only", default="ttg,net,render,idle,bridge", help="comma-separated scenarios")
    p.add_argument("--rtts", default="0,40,120", help="round-trip times of the net scenario, ms")
    p.add_argument("--servers", default="h1,h2",
                   help="game servers of the net scenario: h1 (the test server, HTTP/1.1), h2 (nginx, HTTP/2)")
    p.add_argument("--net-page", choices=sorted(PAGES), default="assets",
                   help="the net scenario's game page: assets (a page of seven assets, about 520 KB) or static")
    p.add_argument("--contenders", default="",
                   help="the net scenario's programs, comma-separated (default all: shell, bare, bare-off, chromium)")
    p.add_argument("--chromium", default=shutil.which("chromium") or "",
                   help="Chromium, a contender of the net scenario ('' leaves it out)")
    p.add_argument("--shell-variant", default="",
                   help="NAME=VALUE,...[;NAME=VALUE,...]: the net scenario also runs the shell with each set of "
                   "environment variables (kinds shell-v1, shell-v2, ...), interleaved with the rest, to try a "
                   "change against the shell as it is")
    p.add_argument("--protocol-note", choices=("fresh", "noted"), default="noted",
                   help="the shell as on a later start, finding the protocol its previous start noted for the "
                        "server (noted, the default), or as on a first start with nothing noted (fresh)")
    p.add_argument("--chromium-flags", default="", help="more flags for Chromium, e.g. --no-sandbox")
    p.add_argument("--trace", action=argparse.BooleanOptionalAction, default=True,
                   help="run ttg and net with QUORVALE_TRACE=1 and keep the start-up milestones")
    p.add_argument("--modes", default="default,nocomp",
                   help="drawing modes of ttg and render: default, nocomp, safe (see MODES)")
    p.add_argument("--rounds", type=int, default=7, help="counted time-to-game rounds (after one warm-up)")
    p.add_argument("--settle", type=float, default=4.0, help="seconds after load before memory is read")
    p.add_argument("--load-timeout", type=float, default=60.0)
    p.add_argument("--render-rounds", type=int, default=3)
    p.add_argument("--render-warmup", type=float, default=3.0)
    p.add_argument("--render-seconds", type=float, default=10.0)
    p.add_argument("--idle-rounds", type=int, default=2)
    p.add_argument("--idle-settle", type=float, default=3.0)
    p.add_argument("--idle-seconds", type=float, default=30.0)
    p.add_argument("--idle-discord", action=argparse.BooleanOptionalAction, default=True,
                   help="also idle with presence on and a listening Discord socket")
    p.add_argument("--bridge-rounds", type=int, default=3)
    p.add_argument("--bridge-calls", type=int, default=1000)
    args = p.parse_args(argv)
    args.app, args.bare, args.out = (os.path.abspath(x) for x in (args.app, args.bare, args.out))
    if "net" in args.only.split(","):
        if "h2" in args.servers.split(",") and not shutil.which("nginx"):
            p.error("--servers h2 needs Debian's nginx (apt-get install nginx), or leave it out: --servers h1")
        if not args.chromium:
            print("measure.py: no chromium found: the net scenario runs without it (apt-get install chromium)",
                  file=sys.stderr)
    if args.ablate:
        args.ablate = os.path.abspath(args.ablate)
    if args.appdir:
        args.appdir = os.path.abspath(args.appdir)
        args.installed = os.path.abspath(args.installed or os.path.join(os.path.dirname(args.app), "quorvale"))
    return args


def main():
    args = parse_args(sys.argv[1:])
    if not namespace.inside():
        namespace.reexec()  # needs root; comes back here inside the namespaces
    only = [s for s in args.only.split(",") if s]
    modes = [m for m in args.modes.split(",") if m]
    results = {"started": time.strftime("%Y-%m-%d %H:%M:%S"), "load_before": load_average(),
               "nproc": os.cpu_count(), "args": vars(args)}
    # The shipped program's game host, for --appdir.
    hosts = ("quorvale.com", "www.quorvale.com") if args.appdir else ()
    user = None if args.user == "root" else pwd.getpwnam(args.user).pw_name
    with harness.Environment(name="bench", screen=(1920, 1080), extra_hostnames=hosts, user=user) as env:
        if hosts:
            # GLib's resolver asks with AI_ADDRCONFIG, which answers nothing for IPv4 names from
            # /etc/hosts while 127.0.0.1 is the only address (as in tests/package/test_clean_root.py).
            subprocess.run(["ip", "addr", "replace", "192.0.2.1/32", "dev", "lo"], check=True)
        bench = Bench(env, args)
        for scenario in ("ttg", "net", "render", "idle", "bridge"):
            if scenario not in only:
                continue
            print(f"== {scenario} (load average {' '.join(load_average())})", flush=True)
            if scenario in ("ttg", "net", "render"):
                results[scenario] = getattr(bench, scenario)(modes)
            else:
                results[scenario] = getattr(bench, scenario)()
            results.setdefault("load", {})[scenario] = load_average()
            with open(args.out, "w") as f:  # kept after every scenario, so a late failure loses little
                json.dump(results, f, indent=1)
    results["finished"] = time.strftime("%Y-%m-%d %H:%M:%S")
    results["load_after"] = load_average()
    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
