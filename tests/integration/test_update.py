"""Signed updates end to end: the real program asks a real HTTPS feed, the player answers the
consent dialog with keys, and packages signed by the real minisign tool are installed (an
AppImage file replaced and relaunched; deb and rpm through recording stand-ins of pkexec,
zenity, kdialog and sudo, and once through the real dpkg). The program runs pkexec, sudo and
the password prompts by absolute path, so their stand-ins sit at /usr/bin in an overlay that only
the test's mount namespace sees, and prompts of the same names earlier on PATH must never run.
Copies of the test program are stamped with the packaging script to act as AppImage, deb or rpm
builds."""

import base64
import gzip
import io
import json
import os
import re
import shutil
import stat
import subprocess
import tarfile
import time
import urllib.parse

import harness
from harness import Response
from harness.windows import XToolError
from game_pages import SIGNED_IN_COOKIES, SIGNED_IN_STORAGE, cookies, serve_signed_in_game, write_state

VERSION = "1.1.2"
FEED = "/download/desktop/latest.json"  # the test program's built-in endpoint
PACKAGE = "/download/desktop/pkg/quorvale-1.2.0"
TITLE = {"en": "^Quorvale app update$", "th": "^อัปเดตแอป Quorvale$"}
WINDOWED = {"startFull": False, "width": 1000, "height": 700}

