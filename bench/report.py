#!/usr/bin/env python3
"""Turns the figures of bench/measure.py (and Google Benchmark's JSON of the hot paths) into the
report: a table of medians with min–max and the ratio to the bare reference, each against its
target, printed and written as Markdown, plus an SVG plot of the interleaved times to the game.

  report.py RESULTS.json [--hotpaths HOTPATHS.json] [--out-dir DIR]
"""

import argparse
import json
import os
import statistics
import sys

# Shell/bare ratios within this band count as equal: the figures of one run scatter that much.
NOISE = 0.05


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def spread(values, fmt):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return f"{fmt(med(values))} [{fmt(min(values))}–{fmt(max(values))}]"


def ms(v):
    return f"{v:.0f} ms" if v >= 100 else f"{v:.1f} ms"


def mib(kb):
    return f"{kb / 1024:.1f} MiB"


def fps(v):
    return f"{v:.1f}"


def ratio_text(r):
    return f"{r:.3f}×" if r is not None else "n/a"


def verdict(ok):
    return "met" if ok else "**missed**"


class Table:
    def __init__(self, header):
        self.header = header
        self.rows = []

    def add(self, *cells):
        self.rows.append([str(c) for c in cells])

    def markdown(self):
        lines = ["| " + " | ".join(self.header) + " |", "|" + "|".join("---" for _ in self.header) + "|"]
        lines += ["| " + " | ".join(r) + " |" for r in self.rows]
        return "\n".join(lines)


def counted(results, key):
    return [r for r in results.get(key, []) if not r.get("warmup") and not r.get("failed")]


def compare_rows(table, results, key, label, value, fmt, target="≤ 1.05× bare", higher_is_better=False):
    """One row per compositing mode: shell against bare, counted rounds only."""
    runs = counted(results, key)
    for mode in sorted({r["mode"] for r in runs}, key=lambda m: m != "default"):
        shell = [value(r) for r in runs if r["kind"] == "shell" and r["mode"] == mode]
        bare = [value(r) for r in runs if r["kind"] == "bare" and r["mode"] == mode]
        ms_, mb = med(shell), med(bare)
        ratio = ms_ / mb if ms_ is not None and mb else None
        if ratio is None:
            ok = False
        elif higher_is_better:
            ok = ratio >= 1 - NOISE
        else:
            ok = ratio <= 1 + NOISE
        table.add(f"{label} ({mode_name(mode)}, n={len(shell)})", spread(shell, fmt), spread(bare, fmt),
                  ratio_text(ratio), target, verdict(ok) if target else "")


def mode_name(mode):
    return {"default": "default compositing", "nocomp": "compositing off",
            "safe": "QUORVALE_RENDERING=safe"}.get(mode, mode)


def ttg_phases(results):
    """Where the time to the game goes: the server's arrival times of the launcher's probe and
    of the game page's request, and the game document's own navigation start (its time origin).
    Before the game's navigation start lies everything the program does first (for the shell:
    start-up, the launcher page and its probe); after it, the game page's own load."""
    lines = []
    groups = [("ttg", None, counted(results, "ttg"))]
    net = counted(results, "net")
    groups += [("net", rtt, [r for r in net if r["rtt_ms"] == rtt]) for rtt in sorted({r["rtt_ms"] for r in net})]
    for scenario, rtt, runs in groups:
        lines += _phases(runs, "" if rtt is None else f", relay at {rtt:.0f} ms round trip")
    return lines


def _phases(runs, where):
    lines = []
    for mode in sorted({r["mode"] for r in runs}, key=lambda m: m != "default"):
        for kind in ("shell", "bare", *sorted({r["kind"] for r in runs} - {"shell", "bare"})):
            rs = [r for r in runs if r["kind"] == kind and r["mode"] == mode and r["plays"]]
            if not rs:
                continue
            nav = [next((p["ms"] for p in r["plays"] if p["mode"] == "navigate"), None) for r in rs]
            probe = [next((p["ms"] for p in r["plays"] if p["mode"] != "navigate"), None) for r in rs]
            start = [r.get("game_nav_ms") for r in rs]
            parts = []
            if any(p["mode"] != "navigate" for r in rs for p in r["plays"]):
                parts.append(f"spawn→launcher's probe request {spread(probe, ms)}")
                parts.append("probe request→game navigation start " + spread(
                    [s - p for s, p in zip(start, probe) if None not in (s, p)], ms))
                reused = sum(1 for r in rs if len({p["port"] for p in r["plays"]}) == 1)
                parts.append(f"probe and game request on one connection in {reused}/{len(rs)} runs")
            else:
                parts.append(f"spawn→game navigation start {spread(start, ms)}")
            conns = [r["connections"] for r in rs if r.get("connections")]
            if conns:
                # The relay's accept times: a connection opened well before the first request
                # at the server is a preconnection.
                parts.append(f"first connection at the relay {spread([c[0] for c in conns], ms)}, "
                             f"connections per run {spread([len(c) for c in conns], lambda v: f'{v:.0f}')}")
            parts.append("game navigation start→its request at the server " + spread(
                [n - s for n, s in zip(nav, start) if None not in (n, s)], ms))
            parts.append("→load beacon " + spread(
                [r["ms"] - n for r, n in zip(rs, nav) if n is not None], ms))
            lines.append(f"- {kind}, {mode_name(mode)}{where}: " + "; ".join(parts))
    return lines


