"""Which addresses load in the window and which go to the desktop's browser, seen from the page.

The game page acts by itself: the test serves https://game.localhost/play with a script that, on a
key the test sends, clicks a link, calls window.open or sets the location, and reports to the
server with fetch('/report?...'). Keys make the action a user gesture, so WebKit's pop-up blocker
cannot be what stops a window.open, and the opening counts as the player's. What a page does by
itself (on load, on a timer) is not the player's, and neither is a script's click() on a link.

Two checks recur:
- the page stays: after the action, the key "s" makes the page report "alive" from its own path,
  which a page that navigated away (or an error page) cannot do;
- "opened exactly once": the same key also clicks a sentinel link to another outside address. The
  hooks run one at a time on the main thread, so once the sentinel reached the desktop's handler,
  every earlier decision has been taken; the count of the earlier URLs is then final.
"""

import json
import os
import urllib.parse

import harness
from harness import Response

GAME = "https://game.localhost"
OUTSIDE = "https://outside.localhost"
SENTINEL = OUTSIDE + "/sentinel"

# Shared by every page the tests serve: reporting, the "s" key (alive + sentinel), and the "o" and
# digit keys that run the page's own actions.
_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title></head>
<body>
<a id="sentinel" href="{sentinel}">sentinel</a>
{body}
<script>
"use strict";
function report(ev, extra) {{
  var q = "ev=" + encodeURIComponent(ev) + "&at=" + encodeURIComponent(location.pathname);
  if (extra) q += "&" + extra;
  return fetch("/report?" + q, {{cache: "no-store"}}).catch(function () {{}});
}}
function click(id) {{ document.getElementById(id).click(); }}
function later(ms, fn) {{ setTimeout(fn, ms); }}
var actions = {actions};
document.addEventListener("keydown", function (e) {{
  if (e.key === "s") {{
    report("alive");
    click("sentinel");
  }} else if (Object.prototype.hasOwnProperty.call(actions, e.key)) {{
    var act = actions[e.key];
    delete actions[e.key];
    act();
    report("did", "key=" + encodeURIComponent(e.key));
  }}
}});
window.addEventListener("load", function () {{
  report("ready", "frame=" + (window.top === window ? "top" : "sub"));
}});
</script>
</body></html>
"""


def page(actions="{}", body="", title="Game"):
    """A test page. `actions` is a JS object literal mapping a key to a function."""
    return _PAGE.format(title=title, body=body, actions=actions, sentinel=SENTINEL)


def query(req):
    return {k: v[0] for k, v in urllib.parse.parse_qs(req.query).items()}


class NavigationTest(harness.GuiTestCase):
    # Outside hosts that a game page frames: an ad, a captcha, a video.
    extra_hostnames = ("ads.localhost", "captcha.localhost", "video.localhost")

    # --- helpers ------------------------------------------------------------------------------
    def serve(self, path, html, host="game.localhost"):
        self.env.https.route(path, body=html, content_type="text/html; charset=utf-8", host=host)

    def start_game(self, play_html):
        """Start the app on a /play page of our own and wait until that page reports it loaded."""
        https = self.env.https
        https.route("/report", handler=lambda req: Response(status=204))
        self.serve("/play", play_html)
        self.app = self.start_app(env={"QUORVALE_UPDATE": "0"})
        self.win = self.env.windows.wait_for(pid=self.app.pid)
        self.wait_report("ready", at="/play")
        return self.win

    def reports(self, ev, at=None, host=None):
        return [r for r in self.env.https.find_requests(path="/report", host=host)
                if query(r).get("ev") == ev and (at is None or query(r).get("at") == at)]

    def wait_report(self, ev, at="/play", host="game.localhost", start=0, key=None):
        def fits(req):
            q = query(req)
            return q.get("ev") == ev and q.get("at") == at and (key is None or q.get("key") == key)
        return self.env.https.wait_for_request(path="/report", host=host, match=fits, start=start)

    def press(self, key, at="/play", leaves=False):
        """Send one key to the window and wait until the page has run its action for it. An
        action that `leaves` the page may take the page's report down with it: wait for what it
        loads instead."""
        start = len(self.env.https.requests)
        self.win.key(key)
        if not leaves:
            self.wait_report("did", at=at, start=start, key=key)

    def settle(self, at="/play", host="game.localhost"):
        """Prove the page at `at` is still there, then return every URL handed to the desktop's
        handler before the sentinel (the sentinel itself left out)."""
        start = len(self.env.https.requests)
        before = len([u for u in self.env.opened_urls() if u == SENTINEL])
        self.win.key("s")
        self.wait_report("alive", at=at, host=host, start=start)
        self.env.wait_for_opened_url(SENTINEL, count=before + 1)
        return [u for u in self.env.opened_urls() if u != SENTINEL]

    def app_windows(self):
        return self.env.windows.find(pid=self.app.pid)

    def assert_no_request_to(self, host):
        self.assertEqual([f"{r.method} {r.host}{r.target}" for r in self.env.https.requests if r.host == host],
                         [])

    def assert_one_load_of_play(self):
        # The game page was not reloaded or replaced and loaded again by the action.
        self.assertEqual(len(self.reports("ready", at="/play")), 1)

    def close_app(self):
        self.win.close()
        self.assertEqual(self.app.wait(), 0)

    def check_opened_outside_once(self, play_html, url, leaves=False):
        """The key "o" on `play_html` hands `url` to the desktop's browser once; the game page
        stays, the one window with it, and nothing reaches the outside site from the window."""
        self.start_game(play_html)
        self.press("o", leaves=leaves)
        self.env.wait_for_opened_url(url)

        self.assertEqual(self.settle(), [url])
        self.assert_no_request_to("outside.localhost")
        self.assert_one_load_of_play()
        self.assertEqual(len(self.app_windows()), 1)
        self.close_app()

    # --- outside links ------------------------------------------------------------------------
    def test_outside_link_opens_the_browser_once_and_the_game_page_stays(self):
        self.check_opened_outside_once(page(body=f'<a id="out" href="{OUTSIDE}/x">outside</a>',
                                            actions='{o: function () { click("out"); }}'), f"{OUTSIDE}/x")

    def test_same_link_twice_within_800_ms_opens_once_and_again_later(self):
        # Clicks at 0 and 100 ms: one opening. The player's next click, once the page has seen
        # 1.5 s go by: a second one. Only the count is asserted; the spacing is wide so a slow
        # machine cannot blur it.
        self.start_game(page(
            body=f'<a id="out" href="{OUTSIDE}/twice">outside</a>',
            actions='{o: function () {'
                    '  click("out");'
                    '  later(100, function () { click("out"); report("second"); });'
                    '  later(1500, function () { report("ripe"); });'
                    '}, p: function () { click("out"); }}'))
        self.press("o")
        self.wait_report("ripe")
        self.press("p")
        # Each opening is its own handler process, so they may finish in any order: wait for the
        # later opening itself before the sentinel settles the count.
        self.env.wait_for_opened_url(f"{OUTSIDE}/twice", count=2)

        self.assertEqual(self.settle(), [f"{OUTSIDE}/twice"] * 2)
        self.assert_no_request_to("outside.localhost")
        self.assert_one_load_of_play()
        self.close_app()

    def test_a_game_link_that_redirects_outside_opens_the_browser_when_the_player_clicked_it(self):
        # The redirect is a navigation of its own; it still carries the player's click.
        self.env.https.route("/go", status=302, headers={"Location": f"{OUTSIDE}/redirected"})
        # The page's report of the key may be cut off by its own navigation to /go: the opening
        # is what to wait for, and settle() then proves the page stayed.
        self.check_opened_outside_once(page(body='<a id="go" href="/go">go</a>',
                                            actions='{o: function () { click("go"); }}'),
                                       f"{OUTSIDE}/redirected", leaves=True)

    # --- requests for a new window -----------------------------------------------------------
    def test_window_open_and_blank_link_to_game_pages_replace_the_page_in_the_one_window(self):
        self.start_game(page(actions=f'{{o: function () {{ window.open("{GAME}/second?via=open"); }}}}'))
        self.serve("/second", page(
            body='<a id="blank" href="https://www.game.localhost/third" target="_blank">third</a>',
            actions='{o: function () { click("blank"); }}'))
        self.serve("/third", page(), host="www.game.localhost")

        self.press("o", leaves=True)
        req = self.env.https.wait_for_request(path="/second", host="game.localhost")
        self.assertEqual(req.query, "via=open")
        self.wait_report("ready", at="/second")
        self.assertEqual(len(self.app_windows()), 1)

        self.press("o", at="/second", leaves=True)
        self.wait_report("ready", at="/third", host="www.game.localhost")
        self.assertEqual(len(self.app_windows()), 1)
        self.assertEqual(self.win.title, "Quorvale")
        self.assertEqual(self.env.opened_urls(), [])
        self.close_app()

    def test_window_open_of_an_outside_page_opens_the_browser_once_and_the_game_page_stays(self):
        self.check_opened_outside_once(page(actions=f'{{o: function () {{ window.open("{OUTSIDE}/popup"); }}}}'),
                                       f"{OUTSIDE}/popup")

    def test_the_launcher_host_name_over_https_is_an_outside_page(self):
        # Only quorvale://localhost is the launcher; whatever answers for this name on a loopback
        # port gets no place in the window.
        alias = "https://quorvale.localhost/index.html"
        self.check_opened_outside_once(page(actions=f'{{o: function () {{ window.open("{alias}"); }}}}'), alias)

    def test_blank_link_to_an_outside_page_opens_the_browser_once(self):
        self.check_opened_outside_once(page(body=f'<a id="blank" href="{OUTSIDE}/blank" target="_blank">outside</a>',
                                            actions='{o: function () { click("blank"); }}'), f"{OUTSIDE}/blank")

    # --- addresses that go nowhere ------------------------------------------------------------
    def install_mail_recorder(self):
        """Make the desktop hand mailto and tel addresses to a recording stub, so that "nothing
        opened" also covers schemes the https recorder would never see."""
        stub = self.env.stub("qv-mail-recorder")
        apps = os.path.join(self.env.data_home, "applications")
        with open(os.path.join(apps, "qv-mail-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Mail recorder\nExec=qv-mail-recorder %u\n"
                    "NoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/mailto;x-scheme-handler/tel;\n")
        # The harness's lists end in their [Default Applications] section.
        for path in (os.path.join(self.env.config_home, "mimeapps.list"), os.path.join(apps, "mimeapps.list")):
            with open(path, "a") as f:
                f.write("x-scheme-handler/mailto=qv-mail-recorder.desktop\n"
                        "x-scheme-handler/tel=qv-mail-recorder.desktop\n")
        return stub

    def test_non_web_addresses_and_the_launcher_origin_in_a_new_window_do_nothing(self):
        mail = self.install_mail_recorder()
        cases = [
            ("1", "mailto link", 'click("mailto")'),
            ("2", "mailto link, target _blank", 'click("mailto-blank")'),
            ("3", "window.open of mailto", 'window.open("mailto:player@example.invalid")'),
            ("4", "tel link", 'click("tel")'),
            ("5", "mailto by location", 'location.href = "mailto:player@example.invalid?subject=loc"'),
            ("6", "launcher page, target _blank", 'click("launcher-blank")'),
            ("7", "window.open of the launcher origin", 'window.open("quorvale://localhost/index.html")'),
        ]
        self.start_game(page(
            body='<a id="mailto" href="mailto:player@example.invalid">mail</a>'
                 '<a id="mailto-blank" href="mailto:player@example.invalid?subject=blank" target="_blank">m</a>'
                 '<a id="tel" href="tel:+6620000000">tel</a>'
                 '<a id="launcher-blank" href="quorvale://localhost/index.html" target="_blank">launcher</a>',
            actions="{" + ", ".join(f'"{k}": function () {{ {js}; }}' for k, _, js in cases) + "}"))

        for key, what, _ in cases:
            with self.subTest(what):
                self.press(key)
        self.assertEqual(self.settle(), [])
        self.assert_one_load_of_play()
        self.assertEqual(len(self.app_windows()), 1)
        self.assertEqual(mail.calls(), [])

        # The recorder does catch a mailto address that someone actually opens.
        self.env.check_output(["gio", "open", "mailto:control@example.invalid"])
        self.assertEqual([c["argv"] for c in mail.wait_called(1)], [["mailto:control@example.invalid"]])
        self.close_app()

    def test_plain_http_to_a_game_host_goes_to_the_browser_not_the_window(self):
        plain = self.env.http_server(80).start()
        plain.route("/plain", body="plain http page", content_type="text/plain")
        self.start_game(page(actions='{o: function () { location.href = "http://game.localhost/plain"; }}'))
        self.press("o")
        self.env.wait_for_opened_url("http://game.localhost/plain")

        self.assertEqual(self.settle(), ["http://game.localhost/plain"])
        self.assertEqual(plain.requests, [])
        self.assert_one_load_of_play()
        self.close_app()

    # --- pages that load in the window --------------------------------------------------------
    def test_sign_in_page_loads_in_the_window_and_keeps_the_window_title(self):
        self.serve("/login", page(title="Sign in"), host="auth.localhost")
        self.start_game(page(actions='{o: function () { location.href = "https://auth.localhost/login?next=play"; }}'))
        self.assertEqual(self.win.title, "Quorvale")

        self.press("o", leaves=True)
        req = self.env.https.wait_for_request(path="/login", host="auth.localhost")
        self.assertEqual(req.query, "next=play")
        self.wait_report("ready", at="/login", host="auth.localhost")
        # The sign-in host is not a game host: its load leaves the window's title alone, and the
        # document's own title does not become the window's.
        self.assertEqual(self.win.title, "Quorvale")
        self.assertEqual(self.settle(at="/login", host="auth.localhost"), [])
        self.assertEqual(len(self.app_windows()), 1)
        self.close_app()

    def test_outside_sub_frame_is_not_loaded_and_a_game_sub_frame_is(self):
        self.serve("/frame", page(title="Frame"), host="proto.localhost")
        self.env.https.route("/frame", body="outside frame", content_type="text/html", host="outside.localhost")
        self.start_game(page(
            body=f'<iframe src="{OUTSIDE}/frame"></iframe>'
                 '<iframe src="https://proto.localhost/frame"></iframe>'))

        frame = self.wait_report("ready", at="/frame", host="proto.localhost")
        self.assertEqual(query(frame)["frame"], "sub")
        # A sub-frame is screened like the main frame: the outside address does not load. No
        # click of the player asked for it, so it does not go to the browser either.
        self.assertEqual(self.settle(), [])
        self.assert_no_request_to("outside.localhost")
        self.assert_one_load_of_play()
        self.close_app()

    # --- openings without the player ----------------------------------------------------------
    def test_a_page_that_opens_outside_addresses_by_itself_gets_at_most_one_tab(self):
        frames = ["https://ads.localhost/banner", "https://captcha.localhost/check",
                  "https://video.localhost/embed"]
        for url in frames:
            host, path = url[len("https://"):].split("/", 1)
            self.env.https.route("/" + path, body="outside frame", content_type="text/html", host=host)
        walk = [f"{OUTSIDE}/walk/{i}" for i in range(10)]
        # On load and on timers, nothing the player did: location changes and window.open by turns.
        self.start_game(page(
            body="".join(f'<iframe src="{u}"></iframe>' for u in frames) + """
<script>
window.addEventListener("load", function () {
  var walk = %s, i = 0;
  (function step() {
    if (i === walk.length) { report("walked"); return; }
    var url = walk[i++];
    if (i %% 2) location.href = url; else window.open(url);
    later(50, step);
  })();
});
</script>""" % json.dumps(walk)))
        self.wait_report("walked")

        opened = self.settle()
        self.assertLessEqual(len(opened), 1, opened)
        # Frames never open anything without the player.
        self.assertEqual([u for u in opened if u in frames], [])
        for host in ("ads.localhost", "captcha.localhost", "video.localhost", "outside.localhost"):
            self.assert_no_request_to(host)
        self.assert_one_load_of_play()
        self.assertEqual(len(self.app_windows()), 1)
        self.close_app()

    def test_the_players_click_in_a_game_frame_opens_an_outside_link_and_a_scripts_click_does_not(self):
        # The game frame fills the window, and so does its link: a real pointer click anywhere on
        # the page lands on it. On load, the frame's own script clicks another outside link.
        fill = "position:fixed;left:0;top:0;width:100vw;height:100vh;border:0;margin:0"
        self.serve("/frame", page(title="Frame", body=f"""
<a id="scripted" href="{OUTSIDE}/by-script">scripted</a>
<a id="big" href="{OUTSIDE}/from-frame" style="display:block;{fill}">outside</a>
<script>
window.addEventListener("load", function () {{ click("scripted"); report("scripted"); }});
</script>"""), host="proto.localhost")
        self.start_game(page(body=f'<iframe src="https://proto.localhost/frame" style="{fill}"></iframe>'))
        self.wait_report("scripted", at="/frame", host="proto.localhost")

        g = self.win.geometry
        self.env.check_output(["xdotool", "mousemove", "--sync", str(g.x + g.width // 2),
                               str(g.y + g.height // 2), "click", "1"])
        self.env.wait_for_opened_url(f"{OUTSIDE}/from-frame")
        # The click left the focus in the frame, so the frame's page answers the sentinel key.
        self.assertEqual(self.settle(at="/frame", host="proto.localhost"), [f"{OUTSIDE}/from-frame"])
        self.assert_no_request_to("outside.localhost")
        self.assert_one_load_of_play()
        self.close_app()

    # --- the launcher -------------------------------------------------------------------------
    def test_the_launcher_page_never_loads_in_a_frame(self):
        # Loaded in a frame, the launcher would run: probe the game with HEAD and replace itself
        # with it. The page's own load waits for its frames, so by the time it reports, a
        # launcher in the frame would have sent its probe; only the window's launcher has.
        self.start_game(page(body='<iframe src="quorvale://localhost/index.html"></iframe>'))

        self.assertEqual(self.settle(), [])
        self.assertEqual(len(self.env.https.find_requests(path="/play", method="HEAD")), 1)
        self.assertEqual([query(r).get("frame") for r in self.reports("ready", at="/play")], ["top"])
        self.close_app()

    # --- one opening per action of the player --------------------------------------------------
    def test_one_key_press_opens_one_tab_however_many_outside_links_its_handler_clicks(self):
        # WebKit flags every opening that a key's handler starts as the player's: plain links,
        # target _blank links and window.open, three of each from one press.
        groups = {"1": [f"{OUTSIDE}/link/{i}" for i in range(3)],
                  "2": [f"{OUTSIDE}/blank/{i}" for i in range(3)],
                  "3": [f"{OUTSIDE}/open/{i}" for i in range(3)]}
        body = "".join(f'<a id="l{i}" href="{u}">l</a>' for i, u in enumerate(groups["1"]))
        body += "".join(f'<a id="b{i}" href="{u}" target="_blank">b</a>' for i, u in enumerate(groups["2"]))
        self.start_game(page(body=body, actions="{"
                             '"1": function () { click("l0"); click("l1"); click("l2"); },'
                             '"2": function () { click("b0"); click("b1"); click("b2"); },'
                             '"3": function () { %s }' % " ".join(f'window.open("{u}");' for u in groups["3"])
                             + "}"))
        for key, urls in groups.items():
            with self.subTest(urls[0]):
                self.press(key)
                # Each opening is a handler process of its own and may end after the sentinel's.
                harness.wait_until(lambda: any(u in urls for u in self.env.opened_urls()), what="an opening")
                opened = [u for u in self.settle() if u in urls]
                self.assertEqual(len(opened), 1, opened)
        self.assert_no_request_to("outside.localhost")
        self.assert_one_load_of_play()
        self.assertEqual(len(self.app_windows()), 1)
        self.close_app()

    # --- the launcher's hand-over and the shell's own pages -----------------------------------
    def test_a_game_page_that_goes_to_the_launcher_and_at_once_outside_opens_nothing(self):
        # By itself, the page sends the window to the launcher's address while its game frame
        # keeps sending itself to outside addresses (a frame's navigations do not cancel the
        # window's load, so some are asked about while the launcher is on its way): none is the
        # hand-over of a launcher that the shell loaded.
        walk = [f"{OUTSIDE}/after-launcher/{i}" for i in range(300)]
        self.serve("/walker", page(title="Frame", body="""
<script>
window.addEventListener("load", function () {
  var walk = %s, i = 0;
  parent.postMessage("walking", "*");
  (function step() {
    if (i < walk.length) { location.href = walk[i++]; later(2, step); }
  })();
});
</script>""" % json.dumps(walk)), host="proto.localhost")
        attack = page(body="""
<iframe src="https://proto.localhost/walker"></iframe>
<script>
window.addEventListener("message", function () { location.href = "quorvale://localhost/index.html"; });
</script>""")
        https = self.env.https
        https.route("/report", handler=lambda req: Response(status=204))
        # The launcher that the page brought up goes on to the start address: a plain game page.
        gets = []

        def play(req):
            if req.method == "GET":
                gets.append(req)
            html = attack if len(gets) == 1 else page()
            return Response(body=html, content_type="text/html; charset=utf-8")
        https.route("/play", handler=play)
        self.app = self.start_app(env={"QUORVALE_UPDATE": "0"})
        self.win = self.env.windows.wait_for(pid=self.app.pid)
        harness.wait_until(lambda: len(self.reports("ready", at="/play")) >= 2, what="the game after the launcher")

        self.assertEqual([u for u in self.settle() if u in walk], [])
        self.assert_no_request_to("outside.localhost")
        self.close_app()

    def test_a_game_page_that_asks_for_the_trouble_page_with_its_own_words_does_not_get_it(self):
        # Shown, this trouble page would tell the player the connection is not secure, probe the
        # outside address and go there as its way back.
        trouble = ("quorvale://localhost/recovery.html?lang=en&kind=certificate&again=1&url="
                   + urllib.parse.quote(f"{OUTSIDE}/way-back", safe=""))
        self.start_game(page(actions='{o: function () { location.href = %s; }}' % json.dumps(trouble)))
        self.press("o")
        # The navigation is dropped: the game page is still there to answer.
        self.assertEqual(self.settle(), [])
        self.assert_no_request_to("outside.localhost")
        self.assert_one_load_of_play()
        self.close_app()


if __name__ == "__main__":
    harness.main()
