#!/usr/bin/env python3
"""Hours of play, shortened: quorvale-test on the canvas game page for --minutes (30), in the
integration tests' throwaway environment (Xvfb and openbox, the HTTPS game server, a Discord
stand-in on the runtime folder's socket, so presence stays connected as for a player with
Discord open). Meanwhile the page sends an activity every 5 s and a bridge call every second
(desk_lang, which saves window.json and rebuilds the menu), and every minute the window is
minimised and restored and put into full screen and out again (desk_full).

Once a minute, half-way between those events, it samples the shell's own process (anonymous
resident memory; open file descriptors and threads at their lowest over one second, since
WebKit's shared-memory buffers come and go between reads) and the web process (Pss,
Pss_Anon). Writes bench/out/soak.json and bench/out/soak.md. The goal, checked in the report:
after the first --settle minutes (5) the shell's anonymous memory grows by at most 2 MiB and
its descriptor and thread counts stay constant. Not part of the tests or of CI.

    sudo python3 bench/soak.py --app build-bench/src/app/quorvale-test [--minutes 30]
"""

import argparse
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

import harness  # noqa: E402
from harness import namespace  # noqa: E402

import procstat  # noqa: E402
from pages import canvas_page  # noqa: E402

GOAL_ANON_KB = 2048

# The player's activity every 5 s, a bridge call every second, full screen and back a minute.
PLAY = r"""
<script>
var langs=['th','en'],n=0,sent=0,failed=0;
function call(c,a){if(!window.__desk)return Promise.reject('no bridge');return window.__desk.invoke(c,a);}
addEventListener('load',function(){
  setInterval(function(){
    call('desk_presence',{details:'Ashen Vale',state:'Level '+(12+(n%5)),start:1700000000})
      .then(function(){sent++},function(){failed++});
  },5000);
  setInterval(function(){n++;call('desk_lang',{lang:langs[n%2]}).then(function(){sent++},function(){failed++});},1000);
  // Into full screen and, 10 s later, out again: the minute's samples see the window as it
  // was, not a full-screen surface that is about to be given back.
  setInterval(function(){
    call('desk_full',{}).then(function(){sent++},function(){failed++});
    setTimeout(function(){call('desk_full',{}).then(function(){sent++},function(){failed++});},10000);
  },60000);
  setInterval(function(){fetch('/tally?sent='+sent+'&failed='+failed);},30000);
});
</script>
"""


def status_fields(pid):
    out = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                out[key] = value.split()[0] if value.split() else ""
    except OSError:
        pass
    return out


def steady_counts(pid, reads=10, gap=0.1):
    """(descriptors, threads) at their lowest over a second, and the descriptors' highest.
    WebKit passes shared-memory buffers (memfd) to and from the web process all the time; one
    can be open at the moment of any single read without anything being kept."""
    fds, threads = [], []
    for _ in range(reads):
        try:
            fds.append(len(os.listdir(f"/proc/{pid}/fd")))
        except OSError:
            pass
        threads.append(int(status_fields(pid).get("Threads", 0)))
        time.sleep(gap)
    return (min(fds) if fds else None), min(threads), (max(fds) if fds else None)


def sample(app_pid, t0):
    fds, threads, fds_high = steady_counts(app_pid)
    s = status_fields(app_pid)
    web = [p for p in procstat.tree(app_pid) if procstat.comm(p).startswith("WebKitWebProces")]
    web_mem = [procstat.smaps_rollup(p) for p in web]
    return {
        "minute": round((time.monotonic() - t0) / 60, 2),
        "shell_anon_kb": int(s.get("RssAnon", 0)),
        "shell_rss_kb": int(s.get("VmRSS", 0)),
        "shell_fds": fds,
        "shell_fds_high": fds_high,
        "shell_threads": threads,
        "web_processes": len(web),
        "web_pss_kb": sum(m.get("Pss", 0) for m in web_mem),
        "web_pss_anon_kb": sum(m.get("Pss_Anon", 0) for m in web_mem),
    }


def verdict(samples, settle):
    after = [s for s in samples if s["minute"] >= settle]
    if len(after) < 2:
        return {"met": None, "why": f"fewer than two samples after minute {settle}"}
    base = after[0]
    growth = max(s["shell_anon_kb"] for s in after) - base["shell_anon_kb"]
    fds = sorted({s["shell_fds"] for s in after})
    threads = sorted({s["shell_threads"] for s in after})
    met = growth <= GOAL_ANON_KB and len(fds) == 1 and len(threads) == 1
    return {"met": met, "anon_growth_kb": growth, "fds_seen": fds, "threads_seen": threads,
            "from_minute": base["minute"]}


