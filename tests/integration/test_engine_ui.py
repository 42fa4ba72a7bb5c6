"""The web engine's own menu and dialogs in a game window, observed from outside as a player meets
them: a right-click on the game draws no menu, a right-click in a text field offers only the
editing items, in the interface language, and they work; alert, confirm and prompt are titled with
the product's name and answered in the interface language, with Return and Escape. The popup menu
and the dialogs are read through the real accessibility bus (at-spi2-core and Debian's pyatspi, as
test_accessibility.py does): their items, buttons and texts as a screen reader gets them."""

import base64
import os

import harness
from game_pages import page, saved_text, serve_reports, wait_report, write_state
from harness import Response

# The top half of the page is the game's canvas; the chat field sits at a fixed place below it.
# Keys open the page's dialogs; every answer is reported.
GAME = r"""
document.body.innerHTML =
  '<div id="game" style="position:fixed;left:0;top:0;width:100%;height:300px;background:#303030"></div>' +
  '<input id="chat" value="hello chat" style="position:fixed;left:40px;top:400px;width:300px;height:30px">';
const chat = document.getElementById('chat');
document.addEventListener('contextmenu', (e) => report({kind: 'contextmenu', target: e.target.id}));
chat.addEventListener('select', () => report({kind: 'select', start: chat.selectionStart, end: chat.selectionEnd}));
window.addEventListener('keydown', (e) => {
  if (e.target === chat) return;
  if (e.key === 'a') { alert('Hello from the game'); report({kind: 'alert'}); }
  if (e.key === 'c') report({kind: 'confirm', value: confirm('Leave the party?')});
  if (e.key === 'p') report({kind: 'prompt', value: prompt('Your name?', 'Aria')});
  if (e.key === 'f') document.getElementById('upload').click();
  if (e.key === 'r') { print(); report({kind: 'printed'}); }
  if (e.key === 'u') {
    window.addEventListener('beforeunload', (b) => { b.preventDefault(); b.returnValue = 'Your party waits'; });
    report({kind: 'asks before leaving'});
  }
});
const upload = document.createElement('input');
upload.type = 'file';
upload.id = 'upload';
upload.accept = 'image/png';
document.body.appendChild(upload);
upload.addEventListener('change', async () => {
  const f = upload.files[0];
  report({kind: 'upload', name: f.name, bytes: (await f.arrayBuffer()).byteLength});
  // Then a picture of another site and a request to the game's own server, both asking for a
  // password.
  const img = new Image();
  img.onload = img.onerror = () => {
    report({kind: 'outside image'});
    fetch('/private').then((r) => report({kind: 'private', status: r.status}));
  };
  img.src = 'https://outside.localhost/private.png';
});
report({kind: 'ready'});
"""

# What the tests look at on the accessibility bus: the program's showing objects of these roles.
ROLES = ("menu item", "push button", "label", "dialog", "alert", "text")

THAI_EDITING = ["ตัด", "คัดลอก", "วาง", "ลบ", "เลือกทั้งหมด"]
ENGLISH_EDITING = ["Cut", "Copy", "Paste", "Delete", "Select All"]


