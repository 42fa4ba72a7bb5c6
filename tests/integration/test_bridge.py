"""The page bridge seen from pages in the real window: access rules, argument errors, the
language report, probe mode, and the minimised flag."""

import os
import re

import harness
from game_pages import menu_bar_shown, page, read_state, serve_reports, state_path, wait_report, write_state

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
WINDOWED = '{"startFull":false,"width":1000,"height":700}'



class AccessAndArguments(harness.GuiTestCase):
    def test_game_page_calls(self):
        calls = r"""
(async () => {
  const r = {};
  r.boot = await call('desk_boot', {});
  r.misspelt = await call('desk_bootx', {});
  r.shell_command = await call('plugin:window|close', {});
  r.full_off = await call('desk_full_off', {});
  r.lang_missing = await call('desk_lang', {});
  r.lang_null = await call('desk_lang', {lang: null});
  r.lang_number = await call('desk_lang', {lang: 5});
  r.lang_other = await call('desk_lang', {lang: 'EN', extra: [1]});
  r.probe_missing = await call('desk_probe', {url: 'u', title: 't', ua: 'a'});
  r.probe_string = await call('desk_probe', {url: 'u', title: 't', ua: 'a', desk: 'yes'});
  r.probe_off = await call('desk_probe', {url: 'u', title: 't', ua: 'a', desk: true});
  r.presence_negative = await call('desk_presence', {start: -1});
  r.presence_ok = await call('desk_presence', {on: false, details: null});
  report({kind: 'calls', r: r});
})();
"""
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(calls), content_type="text/html")
        write_state(self.env, WINDOWED)
        before = os.stat(state_path(self.env))
        app = self.start_app(env=NO_UPDATE)
        r = wait_report(self.env.https, lambda x: x.get("kind") == "calls", what="the page's calls")["r"]

        refused = "Command {} not allowed by ACL"
        expected_errors = {
            "boot": refused.format("desk_boot"),
            "misspelt": refused.format("desk_bootx"),
            "shell_command": refused.format("plugin:window|close"),
            "lang_missing": "invalid args `lang` for command `desk_lang`: "
                            "command desk_lang missing required key lang",
            "probe_missing": "invalid args `desk` for command `desk_probe`: "
                             "command desk_probe missing required key desk",
        }
        for name, text in expected_errors.items():
            with self.subTest(name):
                self.assertEqual(r[name], {"ok": False, "e": text})
        prefixes = {
            "lang_null": "invalid args `lang` for command `desk_lang`: ",
            "lang_number": "invalid args `lang` for command `desk_lang`: ",
            "probe_string": "invalid args `desk` for command `desk_probe`: ",
            "presence_negative": "invalid args `start` for command `desk_presence`: ",
        }
        for name, prefix in prefixes.items():
            with self.subTest(name):
                self.assertFalse(r[name]["ok"])
                self.assertTrue(r[name]["e"].startswith(prefix), r[name]["e"])
        for name in ("full_off", "lang_other", "probe_off", "presence_ok"):
            with self.subTest(name):
                self.assertEqual(r[name], {"ok": True, "v": None})
        self.assertNotIn("probe url=", app.stdout())
        # "EN" is not a language of ours, and leaving full screen while windowed does nothing:
        # nothing was saved.
        after = os.stat(state_path(self.env))
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))

    def test_sign_in_page_is_refused_every_command(self):
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page("location.href = 'https://auth.localhost/login';"),
                             content_type="text/html")
        login = r"""
(async () => {
  const names = ['desk_boot', 'desk_lang', 'desk_menu', 'desk_full', 'desk_full_off', 'desk_reload',
                 'desk_probe', 'desk_presence'];
  const r = {};
  for (const n of names) r[n] = await call(n, {lang: 'en'});
  report({kind: 'login', r: r});
})();
"""
        self.env.https.route("/login", host="auth.localhost", body=page(login, title="Sign in"),
                             content_type="text/html")
        self.start_app(env=NO_UPDATE)
        r = wait_report(self.env.https, lambda x: x.get("kind") == "login", what="the sign-in page's calls")["r"]
        for name, outcome in r.items():
            with self.subTest(name):
                self.assertEqual(outcome, {"ok": False, "e": f"Command {name} not allowed by ACL"})