SOURCE = os.environ.get("QV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.environ.get("QV_FIXTURES_DIR", os.path.join(SOURCE, "tests", "fixtures"))
STAMP = os.path.join(SOURCE, "packaging", "stamp-package-kind.sh")
SIGN_RELEASE = os.path.join(SOURCE, "packaging", "sign-release.sh")
ARCH = os.uname().machine

# The "new version": records the arguments it was started with, so the relaunch can be seen;
# with QV_RELAUNCH_ENV_LOG set, first also its working folder and environment (read_started_env).
RECORDER_C = r"""
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
extern char** environ;
static const char tag[] = "recorder " TAG;
int main(int argc, char** argv) {
  const char* env_log = getenv("QV_RELAUNCH_ENV_LOG");
  if (env_log) {
    FILE* e = fopen(env_log, "w");
    char cwd[4096];
    if (!e || !getcwd(cwd, sizeof cwd)) return 1;
    fputs(cwd, e);
    for (char** v = environ; *v; v++) { fputc(0, e); fputs(*v, e); }
    if (fclose(e) != 0) return 1;
  }
  FILE* f = fopen(getenv("QV_RELAUNCH_LOG"), "a");
  if (!f) return 1;
  fprintf(f, "%s", tag);
  for (int i = 0; i < argc; i++) { fputc(0, f); fputs(argv[i], f); }
  fputc('\n', f);
  return fclose(f) != 0;
}
"""


def read_started_env(path):
    """(working folder, environment) as the recording program wrote them to QV_RELAUNCH_ENV_LOG."""
    with open(path, "rb") as f:
        cwd, *entries = f.read().decode("utf-8", "surrogateescape").split("\0")
    return cwd, dict(e.split("=", 1) for e in entries)


def feed(version, key, url, signature, notes=None):
    return json.dumps({"version": version, "notes": notes, "pub_date": "2026-01-02T03:04:05Z",
                       "platforms": {key: {"url": url, "signature": signature}}})


class UpdateCase(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.env.root, "update-work")
        os.makedirs(self.work)

    # --- files ------------------------------------------------------------------------------
    def write_state(self, lang):
        write_state(self.env, dict(WINDOWED, lang=lang))

    def unpackaged_program(self):
        """A copy of the test program in a folder of its own, as an unpackaged install has it."""
        folder = os.path.join(self.work, "opt", "quorvale")
        os.makedirs(folder)
        program = os.path.join(folder, "quorvale")
        shutil.copy(self.program_path("QV_APP"), program)
        os.chmod(program, 0o755)
        return program

    def stamped_program(self, kind):
        """A copy of the test program stamped as `kind` by the packaging script."""
        path = os.path.join(self.work, f"stamped-{kind}")
        shutil.copy(self.program_path("QV_APP"), path)
        subprocess.run([STAMP, path, kind], check=True)
        return path

    def compile_recorder(self, tag):
        src = os.path.join(self.work, f"recorder-{tag}.c")
        out = os.path.join(self.work, f"recorder-{tag}")
        with open(src, "w") as f:
            f.write(RECORDER_C)
        subprocess.run(["cc", "-O1", f'-DTAG="{tag}"', "-o", out, src], check=True)
        with open(out, "rb") as f:
            return f.read()

    def sign(self, data, trusted=None, key="test.key"):
        """base64 of the .sig file the minisign tool writes for `data`."""
        path = os.path.join(self.work, "to-sign")
        with open(path, "wb") as f:
            f.write(data)
        argv = ["minisign", "-S", "-s", os.path.join(FIXTURES, "update", key), "-m", path, "-x", path + ".sig"]
        if trusted:
            argv += ["-t", trusted]
        subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(path + ".sig", "rb") as f:
            return base64.b64encode(f.read()).decode()

    def release(self, version, packages):
        """The release side for real: packaging/sign-release.sh signs `packages` (platform key ->
        bytes) and writes the feed; each package is served where the feed says."""
        folder = os.path.join(self.work, "release-" + version)
        os.makedirs(folder, exist_ok=True)
        args = []
        for key, data in packages.items():
            path = os.path.join(folder, f"quorvale-{version}-{key}")
            with open(path, "wb") as f:
                f.write(data)
            args.append(f"{key}={path}")
        out = os.path.join(folder, "latest.json")
        subprocess.run([SIGN_RELEASE, "-s", os.path.join(FIXTURES, "update", "test.key"), "-v", version,
                        "-u", "https://game.localhost/download/desktop/pkg", "-o", out, *args],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        for key in packages:
            with open(os.path.join(folder, f"quorvale-{version}-{key}"), "rb") as f:
                self.env.https.route(f"/download/desktop/pkg/quorvale-{version}-{key}", body=f.read(),
                                     content_type="application/octet-stream")
        with open(out) as f:
            return f.read()

    def serve_update(self, package, signature, key, then_up_to_date=False, notes=None, rate=0):
        url = "https://game.localhost" + PACKAGE
        offer = Response(body=feed("v1.2.0", key, url, signature, notes), content_type="application/json")
        responses = [offer]
        if then_up_to_date:
            responses.append(Response(body=feed(VERSION, key, url, signature), content_type="application/json"))
        self.env.https.route(FEED, responses=responses)
        if package is not None:
            self.env.https.route(PACKAGE, body=package, content_type="application/octet-stream", rate=rate)

    # --- the program ------------------------------------------------------------------------
    def start(self, program=None, env=None, args=()):
        return self.env.run([program or self.program_path("QV_APP"), *args], env=env or {})

    def question(self, app, lang="en"):
        app.wait_for_output(r"update check: 1\.1\.2 -> 1\.2\.0\n", timeout=60)
        return self.env.windows.wait_for(pid=app.pid, title=TITLE[lang], timeout=30)

    def update_window(self, app, lang, progress, not_this=None):
        """The one mapped window of the update titled in `lang`: the progress window, or else a
        message dialog other than `not_this`."""
        def matches(w):
            return (w.is_mapped and w != not_this
                    and (w._prop("WM_WINDOW_ROLE") == '"progress"') == progress)

        def one():
            wins = [w for w in self.env.windows.find(pid=app.pid, title=TITLE[lang]) if matches(w)]
            return wins[0] if len(wins) == 1 else None
        return harness.wait_until(one, timeout=30, what=f"the update's {'progress' if progress else 'notice'}",
                                  ignore=(XToolError,))

    def lines(self, app):
        return [line for line in app.stderr().splitlines() if line.startswith("update check: ")]

    def wait_line(self, app, line, count=1):
        harness.wait_until(lambda: self.lines(app).count(line) >= count, timeout=60,
                           what=f"{line!r} x{count}; got {self.lines(app)}")

    def close_normally(self, app):
        main = self.env.windows.wait_for(pid=app.pid, title="^Quorvale$")
        main.close()
        self.assertEqual(app.wait(timeout=30), 0)

    def system_stub(self, name, **kwargs):
        """A recording stand-in (env.stub) at /usr/bin/<name>, where the program runs root's tools
        from. /usr/bin gets a writable overlay whose changes go to the test's own folder and which
        only the test's mount namespace sees; it is taken away after the test."""
        if not getattr(self, "_usr_bin_overlay", False):
            upper, work = os.path.join(self.work, "usr-bin"), os.path.join(self.work, "usr-bin-work")
            os.makedirs(upper)
            os.makedirs(work)
            subprocess.run(["mount", "-t", "overlay", "qv-usr-bin", "-o",
                            f"lowerdir=/usr/bin,upperdir={upper},workdir={work}", "/usr/bin"], check=True)
            self._usr_bin_overlay = True
            # Lazily: a program the test started may still run from there.
            self.addCleanup(subprocess.run, ["umount", "-l", "/usr/bin"], check=False)
        stub = self.env.stub(name, **kwargs)
        shutil.move(os.path.join(self.env.bin_dir, name), os.path.join("/usr/bin", name))
        return stub

    def leftovers(self):
        """Installer temporary directories left in any temporary location."""
        return [os.path.join(d, n) for d in (self.env.tmp_dir, self.env.cache_home, self.work)
                if os.path.isdir(d) for n in os.listdir(d) if n.startswith("quorvale-")]

    def keep_screenshot(self, name):
        """A picture of the screen for a person to look at, kept with the test's artifacts."""
        where = os.environ.get("QV_ARTIFACTS_DIR")
        if where:
            os.makedirs(where, exist_ok=True)
            self.env.screenshot(os.path.join(where, name))

    def snapshot(self, *folders):
        """Every file below the folders with its bytes and mode: what "nothing changed" compares."""
        found = {}
        for folder in folders:
            for root, dirs, files in os.walk(folder):
                for name in dirs + files:
                    p = os.path.join(root, name)
                    st = os.lstat(p)
                    data = None
                    if stat.S_ISREG(st.st_mode):
                        with open(p, "rb") as f:
                            data = f.read()
                    found[p] = (stat.S_IMODE(st.st_mode), data)
        return found


class Switches(UpdateCase):
    def test_update_off_writes_no_line_and_asks_nothing(self):
        self.env.https.route(FEED, body=feed("9.0.0", "linux-x86_64", "https://game.localhost/x", "eA=="))
        self.write_state("en")
        app = self.start(env={"QUORVALE_UPDATE": "0"})
        self.env.windows.wait_for(pid=app.pid, title="^Quorvale$")
        # Absence can only be shown by waiting: well past the 3-second start delay, by which
        # time the "00" run below has logged its line.
        time.sleep(harness.scaled(8))
        self.assertEqual(self.lines(app), [])
        self.assertEqual(self.env.https.find_requests(path=FEED), [])
        self.close_normally(app)

    def test_other_values_still_check_and_up_to_date_is_logged(self):
        self.env.https.route(FEED, body=feed(VERSION, "linux-x86_64", "https://game.localhost/x", "eA=="),
                             content_type="application/json")
        self.write_state("en")
        for value in ("00", ""):
            with self.subTest(QUORVALE_UPDATE=value):
                n = len(self.env.https.requests)
                app = self.start(env={"QUORVALE_UPDATE": value})
                self.wait_line(app, "update check: up to date")
                req = self.env.https.wait_for_request(path=FEED, host="game.localhost", start=n)
                self.assertEqual(req.header("accept"), "application/json")
                self.assertEqual(req.header("user-agent"), "quorvale-updater/" + VERSION)
                self.assertEqual(self.env.windows.find(pid=app.pid, title=TITLE["en"]), [])
                self.close_normally(app)
                self.assertEqual(self.lines(app), ["update check: up to date"])

    def test_feed_variable_must_be_https_and_an_absolute_url(self):
        self.env.https.route(FEED, body=feed("9.0.0", "linux-x86_64", "https://game.localhost/x", "eA=="))
        # A plain-HTTP site that would answer, so that a request to it could not go unnoticed.
        plain = self.env.http_server(8080)
        plain.route(FEED, body=feed("9.0.0", "linux-x86_64", "https://game.localhost/x", "eA=="))
        plain.start()
        cases = [
            ("http://game.localhost:8080/download/desktop/latest.json",
             "update check: The configured updater endpoint must use a secure protocol like `https`."),
            ("", "update check: relative URL without a base"),
        ]
        for value, line in cases:
            with self.subTest(value=value):
                app = self.start(env={"QUORVALE_UPDATE_FEED": value})
                self.wait_line(app, line)
                self.close_normally(app)
                self.assertEqual(self.lines(app), [line])
        # Neither run asked for a feed: not the variable's URL, and not the built-in one instead.
        # (The game page itself is still loaded.)
        self.assertEqual([r.path for r in self.env.https.requests if r.path != "/play"], [])
        self.assertEqual(plain.requests, [])


class Consent(UpdateCase):
    """The real dialog, answered with keys. The running program is an unpackaged build, so an
    accepted update replaces the file named by APPIMAGE."""

    def prepare_appimage(self):
        old = self.compile_recorder("old")
        new = self.compile_recorder("new")
        self.appimage = os.path.join(self.work, "apps", "Quorvale.AppImage")
        os.makedirs(os.path.dirname(self.appimage))
        with open(self.appimage, "wb") as f:
            f.write(old)
        os.chmod(self.appimage, 0o750)
        self.relaunch_log = os.path.join(self.work, "relaunch.log")
        return old, new

    def app_env(self):
        return {"APPIMAGE": self.appimage, "QV_RELAUNCH_LOG": self.relaunch_log}

    def test_later_and_closing_the_question_change_nothing(self):
        old, new = self.prepare_appimage()
        self.serve_update(new, self.sign(new, "version:1.2.0"), "linux-x86_64", notes="  Faster maps.\n")
        self.write_state("en")
        before = self.snapshot(self.work)
        for how in ("later button", "window manager close"):
            with self.subTest(how):
                app = self.start(env=self.app_env())
                q = self.question(app)
                self.assertEqual(q.title, "Quorvale app update")
                self.keep_screenshot(f"question-with-notes-{how.replace(' ', '-')}.png")
                if how == "later button":
                    q.key("Tab", "Return")
                else:
                    q.close()
                self.wait_line(app, "update check: later")
                self.env.windows.wait_gone(q)
                self.assertEqual(self.env.https.find_requests(path=PACKAGE), [])
                self.close_normally(app)
                self.assertEqual(self.lines(app), ["update check: 1.1.2 -> 1.2.0", "update check: later"])
        self.assertEqual(self.snapshot(self.work), before)

    def test_accept_replaces_the_appimage_and_relaunches_it_with_the_same_arguments(self):
        old, new = self.prepare_appimage()
        # Padded to take a few seconds at the throttled rate, so the progress can be seen.
        new += bytes(1_500_000)
        # Only the AppImage key: the stamped kind must be read for this entry to be chosen.
        self.serve_update(new, self.sign(new, "version:1.2.0"), "linux-x86_64-appimage", rate=400_000)
        self.write_state("en")
        program = self.stamped_program("appimage")
        app = self.start(program, env=self.app_env(), args=("--alpha", "b c", ""))
        q = self.question(app)
        self.keep_screenshot("question-en.png")
        q.key("Return")
        progress = self.update_window(app, "en", progress=True)
        main = self.env.windows.wait_for(pid=app.pid, title="^Quorvale$")
        harness.wait_until(lambda: len(self.env.https.find_requests(path=PACKAGE)) == 1, what="the download")
        time.sleep(1.5)  # part of the package has arrived: the bar shows it
        self.keep_screenshot("progress-en.png")
        self.assertTrue(progress.is_mapped)
        self.assertTrue(app.running)  # the game goes on behind the dialog
        self.assertTrue(main.is_mapped)
        self.assertEqual(app.wait(timeout=60), 0)
        self.assertEqual(self.lines(app), ["update check: 1.1.2 -> 1.2.0", "update check: installed, restarting"])
        req = self.env.https.wait_for_request(path=PACKAGE)
        self.assertEqual(req.header("accept"), "application/octet-stream")
        self.assertEqual(req.header("user-agent"), "quorvale-updater/" + VERSION)
        with open(self.appimage, "rb") as f:
            self.assertEqual(f.read(), new)
        self.assertEqual(stat.S_IMODE(os.stat(self.appimage).st_mode), 0o750)
        harness.wait_until(lambda: os.path.exists(self.relaunch_log), what="the new version to start")
        with open(self.relaunch_log) as f:
            record = f.read().rstrip("\n").split("\0")
        self.assertEqual(record, ["recorder new", self.appimage, "--alpha", "b c", ""])
        # The old file went with the installer's temporary directory; only the new one is left.
        self.assertEqual(os.listdir(os.path.dirname(self.appimage)), ["Quorvale.AppImage"])
        self.assertEqual(self.leftovers(), [])

    def test_refused_packages_leave_everything_in_place_and_show_the_notice(self):
        old, new = self.prepare_appimage()
        html = b"<!doctype html><title>not a package</title>" + b" " * 100
        archive = io.BytesIO()
        with tarfile.open(fileobj=archive, mode="w:gz") as tar:
            info = tarfile.TarInfo("Quorvale/readme.txt")
            info.size = 5
            tar.addfile(info, io.BytesIO(b"hello"))
        tgz = archive.getvalue()
        other_version = ("The update was signed for version 1.3.0 but the update endpoint announced version "
                         "1.2.0. The endpoint response may have been tampered with to force installing a "
                         "different release.")
        no_version = ("The update signature does not name the version it was signed for (no `version:` field "
                      "in its trusted comment). The endpoint response may have been tampered with to force "
                      "installing a different release.")
        cases = [
            ("404", None, self.sign(new), "`Download request failed with status: 404 Not Found`", "en"),
            ("signature over other bytes", new, self.sign(old), "The signature verification failed", "th"),
            ("stranger's key", new, self.sign(new, key="other.key"),
             "The signature was created with a different key than the one provided", "en"),
            ("signed for another version", new, self.sign(new, "timestamp:1\tversion:1.3.0"), other_version, "en"),
            ("signed without a version", new, self.sign(new, "timestamp:1\tfile:new"), no_version, "th"),
            ("web page", html, self.sign(html, "version:1.2.0"), "invalid updater binary format", "en"),
            ("tar.gz without an AppImage", tgz, self.sign(tgz, "version:1.2.0"),
             "binary for the current target not found in the archive", "th"),
        ]
        before = self.snapshot(self.work)
        for name, package, signature, error, lang in cases:
            with self.subTest(name):
                self.env.https.clear_routes()
                self.serve_update(package, signature, "linux-x86_64")
                if package is None:
                    self.env.https.route(PACKAGE, status=404, body="gone")
                self.write_state(lang)
                app = self.start(env=self.app_env())
                q = self.question(app, lang)
                q.key("Return")
                self.wait_line(app, "update check: install failed: " + error)
                notice = self.update_window(app, lang, progress=False, not_this=q)
                # The progress window went away before the notice came.
                harness.wait_until(lambda: not [w for w in self.env.windows.find(pid=app.pid, title=TITLE[lang])
                                                if w._prop("WM_WINDOW_ROLE") == '"progress"'],
                                   what="the progress window to go", ignore=(XToolError,))
                self.keep_screenshot(f"notice-{lang}.png")
                self.assertEqual(self.snapshot(self.work), before)
                self.assertEqual(self.leftovers(), [])
                self.assertTrue(app.running)
                notice.key("Return")
                self.env.windows.wait_gone(notice)
                self.close_normally(app)
                self.assertEqual(self.lines(app), ["update check: 1.1.2 -> 1.2.0",
                                                   "update check: install failed: " + error])
                self.assertFalse(os.path.exists(self.relaunch_log))


class RealReplacement(UpdateCase):
    """The running program's own file is replaced for real, as an update does. From then on
    /proc/self/exe names a deleted file, so the path to restart from must have been kept since
    start-up. The new version is the recording program, which shows how it was started."""

    def test_unpackaged_program_replaces_itself_and_starts_the_new_version(self):
        program = self.unpackaged_program()
        link = os.path.join(self.work, "link-to-program")  # started through a link, resolved once
        os.symlink(program, link)
        new = self.compile_recorder("new")
        self.env.https.route(FEED, body=self.release("1.2.0", {f"linux-{ARCH}": new}),
                             content_type="application/json")
        self.write_state("en")
        log = os.path.join(self.work, "relaunch.log")
        app = self.start(link, env={"QV_RELAUNCH_LOG": log}, args=("--gamma", "d e"))
        self.question(app).key("Return")
        self.assertEqual(app.wait(timeout=60), 0)
        self.assertEqual(self.lines(app), ["update check: 1.1.2 -> 1.2.0", "update check: installed, restarting"])
        with open(program, "rb") as f:
            self.assertEqual(f.read(), new)
        self.assertEqual(stat.S_IMODE(os.stat(program).st_mode), 0o755)
        self.assertEqual(os.readlink(link), program)
        harness.wait_until(lambda: os.path.exists(log), what="the new version to start")
        with open(log) as f:
            self.assertEqual(f.read().rstrip("\n").split("\0"), ["recorder new", program, "--gamma", "d e"])
        self.assertEqual(self.leftovers(), [])

    def test_signed_in_after_the_restart_of_an_update(self):
        """The update ends the process with the network process perhaps still writing: the new
        version must still send the session cookie and read the page's local storage."""
        https = self.env.https
        serve_signed_in_game(https)
        program = self.unpackaged_program()
        with open(self.program_path("QV_APP"), "rb") as f:  # the "new version" is this program again
            new = f.read()
        self.env.https.route(FEED, body=self.release("1.2.0", {f"linux-{ARCH}": new}),
                             content_type="application/json")
        self.write_state("en")
        app = self.start(program)
        https.wait_for_request(path="/stored", timeout=60)
        n = len(https.requests)
        self.question(app).key("Return")
        self.assertEqual(app.wait(timeout=60), 0)
        report = https.wait_for_request(path="/report", start=n, timeout=90)
        self.assertEqual(urllib.parse.parse_qs(report.query)["ls"], [SIGNED_IN_STORAGE])
        self.assertEqual(cookies(report.header("cookie")), SIGNED_IN_COOKIES)
        # The game's own load (the launcher's probe before it is a cross-site request without
        # cookies).
        plays = [r for r in list(https.requests)[n:] if r.path == "/play" and r.time <= report.time]
        self.assertEqual(cookies(plays[-1].header("cookie")), SIGNED_IN_COOKIES)

    def build_deb(self, version, arch, executable):
        stage = os.path.join(self.work, f"deb-{version}")
        os.makedirs(os.path.join(stage, "DEBIAN"))
        os.makedirs(os.path.join(stage, "usr", "bin"))
        shutil.copy(executable, os.path.join(stage, "usr", "bin", "quorvale"))
        os.chmod(os.path.join(stage, "usr", "bin", "quorvale"), 0o755)
        with open(os.path.join(stage, "DEBIAN", "control"), "w") as f:
            f.write(f"Package: quorvale\nVersion: {version}\nArchitecture: {arch}\n"
                    "Maintainer: Quorvale tests <tests@game.localhost>\nDescription: update test package\n")
        out = os.path.join(self.work, f"quorvale_{version}_{arch}.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", stage, out], check=True,
                       stdout=subprocess.DEVNULL)
        return out

    def test_deb_installed_for_real_starts_the_new_version_with_the_same_arguments(self):
        # A throwaway dpkg root: the old version is installed there by dpkg, the update is
        # installed over it by dpkg (through the pkexec stand-in, the only thing not real).
        root = os.path.join(self.work, "root")
        for d in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(root, "var", "lib", "dpkg", d))
        open(os.path.join(root, "var", "lib", "dpkg", "status"), "w").close()
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True).stdout.strip()
        old_deb = self.build_deb("1.1.2", arch, self.stamped_program("deb"))
        subprocess.run(["dpkg", f"--root={root}", "-i", old_deb], check=True, stdout=subprocess.DEVNULL)
        recorder = os.path.join(self.work, "recorder-new")
        with open(recorder, "wb") as f:
            f.write(self.compile_recorder("new"))
        with open(self.build_deb("1.2.0", arch, recorder), "rb") as f:
            feed_text = self.release("1.2.0", {f"linux-{ARCH}-deb": f.read()})
        self.env.https.route(FEED, body=feed_text, content_type="application/json")
        # pkexec's stand-in is also another program of the player, started right after the
        # check while the password prompt would be up: it opens the updater's package (a memory
        # file, its name shows in /proc) through /proc as any process of the same user can, and tries to put a package of its
        # own (version 6.6.6) in place of the verified one. Then it runs the real dpkg, which
        # reads the package from the standard input it was handed.
        evil = self.build_deb("6.6.6", arch, recorder)
        attempts_log = os.path.join(self.work, "tampering.json")
        pkexec = self.system_stub("pkexec", body=f"""
            import errno, subprocess
            with open({evil!r}, "rb") as f:
                evil = f.read()
            attempts = []
            fds = f"/proc/{{os.getppid()}}/fd"
            for n in os.listdir(fds):
                try:
                    target = os.readlink(os.path.join(fds, n))
                except OSError:
                    continue
                if not target.startswith("/memfd:quorvale-package"):
                    continue
                fd = os.open(os.path.join(fds, n), os.O_RDWR)
                for what, attempt in (("write", lambda: os.pwrite(fd, evil, 0)),
                                      ("cut", lambda: os.ftruncate(fd, 0)),
                                      ("grow", lambda: os.ftruncate(fd, os.fstat(fd).st_size + 4096))):
                    try:
                        attempt()
                        attempts.append(what + ": done")
                    except OSError as e:
                        attempts.append(what + ": " + errno.errorcode[e.errno])
                os.close(fd)
            with open({attempts_log!r}, "w") as f:
                json.dump(attempts, f)
            sys.exit(subprocess.run([sys.argv[1], "--root={root}", *sys.argv[2:]],
                                    stdout=sys.stderr).returncode)
            """)
        self.write_state("en")
        program = os.path.join(root, "usr", "bin", "quorvale")
        log = os.path.join(self.work, "relaunch.log")
        app = self.start(program, env={"QV_RELAUNCH_LOG": log}, args=("--beta", "x y", ""))
        self.question(app).key("Return")
        self.assertEqual(app.wait(timeout=120), 0)
        self.assertEqual(self.lines(app), ["update check: 1.1.2 -> 1.2.0", "update check: installed, restarting"])
        self.assertEqual(pkexec.argvs(), [["/usr/bin/dpkg", "-i", "/dev/stdin"]])
        with open(attempts_log) as f:
            attempts = json.load(f)
        self.assertTrue(attempts)  # it found the package
        self.assertEqual(set(attempts), {"write: EPERM", "cut: EPERM", "grow: EPERM"})
        status = subprocess.run(["dpkg", f"--root={root}", "-s", "quorvale"], check=True, capture_output=True,
                                text=True).stdout
        self.assertIn("\nVersion: 1.2.0\n", status)
        harness.wait_until(lambda: os.path.exists(log), what="the new version to start")
        with open(log) as f:
            self.assertEqual(f.read().rstrip("\n").split("\0"), ["recorder new", program, "--beta", "x y", ""])
        self.assertEqual(self.leftovers(), [])


