"""The shell's keyboard shortcuts in a game page, checked from outside the window: full-screen
state, reloads through the launcher, the menu bar, window.json, and what still reaches the page."""

import os

import harness
from game_pages import (menu_bar_shown, page, read_state, reports, serve_reports, state_path, wait_report,
                        write_state)

NO_UPDATE = {"QUORVALE_UPDATE": "0"}

# Reports every key press that reaches the page's own handlers, and each page start.
GAME = r"""
report({kind: 'start', at: performance.timeOrigin});
window.addEventListener('keydown', (e) => report({kind: 'key', key: e.key, code: e.code}));
"""



class Shortcuts(harness.GuiTestCase):
    def start_game(self, state=None):
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")
        if state is not None:
            write_state(self.env, state)
        self.app = self.start_app(env=NO_UPDATE)
        wait_report(self.env.https, lambda r: r.get("kind") == "start", what="the game page")
        self.win = self.env.windows.wait_for(title="Quorvale")
        self.win.activate()

    def keys_seen(self):
        return [r["key"] for r in reports(self.env.https) if r.get("kind") == "key"]

    def press_and_sync(self, *keys):
        """Presses the keys, then a marker key, and waits until the page has seen the marker: every
        earlier key has been handled by then."""
        count = self.keys_seen().count("q")
        for k in keys:
            self.env.windows.key(k)
        self.env.windows.key("q")
        harness.wait_until(lambda: self.keys_seen().count("q") > count, what="the marker key in the page")

    def test_full_screen_keys(self):
        self.start_game()
        self.win.wait(lambda w: w.is_fullscreen, what="full screen at first start")

        self.env.windows.key("F11")
        self.win.wait(lambda w: not w.is_fullscreen, what="F11 leaves full screen")
        self.env.windows.key("alt+Return")
        self.win.wait(lambda w: w.is_fullscreen, what="Alt+Enter enters full screen")
        self.press_and_sync("ctrl+alt+Return")
        self.assertTrue(self.win.is_fullscreen, "Alt+Ctrl+Enter is not a shortcut")
        self.env.windows.key("Escape")
        self.win.wait(lambda w: not w.is_fullscreen, what="Esc leaves full screen")
        self.env.windows.key("shift+alt+Return")
        self.win.wait(lambda w: w.is_fullscreen, what="Alt+Shift+Enter enters full screen")
        self.env.windows.key("F11")
        self.win.wait(lambda w: not w.is_fullscreen, what="F11 leaves full screen again")
        self.press_and_sync("Escape")  # windowed: nothing in the shell, but the page sees it
        self.assertFalse(self.win.is_fullscreen)

        seen = self.keys_seen()
        self.assertEqual(seen.count("Escape"), 2, seen)
        self.assertNotIn("F11", seen)
        self.assertEqual(seen.count("Enter"), 1, "only Ctrl+Alt+Enter, which is no shortcut, reaches the page")

        self.win.close()
        self.assertEqual(self.app.wait(), 0)
        state = read_state(self.env)
        self.assertEqual((state["fullscreen"], state["startFull"]), (False, True))

    def test_reload_keys_go_back_through_the_launcher(self):
        self.start_game(state='{"startFull":false,"width":1000,"height":700}')
        for keys in ("F5", "ctrl+r", "ctrl+shift+r"):
            with self.subTest(keys):
                start = len(self.env.https.requests)
                self.env.windows.key(keys)
                # The launcher probes the game, then the game loads again.
                self.env.https.wait_for_request(path="/play", start=start)
                wait_report(self.env.https, lambda r: r.get("kind") == "start", start=start,
                            what=f"the game page again after {keys}")
                plays = [r for r in list(self.env.https.requests)[start:] if r.path == "/play"]
                self.assertGreaterEqual(len(plays), 2)
                self.win.activate()
        seen = self.keys_seen()
        self.assertFalse({"F5", "r", "R"} & set(seen), seen)

    def test_lone_alt_toggles_the_menu_bar(self):
        self.start_game(state='{"startFull":false,"width":1000,"height":700}')
        harness.wait_until(lambda: not menu_bar_shown(self.env, self.win), what="the white game page, no menu bar")

        self.env.windows.key("alt")
        harness.wait_until(lambda: menu_bar_shown(self.env, self.win), what="the menu bar after Alt")
        # Shown, the menu bar survives a page load; F11 still acts exactly once.
        self.env.windows.key("F11")
        self.win.wait(lambda w: w.is_fullscreen, what="F11 with the menu bar shown")
        self.press_and_sync()
        self.assertTrue(self.win.is_fullscreen)
        self.assertTrue(menu_bar_shown(self.env, self.win))
        self.env.windows.key("F11")
        self.win.wait(lambda w: not w.is_fullscreen, what="F11 back to windowed")

        self.win.activate()
        self.env.windows.key("alt")
        harness.wait_until(lambda: not menu_bar_shown(self.env, self.win), what="the menu bar hidden again")

        # Alt, then another key, then Alt released: no toggle.
        self.env.check_output(["xdotool", "keydown", "alt", "key", "Tab", "keyup", "alt"])
        self.press_and_sync()
        self.assertFalse(menu_bar_shown(self.env, self.win))

        # Alt held across F11, which the window takes before the page: full screen, no menu bar.
        self.env.check_output(["xdotool", "keydown", "alt", "key", "F11", "keyup", "alt"])
        self.win.wait(lambda w: w.is_fullscreen, what="Alt+F11 enters full screen")
        self.press_and_sync()
        self.assertFalse(menu_bar_shown(self.env, self.win), "the Alt around F11 is no lone Alt")

    def test_ctrl_r_on_a_thai_layout(self):
        self.start_game(state='{"startFull":false,"width":1000,"height":700}')
        self.env.check_output(["setxkbmap", "-layout", "th"])
        # Keycode 27 is the R key; on the Thai layout it types the letter pho phan.
        self.press_and_sync("27")
        thai = [r for r in reports(self.env.https) if r.get("kind") == "key" and r.get("code") == "KeyR"]
        self.assertEqual([r["key"] for r in thai], ["\u0e1e"], "the layout is Thai")
        start = len(self.env.https.requests)
        self.env.windows.key("ctrl+27")
        self.env.https.wait_for_request(path="/play", start=start)
        wait_report(self.env.https, lambda r: r.get("kind") == "start", start=start,
                    what="the game page again after Ctrl+R on the Thai layout")


