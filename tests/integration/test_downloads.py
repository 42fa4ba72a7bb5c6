"""Downloads ask the player. A file the game offers as an attachment, or through a link with the
download attribute, is saved only where the player chooses in the save dialog, and only when the
player's own action started it (a key here, as in test_navigation.py); cancelling writes nothing,
and a download that a page starts by itself (on load) is refused without a dialog."""

import os

import harness
from game_pages import page, program_log, serve_reports, wait_report

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
CONTENT = b"the game's save file\n"

# "d": the player's key clicks the attachment link; "a": the <a download> link; "t": three
# <a download> links, one after the other. On load, with AUTO true, the page goes to the attachment by itself,
# then clicks the <a download> link by script.
GAME = r"""
const AUTO = false;
document.body.insertAdjacentHTML('beforeend',
  '<a id="att" href="/save.dat">save</a><a id="dl" href="/plain.txt" download="notes.txt">notes</a>' +
  [1, 2, 3].map((i) => `<a id="dl${i}" href="/plain.txt?${i}" download="notes${i}.txt">${i}</a>`).join(''));
document.addEventListener('keydown', (e) => {
  if (e.key === 'd') document.getElementById('att').click();
  if (e.key === 'a') document.getElementById('dl').click();
  // Apart, so that each is a navigation of its own; WebKit still counts each as the key's.
  if (e.key === 't') [1, 2, 3].forEach((i) => setTimeout(() => document.getElementById(`dl${i}`).click(), 200 * i));
});
if (AUTO) {
  document.getElementById('dl').click();
  setTimeout(() => { location.href = '/save.dat'; }, 300);
  setTimeout(() => report({kind: 'auto-done'}), 2000);
}
report({kind: 'ready'});
"""


class Downloads(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")
        self.env.https.route("/save.dat", body=CONTENT, content_type="application/octet-stream",
                             headers={"Content-Disposition": 'attachment; filename="../.bashrc"'})
        self.env.https.route("/plain.txt", body=CONTENT, content_type="text/plain")
        self.downloads = os.path.join(self.env.home, "Downloads")
        os.makedirs(self.downloads)
        with open(os.path.join(self.env.config_home, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def start_game(self):
        app = self.start_app(env=NO_UPDATE)
        win = self.env.windows.wait_for(pid=app.pid, title="Quorvale")
        wait_report(self.env.https, lambda r: r.get("kind") == "ready", what="the game page")
        return app, win

    def files(self):
        """Every file in the player's home, outside the program's own folders."""
        found = []
        for top, _, names in os.walk(self.env.home):
            found += [os.path.relpath(os.path.join(top, n), self.env.home) for n in names]
        return sorted(found)

    def save_dialog(self, app):
        return self.env.windows.wait_for(pid=app.pid, title="บันทึกไฟล์")

    def test_the_players_download_goes_where_the_dialog_says(self):
        app, win = self.start_game()
        # Accepted as offered: the server's name without its folder part or leading dot, in the
        # Downloads folder.
        win.key("d")
        self.save_dialog(app).key("Return")
        offered = os.path.join(self.downloads, "bashrc")
        # A name typed by the player, in a folder of the player's choosing.
        win.key("a")
        dialog = self.save_dialog(app)
        chosen = os.path.join(self.env.home, "elsewhere.txt")
        dialog.key("ctrl+a")
        self.env.windows.type(chosen)
        dialog.key("Return")
        for path in (offered, chosen):
            harness.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == len(CONTENT),
                               what=f"{path} written")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), CONTENT)
        self.assertEqual(self.files(), ["Downloads/bashrc", "elsewhere.txt"])
        # A navigation that became a download is no failed load: the game page stays.
        self.assertNotIn("page load failed", program_log(self.env))

    def test_cancel_writes_nothing(self):
        app, win = self.start_game()
        win.key("d")
        dialog = self.save_dialog(app)
        dialog.key("Escape")
        self.env.windows.wait_gone(dialog)
        # The page is still the game, and nothing was written anywhere in the home folder.
        win.key("s")
        self.assertEqual(self.files(), [])

    def test_one_key_press_that_starts_three_downloads_asks_once(self):
        app, win = self.start_game()
        win.key("t")
        dialog = self.save_dialog(app)
        # The other two are refused without a dialog, each with its line in the log.
        harness.wait_until(lambda: program_log(self.env).count("download refused") == 2,
                           what="the other downloads refused")
        self.assertEqual(self.env.windows.find(pid=app.pid, title="บันทึกไฟล์"), [dialog])
        dialog.key("Return")
        harness.wait_until(lambda: os.listdir(self.downloads), what="the one download written")
        harness.wait_until(lambda: all(os.path.getsize(os.path.join(self.downloads, n)) == len(CONTENT)
                                       for n in os.listdir(self.downloads)), what="its content")
        self.assertEqual(len(os.listdir(self.downloads)), 1, os.listdir(self.downloads))
        # The next press asks again.
        win.key("a")
        self.save_dialog(app).key("Escape")

    def test_a_download_no_click_started_is_refused(self):
        self.env.https.route("/play", body=page(GAME.replace("const AUTO = false;", "const AUTO = true;")),
                             content_type="text/html")
        app, win = self.start_game()
        wait_report(self.env.https, lambda r: r.get("kind") == "auto-done", what="the page's own downloads")
        self.assertEqual(self.env.windows.find(pid=app.pid, title="บันทึกไฟล์"), [])
        self.assertEqual(self.files(), [])
        log = program_log(self.env)
        self.assertEqual(log.count("download refused, no click started it: game.localhost"), 2, log)



if __name__ == "__main__":
    harness.main()
