#!/usr/bin/env python3
"""Starts quorvale-test --starts times (200) in a row, as a new player would start it, and counts
the starts that reach the launcher and the game. Every start gets a fresh home, runtime folder
and session bus (a new throwaway environment of the integration tests, Xvfb and openbox
included) and runs as an ordinary user (--user, nobody), as a player's; the runtime folder's
path takes lengths spread over --lengths (28-110 bytes, both sides of the length at which the
D-Bus proxy's socket no longer fits in a socket address), and every --unset-every-th start (10)
has XDG_RUNTIME_DIR unset, so GLib falls back to the cache folder, given the length instead.

Each start: the launcher served (the program's trace line), then the game page's load report at
the test server, then the program is ended. A start that ends otherwise is kept with its
status, its standard error's tail and its log. Nothing here is timed or asserted; the report
(bench/out/start-stress.json and a summary on standard output) says how many starts reached the
game, by runtime folder length and by what the log said of the sandbox. Not a test, not in CI.

    sudo python3 bench/start_stress.py --app build/src/app/quorvale-test [--starts 200]
"""

import argparse
import collections
import json
import os
import pwd
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

import harness  # noqa: E402
from harness import namespace  # noqa: E402

from game_pages import page, program_log, serve_reports, wait_report  # noqa: E402

GAME = "addEventListener('load', () => report({kind: 'load'}));"
LOG_LINES = re.compile(r"^\S+ \[\d+\] ((?:sandbox: |ended |the sandboxed web process ).*)$", re.M)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--app", default=os.path.join(ROOT, "build", "src", "app", "quorvale-test"))
    p.add_argument("--starts", type=int, default=200)
    p.add_argument("--lengths", default="28-110", help="runtime folder path lengths, FIRST-LAST bytes")
    p.add_argument("--unset-every", type=int, default=10, help="every Nth start without XDG_RUNTIME_DIR (0: never)")
    p.add_argument("--user", default="nobody", help="the account the programs run as (root: as root)")
    p.add_argument("--seed", type=int, default=28)
    p.add_argument("--timeout", type=float, default=60, help="seconds a start may take to reach the game")
    p.add_argument("--out", default=os.path.join(HERE, "out", "start-stress.json"))
    return p.parse_args(argv)


def long_folder(env, length, name):
    """A folder in the session's root whose path is `length` bytes, owned by the session's user."""
    stem = os.path.join(env.root, name)
    path = stem + "x" * (length - len(stem))
    os.makedirs(path, mode=0o700)
    if env.user is not None:
        os.chown(path, env.user.pw_uid, env.user.pw_gid)
    return path


def one_start(args, index, length, unset, user):
    env_kwargs = {"name": f"stress-{index}", "user": user}
    if not unset:
        env_kwargs["runtime_dir_bytes"] = length
    with harness.Environment(**env_kwargs) as env:
        serve_reports(env.https)
        env.https.route("/play", body=page(GAME), content_type="text/html")
        extra = {"QUORVALE_UPDATE": "0", "QUORVALE_TRACE": "1"}
        if unset:
            extra["XDG_RUNTIME_DIR"] = None
            extra["XDG_CACHE_HOME"] = long_folder(env, length, "cache-")
        app = env.run([args.app], env=extra)
        result = {"start": index, "runtime_bytes": length, "runtime_unset": unset}
        try:
            app.wait_for_output(r"quorvale-trace launcher-served", timeout=args.timeout)
            result["launcher"] = True
            wait_report(env.https, lambda r: r.get("kind") == "load", timeout=args.timeout, what="the game")
            result["game"] = True
        except Exception as exc:  # a start that did not get there is the figure this counts
            result.setdefault("launcher", False)
            result["game"] = False
            result["failure"] = str(exc).splitlines()[0] if str(exc) else type(exc).__name__
            result["status"] = app.returncode if not app.running else None
            result["stderr_tail"] = app.tail()
        result["log"] = LOG_LINES.findall(program_log(env))
        result["restarted"] = any(line.startswith("the sandboxed web process") for line in result["log"])
        app.terminate()
        return result


def sandbox_kind(result):
    lines = [line for line in result["log"] if line.startswith("sandbox: ")]
    if not lines:
        return "no sandbox line"
    kind = lines[-1]
    kind = re.sub(r"\(\d+ bytes", "(N bytes", kind)
    kind = re.sub(r"\): /.*\)$", "): <folder>)", kind)
    return kind


def summary(results):
    out = []
    reached = sum(r["game"] for r in results)
    out.append(f"{reached} of {len(results)} starts reached the game "
               f"({sum(r['launcher'] for r in results)} the launcher)")
    out.append(f"restarted without the sandbox: {sum(r['restarted'] for r in results)}")
    for kind, n in collections.Counter(sandbox_kind(r) for r in results).most_common():
        out.append(f"  {n:4}  {kind}")
    buckets = collections.defaultdict(lambda: [0, 0])
    for r in results:
        key = ("unset, cache " if r["runtime_unset"] else "") + f"{r['runtime_bytes'] // 10 * 10}-{r['runtime_bytes'] // 10 * 10 + 9} bytes"
        buckets[key][0] += r["game"]
        buckets[key][1] += 1
    for key in sorted(buckets):
        out.append(f"  {key:28} {buckets[key][0]}/{buckets[key][1]}")
    for r in results:
        if not r["game"]:
            out.append(f"start {r['start']} ({r['runtime_bytes']} bytes): {r['failure']}; status {r['status']}")
    return "\n".join(out)


def main():
    args = parse_args(sys.argv[1:])
    if not namespace.inside():
        namespace.reexec()  # needs root; comes back here inside the namespaces
    first, last = (int(x) for x in args.lengths.split("-"))
    rng = random.Random(args.seed)
    user = None if args.user == "root" else pwd.getpwnam(args.user).pw_name
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    report = {"started": time.strftime("%Y-%m-%d %H:%M:%S"), "load_before": os.getloadavg(), "args": vars(args),
              "results": []}
    for index in range(1, args.starts + 1):
        length = rng.randint(first, last)
        unset = args.unset_every > 0 and index % args.unset_every == 0
        r = one_start(args, index, length, unset, user)
        report["results"].append(r)
        print(f"start {index:4} runtime {length:3} bytes{' (unset)' if unset else '        '} "
              f"{'game' if r['game'] else 'FAILED'}  {sandbox_kind(r)}{'  restarted' if r['restarted'] else ''}",
              flush=True)
        with open(args.out, "w") as f:  # kept after every start, so an interrupted run keeps its figures
            json.dump(report, f, indent=1)
    report["finished"] = time.strftime("%Y-%m-%d %H:%M:%S")
    report["load_after"] = os.getloadavg()
    with open(args.out, "w") as f:
        json.dump(report, f, indent=1)
    print(summary(report["results"]), flush=True)


if __name__ == "__main__":
    main()
