"""The AppDir in a clean Debian 12 that has no WebKitGTK, GTK or libsoup: only what any desktop
has (the X client libraries, Mesa, fonts, the sound client). AppRun starts the bundled program
under the tests' X server; it must reach the game, and its web process must be the AppDir's own
WebKitWebProcess, confined in the system's bwrap sandbox with the AppDir shown inside; without
bwrap it still reaches the game, unconfined, and its log says why. It runs again from a folder
whose name has spaces. The game page decodes a
sound as a game's Web Audio does, through the bundled GStreamer plugins. The browser it starts
for an outside link gets the player's environment and working folder, not AppRun's.

Then the update: the AppDir's program, started with APPIMAGE naming a test file, installs a
signed AppImage update (the recording program of test_update.py) and relaunches it with the same
arguments, in the player's environment and folder. That program is the test build (it trusts the
test key and asks the test feed), stamped and linked as the AppDir's own, laid over the shipped
one for that test only.

The shipped `quorvale` has game host quorvale.com, served here by the test server, as in
test_clean_root.py. Environment (from CTest): QV_BUILD_DIR, QV_APP (the test build),
QV_ARTIFACTS_DIR.
"""

import os
import shutil
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "integration"))
sys.path.insert(0, HERE)

import clean_root  # noqa: E402
import harness  # noqa: E402
from harness import namespace  # noqa: E402
from game_pages import wav  # noqa: E402
from test_clean_root import GAME_PAGE, TIMEOUT  # noqa: E402
from test_update import STAMP, UpdateCase, read_started_env  # noqa: E402

WORK = os.path.join(os.environ.get("QV_BUILD_DIR", "."), "clean-root-appdir")
APPDIR = os.path.join(os.environ.get("QV_BUILD_DIR", "."), "Quorvale.AppDir")
# What a desktop has without any GTK or WebKit program: the X and Wayland client libraries, Mesa,
# fonts (Thai among them), the sound client, the system's CA certificates.
DESKTOP_BASE = [
    "libx11-6", "libx11-xcb1", "libxcb1", "libxext6", "libxrender1", "libxi6", "libxfixes3",
    "libxrandr2", "libxcursor1", "libxdamage1", "libxcomposite1", "libxinerama1", "libxkbcommon0",
    "libwayland-client0", "libwayland-cursor0", "libwayland-egl1", "libgl1", "libegl1", "libgles2",
    "libgl1-mesa-dri", "libegl-mesa0", "libgbm1", "libfontconfig1", "fonts-dejavu-core",
    "fonts-thai-tlwg", "libasound2", "libpulse0", "ca-certificates", "libstdc++6",
    # The sandbox's tools are the system's: the AppImage brings none (one test hides bwrap).
    "bubblewrap", "xdg-dbus-proxy",
]
NOT_THERE = ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libsoup-3.0-0"]

# The player's environment: one variable that AppRun changes set, one set but empty, the others
# unset (XDG_DATA_DIRS is the harness's). The programs the game starts must get exactly these.
PLAYER_ENV = {"GST_PLUGIN_SYSTEM_PATH_1_0": "/home/player/gst plugins", "GSETTINGS_SCHEMA_DIR": ""}
APPRUN_SETS = ["GIO_EXTRA_MODULES", "GDK_PIXBUF_MODULE_FILE", "GST_PLUGIN_SYSTEM_PATH_1_0",
               "GST_PLUGIN_SCANNER_1_0", "GSETTINGS_SCHEMA_DIR", "GIO_LAUNCH_DESKTOP", "XDG_DATA_DIRS"]
OUTSIDE = "https://outside.localhost/from-the-appdir"
# The game page with a link to another site, followed when the test presses "o", and a sound
# decoded as a game's Web Audio does (the bundled GStreamer plugins; no sound device needed).
LINK_PAGE = GAME_PAGE + (f"<a id='out' href='{OUTSIDE}'>out</a><script>document.addEventListener("
                         "'keydown', function (e) { if (e.key === 'o') { fetch('/pressed'); document.getElementById('out').click(); } });"
                         "fetch('/sound.wav').then(r => r.arrayBuffer())"
                         ".then(b => new OfflineAudioContext(1, 8000, 8000).decodeAudioData(b))"
                         ".then(a => fetch('/decoded?length=' + a.length), e => fetch('/decoded?error=' + encodeURIComponent(e)))"
                         "</script>")


# Records what the desktop's browser was started with: a shell script, the clean root has no Python.
BROWSER_STANDIN = """#!/bin/sh
set -e
d={record}
readlink /proc/$$/cwd > "$d/cwd"
env -0 > "$d/env"
printf '%s' "$1" > "$d/url.part"
mv "$d/url.part" "$d/url"
"""


