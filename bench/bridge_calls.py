"""The page bridge's round trip: a windowed game page calls a command that changes nothing a
thousand times in sequence and reports every call's time."""

import harness

from pages import bridge_page


def bridge_once(programs):
    headers = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}
    run, app, t0 = programs.launch("shell", "default",
                               lambda run: bridge_page(run, programs.args.bridge_calls, 20), headers)
    try:
        programs.loaded(run, app, t0)
        harness.wait_until(lambda: any(r["body"].get("kind") == "bridge" for r in programs.site.run_reports(run)),
                           120, what=f"bridge report of {run}")
        body = next(r["body"] for r in programs.site.run_reports(run) if r["body"].get("kind") == "bridge")
        if "error" in body:
            raise RuntimeError(f"{run}: bridge page failed: {body['error']}")
        times = sorted(body["times"])
        return {"run": run, "calls": len(times), "median_ms": _quantile(times, 0.5),
                "p99_ms": _quantile(times, 0.99), "min_ms": times[0], "max_ms": times[-1],
                "mean_ms": body["total"] / len(times), "grain_ms": body["grain"],
                "isolated": body["isolated"]}
    finally:
        programs.finish(app, run)

def run(programs):
    out = []
    for rnd in range(programs.args.bridge_rounds):
        try:
            r = bridge_once(programs)
        except RuntimeError as exc:
            print(f"bridge round {rnd}: FAILED: {exc}", flush=True)
            out.append({"kind": "shell", "round": rnd, "failed": str(exc)})
            continue
        r["round"] = rnd
        print(f"bridge round {rnd}: median {r['median_ms']:.3f} ms, p99 {r['p99_ms']:.3f} ms, mean "
              f"{r['mean_ms']:.3f} ms over {r['calls']} calls (timer grain {r['grain_ms']:.3f} ms)", flush=True)
        out.append(r)
    return out


def _quantile(sorted_values, q):
    """Linear interpolation between the closest ranks."""
    if not sorted_values:
        return None
    pos = (len(sorted_values) - 1) * q
    lo = int(pos)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (pos - lo)
