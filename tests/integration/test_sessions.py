"""The window in the player's session as it is: the same tests run under X11 (Xvfb and openbox)
and Wayland (headless weston), each at scale 1 and 2 (QV_SESSION, QV_SCALE; see CMakeLists.txt).

Nothing here asks the window system about the window: a Wayland compositor answers no outside
questions. The game page reports what it sees (its size in CSS pixels, the device pixel ratio),
and the saved window.json tells the rest. Sizes are logical pixels in both, whatever the scale.

X11-only, in test_startup.py and test_shortcuts.py: keys (F11, Alt+Enter, Esc, a lone Alt) need
a seat to type into, which a headless weston does not have; moving, maximising, minimising and
closing the window from outside need a window manager that takes such requests from other
programs, which weston does not. So under Wayland the program is ended with SIGTERM, which saves
like a close; the close button's path is tested here under X11. The web process's crash
recovery runs under Wayland as well (test_recovery.py, gui_recovery_wayland), without the
player's F5 at its end.
"""

import json
import os
import re
import signal

import harness
from game_pages import page, read_state, reports, saved_text, serve_reports, state_text, wait_report, write_state

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 60

# A colour no launcher, shell or compositor background has, to find the page on a screenshot.
GAME_COLOUR = "#c83cb4"

SIZE_REPORTER = r"""
function sizes(kind) {
  report({kind: kind, w: innerWidth, h: innerHeight, dpr: devicePixelRatio});
}
sizes('loaded');
addEventListener('resize', () => sizes('resized'));
"""




class SessionWindowTest(harness.GuiTestCase):

    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(SIZE_REPORTER, background=GAME_COLOUR), content_type="text/html")

    # --- helpers ------------------------------------------------------------------------------
    def launch(self, state=None):
        if state is not None:
            write_state(self.env, state)
        return self.start_app(env=NO_UPDATE)

    def page_sees(self, width, height, start=0):
        """Wait until the game page reports this size in CSS pixels; return that report."""
        try:
            return wait_report(self.env.https, lambda r: (r["w"], r["h"]) == (width, height), start=start,
                               timeout=WINDOW_TIMEOUT, what=f"the page at {width}x{height}")
        except TimeoutError:
            seen = [(r["w"], r["h"], r["dpr"]) for r in reports(self.env.https, start)]
            self.fail(f"the page never saw {width}x{height}; it saw (w, h, dpr) {seen}")

    def end(self, app, how):
        """End the program the way `how` names; it must exit with status 0 after saving."""
        if how == "close":
            win = self.env.windows.wait_for(pid=app.pid, timeout=WINDOW_TIMEOUT)
            win.close()
        else:
            app.signal(signal.SIGTERM)
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.tail())

    def endings(self):
        # The close button needs a window manager that takes requests from other programs.
        return ("close", "SIGTERM") if self.session == "x11" else ("SIGTERM",)

    def centred(self, width, height):
        """Where the program centres a window under X11; Wayland keeps no position."""
        if self.session != "x11":
            return None, None
        sw, sh = self.screen
        return (sw - width) // 2, (sh - height) // 2

    def screen_colour_at(self, x, y):
        """The colour of one logical pixel of the screen, as #rrggbb."""
        shot = self.env.screenshot(os.path.join(self.env.log_dir, f"shot-{x}-{y}.png"))
        px, py = x * self.scale, y * self.scale
        out = self.env.check_output(["convert", shot, "-crop", f"1x1+{px}+{py}", "-depth", "8", "txt:-"])
        match = re.search(r"#([0-9A-Fa-f]{6})", out)
        return "#" + match.group(1).lower() if match else out

    # --- tests --------------------------------------------------------------------------------
    def test_first_start_reaches_the_game_in_full_screen_and_shows_it(self):
        app = self.launch()
        # The launcher has handed over to the game, and the game fills the whole screen.
        seen = self.page_sees(*self.screen)
        self.assertEqual(seen["dpr"], self.scale)
        self.env.https.wait_for_request(path="/play", host="game.localhost")
        # Not a blank or black frame: the page's own colour is on the screen.
        centre = (self.screen[0] // 2, self.screen[1] // 2)
        harness.wait_until(lambda: self.screen_colour_at(*centre) == GAME_COLOUR, WINDOW_TIMEOUT,
                           what=f"the game's colour {GAME_COLOUR} at the screen's centre")
        self.end(app, "SIGTERM")
        # The window to come back to from full screen: the configured size, centred where the
        # window system tells positions.
        self.assertEqual(state_text(self.env), saved_text(*self.centred(1280, 800), 1280, 800, fullscreen=True))

    def test_restored_window_is_logical_and_saved_as_restored(self):
        cases = [
            # name, window.json, the size the page sees, the position saved (None: centred by
            # X11, null on Wayland)
            ("on screen: kept at 200,150",
             {"x": 200, "y": 150, "width": 1000, "height": 700, "startFull": False},
             (1000, 700), (200, 150)),
            # On screen in physical pixels at scale 2 (3840 wide), off the 1920 logical ones.
            ("off screen in logical pixels: dropped",
             {"x": 2500, "y": 150, "width": 1000, "height": 700, "startFull": False},
             (1000, 700), None),
            ("too small: raised to the minimum size",
             {"width": 300, "height": 200, "startFull": False},
             (800, 500), None),
        ]
        for name, state, size, position in cases:
            for how in self.endings():
                with self.subTest(f"{name}, ended by {how}"):
                    start = len(self.env.https.requests)
                    app = self.launch(state)
                    try:
                        seen = self.page_sees(*size, start=start)
                        self.assertEqual(seen["dpr"], self.scale)
                        self.end(app, how)
                    finally:
                        if app.running:
                            app.kill()
                    x, y = position or self.centred(*size)
                    self.assertEqual(state_text(self.env),
                                     saved_text(x, y, *size, start_full=False, lang="th"))

    def test_full_screen_restored_without_the_preference_returns_to_the_saved_size(self):
        # Saved while in full screen: full screen again, the size from before kept for later.
        app = self.launch({"x": 200, "y": 150, "width": 1000, "height": 700, "fullscreen": True,
                           "startFull": False, "lang": "en"})
        self.page_sees(*self.screen)
        self.end(app, "SIGTERM")
        self.assertEqual(read_state(self.env),
                         json.loads(saved_text(200, 150, 1000, 700, fullscreen=True, start_full=False,
                                               lang="en")))


if __name__ == "__main__":
    harness.main()