def install_phase():
    if os.geteuid() != 0:
        print("SKIP: the clean-root test needs root", flush=True)
        sys.exit(namespace.SKIP_CODE)
    if not os.path.isfile(os.path.join(APPDIR, "AppRun")):
        raise SystemExit(f"{APPDIR} is missing: the package_appdir test makes it")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    with clean_root.locked(exclusive=True):
        root = clean_root.ensure_root()
        subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable, __file__,
                        "--install-inside", root], check=True)


def install_inside(root):
    system = clean_root.Overlay(root, WORK)
    system.mount()
    system.bind("/etc/resolv.conf", "/etc/resolv.conf")
    system.run(["apt-get", "update", "-qq"], check=True)
    system.run(["apt-get", "install", "-y", "-qq", *DESKTOP_BASE], check=True, stdout=subprocess.DEVNULL)
    for where in ("opt/Quorvale.AppDir", "opt/Games and more/Quorvale.AppDir"):
        shutil.copytree(APPDIR, os.path.join(system.merged, where), symlinks=True)


class AppDirCleanRootTest(UpdateCase):
    extra_hostnames = ("quorvale.com", "www.quorvale.com")

    def setUp(self):
        super().setUp()
        self.system = clean_root.session_system(self, WORK)
        self.system.bind("/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs/ca-certificates.crt")
        for package in NOT_THERE:
            status = self.system.run(["dpkg", "-s", package], capture_output=True)
            self.assertNotEqual(status.returncode, 0, f"{package} is installed in the clean root")
        self.env.https.route("/play", body=LINK_PAGE, content_type="text/html; charset=utf-8")
        self.env.https.route("/loaded", body="")
        self.env.https.route("/sound.wav", body=wav(), content_type="audio/wav")
        self.env.https.route("/decoded", body="")
        # The player starts the game from a folder of theirs (inside the clean root: /tmp is the same).
        self.player_dir = os.path.join(self.env.home, "My Games")
        os.makedirs(self.player_dir)

    def start_apprun(self, where, env, args=()):
        """AppRun started as a player would, from their folder, in their environment."""
        argv = ["chroot", self.system.merged, "/bin/sh", "-c", 'cd "$0" && exec "$@"', self.player_dir,
                f"{where}/AppRun", *args]
        return self.env.run(argv, env={**PLAYER_ENV, **env}, name="AppRun")

    def assert_players_environment(self, cwd, env):
        """What a program the game started got: the player's folder and values, no AppRun record."""
        self.assertEqual(cwd, self.player_dir)
        self.assertEqual(env.get("PWD"), self.player_dir)
        expected = {name: self.env.env.get(name) for name in APPRUN_SETS}
        expected.update(PLAYER_ENV)
        self.assertEqual({name: env.get(name) for name in APPRUN_SETS}, expected)
        self.assertEqual([n for n in env if n.startswith("QUORVALE_HOST")], [])

    def install_browser_standin(self):
        """The harness's default URL handler, replaced by one that runs in the clean root."""
        self.browser_record = os.path.join(self.env.root, "browser-record")
        os.makedirs(self.browser_record, exist_ok=True)
        with open(os.path.join(self.env.root, "url-recorder"), "w") as f:
            f.write(BROWSER_STANDIN.format(record=self.browser_record))

    def browser_started(self):
        harness.wait_until(lambda: os.path.exists(os.path.join(self.browser_record, "url")), timeout=TIMEOUT,
                           what="the browser stand-in to start")
        files = {}
        for name in ("url", "cwd", "env"):
            with open(os.path.join(self.browser_record, name), "rb") as f:
                files[name] = f.read().decode("utf-8", "surrogateescape")
            os.remove(os.path.join(self.browser_record, name))
        env = dict(e.split("=", 1) for e in files["env"].split("\0") if e)
        return files["url"], files["cwd"].rstrip("\n"), env

    def run_appdir(self, where, confined=True):
        start = len(self.env.https.requests)
        self.install_browser_standin()
        app = self.start_apprun(where, {"QUORVALE_UPDATE": "0"})
        try:
            self.check_run(app, where, start, confined)
        except BaseException:
            app.kill()  # a failed check must not leave it running for the next folder
            raise

    def assert_confined(self, app, confined):
        """The web processes in bwrap's mount namespace (or in the program's own), and the log's
        line that says which."""
        web = [p for p in harness.descendants(app.pid) if self.comm(p).startswith("WebKitWebProces")]
        own = os.readlink(f"/proc/{app.pid}/ns/mnt")
        self.assertTrue(web)
        for pid in web:
            self.assertEqual(os.readlink(f"/proc/{pid}/ns/mnt") != own, confined)
        with open(os.path.join(self.env.state_home, "com.quorvale.desktop", "quorvale.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertIn("sandbox: on" if confined else "sandbox: off (/usr/bin/bwrap is not installed)", log)

    @staticmethod
    def comm(pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                return f.read()
        except OSError:
            return ""

    def check_run(self, app, where, start, confined):
        win = self.env.windows.wait_for(pid=app.pid, timeout=TIMEOUT)
        loaded = self.env.https.wait_for_request(path="/loaded", host="quorvale.com", start=start,
                                                 timeout=TIMEOUT)
        self.assertEqual(urllib.parse.parse_qs(loaded.query).get("bridge"), ["object"])
        decoded = self.env.https.wait_for_request(path="/decoded", host="quorvale.com", start=start,
                                                  timeout=TIMEOUT)
        self.assertEqual(urllib.parse.parse_qs(decoded.query), {"length": ["4000"]})
        # The web process is the bundled one, started from inside the AppDir.
        exes = {}
        for pid in harness.descendants(app.pid):
            try:
                exes[pid] = os.readlink(f"/proc/{pid}/exe")
            except OSError:
                pass
        web = [e for e in exes.values() if e.endswith("/WebKitWebProcess")]
        inside = os.path.join(self.system.merged, where.lstrip("/"))
        self.assertTrue(web, exes)
        self.assertTrue(all(e.startswith(inside + "/") for e in web), web)
        self.assert_confined(app, confined)
        self.keep_mapped_files(app.pid, inside)
        # An outside link goes to the browser, which must not see the bundled modules and data.
        win.key("o")
        url, cwd, env = self.browser_started()
        self.assertEqual(url, OUTSIDE)
        self.assert_players_environment(cwd, env)
        win.close()
        self.assertEqual(app.wait(timeout=TIMEOUT), 0)

    @staticmethod
    def keep_mapped_files(pid, inside):
        """The AppDir's files that the program and its web and network processes have mapped once
        the game runs, kept with the artifacts: what trimming the AppDir goes by (make_appdir.py)."""
        where = os.environ.get("QV_ARTIFACTS_DIR")
        if not where:
            return
        mapped = set()
        for p in [pid, *harness.descendants(pid)]:
            try:
                with open(f"/proc/{p}/maps") as f:
                    mapped |= {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
            except OSError:
                pass
        os.makedirs(where, exist_ok=True)
        with open(os.path.join(where, "appdir-mapped.txt"), "w") as f:
            f.writelines(os.path.relpath(m, inside) + "\n" for m in sorted(mapped) if m.startswith(inside + "/"))

    def test_runs_from_its_folder_and_from_one_with_spaces(self):
        for where in ("/opt/Quorvale.AppDir", "/opt/Games and more/Quorvale.AppDir"):
            with self.subTest(where=where):
                self.run_appdir(where)

    def test_without_bwrap_the_game_still_starts_unconfined(self):
        # A system without bubblewrap: the path WebKit starts it by holds nothing it can run.
        missing = os.path.join(self.env.root, "no-bwrap")
        open(missing, "w").close()
        self.system.bind(missing, "/usr/bin/bwrap")
        self.run_appdir("/opt/Quorvale.AppDir", confined=False)

    def test_update_installs_the_new_appimage_and_relaunches_it(self):
        where = "/opt/Games and more/Quorvale.AppDir"
        # The test build as the AppDir's program: stamped and linked like the shipped one.
        program = os.path.join(self.work, "quorvale")
        shutil.copy(self.program_path("QV_APP"), program)
        subprocess.run([STAMP, program, "appimage"], check=True)
        subprocess.run(["patchelf", "--set-rpath", "$ORIGIN/../lib/x86_64-linux-gnu", program], check=True)
        self.system.bind(program, f"{where}/usr/bin/quorvale")

        appimage = os.path.join(self.work, "apps", "Quorvale.AppImage")
        os.makedirs(os.path.dirname(appimage))
        with open(appimage, "wb") as f:
            f.write(self.compile_recorder("old"))
        os.chmod(appimage, 0o755)
        new = self.compile_recorder("new")
        self.env.https.route("/download/desktop/latest.json", content_type="application/json",
                             body=self.release("1.2.0", {"linux-x86_64-appimage": new}))
        self.write_state("en")
        log, env_log = os.path.join(self.work, "relaunch.log"), os.path.join(self.work, "relaunch.env")
        app = self.start_apprun(where, {"APPIMAGE": appimage, "QV_RELAUNCH_LOG": log, "QV_RELAUNCH_ENV_LOG": env_log},
                                args=("--alpha", "b c", ""))
        self.question(app).key("Return")
        self.assertEqual(app.wait(timeout=120), 0)
        self.assertEqual(self.lines(app), ["update check: 1.1.2 -> 1.2.0", "update check: installed, restarting"])
        with open(appimage, "rb") as f:
            self.assertEqual(f.read(), new)
        harness.wait_until(lambda: os.path.exists(log), timeout=TIMEOUT, what="the new version to start")
        with open(log) as f:
            self.assertEqual(f.read().rstrip("\n").split("\0"), ["recorder new", appimage, "--alpha", "b c", ""])
        cwd, env = read_started_env(env_log)
        self.assert_players_environment(cwd, env)
        self.assertEqual(env.get("APPIMAGE"), appimage)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--install-inside":
        install_inside(sys.argv[2])
    else:
        if not namespace.inside():
            install_phase()
        harness.main()