# Start-up milestones in the order they happen (QUORVALE_TRACE=1), with what the bare reference
# shares; the server's arrival times of the shell's probe and of the game request go between.
MILESTONES = [
    ("process-start", "process start (main entered)"),
    ("gtk-ready", "GTK ready"),
    ("single-instance-answer", "single-instance answer"),
    ("web-context-ready", "web context ready"),
    ("first-load-requested", "first load requested (web process starts)"),
    ("window-shown", "window shown, menu built"),
    ("setup-done", "set-up done, main loop free"),
    ("server:connection", "first connection at the relay"),
    ("page-navigation-started", "launcher navigation started"),
    ("launcher-served", "launcher request served"),
    ("page-committed", "launcher committed"),
    ("launcher-logo-served", "launcher logo served"),
    ("launcher-script-served", "launcher script served"),
    ("launcher-script-running", "launcher script running"),
    ("desk-boot-received", "desk_boot at the shell (answered at once)"),
    ("page-loaded", "launcher loaded"),
    ("desk-boot-answered", "desk_boot answer in the page"),
    ("probe-sent", "probe sent"),
    ("server:probe", "probe at the server"),
    ("probe-answered", "probe answered"),
    ("game-navigation-started", "game navigation started"),
    ("server:game", "game request at the server"),
    ("game-committed", "game committed"),
    ("game-loaded", "game loaded"),
    ("server:beacon", "load beacon at the server (time to game)"),
]


def _milestones(r):
    m = dict(r.get("trace") or {})
    probe = next((p["ms"] for p in r.get("plays", []) if p["mode"] != "navigate"), None)
    game = next((p["ms"] for p in r.get("plays", []) if p["mode"] == "navigate"), None)
    if probe is not None:
        m["server:probe"] = probe
    if game is not None:
        m["server:game"] = game
    if r.get("connections"):
        m["server:connection"] = r["connections"][0]
    m["server:beacon"] = r["ms"]
    return m


def attribution(runs, title):
    """Median ms from the spawn to each milestone, the shell beside the bare reference, and
    the step from the milestone before (shell); the unconfined bare reference beside them when
    it ran, so that what the sandbox adds shows milestone by milestone."""
    shell = [_milestones(r) for r in runs if r["kind"] == "shell"]
    bare = [_milestones(r) for r in runs if r["kind"] == "bare"]
    off = [_milestones(r) for r in runs if r["kind"] == "bare-off"]
    if not any(r.get("trace") for r in runs):
        return None
    header = ["milestone", f"quorvale-test (n={len(shell)})", "step", f"bare (n={len(bare)})", "shell − bare"]
    if off:
        header += [f"bare, sandbox off (n={len(off)})", "bare − bare off"]
    t = Table(header)
    prev = None
    for key, label in MILESTONES:
        sv = med([m.get(key) for m in shell])
        bv = med([m.get(key) for m in bare]) if any(key in m for m in bare) else None
        ov = med([m.get(key) for m in off]) if any(key in m for m in off) else None
        if sv is None and bv is None:
            continue
        step = f"{sv - prev:+.0f} ms" if sv is not None and prev is not None else ""
        if sv is not None:
            prev = sv
        cells = [label, f"{sv:.0f} ms" if sv is not None else "–", step, f"{bv:.0f} ms" if bv is not None else "–",
                 f"{sv - bv:+.0f} ms" if sv is not None and bv is not None else ""]
        if off:
            cells += [f"{ov:.0f} ms" if ov is not None else "–",
                      f"{bv - ov:+.0f} ms" if bv is not None and ov is not None else ""]
        t.add(*cells)
    return [f"### {title}", "", t.markdown(), ""]


def attributions(results):
    md = []
    ttg = counted(results, "ttg")
    for mode in sorted({r["mode"] for r in ttg}, key=lambda m: m != "default"):
        md += attribution([r for r in ttg if r["mode"] == mode], f"Loopback, {mode_name(mode)}") or []
    net = counted(results, "net")
    for mode in sorted({r["mode"] for r in net}, key=lambda m: m != "default"):
        for rtt in sorted({r["rtt_ms"] for r in net}):
            md += attribution([r for r in net if r["mode"] == mode and r["rtt_ms"] == rtt],
                              f"Relay at {rtt:.0f} ms round trip, {mode_name(mode)}") or []
    return md


