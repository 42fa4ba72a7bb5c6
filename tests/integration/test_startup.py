"""Start-up of the real program: the first window, the remembered window state, the single
instance, the fatal starts and the website data that must survive a restart.

Geometry: the harness reports the inner (client) area; the program saves and restores the
position of the window as the window system reports it, which is the frame's top-left corner.
So a saved x, y is compared with the client position minus the left and top frame extents.
"""

import json
import os
import re
import signal
import time
import urllib.parse

import harness
from game_pages import (SIGNED_IN_COOKIES, SIGNED_IN_STORAGE, cookies, read_state, saved_text, serve_signed_in_game,
                        state_path, state_text, write_state)

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
# Generous for a loaded two-core machine; QV_TIMEOUT_SCALE stretches them further.
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 60

GAME_PAGE = ("<!doctype html><title>The game</title><body style='background:#20303a'>game"
             "<script>fetch('/loaded')</script>")

KEYS = ("x", "y", "width", "height", "maximized", "fullscreen", "startFull", "lang")





# An unusable window.json is a first start: full screen, with the configured size, centred, as
# the window to come back to.
FIRST_START_CLOSED_IN_FULL_SCREEN = saved_text(320, 140, 1280, 800, fullscreen=True)


def frame_origin(win):
    """Where the window system places the window: the client area minus the decorations."""
    g = win.geometry
    left, _right, top, _bottom = win.frame_extents
    return g.x - left, g.y - top


