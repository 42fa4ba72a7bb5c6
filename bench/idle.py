"""Idle: the CPU time and wake-ups of the shell's own threads over a quiet window on a static
game page, with presence on (with and without a Discord client listening) and off, beside the bare
reference."""

import os
import time

import harness

import procstat
from pages import static_page


def idle_once(programs, kind, presence, discord=False):
    fake = fake_discord(programs) if discord else None
    run, app, t0 = programs.launch(kind, "default", lambda run: static_page(run, presence=presence))
    try:
        programs.loaded(run, app, t0)
        if presence:
            programs.site.beacon(run, "presence", timeout=30)
        time.sleep(programs.args.idle_settle)
        before, cpu0, m0 = procstat.threads(app.pid), procstat.cpu_ms(app.pid), time.monotonic()
        time.sleep(programs.args.idle_seconds)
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
        programs.finish(app, run)
        if fake:
            fake.close()

def fake_discord(programs):
    """The Discord stand-in on the runtime folder's socket. The shell talks only to a peer of
    its own user (SO_PEERCRED, which records who called listen()), so with an ordinary user
    the socket is made and listened on as that user."""
    path = os.path.join(programs.env.runtime_dir, "discord-ipc-0")
    user = programs.env.user
    if user is None:
        return harness.FakeDiscord(path)
    os.setegid(user.pw_gid)
    os.seteuid(user.pw_uid)
    try:
        return harness.FakeDiscord(path)
    finally:
        os.seteuid(0)
        os.setegid(0)

def run(programs):
    out = []
    for rnd in range(programs.args.idle_rounds):
        cases = [("shell", True, False), ("shell", False, False), ("bare", False, False)]
        if programs.args.idle_discord:
            cases.insert(1, ("shell", True, True))
        for kind, presence, discord in cases:
            try:
                r = idle_once(programs, kind, presence, discord)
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