def net_table(results):
    """Time to game through the latency relay: shell against bare at each round trip, and the
    shell's extra time less the one round trip its probe needs (the goal: ≤ 50 ms)."""
    runs = counted(results, "net")
    if not runs:
        return None
    t = Table(["round trip", "mode", "quorvale-test", "bare reference", "ratio", "shell − bare − 1 RTT",
               "target", "verdict"])
    for mode in sorted({r["mode"] for r in runs}, key=lambda m: m != "default"):
        for rtt in sorted({r["rtt_ms"] for r in runs}):
            rs = [r for r in runs if r["mode"] == mode and r["rtt_ms"] == rtt]
            shell = [r["ms"] for r in rs if r["kind"] == "shell"]
            bare = [r["ms"] for r in rs if r["kind"] == "bare"]
            ms_, mb = med(shell), med(bare)
            if ms_ is None or mb is None:
                continue
            extra = ms_ - mb - rtt
            t.add(f"{rtt:.0f} ms", f"{mode_name(mode)}, n={len(shell)}", spread(shell, ms), spread(bare, ms), ratio_text(ms_ / mb),
                  f"{extra:+.0f} ms", "≤ +50 ms", verdict(extra <= 50))
    return t


SERVER_NAMES = {"h1": "HTTP/1.1 (the test server)", "h2": "HTTP/2 (nginx)"}
PEERS = ("bare", "chromium")


def net_h1(results):
    """The results with only the HTTP/1.1 test server's network runs, for the tables that compare
    the shell with the bare view alone (runs from before there were several servers count as h1)."""
    return dict(results, net=[r for r in results.get("net", []) if r.get("server", "h1") == "h1"])


def contenders_table(results, figure="load_ms"):
    """Time to game on each server at each round trip: the bare view, Chromium and the shell,
    against the goal: over HTTP/1.1 at or below the fastest peer; over HTTP/2 at most the
    launcher's probe (one round trip) behind it. `figure`: load_ms, when the page's `load` event
    fired (from its own clock), or ms, when its beacon reached the server."""
    runs = [r for r in counted(results, "net") if "server" in r and r["mode"] == "default"
            and r.get(figure) is not None]
    if not any(r["kind"] == "chromium" for r in runs):
        return None
    # The shell on a first start (nothing noted of the server's protocol), where it was run too.
    first = ("shell-first",) if any(r["kind"] == "shell-first" for r in runs) else ()
    shells = ("shell", *first)
    t = Table(["server", "round trip", "bare view", "Chromium --app", "the shell",
               *(["the shell, first start"] if first else []), "shell − fastest peer", "goal", "verdict",
               "connections per start: bare / Chromium / shell" + (" / first start" if first else "")])
    for server in sorted({r["server"] for r in runs}):
        for rtt in sorted({r["rtt_ms"] for r in runs if r["server"] == server}):
            rs = [r for r in runs if r["server"] == server and r["rtt_ms"] == rtt]
            by = {k: [r[figure] for r in rs if r["kind"] == k] for k in (*PEERS, *shells)}
            conns = {k: med([len(r["timeline"] or []) for r in rs if r["kind"] == k]) for k in (*PEERS, *shells)}
            peers = [med(by[k]) for k in PEERS if by[k]]
            if not peers or not by["shell"]:
                continue
            extra = med(by["shell"]) - min(peers)
            allowed = 0.0 if server == "h1" else rtt
            t.add(SERVER_NAMES.get(server, server), f"{rtt:.0f} ms",
                  *(spread(by[k], ms) if by[k] else "n/a" for k in (*PEERS, *shells)),
                  f"{extra:+.0f} ms", f"≤ {allowed:+.0f} ms", verdict(extra <= allowed),
                  " / ".join("n/a" if conns[k] is None else f"{conns[k]:g}" for k in (*PEERS, *shells)))
    return t


def timeline_text(r):
    """One run's connections as a list: when each was accepted and its TLS handshake done, and
    each request it carried: reached the server → answer handed to the client (ms from spawn)."""
    lines = [f"- **{r['kind']}**, {SERVER_NAMES.get(r['server'], r['server'])}, {r['rtt_ms']:.0f} ms round trip, "
             f"round {r['round']}: " + (f"`load` at {r['load_ms']:.0f} ms, " if r.get("load_ms") is not None else "")
             + f"its beacon at the server at {r['ms']:.0f} ms"]
    for i, c in enumerate(r["timeline"] or [], 1):
        tls = f"{c['tls']:.0f}" if c["tls"] is not None else "never"
        reqs = ", ".join(f"{q['method']} {q['path'].rsplit('/', 1)[-1] or '/'} {q['at']:.0f}"
                         + (f"→{q['answered']:.0f}" if q["answered"] is not None else "")
                         for q in c["requests"]) or "no request"
        lines.append(f"  - c{i}: conn {c['accept']:.0f}, tls {tls}: {reqs}")
    return lines


def timelines(results, rtts=None):
    """For each server and round trip, one counted round per contender: the run nearest its
    contender's median."""
    runs = [r for r in counted(results, "net") if "server" in r and r["mode"] == "default" and r.get("timeline")]
    md = []
    for server in sorted({r["server"] for r in runs}):
        for rtt in sorted({r["rtt_ms"] for r in runs if r["server"] == server}):
            if rtts and rtt not in rtts:
                continue
            for kind in (*PEERS, "shell", "shell-first"):
                rs = [r for r in runs if r["server"] == server and r["rtt_ms"] == rtt and r["kind"] == kind]
                if rs:
                    m = med([r["ms"] for r in rs])
                    md += timeline_text(min(rs, key=lambda r: abs(r["ms"] - m)))
            md.append("")
    return md


