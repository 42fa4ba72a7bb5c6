"""Signed updates end to end: the real program asks a real HTTPS feed, the player answers the
consent dialog with keys, and packages signed by the real minisign tool are installed (an
AppImage file replaced and relaunched; deb and rpm through recording stand-ins of pkexec,
zenity, kdialog and sudo). Copies of the test program are stamped with the packaging script to
act as AppImage, deb or rpm builds."""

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

import harness
from harness import Response

VERSION = "1.1.2"
FEED = "/download/desktop/latest.json"  # the test program's built-in endpoint
PACKAGE = "/download/desktop/pkg/quorvale-1.2.0"
TITLE = {"en": "^Quorvale app update$", "th": "^อัปเดตแอป Quorvale$"}
WINDOWED = {"startFull": False, "width": 1000, "height": 700}

SOURCE = os.environ.get("QV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.environ.get("QV_FIXTURES_DIR", os.path.join(SOURCE, "tests", "fixtures"))
STAMP = os.path.join(SOURCE, "packaging", "stamp-package-kind.sh")

# The "new version": records the arguments it was started with, so the relaunch can be seen.
RECORDER_C = r"""
#include <stdio.h>
#include <stdlib.h>
static const char tag[] = "recorder " TAG;
int main(int argc, char** argv) {
  FILE* f = fopen(getenv("QV_RELAUNCH_LOG"), "a");
  if (!f) return 1;
  fprintf(f, "%s", tag);
  for (int i = 0; i < argc; i++) { fputc(0, f); fputs(argv[i], f); }
  fputc('\n', f);
  return fclose(f) != 0;
}
"""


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
        folder = os.path.join(self.env.config_home, "com.quorvale.desktop")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "window.json"), "w") as f:
            json.dump(dict(WINDOWED, lang=lang), f)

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

    def serve_update(self, package, signature, key, then_up_to_date=False, notes=None):
        url = "https://game.localhost" + PACKAGE
        offer = Response(body=feed("v1.2.0", key, url, signature, notes), content_type="application/json")
        responses = [offer]
        if then_up_to_date:
            responses.append(Response(body=feed(VERSION, key, url, signature), content_type="application/json"))
        self.env.https.route(FEED, responses=responses)
        if package is not None:
            self.env.https.route(PACKAGE, body=package, content_type="application/octet-stream")

    # --- the program ------------------------------------------------------------------------
    def start(self, program=None, env=None, args=()):
        return self.env.run([program or self.program_path("QV_APP"), *args], env=env or {})

    def question(self, app, lang="en"):
        app.wait_for_output(r"update check: 1\.1\.2 -> 1\.2\.0\n", timeout=60)
        return self.env.windows.wait_for(pid=app.pid, title=TITLE[lang], timeout=30)

    def lines(self, app):
        return [line for line in app.stderr().splitlines() if line.startswith("update check: ")]

    def wait_line(self, app, line, count=1):
        harness.wait_until(lambda: self.lines(app).count(line) >= count, timeout=60,
                           what=f"{line!r} x{count}; got {self.lines(app)}")

    def close_normally(self, app):
        main = self.env.windows.wait_for(pid=app.pid, title="^Quorvale$")
        main.close()
        self.assertEqual(app.wait(timeout=30), 0)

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
        # Only the AppImage key: the stamped kind must be read for this entry to be chosen.
        self.serve_update(new, self.sign(new, "version:1.2.0"), "linux-x86_64-appimage")
        self.write_state("en")
        program = self.stamped_program("appimage")
        app = self.start(program, env=self.app_env(), args=("--alpha", "b c", ""))
        q = self.question(app)
        self.keep_screenshot("question-en.png")
        q.key("Return")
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
        cases = [
            ("404", None, self.sign(new), "`Download request failed with status: 404 Not Found`", "en"),
            ("signature over other bytes", new, self.sign(old), "The signature verification failed", "th"),
            ("stranger's key", new, self.sign(new, key="other.key"),
             "The signature was created with a different key than the one provided", "en"),
            ("signed for another version", new, self.sign(new, "timestamp:1\tversion:1.3.0"), other_version, "en"),
            ("web page", html, self.sign(html), "invalid updater binary format", "en"),
            ("tar.gz without an AppImage", tgz, self.sign(tgz),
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
                notice = self.env.windows.wait_for(pid=app.pid, title=TITLE[lang], timeout=30)
                self.assertNotEqual(notice.id, q.id)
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


class SystemPackages(UpdateCase):
    """deb and rpm builds hand the package to the package manager through pkexec, a password
    prompt with sudo -S, or sudo; stand-ins record each call and keep the package they saw."""

    def stubs(self, answers):
        """answers: program -> (exit code, stdout). Each stand-in keeps a copy of the file it
        was given and what it read on standard input."""
        keep = os.path.join(self.work, "seen")
        os.makedirs(keep, exist_ok=True)
        body = f"""
            import shutil
            if len(sys.argv) > 1 and os.path.isfile(sys.argv[-1]):
                shutil.copy(sys.argv[-1], os.path.join({keep!r}, os.path.basename(sys.argv[0]) + "-package"))
            if "-S" in sys.argv:
                with open(os.path.join({keep!r}, "sudo-stdin"), "a") as f:
                    f.write(sys.stdin.read())
            """
        return {name: self.env.stub(name, exit_code=code, stdout=out, body=body)
                for name, (code, out) in answers.items()}, keep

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

        pkexec_argv = stubs["pkexec"].argvs()
        self.assertEqual(len(pkexec_argv), 1)
        path = pkexec_argv[0][-1]
        self.assertRegex(path, r"/package\.deb$")
        self.assertEqual(pkexec_argv[0], ["dpkg", "-i", path])
        self.assertEqual(stubs["zenity"].argvs(), [["--password", "--title=Authentication Required",
                                                    "--text=Enter your password to install the update:"]])
        self.assertEqual(stubs["kdialog"].argvs(), [["--password", "Enter your password to install the update:"]])
        self.assertEqual(stubs["sudo"].argvs(), [["-S", "dpkg", "-i", path]])
        with open(os.path.join(keep, "sudo-stdin")) as f:
            self.assertEqual(f.read(), "s3cret pw\n")
        for who in ("pkexec", "sudo"):
            with open(os.path.join(keep, f"{who}-package"), "rb") as f:
                self.assertEqual(f.read(), package)
        # The temporary directory went with the installer.
        self.assertFalse(os.path.exists(os.path.dirname(path)))

        # The same stamped program starts again, with the same arguments, and finds itself current.
        self.wait_line(app, "update check: up to date")
        again = [w for w in self.env.windows.find(title="^Quorvale$") if w.pid != app.pid]
        self.assertEqual(len(again), 1)
        with open(f"/proc/{again[0].pid}/cmdline", "rb") as f:
            self.assertEqual(f.read().split(b"\0")[:-1], [program.encode(), b"--beta"])
        again[0].close()

    def test_rpm_tries_every_way_then_reports_failure(self):
        package = bytes.fromhex("edabeedb") + b"\x03\x00" + b"r" * 120
        self.serve_update(package, self.sign(package), "linux-x86_64-rpm")
        self.write_state("en")
        stubs, keep = self.stubs({"pkexec": (127, ""), "zenity": (0, "pw\n"), "kdialog": (0, "unused\n"),
                                  "sudo": (1, "")})
        app = self.start(self.stamped_program("rpm"))
        q = self.question(app)
        q.key("Return")
        self.wait_line(app, "update check: install failed: Failed to install package")
        notice = self.env.windows.wait_for(pid=app.pid, title=TITLE["en"], timeout=30)
        path = stubs["pkexec"].argvs()[0][-1]
        self.assertEqual(stubs["pkexec"].argvs(), [["rpm", "-U", path]])
        self.assertEqual(len(stubs["zenity"].argvs()), 1)
        self.assertEqual(stubs["kdialog"].argvs(), [])  # zenity answered
        self.assertEqual(stubs["sudo"].argvs(), [["-S", "rpm", "-U", path], ["rpm", "-U", path]])
        with open(os.path.join(keep, "sudo-stdin")) as f:
            self.assertEqual(f.read(), "pw\n")
        self.assertFalse(os.path.exists(os.path.dirname(path)))
        notice.key("Return")
        self.close_normally(app)


if __name__ == "__main__":
    harness.main()
