#!/usr/bin/env python3
"""Where the soak's slow growth of the shell's memory goes: a game page that makes --calls
(32,000) bridge calls back to back (`desk_full_off`, which changes nothing in a window), in the
integration tests' throwaway environment, with the shell's anonymous resident memory read after
every --every (2,000) calls. Each message and its answer are JavaScript values in the UI
process's own JavaScript context, which its garbage collector frees only once enough have piled
up: the memory climbs for the first several thousand calls, then falls back and stays level. A
real leak would keep climbing. Not part of the tests or of CI.

    sudo python3 bench/bridge_heap.py --app build-bench/src/app/quorvale-test [--calls 32000]
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "integration"))

import harness  # noqa: E402
from harness import namespace  # noqa: E402

PAGE = """<!doctype html><title>Game</title><script>
addEventListener('load', async function () {
  for (var done = 0; done < %(calls)d; ) {
    for (var i = 0; i < %(every)d; i++, done++) await window.__desk.invoke('desk_full_off', {});
    await fetch('/step?done=' + done);
    await new Promise(function (r) { setTimeout(r, 1000); });
  }
});
</script>"""


def rss_anon_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--app", required=True)
    p.add_argument("--calls", type=int, default=32000)
    p.add_argument("--every", type=int, default=2000)
    args = p.parse_args()
    args.app = os.path.abspath(args.app)
    if not namespace.inside():
        namespace.reexec()
    with harness.Environment(name="bridge-heap") as env:
        env.https.route("/play", body=PAGE % {"calls": args.calls, "every": args.every}, content_type="text/html")
        env.https.route("/step", body="")
        os.makedirs(os.path.join(env.config_home, "com.quorvale.desktop"))
        with open(os.path.join(env.config_home, "com.quorvale.desktop", "window.json"), "w") as f:
            f.write('{"startFull":false,"width":1280,"height":800}')
        app = env.run([args.app], env={"QUORVALE_UPDATE": "0"}, name="quorvale-test")
        print("| bridge calls | shell RssAnon MiB |\n|---:|---:|")
        for step in range(args.calls // args.every):
            harness.wait_until(lambda: sum(r.path == "/step" for r in env.https.requests) > step, 600,
                               what=f"{(step + 1) * args.every} calls")
            time.sleep(0.5)  # the answer to the page's last call has been handed over
            print(f"| {(step + 1) * args.every} | {rss_anon_kb(app.pid) / 1024:.2f} |", flush=True)
        app.terminate()


if __name__ == "__main__":
    main()
