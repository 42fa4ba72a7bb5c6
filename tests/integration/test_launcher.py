"""The built-in launcher page in the real program: it probes the game's play URL, replaces itself
with the game when the server answers at all, and otherwise shows its offline message with a
"Try again" button.

What the page shows is read from screenshots of the window: the texts are hidden while waiting
and the button is the only thing in the button colour, so its pixels say whether the offline
message is up and where to click. The logo sits above the middle of the page, everything else of
the message (heading, paragraph, button) below it or across it, so the lower half of a waiting
page is plain background.
"""

import contextlib
import functools
import os
import re
import subprocess

import harness
from game_pages import state_path, write_state

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
# Generous for a loaded two-core machine; QV_TIMEOUT_SCALE stretches them further.
WINDOW_TIMEOUT = 60
EXIT_TIMEOUT = 60
# The probe gives up after 10 s; the offline message must be up well within this.
OFFLINE_TIMEOUT = 60

BUTTON = "#F39A2B"
BACKGROUND = "#1B1712"

# The game page: its document title is not the product's name; once its script runs it says so.
GAME_PAGE = ("<!doctype html><title>Another title</title><body style='background:#20303a'>"
             "<script>fetch('/loaded?title=' + encodeURIComponent(document.title))</script>")


def convert(*args):
    result = subprocess.run(["convert", *map(str, args)], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"convert {args} failed: {result.stderr.strip()}")
    return result.stdout


class Shot:
    """One screenshot of the window and what it shows."""

    def __init__(self, path):
        self.path = path
        self.width, self.height = map(int, convert(path, "-format", "%w %h", "info:").split())
        self._colours = {}

    def _crop(self, upper):
        half = self.height // 2
        top, rows = (0, half) if upper else (half, self.height - half)
        return ["-crop", f"{self.width}x{rows}+0+{top}", "+repage"]

    def colours(self, upper):
        """{"#RRGGBB": count} of one half."""
        if upper not in self._colours:
            out = convert(self.path, *self._crop(upper), "-format", "%c", "histogram:info:-")
            self._colours[upper] = {m.group(2).upper(): int(m.group(1))
                                    for m in re.finditer(r"^\s*(\d+):.*?(#[0-9A-Fa-f]{6})", out, re.M)}
        return self._colours[upper]

    @property
    def logo_pixels(self):
        """Pixels of the upper half that are not the page's background: the logo."""
        return sum(n for colour, n in self.colours(upper=True).items() if colour != BACKGROUND)

    @functools.cached_property
    def button(self):
        """(x, y, width, height) in the window of the button-coloured area, or None."""
        if self.colours(upper=False).get(BUTTON, 0) < 1000:  # a button is some thousands
            return None
        box = convert(self.path, *self._crop(upper=False), "-fill", "black", "+opaque", BUTTON,
                      "-format", "%@", "info:")
        w, h, x, y = map(int, re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box.strip()).groups())
        return x, y + self.height // 2, w, h

    @property
    def is_waiting(self):
        """Only the logo: the lower half is nothing but background."""
        return self.logo_pixels > 5000 and set(self.colours(upper=False)) == {BACKGROUND}

    def message_pixels_unlike(self, other):
        """How many pixels of the lower half (the message without the logo) clearly differ
        from the other shot's. The fuzz absorbs the slightly different anti-aliasing that the
        same text can get from one start to the next; another text differs by thousands."""
        halves = []
        for shot in (self, other):
            half = shot.path + ".lower.png"
            convert(shot.path, *shot._crop(upper=False), half)
            halves.append(half)
        result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", *halves, "null:"],
                                capture_output=True, text=True, timeout=60)
        if result.returncode not in (0, 1):  # 1: the images differ
            raise AssertionError(f"compare failed: {result.stderr.strip()}")
        return int(float(result.stderr.split()[0]))