def write_report(results, path):
    v = results["verdict"]
    lines = [
        "## Soak: hours of play, shortened",
        "",
        f"{results['minutes']} minutes of the canvas game page, started {results['started']}, load average "
        f"before {' '.join(results['load_before'])}, after {' '.join(results['load_after'])}. Activity every 5 s, "
        "a bridge call (desk_lang) every second, a minimise/restore and full screen and back every minute, "
        "presence connected to a Discord stand-in.",
        "",
        "| minute | shell anon MiB | shell RSS MiB | shell fds (highest) | shell threads | web processes | web Pss MiB | web Pss_Anon MiB |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for s in results["samples"]:
        lines.append(f"| {s['minute']:.1f} | {s['shell_anon_kb'] / 1024:.2f} | {s['shell_rss_kb'] / 1024:.1f} | "
                     f"{s['shell_fds']} ({s.get('shell_fds_high', '-')}) | {s['shell_threads']} | {s['web_processes']} | "
                     f"{s['web_pss_kb'] / 1024:.1f} | {s['web_pss_anon_kb'] / 1024:.1f} |")
    lines.append("")
    if v["met"] is None:
        lines.append(f"Goal not judged: {v['why']}.")
    else:
        lines.append(
            f"Goal (after minute {results['settle']}: shell anonymous memory +2 MiB at most, descriptors and "
            f"threads constant): **{'met' if v['met'] else 'not met'}**. Growth from minute {v['from_minute']:.1f}: "
            f"{v['anon_growth_kb']} kB; descriptors seen {v['fds_seen']}; threads seen {v['threads_seen']}.")
    lines.append(f"Bridge calls answered {results.get('sent')}, refused {results.get('failed')}; Discord frames "
                 f"received {results.get('frames')}.")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--app", required=True)
    p.add_argument("--minutes", type=float, default=30.0)
    p.add_argument("--settle", type=float, default=5.0, help="minutes before the goal is judged")
    p.add_argument("--sample-seconds", type=float, default=60.0)
    p.add_argument("--out-dir", default=os.path.join(HERE, "out"))
    args = p.parse_args()
    args.app = os.path.abspath(args.app)
    args.out_dir = os.path.abspath(args.out_dir)
    if not namespace.inside():
        namespace.reexec()
    os.makedirs(args.out_dir, exist_ok=True)

    results = {"started": time.strftime("%Y-%m-%d %H:%M:%S"), "load_before": list(map(str, os.getloadavg())),
               "minutes": args.minutes, "settle": args.settle, "samples": []}
    with harness.Environment(name="soak", screen=(1920, 1080)) as env:
        page = canvas_page("soak").replace("</body>", PLAY + "</body>")
        env.https.route("/play", body=page, content_type="text/html")
        env.https.route("/beacon", prefix=True, body="", status=204)
        env.https.route("/report", prefix=True, method="POST", status=204, body="")
        env.https.route("/tally", prefix=True, body="")
        discord = harness.FakeDiscord(os.path.join(env.runtime_dir, "discord-ipc-0"))
        os.makedirs(os.path.join(env.config_home, "com.quorvale.desktop"))
        with open(os.path.join(env.config_home, "com.quorvale.desktop", "window.json"), "w") as f:
            f.write('{"startFull":false,"width":1280,"height":800}')
        app = env.run([args.app], env={"QUORVALE_UPDATE": "0"}, name="quorvale-test")
        win = env.windows.wait_for(pid=app.pid, timeout=60)
        t0 = time.monotonic()
        results["samples"].append(sample(app.pid, t0))
        next_sample = t0 + 30  # half-way between the minute's events
        next_minute = t0 + 60
        end = t0 + args.minutes * 60
        while time.monotonic() < end:
            now = time.monotonic()
            if now >= next_sample:
                s = sample(app.pid, t0)
                results["samples"].append(s)
                print(json.dumps(s), flush=True)
                next_sample += args.sample_seconds
            if now >= next_minute:
                try:
                    win.minimize()
                    win.wait(lambda w: w.is_hidden, timeout=10, what="minimised")
                    win.activate()
                except (harness.XToolError, TimeoutError) as exc:
                    print(f"minimise/restore: {exc}", flush=True)
                next_minute += 60
            if not app.running:
                results["ended_early"] = app.returncode
                break
            time.sleep(1)
        tallies = [r.query for r in env.https.requests if r.path == "/tally"]
        if tallies:
            q = dict(kv.split("=") for kv in tallies[-1].split("&"))
            results["sent"], results["failed"] = int(q["sent"]), int(q["failed"])
        results["frames"] = len(discord.snapshot())
        app.terminate()
    results["load_after"] = list(map(str, os.getloadavg()))
    results["verdict"] = verdict(results["samples"], args.settle)
    with open(os.path.join(args.out_dir, "soak.json"), "w") as f:
        json.dump(results, f, indent=1)
    write_report(results, os.path.join(args.out_dir, "soak.md"))
    print(open(os.path.join(args.out_dir, "soak.md")).read())


if __name__ == "__main__":
    main()