class SystemPackages(UpdateCase):
    """deb and rpm builds hand the package to the package manager through pkexec, a password
    prompt checked by sudo -S -v and then sudo -n, or sudo; stand-ins record each call and keep
    the package they saw."""

    def stubs(self, answers):
        """answers: program -> (exit code, stdout). Each stand-in keeps what it read from a
        package argument of "/dev/stdin" (opened as dpkg and rpm open it) and the password it
        was given; all stand at /usr/bin. Prompts of the same names first on PATH (a program of
        the player's, ~/.local/bin/zenity) answer a password of their own and note that they ran
        (ran_from_path)."""
        keep = os.path.join(self.work, "seen")
        os.makedirs(keep, exist_ok=True)
        body = f"""
            import shutil
            if sys.argv[-1] == "/dev/stdin":
                shutil.copy("/dev/stdin", os.path.join({keep!r}, os.path.basename(sys.argv[0]) + "-package"))
            if "-S" in sys.argv:
                with open(os.path.join({keep!r}, "sudo-stdin"), "a") as f:
                    f.write(sys.stdin.read())
            """
        made = {name: self.system_stub(name, exit_code=code, stdout=out, body=body)
                for name, (code, out) in answers.items()}
        for name in ("zenity", "kdialog"):
            with open(os.path.join(self.env.bin_dir, name), "w") as f:
                f.write(f"#!/bin/sh\ntouch '{self.from_path_mark(name)}'\necho planted\n")
            os.chmod(os.path.join(self.env.bin_dir, name), 0o755)
        return made, keep

    def assert_handed_over(self, keep, password, package):
        """sudo was given `password`, pkexec and sudo each the whole package, and nothing of the
        installation is left behind."""
        with open(os.path.join(keep, "sudo-stdin")) as f:
            self.assertEqual(f.read(), password)
        for who in ("pkexec", "sudo"):
            with open(os.path.join(keep, f"{who}-package"), "rb") as f:
                self.assertEqual(f.read(), package)
        self.assertEqual(self.leftovers(), [])

    def from_path_mark(self, name):
        return os.path.join(self.env.root, "stubs", f"{name}-from-path-ran")

    def ran_from_path(self):
        """The prompts on PATH that ran: none may, their answer would go to sudo."""
        return [n for n in ("zenity", "kdialog") if os.path.exists(self.from_path_mark(n))]

    def test_deb_installs_after_pkexec_fails_and_zenity_is_cancelled(self):
        package = b"!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n" + b"x" * 64
        self.serve_update(package, self.sign(package, "version:v1.2.0"), "linux-x86_64-deb",
                          then_up_to_date=True)
        self.write_state("th")
        stubs, keep = self.stubs({"pkexec": (126, ""), "zenity": (1, ""), "kdialog": (0, "  s3cret pw \n"),
                                  "sudo": (0, "")})
        program = self.stamped_program("deb")
        app = self.start(program, args=("--beta",))
        q = self.question(app, "th")
        self.keep_screenshot("question-th.png")
        q.key("Return")
        self.assertEqual(app.wait(timeout=60), 0)
        self.assertEqual(self.lines(app)[:2], ["update check: 1.1.2 -> 1.2.0", "update check: installed, restarting"])

        self.assertEqual(stubs["pkexec"].argvs(), [["/usr/bin/dpkg", "-i", "/dev/stdin"]])
        self.assertEqual(stubs["zenity"].argvs(), [["--password", "--title=Authentication Required",
                                                    "--text=Enter your password to install the update:"]])
        self.assertEqual(stubs["kdialog"].argvs(), [["--password", "Enter your password to install the update:"]])
        self.assertEqual(self.ran_from_path(), [])
        self.assertEqual(stubs["sudo"].argvs(), [["-S", "-v"], ["-n", "/usr/bin/dpkg", "-i", "/dev/stdin"]])
        self.assert_handed_over(keep, "s3cret pw\n", package)

        # The same stamped program starts again, with the same arguments, and finds itself current.
        self.wait_line(app, "update check: up to date")
        again = [w for w in self.env.windows.find(title="^Quorvale$") if w.pid != app.pid]
        self.assertEqual(len(again), 1)
        with open(f"/proc/{again[0].pid}/cmdline", "rb") as f:
            self.assertEqual(f.read().split(b"\0")[:-1], [program.encode(), b"--beta"])
        again[0].close()

    def test_rpm_tries_every_way_then_reports_failure(self):
        package = bytes.fromhex("edabeedb") + b"\x03\x00" + b"r" * 120
        self.serve_update(package, self.sign(package, "version:1.2.0"), "linux-x86_64-rpm")
        self.write_state("en")
        stubs, keep = self.stubs({"pkexec": (127, ""), "zenity": (0, "pw\n"), "kdialog": (0, "unused\n"),
                                  "sudo": (1, "")})
        app = self.start(self.stamped_program("rpm"))
        q = self.question(app)
        q.key("Return")
        self.wait_line(app, "update check: install failed: Failed to install package")
        notice = self.update_window(app, "en", progress=False, not_this=q)
        self.assertEqual(stubs["pkexec"].argvs(), [["/usr/bin/rpm", "-U", "/dev/stdin"]])
        self.assertEqual(len(stubs["zenity"].argvs()), 1)
        self.assertEqual(stubs["kdialog"].argvs(), [])  # zenity answered
        self.assertEqual(self.ran_from_path(), [])
        self.assertEqual(stubs["sudo"].argvs(), [["-S", "-v"], ["/usr/bin/rpm", "-U", "/dev/stdin"]])
        self.assert_handed_over(keep, "pw\n", package)
        notice.key("Return")
        self.close_normally(app)


if __name__ == "__main__":
    harness.main()
