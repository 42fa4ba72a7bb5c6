"""What the benchmarks read from /proc: process trees, CPU time and proportional memory."""

import os

from harness import descendants

TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def tree(pid):
    """`pid` and every live process below it."""
    return [pid, *descendants(pid)]


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def cpu_ms(pid):
    """User plus system CPU time of the whole process (every thread, live or ended), in ms."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("utf-8", "replace")
    except OSError:
        return 0.0
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) * TICK_MS  # utime, stime


def tree_cpu_ms(pids):
    return sum(cpu_ms(p) for p in pids)


def threads(pid):
    """{tid: (name, cpu_ns, context switches)} for the live threads of `pid`. The scheduler's
    per-thread run time is in nanoseconds, finer than the clock ticks of /proc/PID/stat, which
    matters for a process that should hardly run at all."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/comm") as f:
                name = f.read().strip()
            with open(f"{base}/schedstat") as f:
                run_ns = int(f.read().split()[0])
            switches = 0
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except (OSError, ValueError, IndexError):
            continue
        out[int(tid)] = (name, run_ns, switches)
    return out


def smaps_rollup(pid):
    """{field: kB} from /proc/PID/smaps_rollup (Pss, Pss_Anon, Pss_File, Pss_Shmem, Rss, ...)."""
    out = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[-1] == "kB":
                    out[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return out


def start_ticks(pid):
    """When the process started, in clock ticks since boot."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("utf-8", "replace")
        return int(stat[stat.rfind(")") + 2:].split()[19])
    except (OSError, ValueError, IndexError):
        return None


def tree_memory(pid):
    """Proportional set size of the whole tree in kB, with its anonymous and shared-memory part,
    and the same per process with its start time after `pid`'s (ms, clock-tick grain): a web
    process started late was spawned by a navigation, not at launch."""
    total = {"Pss": 0, "Pss_Anon": 0, "Pss_Shmem": 0, "Pss_File": 0, "Rss": 0}
    procs = []
    root_start = start_ticks(pid)
    for p in tree(pid):
        m = smaps_rollup(p)
        if not m:
            continue
        for k in total:
            total[k] += m.get(k, 0)
        started = start_ticks(p)
        procs.append({"pid": p, "comm": comm(p), **{k: m.get(k, 0) for k in total},
                      "start_ms": (started - root_start) * TICK_MS if None not in (started, root_start) else None})
    total["anon_shmem"] = total["Pss_Anon"] + total["Pss_Shmem"]
    total["processes"] = procs
    return total
