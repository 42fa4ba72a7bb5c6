"""The web content confined, as a player runs the program (an ordinary account, not root): the web
process runs inside bubblewrap, in a mount namespace of its own, and the player's home folder is
not in it; the game still loads, its bridge answers, and its sounds decode and play. Where no
usable bwrap exists the program says why in its log and the game still starts."""

import os

import harness
from game_pages import page, program_log, serve_reports, wait_report, wav

NO_UPDATE = {"QUORVALE_UPDATE": "0"}

# The game's bridge, a sound decoded as Web Audio does and the same sound in an <audio> element.
GAME = r"""
call('desk_presence', {on: false}).then((r) => report({kind: 'bridge', ok: r.ok}));
fetch('/sound.wav').then((r) => r.arrayBuffer())
  .then((b) => new OfflineAudioContext(1, 8000, 8000).decodeAudioData(b))
  .then((a) => report({kind: 'decoded', length: a.length}), (e) => report({kind: 'decoded', error: String(e)}));
const audio = new Audio('/sound.wav');
audio.addEventListener('canplaythrough', () => report({kind: 'audio', ok: true, duration: audio.duration}));
audio.addEventListener('error', () => report({kind: 'audio', ok: false, error: String(audio.error && audio.error.code)}));
audio.load();
"""


def web_processes(app):
    found = []
    for pid in harness.descendants(app.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def mount_namespace(pid):
    return os.readlink(f"/proc/{pid}/ns/mnt")


class Sandbox(harness.GuiTestCase):
    user = "nobody"

    def setUp(self):
        super().setUp()
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(GAME), content_type="text/html")
        self.env.https.route("/sound.wav", body=wav(), content_type="audio/wav")
        # A secret of the player's that web content must never be able to read.
        ssh = os.path.join(self.env.home, ".ssh")
        os.makedirs(ssh, mode=0o700)
        self.planted = os.path.join(ssh, "id_planted")
        with open(self.planted, "w") as f:
            f.write("not for the web process\n")
        for path in (ssh, self.planted):
            os.chown(path, self.env.user.pw_uid, self.env.user.pw_gid)

    def wait_game(self):
        bridge = wait_report(self.env.https, lambda r: r.get("kind") == "bridge", what="the game's bridge")
        self.assertTrue(bridge["ok"], bridge)
        decoded = wait_report(self.env.https, lambda r: r.get("kind") == "decoded", what="the decoded sound")
        self.assertEqual(decoded.get("length"), 4000, decoded)
        audio = wait_report(self.env.https, lambda r: r.get("kind") == "audio", what="the <audio> element")
        self.assertTrue(audio["ok"], audio)

    def test_the_web_process_is_confined_and_the_game_works(self):
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        web = web_processes(app)
        self.assertTrue(web, "a web process")
        self.assertEqual(os.stat(f"/proc/{app.pid}").st_uid, self.env.user.pw_uid)
        for pid in web:
            self.assertNotEqual(mount_namespace(pid), mount_namespace(app.pid))
            self.assertTrue(os.path.exists(self.planted))
            self.assertFalse(os.path.exists(f"/proc/{pid}/root{self.planted}"))
            self.assertFalse(os.path.exists(f"/proc/{pid}/root{self.env.home}/.ssh"))
        self.assertIn("sandbox: on", program_log(self.env))

    def test_without_a_usable_bwrap_the_game_still_starts(self):
        # bwrap that cannot make its namespaces, as where user namespaces are refused.
        # WebKit starts it by this path, so it is replaced there, for WebKit as for the program.
        self.env.stub("bwrap", exit_code=1, stderr="bwrap: setting up uid map: Permission denied")
        self.env.lay_over(os.path.join(self.env.bin_dir, "bwrap"), "/usr/bin/bwrap")
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        for pid in web_processes(app):
            self.assertEqual(mount_namespace(pid), mount_namespace(app.pid))
        self.assertIn("sandbox: off (bwrap cannot make its namespaces: bwrap: setting up uid map: Permission denied)",
                      program_log(self.env))


if __name__ == "__main__":
    harness.main()
