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
import json
import os
import pwd
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "integration"))

import harness  # noqa: E402
from harness import namespace  # noqa: E402

import bridge_calls  # noqa: E402
import idle  # noqa: E402
import network  # noqa: E402
import render  # noqa: E402
import time_to_game  # noqa: E402
from pages import PAGES  # noqa: E402
from programs import Programs  # noqa: E402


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
        programs = Programs(env, args)
        scenarios = {
            "ttg": lambda: time_to_game.run(programs, modes),
            "net": lambda: network.run(programs, modes),
            "render": lambda: render.run(programs, modes),
            "idle": lambda: idle.run(programs),
            "bridge": lambda: bridge_calls.run(programs),
        }
        for scenario, run in scenarios.items():
            if scenario not in only:
                continue
            print(f"== {scenario} (load average {' '.join(load_average())})", flush=True)
            results[scenario] = run()
            results.setdefault("load", {})[scenario] = load_average()
            with open(args.out, "w") as f:  # kept after every scenario, so a late failure loses little
                json.dump(results, f, indent=1)
    results["finished"] = time.strftime("%Y-%m-%d %H:%M:%S")
    results["load_after"] = load_average()
    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()