class FirstStartInFullScreen(harness.GuiTestCase):
    def test_quitting_in_full_screen_keeps_a_window_to_come_back_to(self):
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")
        app = self.start_app(env=NO_UPDATE)  # no window.json: the first start, in full screen
        wait_report(self.env.https, lambda r: r.get("kind") == "start", what="the game page")
        win = self.env.windows.wait_for(title="Quorvale")
        win.wait(lambda w: w.is_fullscreen, what="full screen at first start")
        win.activate()
        self.env.windows.key("alt")
        harness.wait_until(lambda: menu_bar_shown(self.env, win), what="the menu bar")
        g = win.geometry
        self.env.check_output(["xdotool", "mousemove", str(g.x + 20), str(g.y + 10), "click", "1"])
        for key in ("Down", "Down", "Return"):  # View: Full screen, Always start in full screen
            self.env.windows.key(key)
        harness.wait_until(lambda: os.path.exists(state_path(self.env)) and
                           read_state(self.env)["startFull"] is False, what="the preference turned off")
        self.assertTrue(win.is_fullscreen)
        win.close()
        self.assertEqual(app.wait(), 0)
        state = read_state(self.env)
        self.assertEqual((state["fullscreen"], state["startFull"]), (True, False), state)
        self.assertEqual((state["width"], state["height"]), (1280.0, 800.0), "the configured size")

        app = self.start_app(env=NO_UPDATE)
        win = self.env.windows.wait_for(title="Quorvale")
        win.wait(lambda w: w.is_fullscreen, what="full screen again, as it was left")
        win.activate()
        self.env.windows.key("F11")
        win.wait(lambda w: not w.is_fullscreen and w.geometry.width == 1280 and w.geometry.height == 800,
                 what="a 1280x800 window after leaving full screen")


class Menu(harness.GuiTestCase):
    """The menu's own items, chosen with the mouse and the keyboard as a player would."""

    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")
        write_state(self.env, '{"startFull":false,"width":1000,"height":700,"lang":"en"}')
        self.app = self.start_app(env=NO_UPDATE)
        wait_report(self.env.https, lambda r: r.get("kind") == "start", what="the game page")
        self.win = self.env.windows.wait_for(title="Quorvale")
        self.win.activate()
        harness.wait_until(lambda: not menu_bar_shown(self.env, self.win), what="the white game page")
        self.env.windows.key("alt")
        harness.wait_until(lambda: menu_bar_shown(self.env, self.win), what="the menu bar")

    def choose(self, menu_x, downs):
        """Opens the submenu whose English title sits at `menu_x` and chooses the item `downs`
        sensitive rows down."""
        g = self.win.geometry
        self.env.check_output(["xdotool", "mousemove", str(g.x + menu_x), str(g.y + 10), "click", "1"])
        for _ in range(downs):
            self.env.windows.key("Down")
        self.env.windows.key("Return")

    def test_open_the_game_in_the_browser_twice_opens_twice(self):
        self.choose(65, 1)  # Help: "Keys…" is a line of text, the first choice is the browser
        self.env.wait_for_opened_url("https://game.localhost/play")
        self.choose(65, 1)
        self.env.wait_for_opened_url("https://game.localhost/play", count=2)

    def test_always_start_in_full_screen(self):
        self.choose(20, 2)  # View: Full screen, Always start in full screen
        self.win.wait(lambda w: w.is_fullscreen, what="full screen when the preference is turned on")
        harness.wait_until(lambda: read_state(self.env)["startFull"] is True,
                           what="startFull saved")
        self.choose(20, 2)
        harness.wait_until(lambda: read_state(self.env)["startFull"] is False,
                           what="startFull turned off and saved")
        self.assertTrue(self.win.is_fullscreen, "turning the preference off leaves the mode alone")


if __name__ == "__main__":
    harness.main()
