"""The deb in a clean Debian 12: apt installs it with its dependencies from the archive, the
installed `quorvale` starts under the tests' X server and reaches the game, and apt-get purge
takes every file of it away again. The system has no AppArmor, so the package's scripts find no
parser and its profile is only a file (test_apparmor.py runs them against real parsers).

The program under test is the real package's `quorvale`, whose game is https://quorvale.com/.
Inside the test namespace quorvale.com is the test's HTTPS server: the harness adds the name to
its certificate and to /etc/hosts, and both files (with the test CA in the bundle) are laid over
the clean system's own. So nothing of the package is swapped for a test build.

Two phases, because installing needs the network and running needs the namespace without one:
  1. (outside the namespaces) make or reuse the cached root, layer a throwaway system over it
     and `apt-get install ./quorvale_<version>_<arch>.deb` there;
  2. (inside, through the harness) mount that system again, run the program in it, purge.
Environment (from CTest): QV_BUILD_DIR, QV_VERSION, QV_ARTIFACTS_DIR.
"""

import os
import re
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

WORK = os.path.join(os.environ.get("QV_BUILD_DIR", "."), "clean-root")
DEB_INSIDE = "/var/tmp/quorvale.deb"
GAME_COLOUR = "#20303A"  # the game page's background
TIMEOUT = 120  # a first start in a fresh system builds font and shader caches

GAME_PAGE = ("<!doctype html><meta charset='utf-8'><title>Quorvale play</title>"
             "<body style='margin:0;background:#20303A;color:#fff;font:48px sans-serif'>"
             "<p>เล่น Quorvale</p>"
             "<script>fetch('/loaded?bridge=' + (typeof window.__desk) + '&ua=' +"
             " encodeURIComponent(navigator.userAgent))</script>")


def colours(png):
    """The colours of a screenshot, as "#RRGGBB" texts."""
    out = subprocess.run(["convert", png, "-format", "%c", "histogram:info:-"], check=True,
                         capture_output=True, text=True).stdout
    return set(re.findall(r"#[0-9A-F]{6}", out.upper()))


def deb_path():
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                          text=True).stdout.strip()
    return os.path.join(os.environ["QV_BUILD_DIR"], f"quorvale_{os.environ['QV_VERSION']}_{arch}.deb")


def install_phase():
    """Phase 1, with the network: the throwaway system with the package installed."""
    if os.geteuid() != 0:
        print("SKIP: the clean-root test needs root", flush=True)
        sys.exit(namespace.SKIP_CODE)
    deb = deb_path()
    if not os.path.isfile(deb):
        raise SystemExit(f"{deb} is missing: the package_build test makes it")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    with clean_root.locked(exclusive=True):
        root = clean_root.ensure_root()
        # The mounts live in a namespace of their own and vanish with it.
        subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable, __file__,
                        "--install-inside", root, deb], check=True)


def install_inside(root, deb):
    system = clean_root.Overlay(root, WORK)
    system.mount()
    system.bind("/etc/resolv.conf", "/etc/resolv.conf")
    shutil.copy(deb, os.path.join(system.merged, DEB_INSIDE.lstrip("/")))
    system.run(["apt-get", "update", "-qq"], check=True)
    system.run(["apt-get", "install", "-y", "-qq", DEB_INSIDE], check=True, stdout=subprocess.DEVNULL)
    os.remove(os.path.join(system.merged, DEB_INSIDE.lstrip("/")))
    listed = system.run(["dpkg", "-L", "quorvale"], check=True, capture_output=True, text=True).stdout
    with open(os.path.join(WORK, "files.txt"), "w") as f:
        f.write(listed)


class CleanRootTest(harness.GuiTestCase):
    # The shipped program's game hosts, served by the test's HTTPS server.
    extra_hostnames = ("quorvale.com", "www.quorvale.com")

    def setUp(self):
        super().setUp()
        self.system = clean_root.session_system(self, WORK)
        bundle = "/etc/ssl/certs/ca-certificates.crt"
        # The package's dependencies must bring the system's CA bundle: without it no https page
        # loads. Only then is the test CA laid over it.
        self.assertTrue(os.path.isfile(os.path.join(self.system.merged, bundle.lstrip("/"))),
                        f"{bundle} is missing from the installed system")
        self.system.bind(bundle, bundle)
        # The shipped game host must lead to the test server from inside the system.
        found = self.system.run(["getent", "hosts", "quorvale.com"], capture_output=True, text=True)
        self.assertTrue(found.stdout.startswith("127.0.0.1"), found)

    def test_installed_program_reaches_the_game_then_purge_leaves_nothing(self):
        https = self.env.https
        https.route("/play", body=GAME_PAGE, content_type="text/html; charset=utf-8")
        https.route("/loaded", body="")
        app = self.env.run(["chroot", self.system.merged, "/usr/bin/quorvale"],
                           env={"QUORVALE_UPDATE": "0"}, name="quorvale")
        win = self.env.windows.wait_for(pid=app.pid, timeout=TIMEOUT)
        self.assertEqual(win.wm_class[0], "com.quorvale.desktop")
        # The launcher probed the game, then loaded it, and the game page ran in the shell.
        try:
            https.wait_for_request(path="/play", host="quorvale.com", timeout=TIMEOUT)
        finally:
            if https.tls_errors:
                print("TLS handshakes that failed:", https.tls_errors, file=sys.stderr)
        loaded = https.wait_for_request(path="/loaded", host="quorvale.com", timeout=TIMEOUT)
        query = urllib.parse.parse_qs(loaded.query)
        self.assertEqual(query.get("bridge"), ["object"], loaded.query)
        self.assertIn("QuorvaleDesktop", query["ua"][0])
        win.wait(lambda w: w.title == "Quorvale", what="the game's window title")
        # Out of full screen the window manager's title bar shows the window's icon; the shot is
        # kept once the game page has painted again at the new size.
        win.set_fullscreen(False)
        win.wait(lambda w: not w.is_fullscreen, what="leaving full screen")
        shot = self._artifact("installed-window.png")
        harness.wait_until(lambda: GAME_COLOUR in colours(self.env.windows.screenshot(shot)), TIMEOUT,
                           what="the game page painted in the window")
        win.close()
        self.assertEqual(app.wait(timeout=TIMEOUT), 0)

        with open(os.path.join(WORK, "files.txt")) as f:
            packaged = [p for p in f.read().split("\n") if p]
        self.assertIn("/usr/bin/quorvale", packaged)
        self.system.run(["apt-get", "purge", "-y", "-qq", "quorvale"], check=True,
                        stdout=subprocess.DEVNULL)
        left = [p for p in packaged if os.path.lexists(os.path.join(self.system.merged, p.lstrip("/")))
                and not os.path.isdir(os.path.join(self.system.merged, p.lstrip("/")))]
        self.assertEqual(left, [], "files of the package left after purge")
        # Nor anything else of it: dpkg's records, folders of its own, the AppArmor profile's
        # folder, which a system without AppArmor did not have.
        changed = self.system.changed_paths()
        self.assertEqual([p for p in changed if "quorvale" in p or p.startswith("/etc/apparmor.d")], [])

    def _artifact(self, name):
        where = os.environ.get("QV_ARTIFACTS_DIR") or WORK
        os.makedirs(where, exist_ok=True)
        return os.path.join(where, name)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--install-inside":
        install_inside(sys.argv[2], sys.argv[3])
    else:
        if not namespace.inside():
            install_phase()
        harness.main()