# The sandbox's targets: the shell confined against the bare reference confined.
SANDBOX_MEMORY_TARGET = 1.10
SANDBOX_RTT_TARGETS = (40.0, 120.0)  # round trips at which the time target is judged
SANDBOX_EXTRA_MS = 50.0


def confinement_tally(rs):
    """How many of `rs` were confined as expected, as text, and whether all were."""
    states = [r.get("sandbox") for r in rs]
    good = sum(1 for st in states if st and st.get("ok"))
    return f"{good}/{len(rs)}", bool(rs) and good == len(rs)


def sandbox_table(results):
    """The shell with the sandbox on against the bare reference with it on (the shell's own
    cost), and the bare reference without it beside them (the sandbox's own cost). A verdict is
    only given when every counted run was confined as it should have been."""
    ttg, net = counted(results, "ttg"), counted(results, "net")
    if not any(r["kind"] == "bare-off" for r in ttg + net):
        return None, []
    t = Table(["figure", "shell, sandbox on", "bare, sandbox on", "bare, sandbox off", "shell on / bare on",
               "shell on − bare on", "sandbox's own cost (bare on − bare off)", "target", "confined as expected "
               "(shell · bare on · bare off)", "verdict"])
    verdicts = []

    def row(label, rs, value, fmt, diff_fmt, target=None, judge=None):
        groups = [[r for r in rs if r["kind"] == k] for k in ("shell", "bare", "bare-off")]
        vals = [[value(r) for r in g] for g in groups]
        sv, bv, ov = (med(v) for v in vals)
        if sv is None or bv is None:
            return
        tallies = [confinement_tally(g) for g in groups]
        confined_ok = all(ok for _, ok in tallies)
        if judge is None:
            v = ""
        elif not confined_ok:
            v = "**not valid: a run was not confined as expected**"
        else:
            v = verdict(judge(sv, bv))
        if judge is not None:
            verdicts.append((label, v))
        t.add(f"{label} (n={len(vals[0])})", spread(vals[0], fmt), spread(vals[1], fmt), spread(vals[2], fmt),
              ratio_text(sv / bv), diff_fmt(sv - bv), diff_fmt(bv - ov) if ov is not None else "n/a",
              target or "", " · ".join(text for text, _ in tallies), v)

    delta_ms = lambda v: f"{v:+.0f} ms"  # noqa: E731
    delta_mib = lambda v: f"{v / 1024:+.1f} MiB"  # noqa: E731
    modes = lambda rs: sorted({r["mode"] for r in rs}, key=lambda m: m != "default")  # noqa: E731
    for mode in modes(ttg):
        rs = [r for r in ttg if r["mode"] == mode]
        row(f"time to game, loopback, {mode_name(mode)}", rs, lambda r: r["ms"], ms, delta_ms)
    for rtt in sorted({r["rtt_ms"] for r in net}):
        for mode in modes(net):
            rs = [r for r in net if r["mode"] == mode and r["rtt_ms"] == rtt]
            judged = rtt in SANDBOX_RTT_TARGETS
            row(f"time to game, {rtt:.0f} ms round trip, {mode_name(mode)}", rs, lambda r: r["ms"], ms, delta_ms,
                f"shell − bare ≤ 1 RTT + {SANDBOX_EXTRA_MS:.0f} ms (+{rtt + SANDBOX_EXTRA_MS:.0f} ms)"
                if judged else "", (lambda sv, bv, rtt=rtt: sv - bv <= rtt + SANDBOX_EXTRA_MS) if judged else None)
    for mode in modes(ttg):
        rs = [r for r in ttg if r["mode"] == mode]
        for label, value in (("tree Pss", lambda r: r["memory"]["Pss"]),
                             ("tree Pss_Anon+Pss_Shmem", lambda r: r["memory"]["anon_shmem"])):
            row(f"{label}, {mode_name(mode)}", rs, value, mib, delta_mib, f"≤ {SANDBOX_MEMORY_TARGET:.2f}× bare",
                lambda sv, bv: sv / bv <= SANDBOX_MEMORY_TARGET)
    return t, verdicts


def cpu_split(rs):
    """Median CPU time each process had used by the game's load event."""
    out = []
    for prefix in ("quorvale", "WebKitWebProces", "WebKitNetworkPr"):
        vals = [sum(p["cpu_ms"] for p in r.get("cpu_to_load", []) if p["comm"].startswith(prefix)) for r in rs]
        out.append(f"{med(vals):.0f}" if vals and all(r.get("cpu_to_load") for r in rs) else "n/a")
    return " / ".join(out) + " ms"


