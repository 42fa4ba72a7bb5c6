"""Drawing: a requestAnimationFrame canvas, its frames per second and the CPU per frame of the
program's process tree plus the X server, in each drawing mode."""

import os
import time

import harness

import procstat
from pages import canvas_page


def render_once(programs, kind, mode):
    run, app, t0 = programs.launch(kind, mode, canvas_page)
    try:
        programs.site.on_report = lambda: {"tree": procstat.tree_cpu_ms(procstat.tree(app.pid)),
                                       "x": procstat.cpu_ms(programs.x_pid), "mono": time.monotonic()}
        t_load = programs.loaded(run, app, t0)
        sandbox = programs.sandbox_state(kind, app, os.path.join(programs.profiles, run))
        start_after = t_load + programs.args.render_warmup
        end_after = start_after + programs.args.render_seconds
        harness.wait_until(lambda: any(r["time"] >= end_after for r in programs.site.run_reports(run)),
                           programs.args.render_seconds + programs.args.render_warmup + 30,
                           what=f"frame reports of {run}")
        reports = [r for r in programs.site.run_reports(run) if "frames" in r["body"]]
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
        programs.site.on_report = None
        programs.finish(app, run)

def run(programs, modes):
    out = []
    for rnd in range(programs.args.render_rounds):
        order = ["shell", "bare"] if rnd % 2 == 0 else ["bare", "shell"]
        for mode in modes:
            for kind in order:
                try:
                    r = render_once(programs, kind, mode)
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
