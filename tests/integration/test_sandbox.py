"""The web content confined, as a player runs the program (an ordinary account, not root): the web
process runs inside bubblewrap, in a mount namespace of its own, and the player's home folder is
not in it; the game still loads, its bridge answers, and its sounds decode and play. Where no
usable bwrap exists, where the runtime folder's path is too long for the D-Bus proxy's socket,
or where the sandboxed web process cannot be started after all, the program says why in its log
and the game still starts. A program that dies names what ended it in its log."""

import os
import re
import shutil
import signal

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


def mount_namespace(pid):
    return os.readlink(f"/proc/{pid}/ns/mnt")


def zombie_children(pid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[1] == str(pid) and fields[0] == "Z":
            found.append(int(entry))
    return found


def confined(app):
    web = harness.web_processes(app.pid)
    return bool(web) and all(mount_namespace(pid) != mount_namespace(app.pid) for pid in web)


class SandboxCase(harness.GuiTestCase):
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


class Sandbox(SandboxCase):
    def test_the_web_process_is_confined_and_the_game_works(self):
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        web = harness.web_processes(app.pid)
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
        for pid in harness.web_processes(app.pid):
            self.assertEqual(mount_namespace(pid), mount_namespace(app.pid))
        self.assertIn("sandbox: off (bwrap cannot make its namespaces: bwrap: setting up uid map: Permission denied)",
                      program_log(self.env))


# WebKit makes the D-Bus proxies' sockets at <runtime folder>/webkitgtk/a11y-proxy-XXXXXX (and
# the shorter bus-proxy-XXXXXX), 28 bytes more; a socket address holds 107.
class RuntimeFolderAtTheLimit(SandboxCase):
    runtime_dir_bytes = 79

    def test_the_sandbox_stays_on(self):
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        self.assertTrue(confined(app))
        self.assertIn("sandbox: on", program_log(self.env))


class LongRuntimeFolder(SandboxCase):
    runtime_dir_bytes = 96

    def test_the_game_starts_without_the_sandbox_and_the_log_says_why(self):
        self.assertEqual(len(self.env.runtime_dir), 96)
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        self.assertFalse(confined(app))
        self.assertIn("sandbox: off (the runtime folder's path is too long for WebKit's D-Bus proxy sockets (124 "
                      f"bytes with a socket's name, at most 107): {self.env.runtime_dir})", program_log(self.env))


# bwrap that does everything the real one does but start the web process, as a machine where
# something only the web process needs is refused. WebKit starts it by its absolute path, so the
# stand-in is laid over it; the real one runs from a copy.
STAND_IN_BWRAP = r"""#!/bin/sh
refuse() {
    echo "$*" >> "{record}"
    echo "bwrap: stand-in refuses to start the web process" >&2
    exit 1
}
previous=
for argument in "$@"; do
    case "$argument" in *WebKitWebProcess*) refuse web process;; esac
    if [ "$previous" = --args ] && tr '\0' '\n' < "/proc/self/fd/$argument" | grep -q WebKitWebProcess; then
        refuse web process from --args
    fi
    previous=$argument
done
exec "{real}" "$@"
"""


# xdg-dbus-proxy that ends at once. It is only started for the web process, by bwrap, which finds
# it at the same path in the sandbox.
STAND_IN_PROXY = """#!/bin/sh
echo "xdg-dbus-proxy: stand-in fails" >&2
exit 1
"""


class WebProcessCannotStartInTheSandbox(SandboxCase):
    def lay_over(self, text, target):
        record = os.path.join(self.env.tmp_dir, "refused")
        stand_in = os.path.join(self.env.bin_dir, os.path.basename(target) + ".stand-in")
        with open(stand_in, "w") as f:
            f.write(text.replace("{record}", record))
        os.chmod(stand_in, 0o755)
        self.env.lay_over(stand_in, target)
        return record

    def test_a_bwrap_that_fails_for_the_web_process(self):
        real = os.path.join(self.env.bin_dir, "bwrap.real")
        shutil.copy2("/usr/bin/bwrap", real)
        record = self.lay_over(STAND_IN_BWRAP.replace("{real}", real), "/usr/bin/bwrap")
        # The web process's bwrap reports after the launcher was asked for, from the main loop.
        self.check_started_again(record, "readPIDFromPeer: ", "set up")

    def test_a_dbus_proxy_that_fails(self):
        self.lay_over(STAND_IN_PROXY, "/usr/bin/xdg-dbus-proxy")
        # It runs in the sandbox, which has no folder of the test's to note its start in.
        # WebKit waits for it as it is asked for the launcher.
        self.check_started_again(None, "Failed to fully launch dbus-proxy: ", "launcher requested")

    def check_started_again(self, record, failure, stage):
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        # The same process, started again in its own place: the window is its, and it is the only
        # one (a compositor answers no such question).
        if self.env.windows is not None:
            self.env.windows.wait_for(pid=app.pid)
            self.assertEqual([w.pid for w in self.env.windows.all()], [app.pid])
        self.assertTrue(app.running)
        self.assertFalse(confined(app))
        # Under its own name still, and no helper of the first run is left over, not even a zombie.
        with open(f"/proc/{app.pid}/comm") as f:
            self.assertEqual(f.read().strip(), os.path.basename(self.program_path())[:15])
        self.assertEqual(zombie_children(app.pid), [])
        if record is not None:
            with open(record) as f:
                self.assertEqual(len(f.read().splitlines()), 1, "refused once: the start after it has no sandbox")
        log = program_log(self.env)
        pid = app.pid
        self.assertRegex(log, rf"\[{pid}\] sandbox: on\n")
        self.assertRegex(log, rf"\[{pid}\] the sandboxed web process could not be started: {failure}[^\n]*; "
                              rf"start-up stage: {stage}; starting again without the sandbox\n")
        self.assertRegex(log, rf"\[{pid}\] sandbox: off \(the sandboxed web process could not be started: "
                              rf"{failure}[^\n]*\)\n")
        self.assertEqual(len(re.findall(r"\] start: ", log)), 2, log)
        # WebKit's own message stays on standard error.
        self.assertIn(failure, app.stderr())
        # The variable that told the new start why was for it alone.
        for web in harness.web_processes(app.pid):
            with open(f"/proc/{web}/environ", "rb") as f:
                self.assertNotIn(b"QUORVALE_SANDBOX_FAILED=", f.read())
        app.signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0)


class FatalSignal(SandboxCase):
    def test_a_program_that_dies_leaves_a_line_and_its_status(self):
        app = self.start_app(env=NO_UPDATE)
        self.wait_game()
        app.signal(signal.SIGSEGV)
        self.assertEqual(app.wait(), -signal.SIGSEGV)
        self.assertRegex(program_log(self.env),
                         rf"\[{app.pid}\] ended by signal SIGSEGV; start-up stage: running\n$")


if __name__ == "__main__":
    harness.main()
