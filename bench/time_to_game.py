"""Time to game and memory: from the spawn to the game page's load beacon, and the process tree's
memory a few seconds later; the shell, the bare reference and the other programs interleaved in
every drawing mode."""

import os
import time

import procstat
from pages import static_page
from programs import sandbox_text, trace_milestones


def ttg_once(programs, kind, mode, memory=True, page=static_page, link=None):
    """One start to the game's load beacon, with where its time went; `link` is the emulated
    network the run goes through (network.py), None on plain loopback."""
    run, app, t0 = programs.launch(kind, mode, page, trace=programs.args.trace)
    try:
        t_load = programs.loaded(run, app, t0)
        sandbox = programs.sandbox_state(kind, app, os.path.join(programs.profiles, run))
        # CPU spent by each process up to the load: the work a slower or busier machine pays
        # for, less disturbed by other load than the wall-clock time.
        cpu = [{"comm": procstat.comm(p), "cpu_ms": procstat.cpu_ms(p)} for p in procstat.tree(app.pid)]
        plays = programs.site.play_requests(t0)
        nav = programs.site.beacon_body(run, "load") or {}
        # The game document's navigation start, from the spawn (wall clocks of one machine).
        game_nav_ms = nav["origin"] - programs.spawn_wall * 1000 if "origin" in nav else None
        # When the page's `load` event fired, on the same clocks. The beacon's arrival is later
        # by its own trip, which differs between engines: WebKit sends it on a connection of its
        # own (a new TCP and TLS set-up through the relay), Chromium on one it already has.
        load_ms = game_nav_ms + nav["now"] if game_nav_ms is not None and "now" in nav else None
        mem = None
        if memory:
            time.sleep(programs.args.settle)
            mem = procstat.tree_memory(app.pid)
        return {
            "run": run, "kind": kind, "mode": mode, "ms": (t_load - t0) * 1000, "load_ms": load_ms,
            # Every GET /play after the spawn: the shell's launcher probes it first, then
            # navigates to it; the client port tells whether the connection was reused.
            "plays": [{"ms": (r.time - t0) * 1000, "port": r.client[1],
                       "mode": r.header("sec-fetch-mode"), "dest": r.header("sec-fetch-dest")}
                      for r in plays],
            "game_nav_ms": game_nav_ms, "nav_timing": nav, "cpu_to_load": cpu,
            "memory": mem, "trace": trace_milestones(app.stderr(), t0) if programs.args.trace else None,
            "connections": link.accepts(t0) if link else None, "sandbox": sandbox,
            "timeline": link.timeline(t0, t_load) if link else None,
        }
    finally:
        programs.finish(app, run)


def run(programs, modes):
    out = []
    variants = [f"abl:{v}" for v in programs.args.variants.split(",") if v] if programs.args.ablate else []
    for rnd in range(programs.args.rounds + 1):  # round 0 warms caches and is not counted
        for mode in modes:
            # The bare reference in the middle; the others swap places every round. The
            # shell's parts alone run in the first mode only.
            ends = ["shell", *(["installed", "appdir"] if programs.args.appdir else []),
                    *(variants if mode == modes[0] else []), *programs.unconfined_bare()]
            if rnd % 2:
                ends.reverse()
            half = (len(ends) + 1) // 2
            order = ends[:half] + ["bare"] + ends[half:]
            for kind in order:
                try:
                    r = ttg_once(programs, kind, mode)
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