class Language(harness.GuiTestCase):
    def test_game_language_is_reported_saved_and_shown_in_the_menu(self):
        script = r"""
localStorage.setItem('mmo.lang', 'en');
window.addEventListener('keydown', async (e) => {
  if (e.key !== 'x') return;
  const again = await call('desk_lang', {lang: 'en'});
  report({kind: 'again', again: again});
});
window.addEventListener('load', () => report({kind: 'loaded'}));
"""
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(script), content_type="text/html")
        write_state(self.env, WINDOWED)
        self.start_app(env=NO_UPDATE)
        wait_report(self.env.https, lambda x: x.get("kind") == "loaded", what="the game page")
        harness.wait_until(lambda: os.path.exists(state_path(self.env)) and read_state(self.env)["lang"] == "en",
                           what="window.json with lang en")
        saved = os.stat(state_path(self.env))

        win = self.env.windows.wait_for(title="Quorvale")
        win.activate()
        self.env.windows.key("x")
        again = wait_report(self.env.https, lambda x: x.get("kind") == "again", what="the repeated desk_lang")
        self.assertEqual(again["again"], {"ok": True, "v": None})
        now = os.stat(state_path(self.env))
        self.assertEqual((now.st_ino, now.st_mtime_ns), (saved.st_ino, saved.st_mtime_ns),
                         "a repeated language must not save window.json again")

        # The rebuilt menu, opened with a lone Alt and a click, for a person to look at.
        harness.wait_until(lambda: not menu_bar_shown(self.env, win), what="the white game page, no menu bar")
        self.env.windows.key("alt")
        harness.wait_until(lambda: menu_bar_shown(self.env, win), what="the menu bar")
        g = win.geometry
        self.env.check_output(["xdotool", "mousemove", str(g.x + 20), str(g.y + 10), "click", "1"])
        shot = os.environ.get("QV_ARTIFACTS_DIR")
        if shot:
            os.makedirs(shot, exist_ok=True)
            self.env.screenshot(os.path.join(shot, "menu-en.png"))



class MinimisedFlag(harness.GuiTestCase):
    def test_minimise_and_restore_reach_the_page(self):
        script = r"""
let last = 'unset';
setInterval(() => {
  if (window.__qvMin !== last) { last = window.__qvMin; report({kind: 'min', value: last === undefined ? null : last}); }
}, 50);
"""
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(script), content_type="text/html")
        write_state(self.env, WINDOWED)
        self.start_app(env=NO_UPDATE)
        win = self.env.windows.wait_for(title="Quorvale")
        wait_report(self.env.https, lambda x: x.get("kind") == "min", what="the page's first look at the flag")
        start = len(self.env.https.requests)
        win.minimize()
        wait_report(self.env.https, lambda x: x == {"kind": "min", "value": True}, start=start,
                    what="window.__qvMin true")
        start = len(self.env.https.requests)
        win.activate()
        wait_report(self.env.https, lambda x: x == {"kind": "min", "value": False}, start=start,
                    what="window.__qvMin false")


class Probe(harness.GuiTestCase):
    def test_report_and_quit(self):
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(title="Play Title"), content_type="text/html")
        app = self.start_app(env={**NO_UPDATE, "QUORVALE_PROBE": "1", "QUORVALE_PROBE_MS": "0",
                                  "QUORVALE_PROBE_QUIT": "1"})
        self.assertEqual(app.wait(timeout=harness.scaled(60)), 0)
        out = app.stdout()
        match = re.search(r"\n\nprobe url=https://game\.localhost/play title=(.*) desktopUa=true "
                          r"ua=(Mozilla/5\.0 .* QuorvaleDesktop/1\.1\.2)\n", "\n" + out)
        self.assertIsNotNone(match, out)
        self.assertIn(match.group(1), ("", "Play Title"))
        self.assertEqual(out.count("probe url="), 1)


if __name__ == "__main__":
    harness.main()