def ablation(results):
    """Time to game and memory of the bare reference with parts of the shell added, against the
    bare reference of the same rounds."""
    runs = counted(results, "ttg")
    kinds = sorted({r["kind"] for r in runs if r["kind"].startswith("abl:")})
    if not kinds:
        return None
    mode = runs[0]["mode"]
    t = Table(["program", "time to game", "Δ median vs bare", "CPU to load: UI / web / network process",
               "tree Pss_Anon+Pss_Shmem", "Δ median vs bare"])
    bare = [r for r in runs if r["kind"] == "bare" and r["mode"] == mode]
    b_ms, b_mem = med([r["ms"] for r in bare]), med([r["memory"]["anon_shmem"] for r in bare])
    for kind in ["bare", *kinds, "shell"]:
        rs = [r for r in runs if r["kind"] == kind and r["mode"] == mode]
        m_ms, m_mem = med([r["ms"] for r in rs]), med([r["memory"]["anon_shmem"] for r in rs])
        name = {"bare": "bare (C)", "shell": "quorvale-test"}.get(kind, "bare + " + kind[4:].replace("+", " + "))
        t.add(f"{name} ({mode_name(mode)}, n={len(rs)})", spread([r["ms"] for r in rs], ms),
              f"{m_ms - b_ms:+.0f} ms", cpu_split(rs), spread([r["memory"]["anon_shmem"] for r in rs], mib),
              f"{(m_mem - b_mem) / 1024:+.1f} MiB")
    return t


def appimage_table(results):
    """The AppDir's AppRun against the same shipped program on the system's libraries
    (measure.py --appdir), per compositing mode; None without such runs."""
    runs = counted(results, "ttg")
    if not any(r["kind"] == "appdir" for r in runs):
        return None
    t = Table(["figure", "AppDir (AppRun)", "installed program", "ratio"])
    figures = [("time to game", lambda r: r["ms"], ms),
               ("tree Pss_Anon+Pss_Shmem", lambda r: r["memory"]["anon_shmem"], mib),
               ("CPU time of the tree up to load",
                lambda r: sum(p["cpu_ms"] for p in r.get("cpu_to_load", [])) or None, ms)]
    for mode in sorted({r["mode"] for r in runs}, key=lambda m: m != "default"):
        appdir = [r for r in runs if r["kind"] == "appdir" and r["mode"] == mode]
        installed = [r for r in runs if r["kind"] == "installed" and r["mode"] == mode]
        for label, value, fmt in figures:
            a, i = [value(r) for r in appdir], [value(r) for r in installed]
            ratio = med(a) / med(i) if med(a) is not None and med(i) else None
            t.add(f"{label} ({mode_name(mode)}, n={len(a)})", spread(a, fmt), spread(i, fmt), ratio_text(ratio))
    return t


def memory_breakdown(results):
    lines = []
    runs = counted(results, "ttg")
    for mode in sorted({r["mode"] for r in runs}, key=lambda m: m != "default"):
        for kind in ("shell", "bare", *sorted({r["kind"] for r in runs} - {"shell", "bare"})):
            rs = [r for r in runs if r["kind"] == kind and r["mode"] == mode]
            if not rs:
                continue
            by = {}
            for r in rs:
                for p in r["memory"]["processes"]:
                    name = "UI process" if p["comm"].startswith("quorvale") else p["comm"]
                    name = {"WebKitWebProces": "web process", "WebKitNetworkPr": "network process"}.get(name, name)
                    by.setdefault(name, []).append(p)
            parts = [f"{name} Pss {mib(med([p['Pss'] for p in ps]))}, anon+shmem "
                     f"{mib(med([p['Pss_Anon'] + p['Pss_Shmem'] for p in ps]))} (×{len(ps) / len(rs):.0f})"
                     for name, ps in sorted(by.items())]
            lines.append(f"- {kind}, {mode_name(mode)}: " + "; ".join(parts))
    return lines


def idle_rows(table, results):
    runs = counted(results, "idle")
    for kind, presence, discord, label in (
            ("shell", True, False, "shell process idle CPU, presence on (no Discord client)"),
            ("shell", True, True, "shell process idle CPU, presence on, Discord socket listening"),
            ("shell", False, False, "shell process idle CPU, presence off"),
            ("bare", False, False, "bare UI process idle CPU (reference)")):
        rs = [r for r in runs if r["kind"] == kind and r["presence"] == presence and bool(r.get("discord")) == discord]
        if not rs:
            continue
        pct = [r["core_percent"] for r in rs]
        ok = max(pct) <= 0.1
        table.add(f"{label} (n={len(rs)}, {rs[0]['seconds']:.0f} s)",
                  spread([r["cpu_ms"] for r in rs], lambda v: f"{v:.1f} ms"),
                  spread(pct, lambda v: f"{v:.3f} %"), "", "≤ 0.1 % of a core" if kind == "shell" else "",
                  verdict(ok) if kind == "shell" else "")


def idle_threads(results):
    lines = []
    for r in counted(results, "idle"):
        busiest = sorted(r["threads"].items(), key=lambda kv: -kv[1]["cpu_ms"])
        parts = [f"{n} {t['cpu_ms']:.2f} ms/{t['wakeups']} wakeups" for n, t in busiest
                 if t["cpu_ms"] >= 0.01 or t["wakeups"]]
        frames = (f" ({r['discord_frames']} frames sent to the Discord socket in {r['seconds']:.0f} s)"
                  if r.get("discord") else "")
        lines.append(f"- {r['kind']} presence {'on' if r['presence'] else 'off'}{frames}, round {r['round']}: "
                     + (", ".join(parts) or "nothing ran"))
    return lines


