"""The web process ending under the game (SIGKILL here, as the kernel's OOM killer or a crash in
the engine would): the recovery page, the automatic reloads, at most two a minute, the fall-back
to safe rendering after two early ends, and the player's own reload after that. Everything is
observed through the game's server, the bridge and the program's log, not through pixels, so the
test runs in whatever session the harness provides."""

import os
import signal

import harness
from game_pages import page, program_log, reports, serve_reports, wait_report

# The game reports each start and whether the page bridge answers it.
GAME = r"""
report({kind: 'start'});
call('desk_presence', {on: false}).then((r) => report({kind: 'bridge', ok: r.ok}));
"""


class CrashRecovery(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")

    def kill_web_process(self, app):
        web = harness.web_processes(app.pid)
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
        log = program_log(self.env)
        self.assertIn("rendering: gpu", log)
        self.assertEqual(log.count("crash recovery: reloading the game"), 2, log)
        self.assertIn("rendering: safe for the rest of this run", log)

        # A third end within the minute: the recovery page stays until the player reloads.
        start = len(self.env.https.requests)
        self.kill_web_process(app)
        harness.wait_until(lambda: "crash recovery: waiting for the player" in program_log(self.env),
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