class StartupTest(harness.GuiTestCase):

    def setUp(self):
        super().setUp()
        self.env.https.route("/play", body=GAME_PAGE, content_type="text/html")
        self.env.https.route("/loaded", body="")

    # --- helpers ------------------------------------------------------------------------------
    def launch(self, state=None, name=None):
        if state is not None:
            write_state(self.env, state)
        app = self.start_app(env=NO_UPDATE, name=name)
        win = self.env.windows.wait_for(pid=app.pid, timeout=WINDOW_TIMEOUT)
        return app, win

    def close(self, app, win):
        """A close request, as the close button makes; the program must end with status 0."""
        win.close()
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.tail())
        self.env.windows.wait_gone(win)

    def centred(self, width, height):
        sw, sh = self.env.windows.screen_size()
        return (sw - width) // 2, (sh - height) // 2

    def wait_full_screen(self, win):
        screen = self.env.windows.screen_size()
        win.wait(lambda w: w.is_fullscreen and (w.geometry.width, w.geometry.height) == screen,
                 timeout=WINDOW_TIMEOUT, what=lambda: f"full screen (state {win.state}, {win.geometry})")

    # --- first start --------------------------------------------------------------------------
    def test_first_start_is_full_screen_and_leaves_it_at_the_configured_size_centred(self):
        self.assertFalse(os.path.exists(state_path(self.env)))
        app, win = self.launch()
        self.wait_full_screen(win)
        self.assertEqual(win.title, "Quorvale")
        # The game page has replaced the launcher, and the title is still the product's name.
        self.env.https.wait_for_request(path="/loaded", host="game.localhost", timeout=WINDOW_TIMEOUT)
        self.assertEqual(win.title, "Quorvale")

        win.key("F11")
        win.wait(lambda w: not w.is_fullscreen and (w.geometry.width, w.geometry.height) == (1280, 800),
                 timeout=WINDOW_TIMEOUT, what=lambda: f"a 1280x800 window (state {win.state}, {win.geometry})")
        self.assertFalse(win.is_maximized)
        self.assertEqual(frame_origin(win), self.centred(1280, 800))
        self.assertEqual(win.title, "Quorvale")

        self.close(app, win)
        x, y = self.centred(1280, 800)
        self.assertEqual((x, y), (320, 140))  # the 1920x1080 screen of the harness
        self.assertEqual(state_text(self.env), saved_text(x, y, 1280, 800))

    def test_closing_in_full_screen_on_a_first_start_writes_every_key(self):
        app, win = self.launch()
        self.wait_full_screen(win)
        self.close(app, win)
        text = state_text(self.env)
        self.assertEqual(list(json.loads(text)), list(KEYS))
        # The window was never shown in its normal state, but start-up recorded the one it opens
        # with (configured size, centred), so the next start can restore full screen.
        saved = json.loads(text)
        self.assertEqual((saved["width"], saved["height"], saved["fullscreen"]), (1280.0, 800.0, True), text)
        self.assertEqual(text, FIRST_START_CLOSED_IN_FULL_SCREEN)

    def test_a_termination_signal_saves_like_a_close(self):
        # A logout or `kill` must not lose what the player arranged.
        app, win = self.launch(state={"startFull": False, "width": 1000, "height": 700})
        win.wait(lambda w: not w.is_fullscreen and (w.geometry.width, w.geometry.height) == (1000, 700),
                 timeout=WINDOW_TIMEOUT, what="the restored window")
        win.set_maximized(True)
        win.wait(lambda w: w.is_maximized, timeout=WINDOW_TIMEOUT, what="maximised")
        app.signal(signal.SIGTERM)
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.tail())
        saved = read_state(self.env)
        self.assertEqual((saved["maximized"], saved["width"], saved["height"], saved["startFull"]),
                         (True, 1000.0, 700.0, False))

    # --- the remembered state -----------------------------------------------------------------
    def test_saved_window_state_is_sanitised_and_restored(self):
        on_screen = {"x": 100, "y": 60, "width": 1000, "height": 700}
        cases = [
            # name, window.json, mode ("normal", "maximized", "full"), inner size, frame origin
            # (None: centred), the exact file after an immediate close.
            ("too small: raised to the minimum size",
             {"width": 300, "height": 200, "startFull": False},
             "normal", (800, 500), None, saved_text(560, 290, 800, 500, start_full=False, lang="th")),
            ("position off every monitor: dropped, size kept",
             {"x": 5000, "y": 5000, "width": 1000, "height": 700, "startFull": False},
             "normal", (1000, 700), None, saved_text(460, 190, 1000, 700, start_full=False, lang="th")),
            ("position on screen: kept",
             {**on_screen, "startFull": False, "lang": "en"},
             "normal", (1000, 700), (100, 60), saved_text(100, 60, 1000, 700, start_full=False, lang="en")),
            ("width null: the geometry and both modes are discarded",
             {"width": None, "height": 700, "maximized": True, "fullscreen": True, "startFull": False},
             "normal", (1280, 800), None, saved_text(320, 140, 1280, 800, start_full=False, lang="th")),
            ("maximized, not full screen",
             {**on_screen, "maximized": True, "fullscreen": False, "startFull": False},
             "maximized", None, None,
             saved_text(100, 60, 1000, 700, maximized=True, start_full=False, lang="th")),
            ("full screen without the start-full preference",
             {"width": 1000, "height": 700, "fullscreen": True, "startFull": False},
             "full", None, None, saved_text(460, 190, 1000, 700, fullscreen=True, start_full=False, lang="th")),
            ("lang null: the whole file is unusable",
             {**on_screen, "startFull": False, "lang": None},
             "full", None, None, FIRST_START_CLOSED_IN_FULL_SCREEN),
            ("text after the object: unusable",
             json.dumps({**on_screen, "startFull": False}) + " x",
             "full", None, None, FIRST_START_CLOSED_IN_FULL_SCREEN),
            ("duplicate member: unusable",
             '{"width":1000,"height":700,"startFull":false,"startFull":false}',
             "full", None, None, FIRST_START_CLOSED_IN_FULL_SCREEN),
        ]
        screen = self.env.windows.screen_size()

        def observed(win):
            if win.is_fullscreen:
                size = (win.geometry.width, win.geometry.height)
                return ("full", None, None) if size == screen else ("full?", size, None)
            if win.is_maximized:
                return ("maximized", None, None)
            g = win.geometry
            return ("normal", (g.width, g.height), frame_origin(win))

        for name, content, mode, size, origin, after_close in cases:
            with self.subTest(name):
                app, win = self.launch(content)
                try:
                    if mode == "normal":
                        want = ("normal", size, origin or self.centred(*size))
                    else:
                        want = (mode, None, None)
                    try:
                        win.wait(lambda w: observed(w) == want, timeout=WINDOW_TIMEOUT)
                    except TimeoutError:
                        pass  # reported by the comparison below
                    self.assertEqual(observed(win), want)
                    self.close(app, win)
                    self.assertEqual(state_text(self.env), after_close)
                finally:
                    if app.running:
                        app.kill()

    def test_closing_in_full_screen_keeps_the_geometry_from_before(self):
        app, win = self.launch({"x": 100, "y": 60, "width": 1000, "height": 700, "startFull": False})
        win.wait(lambda w: frame_origin(w) == (100, 60), timeout=WINDOW_TIMEOUT)
        win.key("F11")
        self.wait_full_screen(win)
        self.close(app, win)
        self.assertEqual(state_text(self.env),
                         saved_text(100, 60, 1000, 700, fullscreen=True, start_full=False, lang="th"))

        # Full screen again at the next start, and back at the same place when leaving it.
        app, win = self.launch()
        self.wait_full_screen(win)
        win.key("F11")
        win.wait(lambda w: not w.is_fullscreen and (w.geometry.width, w.geometry.height) == (1000, 700),
                 timeout=WINDOW_TIMEOUT, what=lambda: f"the saved size (state {win.state}, {win.geometry})")
        self.assertEqual(frame_origin(win), (100, 60))
        self.close(app, win)

    # --- one instance -------------------------------------------------------------------------
    def test_second_start_brings_the_running_window_forward_and_ends(self):
        first, win = self.launch({"x": 100, "y": 60, "width": 1000, "height": 700, "startFull": False},
                                 name="first")
        win.wait(lambda w: w.is_active, timeout=WINDOW_TIMEOUT)
        win.minimize()
        win.wait(lambda w: w.is_hidden, what="the window minimised")
        self.assertNotEqual(self.env.windows.active(), win)

        second = self.start_app(env=NO_UPDATE, name="second")
        self.assertEqual(second.wait(EXIT_TIMEOUT), 0, second.tail())
        win.wait(lambda w: not w.is_hidden and w.is_mapped and w.is_active, timeout=WINDOW_TIMEOUT,
                 what=lambda: f"the first window forward again (state {win.state})")
        self.assertTrue(first.running)
        self.assertEqual(self.env.windows.find(pid=second.pid), [])
        self.assertEqual(self.env.windows.find(title="Quorvale"), [win])
        self.close(first, win)

    def test_second_start_hands_its_activation_token_to_the_window(self):
        # The token a launcher gives the second start reaches the running window, which is
        # presented with it; under X11 it is the window's startup id. Without a token, or with
        # one that is not printable ASCII, nothing is set and the window still comes forward.
        first, win = self.launch({"x": 100, "y": 60, "width": 1000, "height": 700, "startFull": False},
                                 name="first")
        win.wait(lambda w: w.is_active, timeout=WINDOW_TIMEOUT)
        cases = [
            # name, the second start's environment, the window's startup id afterwards
            ("no token", {}, None),
            ("not a token: a line break", {"DESKTOP_STARTUP_ID": "qv\nlauncher"}, None),
            ("X11 startup id", {"DESKTOP_STARTUP_ID": "qv-launcher/quorvale/7-0-host_TIME4242"},
             "qv-launcher/quorvale/7-0-host_TIME4242"),
            ("the Wayland variable is preferred",
             {"XDG_ACTIVATION_TOKEN": "qv-token-2", "DESKTOP_STARTUP_ID": "qv-other_TIME1"}, "qv-token-2"),
        ]
        # In this order: a startup id, once set, stays until the next one replaces it.
        for n, (name, extra, startup_id) in enumerate(cases):
            with self.subTest(name):
                win.minimize()
                win.wait(lambda w: w.is_hidden, what="the window minimised")
                second = self.start_app(env={**NO_UPDATE, **extra}, name=f"second-{n}")
                self.assertEqual(second.wait(EXIT_TIMEOUT), 0, second.tail())
                win.wait(lambda w: not w.is_hidden and w.is_mapped, timeout=WINDOW_TIMEOUT,
                         what=lambda: f"the window forward again (state {win.state})")
                value = win._prop("_NET_STARTUP_ID")
                self.assertEqual(value, None if startup_id is None else f'"{startup_id}"')
        self.close(first, win)

    def test_second_start_with_a_token_still_reaches_an_older_running_instance(self):
        # An older version serves only ExecuteCallback: the added call with the token fails, and
        # the second start falls back to ExecuteCallback with its arguments and folder.
        bus_name = "com.quorvale.desktop.SingleInstance"
        old = self.env.run([self.program_path("QV_OLD_INSTANCE"), bus_name, "/com/quorvale/desktop/SingleInstance"],
                           name="old-instance")
        old.wait_for_output(r"^ready$", stream="stdout")
        second = self.start_app(env={**NO_UPDATE, "XDG_ACTIVATION_TOKEN": "qv-token-9"},
                                args=("--from-launcher",), name="second")
        self.assertEqual(second.wait(EXIT_TIMEOUT), 0, second.tail())
        calls = old.stdout().splitlines()[1:]
        self.assertEqual(calls, [f"org.SingleInstance.DBus.ExecuteCallback "
                                 f"([{second.argv[0]!r}, '--from-launcher'], {self.env.home!r})"])

    def test_second_start_from_the_appimage_sends_the_players_folder(self):
        # AppRun changes into the AppDir and records the player's folder: that folder is the one
        # a running instance hears of. A folder or argument that is not UTF-8 is sent with its
        # invalid bytes replaced, as a D-Bus string must be.
        bus_name = "com.quorvale.desktop.SingleInstance"
        old = self.env.run([self.program_path("QV_OLD_INSTANCE"), bus_name, "/com/quorvale/desktop/SingleInstance"],
                           name="old-instance")
        old.wait_for_output(r"^ready$", stream="stdout")
        cases = [("/home/player/My Games", "--x", "/home/player/My Games", "--x"),
                 ("/home/player/d\udcffe", "a\udcfeb", "/home/player/d\ufffde", "a\ufffdb")]
        for n, (folder, arg, sent_folder, sent_arg) in enumerate(cases):
            with self.subTest(folder=folder):
                second = self.start_app(env={**NO_UPDATE, "QUORVALE_HOST_ENV": "PWD", "QUORVALE_HOST_CWD": folder},
                                        args=(arg,), name=f"second-{n}")
                self.assertEqual(second.wait(EXIT_TIMEOUT), 0, second.tail())
                harness.wait_until(lambda: len(old.stdout().splitlines()) > n + 1, what="the call")
                self.assertEqual(old.stdout().splitlines()[n + 1],
                                 f"org.SingleInstance.DBus.ExecuteCallback ([{second.argv[0]!r}, {sent_arg!r}], "
                                 f"{sent_folder!r})")

    # --- start-up trace -----------------------------------------------------------------------
    def test_trace_marks_every_start_up_milestone_on_one_clock(self):
        """QUORVALE_TRACE=1: one line per milestone on stderr, the launcher's own marks (taken on
        the page's clock) moved onto the program's monotonic clock, so the benchmark can lay
        them side by side."""
        t0 = time.monotonic() * 1000
        app = self.start_app(env={**NO_UPDATE, "QUORVALE_TRACE": "1"})
        app.wait_for_output(r"(?m)^quorvale-trace game-loaded ", timeout=WINDOW_TIMEOUT)
        t1 = time.monotonic() * 1000
        at = {}
        for name, ms in re.findall(r"(?m)^quorvale-trace ([a-z:-]+) ([0-9]+\.[0-9]{3})$", app.stderr()):
            at.setdefault(name, float(ms))
        native = ["process-start", "gtk-ready", "single-instance-answer", "web-context-ready",
                  "page-navigation-started", "launcher-served", "page-committed", "game-navigation-started",
                  "game-committed", "game-loaded"]
        page = ["launcher-script-running", "desk-boot-answered", "probe-sent", "probe-answered"]
        self.assertEqual([n for n in native + page if n not in at], [], app.stderr())
        # One thread and one clock: in the order they happen.
        for a, b in zip(native, native[1:]):
            self.assertLessEqual(at[a], at[b], (a, b, at))
        # The page's clock has a coarse grain: marks of one moment may share a time.
        for a, b in zip(page, page[1:]):
            self.assertLessEqual(at[a], at[b], (a, b, at))
        # The page's marks, after the clock change, fall between the launcher's arrival and the
        # game's navigation (a few ms of slack for the two clocks being read one after the other).
        self.assertLessEqual(at["launcher-served"] - 5, at["launcher-script-running"], at)
        self.assertLessEqual(at["probe-answered"], at["game-navigation-started"] + 5, at)
        self.assertTrue(t0 <= at["process-start"] and at["game-loaded"] <= t1, (t0, t1, at))

    # --- starts that cannot go on -------------------------------------------------------------
    def test_fatal_starts_print_their_message_and_fail_without_a_window(self):
        cases = [
            # name, program variable, environment, stderr pattern
            ("configuration document without a required member", "QV_APP_BADCFG", {},
             r"\Adesktop/app\.json\b.*`?authInWindow`?.*\bline \d+ column \d+"),
            ("no display", "QV_APP", {"DISPLAY": None, "WAYLAND_DISPLAY": None},
             r"\AFailed to initialize gtk backend!\n\Z"),
        ]
        for name, var, extra, pattern in cases:
            with self.subTest(name):
                app = self.start_app(env={**NO_UPDATE, **extra}, var=var)
                code = app.wait(EXIT_TIMEOUT)
                self.assertNotEqual(code, 0)
                self.assertRegex(app.stderr(), pattern)
                self.assertEqual(self.env.windows.find(title="Quorvale"), [])
                self.assertFalse(os.path.exists(state_path(self.env)))

    # --- website data -------------------------------------------------------------------------
    def test_cookies_and_local_storage_survive_a_close(self):
        self.check_website_data_survives(lambda app, win: self.close(app, win))

    def test_cookies_and_local_storage_survive_a_termination_signal(self):
        def terminate(app, _win):
            app.signal(signal.SIGTERM)  # a logout: the process ends without the window closing
            self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.tail())
        self.check_website_data_survives(terminate)

    def check_website_data_survives(self, end):
        """The program is ended the moment the signed-in page has its cookies and local storage;
        the next start must still send and read all three."""
        https = self.env.https
        serve_signed_in_game(https)

        app, win = self.launch()
        stored = https.wait_for_request(path="/stored", timeout=WINDOW_TIMEOUT)
        # The first run really had both values in place before it ended.
        self.assertEqual(urllib.parse.parse_qs(stored.query)["ls"], [SIGNED_IN_STORAGE])
        self.assertEqual(cookies(stored.header("cookie")), SIGNED_IN_COOKIES)
        end(app, win)
        self.assertEqual(https.find_requests(path="/report"), [])

        n = len(https.requests)
        app, win = self.launch()
        report = https.wait_for_request(path="/report", start=n, timeout=WINDOW_TIMEOUT)
        query = urllib.parse.parse_qs(report.query)
        self.assertEqual(query["ls"], [SIGNED_IN_STORAGE])
        self.assertEqual(cookies(query["cookie"][0]), {"page": "from-script"}, "HttpOnly stays out of the page")
        self.assertEqual(cookies(report.header("cookie")), SIGNED_IN_COOKIES)
        self.close(app, win)


if __name__ == "__main__":
    harness.main()