class EngineUi(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")

    def start_game(self, lang):
        if getattr(self, "app", None):  # the previous language's, also after a failure
            self.app.terminate()
        write_state(self.env, saved_text(lang=lang))
        start = len(self.env.https.requests)
        self.app = self.start_app(env={"QUORVALE_UPDATE": "0", "NO_AT_BRIDGE": None})
        wait_report(self.env.https, lambda r: r.get("kind") == "ready", start=start, what="the game page")
        self.win = self.env.windows.wait_for(pid=self.app.pid, title="^Quorvale$")
        self.win.wait(lambda w: w.is_fullscreen, what="full screen")
        self.win.activate()

    def shot(self, name):
        """A screenshot for a person to look at, kept with the test's artifacts."""
        where = os.environ.get("QV_ARTIFACTS_DIR", self.env.log_dir)
        os.makedirs(where, exist_ok=True)
        self.env.screenshot(os.path.join(where, name))

    @staticmethod
    def shown(nodes):
        """The program's showing objects that the tests look at, and the entry of a choice made."""
        return [n for n in nodes if "chosen" in n or (n["app"] == "Quorvale" and n["showing"] and n["role"] in ROLES)]

    def popup_items(self, nodes):
        """The menu items shown outside the main window: those of a popup menu."""
        return [n["name"] for n in nodes if n["role"] == "menu item" and n["top"]["role"] != "frame"]

    def wait_nodes(self, predicate, what, choose=None):
        return self.shown(harness.wait_accessible(self.env, lambda n: predicate(self.shown(n)), what, choose=choose))

    def right_click(self, x, y):
        g = self.win.geometry
        self.env.check_output(["xdotool", "mousemove", "--sync", str(g.x + x), str(g.y + y), "click", "3"])

    def test_right_clicks_on_the_game_and_in_the_chat(self):
        for lang, editing in (("", THAI_EDITING), ("en", ENGLISH_EDITING)):
            with self.subTest(lang=lang or "first start"):
                self.start_game(lang)
                start = len(self.env.https.requests)
                # The game: the page sees its contextmenu event, and no menu comes. Had one come, it
                # would hold the pointer, and the next right-click would only close it without
                # reaching the page.
                self.right_click(200, 150)
                wait_report(self.env.https, lambda r: r.get("target") == "game", start=start,
                            what="the game's contextmenu event")
                self.assertEqual(self.popup_items(self.shown(harness.accessible(self.env))), [])
                self.right_click(60, 415)
                wait_report(self.env.https, lambda r: r.get("target") == "chat", start=start,
                            what="the chat's contextmenu event")
                nodes = self.wait_nodes(lambda n: self.popup_items(n), "the chat's menu")
                self.shot(f"chat-menu-{lang or 'th'}.png")
                self.assertEqual(self.popup_items(nodes), editing)

                # The relabelled items are the engine's own: Select All selects the chat's text.
                self.wait_nodes(lambda n: any("chosen" in x for x in n), "Select All chosen", choose=editing[-1])
                wait_report(self.env.https, lambda r: r.get("kind") == "select" and r["start"] == 0
                            and r["end"] == len("hello chat"), start=start, what="the chat's text selected")
                self.wait_nodes(lambda n: not self.popup_items(n), "the menu closed")
                self.app.terminate()
                self.app.wait()

    def dialog(self):
        """The page's dialog: the title of its window, as the window manager shows it, and its
        texts and buttons, as the bus shows them."""
        nodes = self.wait_nodes(lambda n: any(x["top"]["role"] in ("dialog", "alert") for x in n), "a dialog")
        inside = [x for x in nodes if x["top"]["role"] in ("dialog", "alert")]
        others = harness.wait_until(lambda: [w for w in self.env.windows.find(pid=self.app.pid) if w != self.win],
                                    what="the dialog's window")
        return ([w.title for w in others], [x["name"] for x in inside if x["role"] == "label"],
                [x["name"] for x in inside if x["role"] == "push button"])

    def test_script_dialogs_in_both_languages(self):
        for lang, ok, cancel in (("", "ตกลง", "ยกเลิก"), ("en", "OK", "Cancel")):
            with self.subTest(lang=lang or "first start"):
                self.start_game(lang)
                start = len(self.env.https.requests)

                self.env.windows.key("a")
                tops, labels, buttons = self.dialog()
                self.assertEqual(tops, ["Quorvale"])
                self.assertIn("Hello from the game", labels)
                self.assertEqual(buttons, [ok])
                self.shot(f"alert-{lang or 'th'}.png")
                self.env.windows.key("Return")
                wait_report(self.env.https, lambda r: r.get("kind") == "alert", start=start, what="alert answered")

                # Escape cancels a confirm; Return accepts it.
                for key, value in (("Escape", False), ("Return", True)):
                    n = len(self.env.https.requests)
                    self.env.windows.key("c")
                    tops, labels, buttons = self.dialog()
                    self.assertEqual((tops, buttons), (["Quorvale"], [cancel, ok]))
                    self.assertIn("Leave the party?", labels)
                    self.env.windows.key(key)
                    answer = wait_report(self.env.https, lambda r: r.get("kind") == "confirm", start=n,
                                         what=f"confirm answered by {key}")
                    self.assertIs(answer["value"], value)

                # A prompt takes what the player types; Escape gives the page null.
                for keys, value in ((["ctrl+a", "B", "o", "Return"], "Bo"), (["Escape"], None)):
                    n = len(self.env.https.requests)
                    self.env.windows.key("p")
                    tops, labels, buttons = self.dialog()
                    self.assertEqual((tops, buttons), (["Quorvale"], [cancel, ok]))
                    self.env.windows.key(*keys)
                    answer = wait_report(self.env.https, lambda r: r.get("kind") == "prompt", start=n,
                                         what="prompt answered")
                    self.assertEqual(answer["value"], value)
                self.app.terminate()
                self.app.wait()

    def test_file_chooser_sign_in_and_print(self):
        picture = os.path.join(self.env.home, "hero.png")
        with open(picture, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 92)
        granted = "Basic " + base64.b64encode(b"aria:secret").decode()

        def private(req):
            if req.header("authorization") == granted:
                return Response(body=b"ok")
            return Response(status=401, headers={"WWW-Authenticate": 'Basic realm="Guild"'}, body=b"no")

        self.env.https.route("/private", handler=private)
        self.env.https.route("/private.png", handler=private, host="outside.localhost")
        self.start_game("")
        start = len(self.env.https.requests)

        # print() comes back at once and opens nothing: the next window is the file chooser.
        self.env.windows.key("r")
        wait_report(self.env.https, lambda r: r.get("kind") == "printed", start=start, what="print() returned")
        self.env.windows.key("f")
        chooser = harness.wait_until(
            lambda: [w for w in self.env.windows.find(pid=self.app.pid) if w != self.win], what="the file chooser")
        self.assertEqual([w.title for w in chooser], ["เลือกไฟล์"])
        nodes = self.wait_nodes(lambda n: any(x["name"] == "เลือก" for x in n), "the chooser's buttons")
        buttons = {x["name"] for x in nodes if x["role"] == "push button"}
        self.assertTrue({"เลือก", "ยกเลิก"} <= buttons, buttons)
        self.shot("file-chooser-th.png")
        # The path typed into the chooser's location field; the page can read the file chosen.
        self.env.windows.key("ctrl+l", "ctrl+a")
        self.env.windows.type(picture)
        self.wait_nodes(lambda n: any(x["role"] == "text" and x["text"] == picture for x in n), "the path typed")
        # The chooser's own button, as a player clicks it: a Return typed at once after the path may
        # go to the location field's completion first and choose nothing.
        self.wait_nodes(lambda n: any("chosen" in x for x in n), "the choice", choose="เลือก")
        upload = wait_report(self.env.https, lambda r: r.get("kind") == "upload", start=start, what="the upload")
        self.assertEqual((upload["name"], upload["bytes"]), ("hero.png", 100))
        self.env.windows.wait_gone(chooser[0])

        # Another site's picture asking for a password is refused without a word; the game's own
        # server asks in our dialog, and the answer reaches it.
        wait_report(self.env.https, lambda r: r.get("kind") == "outside image", start=start, what="the image")
        titles, labels, buttons = self.dialog()
        self.assertEqual(titles, ["Quorvale"])
        self.assertIn("game.localhost ขอชื่อผู้ใช้และรหัสผ่าน", labels)
        self.assertTrue({"ชื่อผู้ใช้", "รหัสผ่าน"} <= set(labels), labels)
        self.assertEqual(buttons, ["ยกเลิก", "เข้าสู่ระบบ"])
        self.shot("sign-in-th.png")
        self.env.windows.type("aria")
        self.env.windows.key("Tab")
        self.env.windows.type("secret")
        self.env.windows.key("Return")
        answer = wait_report(self.env.https, lambda r: r.get("kind") == "private", start=start, what="the fetch")
        self.assertEqual(answer["status"], 200)
        outside = [r for r in self.env.https.requests[start:] if r.host == "outside.localhost"]
        self.assertTrue(outside and all(r.header("authorization") is None for r in outside), outside)

    def test_leaving_a_page_that_asks(self):
        self.start_game("")
        start = len(self.env.https.requests)
        self.env.windows.key("u")
        wait_report(self.env.https, lambda r: r.get("kind") == "asks before leaving", start=start, what="the handler")

        # F5 goes through the launcher: the page is asked, in our words, and Escape stays.
        self.env.windows.key("F5")
        titles, labels, buttons = self.dialog()
        self.assertEqual(titles, ["Quorvale"])
        self.assertEqual(buttons, ["ออกจากหน้านี้", "อยู่ต่อ"])
        self.assertIn("ออกจากหน้านี้ไหม? สิ่งที่ทำไว้อาจยังไม่ได้บันทึก", labels)
        self.assertNotIn("Your party waits", labels)
        self.shot("leave-th.png")
        self.env.windows.key("Escape")
        self.wait_nodes(lambda n: not any(x["top"]["role"] in ("dialog", "alert") for x in n), "the question gone")
        n = len(self.env.https.requests)
        self.env.windows.key("r")
        wait_report(self.env.https, lambda r: r.get("kind") == "printed", start=n, what="the game still there")
        self.assertFalse([r for r in self.env.https.requests[start:] if r.method == "HEAD"], "the launcher probed")

        # Closing the window does not ask the page: the program ends at once, as on any close.
        self.win.close()
        self.assertEqual(self.app.wait(), 0)


if __name__ == "__main__":
    harness.main()