class LauncherTest(harness.GuiTestCase):

    def setUp(self):
        super().setUp()
        self.shots = 0
        self.running = None

    # --- helpers ------------------------------------------------------------------------------
    def shoot(self, win):
        self.shots += 1
        path = os.path.join(self.env.log_dir, f"launcher-{self.shots:03d}.png")
        return Shot(self.env.windows.screenshot(path, window=win))

    def wait_shot(self, win, predicate, what, timeout=OFFLINE_TIMEOUT):
        """The first screenshot for which predicate(shot) holds."""
        def matching_shot():
            shot = self.shoot(win)
            return shot if predicate(shot) else None

        return harness.wait_until(matching_shot, timeout, what=what, interval=0.5)

    def wait_offline(self, win):
        """The offline message, once it has stopped changing (fonts may still be arriving when
        it first shows)."""
        seen = []

        def settled(shot):
            seen.append(shot)
            return (shot.button is not None and len(seen) > 1 and seen[-2].button == shot.button
                    and shot.message_pixels_unlike(seen[-2]) == 0)

        return self.wait_shot(win, settled, "the offline message with its button")

    def launch(self, state=None, name=None):
        if state is not None:
            write_state(self.env, state)
        app = self.start_app(env=NO_UPDATE, name=name)
        self.running = app
        win = self.env.windows.wait_for(pid=app.pid, timeout=WINDOW_TIMEOUT)
        return app, win

    def close(self, app, win):
        win.close()
        self.assertEqual(app.wait(EXIT_TIMEOUT), 0, app.tail())

    @contextlib.contextmanager
    def case(self, **params):
        """A subtest that never leaves its program running for the next one (which would
        otherwise only hand its arguments to it and end)."""
        with self.subTest(**params):
            try:
                yield
            finally:
                if self.running is not None and self.running.running:
                    self.running.kill()

    def plays(self, start):
        return [r for r in self.env.https.requests[start:] if r.path == "/play" and r.host == "game.localhost"]

    def assert_probe_then_page_load(self, start):
        """From request `start` on: the game page ran, after exactly a probe and a page load."""
        https = self.env.https
        loaded = https.wait_for_request(path="/loaded", host="game.localhost", start=start,
                                        timeout=WINDOW_TIMEOUT)
        plays = self.plays(start)
        self.assertEqual(len(plays), 2, [r.headers for r in plays])
        probe, page = plays
        # The probe is an opaque HEAD fetch that sends no credentials; the second request is the
        # window navigating to the game. Without a body to download the probe leaves its
        # connection free, and the game's request goes on it (the early connection's too).
        self.assertEqual((probe.method, page.method), ("HEAD", "GET"))
        self.assertEqual(probe.client, page.client)
        self.assertEqual((probe.header("sec-fetch-mode"), probe.header("sec-fetch-dest")), ("no-cors", "empty"))
        self.assertEqual((page.header("sec-fetch-mode"), page.header("sec-fetch-dest")), ("navigate", "document"))
        self.assertIsNone(probe.header("cookie"))
        return loaded

    # --- the game is there --------------------------------------------------------------------
    def test_any_answer_of_the_server_loads_the_game(self):
        https = self.env.https
        for i, status in enumerate((200, 500, 404)):
            with self.case(status=status):
                https.route("/play", body=GAME_PAGE, status=status, content_type="text/html",
                            headers={"Set-Cookie": "seen=1; Max-Age=86400; Path=/; Secure"})
                https.route("/loaded", body="")
                n = len(https.requests)
                app, win = self.launch(name=f"quorvale-{status}")
                loaded = self.assert_probe_then_page_load(n)
                self.assertEqual(loaded.query, "title=Another%20title")
                if i > 0:
                    # The cookie kept from an earlier start goes with the page load, never with
                    # the probe (checked above).
                    self.assertEqual(self.plays(n)[1].header("cookie"), "seen=1")
                win.wait(lambda w: w.title == "Quorvale", timeout=WINDOW_TIMEOUT,
                         what=lambda: f"the product's name as title (title {win.title!r})")
                self.close(app, win)

    # --- the game is not there ----------------------------------------------------------------
    def test_offline_message_then_try_again_loads_the_game(self):
        https = self.env.https
        https.route("/play", body=GAME_PAGE, content_type="text/html")
        https.route("/loaded", body="")
        presses = {
            "click": lambda win, x, y: self.env.check_output(
                ["xdotool", "mousemove", "--sync", x, y, "click", "1"]),
            "keyboard": lambda win, x, y: win.key("Tab", "Return"),
        }
        for how, press in presses.items():
            with self.case(how=how):
                https.stop()
                n0 = len(https.requests)
                app, win = self.launch(name=f"quorvale-{how}")
                shot = self.wait_offline(win)
                self.assertGreater(shot.logo_pixels, 5000, "the logo stays above the message")
                self.assertEqual(self.plays(n0), [], "nothing answered, nothing was logged")

                https.start()
                n = len(https.requests)
                bx, by, bw, bh = shot.button
                g = win.geometry
                press(win, g.x + bx + bw // 2, g.y + by + bh // 2)
                self.assert_probe_then_page_load(n)
                win.wait(lambda w: w.title == "Quorvale", timeout=WINDOW_TIMEOUT)
                self.close(app, win)

    def test_a_probe_without_answer_ends_in_the_offline_message(self):
        https = self.env.https
        https.route("/play", body=GAME_PAGE, content_type="text/html", delay=3600)
        app, win = self.launch()
        https.wait_for_request(path="/play", host="game.localhost", timeout=WINDOW_TIMEOUT)
        # While the request hangs, the page shows its logo and nothing else.
        self.wait_shot(win, lambda s: s.logo_pixels > 5000, "the logo")
        self.assertTrue(self.shoot(win).is_waiting, "only the logo while the probe is in flight")
        self.wait_offline(win)
        self.assertEqual(len(self.plays(0)), 1, "still the one probe: the window did not navigate")
        self.close(app, win)

    def test_launcher_takes_its_language_from_the_saved_state(self):
        # Without a server the message shows at once. Pages in the same language look alike to
        # the pixel; only "en" gives the English texts.
        self.env.https.stop()
        self.env.check_output(["xdotool", "mousemove", "--sync", "0", "0"])  # no pointer over the page
        looks = {}
        for lang in ("th", "en", "EN", None):
            with self.case(lang=lang):
                if lang is None:
                    if os.path.exists(state_path(self.env)):
                        os.remove(state_path(self.env))
                    app, win = self.launch()
                else:
                    app, win = self.launch({"lang": lang})
                looks[lang] = self.wait_offline(win)
                self.close(app, win)
        thai = looks["th"]
        # The button is just as wide in both languages, so the message as a whole tells.
        self.assertEqual(looks["EN"].button, thai.button)
        self.assertLess(looks["EN"].message_pixels_unlike(thai), 200)
        self.assertLess(looks[None].message_pixels_unlike(thai), 200)
        self.assertGreater(looks["en"].message_pixels_unlike(thai), 2000)

if __name__ == "__main__":
    harness.main()
