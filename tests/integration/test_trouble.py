"""A page of the window that cannot be loaded mid-game: the program's own page in its place, in
the player's language, and the game back by itself once its server answers again.

The game loads, the server stops (every connection refused, as when the Wi-Fi drops or the
server is down), and the game moves to another page: the trouble page shows, and when the server
listens again the page that failed loads again, without a key. F5 on the trouble page goes
through the launcher as everywhere. A server whose certificate is not trusted gets the
certificate text and its page never loads. A navigation that the policy ignored and one that a
newer navigation replaced show nothing. What the page shows is read through the log, the
server's requests, its heading on the accessibility bus (the language) and screenshots kept with
the artifacts (a person looks at them)."""

import concurrent.futures
import os
import subprocess
import time

import harness
from game_pages import log_path, page, program_log, serve_reports, wait_report, write_state

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
# The program on the accessibility bus, where the page's text is read.
READABLE = {"NO_AT_BRIDGE": None}
OFFLINE_HEADING = {"th": "เชื่อมต่อเกมไม่ได้", "en": "Cannot reach the game"}
WINDOWED = '{"startFull":false,"width":1000,"height":700,"lang":"%s"}'

# Keys the test presses on the game page; each moves the game somewhere.
GAME = r"""
const AUTO = false;
document.addEventListener('keydown', (e) => {
  if (e.key === 'n') location.href = '/next';
  if (e.key === 'c') location.href = 'https://game.localhost:8443/untrusted';
  if (e.key === 'o') location.href = 'https://outside.localhost/elsewhere';
  if (e.key === 'r') { location.href = '/slow'; setTimeout(() => { location.href = '/replaced'; }, 300); }
});
// Under any display server: the game moves on by itself a moment after its first page.
if (AUTO && location.pathname === '/play') setTimeout(() => { location.href = '/next'; }, 2500);
report({kind: 'ready', at: location.pathname});
"""


class TroublePage(harness.GuiTestCase):
    extra_hostnames = ("outside.localhost",)

    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        for path in ("/play", "/next", "/replaced"):
            self.env.https.route(path, body=page(GAME), content_type="text/html")
        self.env.https.route("/slow", body=page(GAME), content_type="text/html", delay=5)

    def start_game(self, lang="th", env=None):
        write_state(self.env, WINDOWED % lang)
        start = len(self.env.https.requests)
        app = self.start_app(env={**NO_UPDATE, **(env or {})})
        win = self.env.windows.wait_for(pid=app.pid, title="Quorvale") if self.session == "x11" else None
        wait_report(self.env.https, lambda r: r.get("kind") == "ready", start=start, what="the game")
        return app, win

    def needs_keys(self):
        if self.session != "x11":
            self.skipTest("a headless weston has no seat to type into")

    def keep_screenshot(self, name):
        where = os.environ.get("QV_ARTIFACTS_DIR")
        if where:
            os.makedirs(where, exist_ok=True)
            self.env.screenshot(os.path.join(where, f"{name}-{self.session}.png"))

    def test_the_game_comes_back_by_itself_in_either_language(self):
        self.env.https.route("/play", body=page(GAME.replace("const AUTO = false;", "const AUTO = true;")),
                             content_type="text/html")
        for lang in ("th", "en"):
            with self.subTest(lang=lang):
                self.env.https.start()
                app, _ = self.start_game(lang, env=READABLE)
                try:
                    self.comes_back(lang)
                finally:
                    app.terminate()
                    os.remove(log_path(self.env))

    def comes_back(self, lang):
        self.env.https.stop()  # before the game moves on to /next
        harness.wait_until(lambda: "page load failed (no connection): game.localhost/next" in program_log(self.env),
                           what="the failure in the log")
        # Read while the probes fail, so that the server's absence lasts no longer than without it.
        with concurrent.futures.ThreadPoolExecutor(1) as reader:
            heading = reader.submit(self.trouble_heading)
            time.sleep(1)  # drawn
            self.keep_screenshot(f"trouble-offline-{lang}")
            # Not back while the server is away: the probes fail and back off.
            time.sleep(3)
            self.assertNotIn("back after a failed load", program_log(self.env))
            self.assertEqual(heading.result(), OFFLINE_HEADING[lang])
        start = len(self.env.https.requests)
        self.env.https.start()
        back = time.monotonic()
        wait_report(self.env.https, lambda r: r.get("at") == "/next", start=start, timeout=10,
                    what="the failed page loaded again by itself")
        self.assertLess(time.monotonic() - back, 10.5)
        self.assertIn("back after a failed load: game.localhost/next", program_log(self.env))

    def trouble_heading(self):
        """The heading of the trouble page, as a screen reader reads it."""
        nodes = harness.wait_accessible(
            self.env, lambda n: any(x.get("role") == "heading" for x in n), "the trouble page's heading")
        return [x["name"] for x in nodes if x.get("role") == "heading"][0]

    def test_f5_on_the_trouble_page_goes_through_the_launcher(self):
        self.needs_keys()
        app, win = self.start_game()
        self.env.https.stop()
        win.key("n")
        harness.wait_until(lambda: "page load failed" in program_log(self.env), what="the trouble page")
        start = len(self.env.https.requests)
        self.env.https.start()
        win.key("F5")
        # The launcher's probe, then the start address: not the page that failed.
        wait_report(self.env.https, lambda r: r.get("at") == "/play", start=start, what="the game from the launcher")

    def test_an_untrusted_certificate_never_loads_the_page(self):
        self.needs_keys()
        tls = os.path.join(self.env.root, "untrusted")
        os.makedirs(tls)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{tls}/key.pem",
                        "-out", f"{tls}/cert.pem", "-days", "1", "-subj", "/CN=game.localhost",
                        "-addext", "subjectAltName=DNS:game.localhost"], check=True, capture_output=True)
        server = self.env.run(["openssl", "s_server", "-accept", "8443", "-cert", f"{tls}/cert.pem",
                               "-key", f"{tls}/key.pem", "-www", "-quiet"], name="untrusted-server")
        app, win = self.start_game("en")
        win.key("c")
        harness.wait_until(lambda: "page load failed (certificate not trusted): game.localhost/untrusted"
                           in program_log(self.env), what="the certificate failure")
        time.sleep(3)  # probes run and fail: the page that failed never loads
        self.keep_screenshot("trouble-certificate-en")
        self.assertEqual(program_log(self.env).count("page load failed"), 1)
        self.assertNotIn("back after a failed load", program_log(self.env))
        self.assertEqual(server.returncode, None)

    def test_ignored_and_replaced_navigations_show_nothing(self):
        self.needs_keys()
        app, win = self.start_game()
        win.key("o")  # the policy sends it to the browser; the game stays
        self.env.wait_for_opened_url("https://outside.localhost/elsewhere")
        start = len(self.env.https.requests)
        win.key("r")  # /slow, replaced by /replaced before it answers
        wait_report(self.env.https, lambda r: r.get("at") == "/replaced", start=start, what="the newer navigation")
        time.sleep(1)
        self.assertNotIn("page load failed", program_log(self.env))


if __name__ == "__main__":
    harness.main()
