"""What a screen reader gets, read back through the real accessibility bus (at-spi2-core, started
by the session bus on demand, and pyatspi, both from Debian): the application is named after the
product, not its identifier; the window, its menus in the interface language, and the built-in
pages' heading, text and button with their names; the launcher's button can be pressed through
the bus, as a screen reader user would."""

import harness
from game_pages import page, serve_reports, wait_report

GAME = r"""
if (location.pathname === '/play') setTimeout(() => { location.href = '/next'; }, 1500);
report({kind: 'ready', at: location.pathname});
"""


class Accessibility(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        for path in ("/play", "/next"):
            self.env.https.route(path, body=page(GAME, title="Game"), content_type="text/html")

    @staticmethod
    def has(nodes, role, name=None, text=None):
        return any(n.get("role") == role and (name is None or n["name"] == name) and (text is None or text in n["text"])
                   for n in nodes)

    def test_the_program_its_menus_and_its_pages_have_their_names(self):
        self.env.https.stop()  # the launcher's offline message first
        app = self.start_app(env={"QUORVALE_UPDATE": "0", "NO_AT_BRIDGE": None})
        launcher = harness.wait_accessible(self.env, lambda n: self.has(n, "push button", "ลองอีกครั้ง"),
                                           "the launcher's offline message")
        apps = [(n["role"], n["name"]) for n in launcher if n.get("depth") == 0]
        self.assertIn(("application", "Quorvale"), apps)
        self.assertNotIn("com.quorvale.desktop", [name for _, name in apps])
        for role, name in (("frame", "Quorvale"), ("menu", "มุมมอง"), ("menu", "ช่วยเหลือ"),
                           ("menu item", "โหลดเกมใหม่"), ("heading", "เชื่อมต่อเกมไม่ได้")):
            with self.subTest(role=role, name=name):
                self.assertTrue(self.has(launcher, role, name), launcher)
        self.assertTrue(self.has(launcher, "paragraph", text="ตรวจการเชื่อมต่ออินเทอร์เน็ต"), launcher)

        # The button works through the bus: the game loads, then moves on while the server is
        # away, and the trouble page has its heading, text and button too.
        start = len(self.env.https.requests)
        self.env.https.start()
        harness.wait_accessible(self.env, lambda n: self.has(n, "document web", "Game"), "the game after the button",
                                choose="ลองอีกครั้ง")
        wait_report(self.env.https, lambda r: r.get("at") == "/play", start=start, what="the game")
        self.env.https.stop()
        trouble = harness.wait_accessible(self.env, lambda n: self.has(n, "push button", "โหลดใหม่"),
                                          "the trouble page")
        self.assertTrue(self.has(trouble, "heading", "เชื่อมต่อเกมไม่ได้"), trouble)
        self.assertTrue(self.has(trouble, "paragraph", text="เซิร์ฟเวอร์ของเกมไม่ตอบ"), trouble)
        app.terminate()


if __name__ == "__main__":
    harness.main()
