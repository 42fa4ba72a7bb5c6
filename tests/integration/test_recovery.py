"""The web process ending under the game (SIGKILL here, as the kernel's OOM killer or a crash in
the engine would): the recovery page, the automatic reloads, at most two a minute, the fall-back
to safe rendering after two early ends, and the player's own reload after that. Everything is
observed through the game's server, the bridge and the program's log, not through pixels, so the
test runs in whatever session the harness provides."""

import os
import signal

import harness
from game_pages import page, reports, serve_reports, wait_report

# The game reports each start and whether the page bridge answers it.
GAME = r"""
report({kind: 'start'});
call('desk_presence', {on: false}).then((r) => report({kind: 'bridge', ok: r.ok}));
"""


def descendants(pid):
    """Every process below `pid`, with its command name."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(entry), name))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child[0])
    return out


class CrashRecovery(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")
        self.log_path = os.path.join(self.env.state_home, "com.quorvale.desktop", "quorvale.log")

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def kill_web_process(self, app):
        web = [pid for pid, name in descendants(app.pid) if name.startswith("WebKitWebProces")]
        self.assertTrue(web, "a web process to end")
        for pid in web:
            os.kill(pid, signal.SIGKILL)

    def test_the_game_comes_back_twice_then_waits_for_the_player(self):
        # gpu: the start-up choice is WebKit's default, so the fall-back to safe can be seen.
        app = self.start_app(env={"QUORVALE_UPDATE": "0", "QUORVALE_RENDERING": "gpu"})
        wait_report(self.env.https, lambda r: r.get("kind") == "bridge" and r["ok"], what="the game and its bridge")
        # A headless weston has no seat to type F5 into and takes no close request from outside.
        win = self.env.windows.wait_for(title="Quorvale") if self.session == "x11" else None

        for n in (1, 2):
            start = len(self.env.https.requests)
            self.kill_web_process(app)
            wait_report(self.env.https, lambda r: r.get("kind") == "bridge" and r["ok"], start=start,
                        what=f"the game back by itself, its bridge working, after end {n}")
        log = self.log()
        self.assertIn("rendering: gpu", log)
        self.assertEqual(log.count("crash recovery: reloading the game"), 2, log)
        self.assertIn("rendering: safe for the rest of this run", log)

        # A third end within the minute: the recovery page stays until the player reloads.
        start = len(self.env.https.requests)
        self.kill_web_process(app)
        harness.wait_until(lambda: "crash recovery: waiting for the player" in self.log(),
                           what="the recovery page waiting for the player")
        self.assertEqual([r for r in reports(self.env.https, start) if r.get("kind") == "start"], [])
        if win is None:
            app.signal(signal.SIGTERM)
            self.assertEqual(app.wait(), 0)
            return
        win.key("F5")
        wait_report(self.env.https, lambda r: r.get("kind") == "bridge" and r["ok"], start=start,
                    what="the game after F5 on the recovery page")
        win.close()
        self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    harness.main()
