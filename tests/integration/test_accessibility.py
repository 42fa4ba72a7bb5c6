"""What a screen reader gets, read back through the real accessibility bus (at-spi2-core, started
by the session bus on demand, and pyatspi, both from Debian): the application is named after the
product, not its identifier; the window, its menus in the interface language, and the built-in
pages' heading, text and button with their names; the launcher's button can be pressed through
the bus, as a screen reader user would."""

import json
import os

import harness
from game_pages import page, serve_reports, wait_report

# Run by Debian's own Python, which has pyatspi: the tree of the program's accessible objects
# as JSON lines (depth, role, name, text), and, with an argument, the named button pressed.
READER = r'''
import json, sys
import pyatspi

def text_of(o):
    try:
        t = o.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""

def walk(o, depth, out):
    try:
        out.append({"depth": depth, "role": o.getRoleName(), "name": o.name, "text": text_of(o)})
        children = list(o)
    except Exception:
        return
    for c in children:
        if c is not None:
            walk(c, depth + 1, out)

press = sys.argv[1] if len(sys.argv) > 1 else None
for app in pyatspi.Registry.getDesktop(0):
    if app is None:
        continue
    out = []
    walk(app, 0, out)
    if press:
        found = pyatspi.findDescendant(app, lambda o: o.getRoleName() == "push button" and o.name == press)
        if found is not None:
            found.queryAction().doAction(0)
            print(json.dumps({"pressed": press}))
    for line in out:
        print(json.dumps(line, ensure_ascii=False))
'''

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
        self.reader = os.path.join(self.env.root, "reader.py")
        with open(self.reader, "w") as f:
            f.write(READER)

    def tree(self, press=None):
        out = self.env.check_output(["/usr/bin/python3", self.reader, *([press] if press else [])],
                                    env={"NO_AT_BRIDGE": None}, timeout=60)
        lines = [json.loads(line) for line in out.splitlines() if line.strip()]
        return [n for n in lines if "role" in n]

    def wait_for(self, what, predicate, press=None):
        found = []

        def seen():
            nodes = self.tree(press)
            found[:] = nodes
            return predicate(nodes)

        harness.wait_until(seen, timeout=30, what=what)
        return found

    @staticmethod
    def has(nodes, role, name=None, text=None):
        return any(n["role"] == role and (name is None or n["name"] == name) and (text is None or text in n["text"])
                   for n in nodes)

    def test_the_program_its_menus_and_its_pages_have_their_names(self):
        self.env.https.stop()  # the launcher's offline message first
        app = self.start_app(env={"QUORVALE_UPDATE": "0", "NO_AT_BRIDGE": None})
        launcher = self.wait_for("the launcher's offline message",
                                 lambda n: self.has(n, "push button", "ลองอีกครั้ง"))
        apps = [n for n in launcher if n["depth"] == 0]
        self.assertIn({"depth": 0, "role": "application", "name": "Quorvale", "text": ""}, apps)
        self.assertNotIn("com.quorvale.desktop", [n["name"] for n in apps])
        for role, name in (("frame", "Quorvale"), ("menu", "มุมมอง"), ("menu", "ช่วยเหลือ"),
                           ("menu item", "โหลดเกมใหม่"), ("heading", "เชื่อมต่อเกมไม่ได้")):
            with self.subTest(role=role, name=name):
                self.assertTrue(self.has(launcher, role, name), launcher)
        self.assertTrue(self.has(launcher, "paragraph", text="ตรวจการเชื่อมต่ออินเทอร์เน็ต"), launcher)

        # The button works through the bus: the game loads, then moves on while the server is
        # away, and the trouble page has its heading, text and button too.
        start = len(self.env.https.requests)
        self.env.https.start()
        self.wait_for("the game after the button", lambda n: self.has(n, "document web", "Game"),
                      press="ลองอีกครั้ง")
        wait_report(self.env.https, lambda r: r.get("at") == "/play", start=start, what="the game")
        self.env.https.stop()
        trouble = self.wait_for("the trouble page", lambda n: self.has(n, "push button", "โหลดใหม่"))
        self.assertTrue(self.has(trouble, "heading", "เชื่อมต่อเกมไม่ได้"), trouble)
        self.assertTrue(self.has(trouble, "paragraph", text="เซิร์ฟเวอร์ของเกมไม่ตอบ"), trouble)
        app.terminate()


if __name__ == "__main__":
    harness.main()