def bridge_rows(table, results):
    rs = counted(results, "bridge")
    if not rs:
        return
    calls = rs[0]["calls"]
    table.add(f"bridge round trip, median per call (n={len(rs)}×{calls})",
              spread([r["median_ms"] for r in rs], lambda v: f"{v:.3f} ms"), "", "", "≤ 0.5 ms",
              verdict(max(r["median_ms"] for r in rs) <= 0.5))
    table.add("bridge round trip, 99th percentile per call", spread([r["p99_ms"] for r in rs],
                                                                    lambda v: f"{v:.3f} ms"), "", "", "", "")
    table.add("bridge round trip, mean per call", spread([r["mean_ms"] for r in rs],
                                                         lambda v: f"{v:.3f} ms"), "", "", "", "")


def _num(v):
    return f"{v:,.0f}" if v >= 100 else f"{v:.3g}"


def hotpath_table(path):
    with open(path) as f:
        data = json.load(f)
    t = Table(["benchmark", "time per iteration", "CPU per iteration", "iterations", "extra"])
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        unit = b.get("time_unit", "ns")
        extra = []
        if "bytes_per_second" in b:
            extra.append(f"{b['bytes_per_second'] / (1 << 20):.0f} MiB/s")
        if "script_bytes" in b:
            extra.append(f"{b['script_bytes']:.0f} bytes")
        if b.get("error_occurred"):
            extra.append("error: " + b.get("error_message", ""))
        t.add(b["name"], f"{_num(b['real_time'])} {unit}", f"{_num(b['cpu_time'])} {unit}", b["iterations"],
              ", ".join(extra))
    ctx = data.get("context", {})
    return t, ctx


# --- plot ---------------------------------------------------------------------------------------

def svg_plot(results, path):
    """Times to the game per round, shell and bare, one panel per compositing mode. Hollow
    marks are the warm-up round, which the table leaves out."""
    runs = [r for r in results.get("ttg", []) if not r.get("failed")]
    modes = sorted({r["mode"] for r in runs}, key=lambda m: m != "default")
    if not modes:
        return False
    w, ph, top, left, right, gap = 640, 220, 70, 60, 20, 50
    h = top + len(modes) * (ph + gap)
    step = _nice_step(max(r["ms"] for r in runs) * 1.1)
    ymax = step * (int(max(r["ms"] for r in runs) * 1.05 // step) + 1)
    rounds = max(r["round"] for r in runs)
    colour = {"shell": "#c0392b", "bare": "#2471a3", "bare-off": "#7f8c8d"}
    kinds = [k for k in colour if any(r["kind"] == k for r in runs)]
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}" '
           'font-family="sans-serif" font-size="12">',
           f'<rect width="{w}" height="{h}" fill="#ffffff"/>',
           f'<text x="{left}" y="20" font-size="14">Time from spawn to the game page\'s load event, '
           'interleaved rounds</text>']
    for i, mode in enumerate(modes):
        y0 = top + i * (ph + gap)
        x = lambda rnd: left + (w - left - right) * (rnd + 0.5) / (rounds + 1)  # noqa: E731
        y = lambda v: y0 + ph - ph * v / ymax  # noqa: E731
        out.append(f'<text x="{left}" y="{y0 - 6}">{mode_name(mode)}</text>')
        out.append(f'<rect x="{left}" y="{y0}" width="{w - left - right}" height="{ph}" fill="none" stroke="#999"/>')
        v = 0
        while v <= ymax:
            out.append(f'<line x1="{left}" x2="{w - right}" y1="{y(v):.1f}" y2="{y(v):.1f}" stroke="#eee"/>')
            out.append(f'<text x="{left - 6}" y="{y(v) + 4:.1f}" text-anchor="end">{v:.0f}</text>')
            v += step
        for rnd in range(rounds + 1):
            out.append(f'<text x="{x(rnd):.1f}" y="{y0 + ph + 14}" text-anchor="middle">'
                       f'{"w" if rnd == 0 else rnd}</text>')
        for kind in kinds:
            pts = sorted((r["round"], r["ms"]) for r in runs if r["mode"] == mode and r["kind"] == kind)
            counted = [(a, b) for a, b in pts if a > 0]
            if len(counted) > 1:
                out.append('<polyline fill="none" stroke="%s" stroke-width="1.5" points="%s"/>' % (
                    colour[kind], " ".join(f"{x(a):.1f},{y(b):.1f}" for a, b in counted)))
            for a, b in pts:
                fill = "#ffffff" if a == 0 else colour[kind]
                out.append(f'<g><title>{kind} round {a}: {b:.0f} ms</title><circle cx="{x(a):.1f}" '
                           f'cy="{y(b):.1f}" r="4" fill="{fill}" stroke="{colour[kind]}"/></g>')
            m = med([b for a, b in counted])
            if m is not None:
                out.append(f'<line x1="{left}" x2="{w - right}" y1="{y(m):.1f}" y2="{y(m):.1f}" '
                           f'stroke="{colour[kind]}" stroke-dasharray="4 4"/>')
        out.append(f'<text x="{left - 45}" y="{y0 + ph / 2}" transform="rotate(-90 {left - 45} {y0 + ph / 2})" '
                   'text-anchor="middle">ms</text>')
    lx = left
    names = {"shell": "quorvale-test", "bare": "bare", "bare-off": "bare, sandbox off"}
    for j, kind in enumerate(kinds):
        out.append(f'<circle cx="{lx + j * 120}" cy="38" r="4" fill="{colour[kind]}"/>'
                   f'<text x="{lx + 8 + j * 120}" y="42">{names[kind]}</text>')
    out.append(f'<text x="{left}" y="{h - 8}" fill="#666">round (w: warm-up, hollow, not counted); '
               'dashed: median</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    return True


def _nice_step(span):
    for step in (50, 100, 200, 250, 500, 1000, 2000, 5000):
        if span / step <= 6:
            return step
    return 10000


# --- the whole report -----------------------------------------------------------------------

def build(results, hotpaths=None):
    md = ["# Quorvale Desktop benchmarks", ""]
    md.append(f"Run {results.get('started', '?')} – {results.get('finished', 'unfinished')} on "
              f"{results.get('nproc', '?')} cores. Load average before: {' '.join(results.get('load_before', []))}; "
              "after each scenario: " + "; ".join(f"{k} {' '.join(v)}" for k, v in results.get("load", {}).items())
              + ". Other work on the machine at the same time makes every figure noisier.")
    md.append("")
    md.append("Medians with [min–max] over the counted rounds; ratio = shell median / bare median. "
              f"Ratios within {NOISE:.0%} of the target count as met (run-to-run scatter). "
              "The file-backed part of Pss is split among every process on the machine that maps the same "
              "library or font, so tree Pss moves by tens of MiB with whatever else runs (the bare reference's "
              "too); Pss_Anon+Pss_Shmem and Rss do not.")
    md.append("")
    a = results.get("args", {})
    if "sandbox" in a:
        md.append(f"Programs run as `{a.get('user', 'root')}`. Sandbox " + (
            "on: the shell confines its web process as it decides to, the bare reference is confined as well "
            "(BARE_SANDBOX=1), so \"bare\" below is the confined bare reference unless a table says otherwise."
            if a["sandbox"] == "on" else "off: every program unconfined (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1)."))
        md.append("")
    if "protocol_note" in a:
        md.append("The shell starts " + (
            "as on every start but the first: its cache folder holds the protocol its previous start on the "
            "same server noted (`game-protocol`), which decides its early connections."
            if a["protocol_note"] == "noted" else
            "as on a first start: nothing noted of the server's protocol, so it warms connections for HTTP/1.1."))
        md.append("")
    t = Table(["figure", "quorvale-test", "bare reference", "ratio", "target", "verdict"])
    compare_rows(t, results, "ttg", "time to game", lambda r: r["ms"], ms)
    compare_rows(t, results, "ttg", "tree PSS", lambda r: r["memory"]["Pss"], mib)
    compare_rows(t, results, "ttg", "tree Pss_Anon+Pss_Shmem", lambda r: r["memory"]["anon_shmem"], mib)
    compare_rows(t, results, "ttg", "tree Rss (not shared out, so other programs cannot move it)",
                 lambda r: r["memory"].get("Rss") or None, mib, target="")
    compare_rows(t, results, "ttg", "CPU time of the tree up to load", lambda r: sum(
        p["cpu_ms"] for p in r.get("cpu_to_load", [])) or None, ms, target="")
    compare_rows(t, results, "render", "frames per second", lambda r: r["fps"], fps, target="no worse than bare",
                 higher_is_better=True)
    compare_rows(t, results, "render", "CPU ms per frame (tree + X)", lambda r: r["cpu_ms_per_frame"],
                 lambda v: f"{v:.2f} ms", target="no worse than bare")
    compare_rows(t, results, "render", "tree PSS, canvas page", lambda r: r["memory"]["Pss"], mib, target="")
    compare_rows(t, results, "render", "tree Pss_Anon+Pss_Shmem, canvas page",
                 lambda r: r["memory"]["anon_shmem"], mib, target="")
    idle_rows(t, results)
    bridge_rows(t, results)
    md.append(t.markdown())
    md.append("")
    failed = [r for k in ("ttg", "net", "render", "idle", "bridge") for r in results.get(k, []) if r.get("failed")]
    if failed:
        md += [f"{len(failed)} run(s) failed and are left out:", ""]
        md += [f"- {r['kind']} {r.get('mode', '')} round {r['round']}: {r['failed'].splitlines()[0]}" for r in failed]
        md.append("")
    sandbox, sandbox_verdicts = sandbox_table(results)
    if sandbox:
        md += ["## The sandbox: shell and bare reference both confined, and the bare reference unconfined", "",
               "The web process in WebKit's bubblewrap sandbox, the programs run by an ordinary user. "
               "\"shell on / bare on\" and \"shell on − bare on\" are the shell's own cost with the sandbox on; "
               "\"bare on − bare off\" is what the sandbox itself costs any WebKitGTK program (bwrap, its "
               "D-Bus proxy, the web process's start inside them). Targets: time to game within one round trip "
               f"+ {SANDBOX_EXTRA_MS:.0f} ms of the confined bare reference at "
               + " and ".join(f"{r:.0f}" for r in SANDBOX_RTT_TARGETS)
               + f" ms round trip; tree memory within {SANDBOX_MEMORY_TARGET:.2f}× of it. A run counts as confined "
               "when its web process has a mount namespace of its own (and, for the shell, its log says "
               "\"sandbox: on\"); the unconfined bare reference must share the program's. No verdict is given "
               "when any counted run was not as expected.", "", sandbox.markdown(), ""]
        missed = [label for label, v in sandbox_verdicts if v != "met"]
        md += [("Sandbox targets: **all met**." if not missed else
                "Sandbox targets: **not met**: " + "; ".join(missed) + "."), ""]
    contenders = contenders_table(results)
    if contenders:
        md += ["## Time to game: the shell against the bare view and Chromium, by server", "",
               "Through bench/relay.py, default compositing; from the spawn to the game page's `load` event "
               "(its navigation timing on the machine's clock). The goal: over HTTP/1.1 at or below the fastest "
               "peer, over HTTP/2 at most the launcher's probe (one round trip) behind it. Connections: the "
               "median number the relay accepted per start.", "", contenders.markdown(), ""]
        beacons = contenders_table(results, "ms")
        md += ["The same runs timed by the `load` beacon's arrival at the server instead. WebKit sends the "
               "beacon on a connection of its own (a new TCP and TLS set-up), Chromium on one it has, so this "
               "figure favours Chromium by about two round trips and is not the time to the game:", "",
               beacons.markdown(), "",
               "### One round of each, connection by connection", "",
               "Times in ms from the spawn. conn: the relay accepted the connection; tls: the client's "
               "second flight reached the relay (its handshake done); each request: its arrival at the "
               "server → the last bytes of its answer handed to the client.", ""] + timelines(results)
    results = net_h1(results)
    net = net_table(results)
    if net:
        md += ["## Time to game over an emulated network (bench/relay.py)", "",
               "Every chunk delayed by half the round trip each way, a new connection's first bytes by one "
               "round trip more (the TCP handshake). The shell's specified path costs one round trip more than "
               f"the bare view (the launcher's probe), hence the last column.", "", net.markdown(), ""]
    attr = attributions(results)
    if attr:
        md += ["## Start-up milestones (QUORVALE_TRACE=1), median ms from the spawn", ""] + attr
    abl = ablation(results)
    if abl:
        md += ["## The bare reference plus parts of the shell (quorvale-bench-ablate)", "", abl.markdown(), ""]
    appimage = appimage_table(results)
    if appimage:
        md += ["## The AppImage's start-up (measure.py --appdir)", "",
               "The AppDir's AppRun, with its bundled libraries, against the same shipped program built "
               "normally on the system's libraries; same harness, page and rounds. The image itself adds "
               "its squashfs mount on a player's machine, which an AppDir does not have.", "",
               appimage.markdown(), ""]
    phases = ttg_phases(results)
    if phases:
        md += ["## Where the time to the game goes (server's view)", ""] + phases + [""]
    mem = memory_breakdown(results)
    if mem:
        md += ["## Memory by process, a few seconds after load (medians)", ""] + mem + [""]
    threads = idle_threads(results)
    if threads:
        md += ["## Idle CPU and wake-ups by thread of the UI process", ""] + threads + [""]
    if counted(results, "bridge"):
        b = counted(results, "bridge")[0]
        md += [f"Bridge timings: performance.now() grain {b['grain_ms']:.3f} ms (page cross-origin isolated: "
               f"{b['isolated']}).", ""]
    if hotpaths:
        ht, ctx = hotpath_table(hotpaths)
        md += ["## Hot paths (Google Benchmark)", "",
               f"Load average at the time: {ctx.get('load_avg', '?')}.", "", ht.markdown(), ""]
    return "\n".join(md)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("results")
    p.add_argument("--hotpaths")
    p.add_argument("--out-dir")
    a = p.parse_args()
    with open(a.results) as f:
        results = json.load(f)
    hot = a.hotpaths if a.hotpaths and os.path.exists(a.hotpaths) else None
    text = build(results, hot)
    out_dir = a.out_dir or os.path.dirname(os.path.abspath(a.results))
    # The soak (bench/soak.py) is run on its own, for half an hour; its last report joins this one.
    soak = os.path.join(out_dir, "soak.md")
    if os.path.exists(soak):
        with open(soak) as f:
            text += "\n\n" + f.read().rstrip()
    with open(os.path.join(out_dir, "report.md"), "w") as f:
        f.write(text + "\n")
    if svg_plot(results, os.path.join(out_dir, "time-to-game.svg")):
        text += f"\n\nPlot: {os.path.join(out_dir, 'time-to-game.svg')}"
    print(text)
    print(f"\nReport: {os.path.join(out_dir, 'report.md')}", file=sys.stderr)


if __name__ == "__main__":
    main()
