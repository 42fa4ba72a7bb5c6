"""The AppDir in a clean Debian 12 that has no WebKitGTK, GTK or libsoup: only what any desktop
has (the X client libraries, Mesa, fonts, the sound client). AppRun starts the bundled program
under the tests' X server; it must reach the game, and its web process must be the AppDir's own
WebKitWebProcess. It runs again from a folder whose name has spaces.

The program is the shipped `quorvale` (game host quorvale.com, served here by the test server,
as in test_clean_root.py). Environment (from CTest): QV_BUILD_DIR, QV_ARTIFACTS_DIR.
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
from test_clean_root import GAME_PAGE, TIMEOUT  # noqa: E402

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
]
NOT_THERE = ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libsoup-3.0-0"]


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


class AppDirCleanRootTest(harness.GuiTestCase):
    extra_hostnames = ("quorvale.com", "www.quorvale.com")

    def setUp(self):
        super().setUp()
        lock = clean_root.locked(exclusive=False)
        lock.__enter__()
        self.addCleanup(lock.__exit__, None, None, None)
        self.system = clean_root.Overlay(clean_root.root_dir(), WORK)
        self.system.mount()
        self.system.bind("/tmp", "/tmp")
        self.system.bind("/etc/hosts", "/etc/hosts")
        self.system.bind("/etc/resolv.conf", "/etc/resolv.conf")
        self.system.bind("/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs/ca-certificates.crt")
        # See test_clean_root.py: names from /etc/hosts need an address besides 127.0.0.1.
        subprocess.run(["ip", "addr", "add", "192.0.2.1/32", "dev", "lo"], check=True)
        for package in NOT_THERE:
            status = self.system.run(["dpkg", "-s", package], capture_output=True)
            self.assertNotEqual(status.returncode, 0, f"{package} is installed in the clean root")
        self.env.https.route("/play", body=GAME_PAGE, content_type="text/html; charset=utf-8")
        self.env.https.route("/loaded", body="")

    def run_appdir(self, where):
        start = len(self.env.https.requests)
        app = self.env.run(["chroot", self.system.merged, f"{where}/AppRun"],
                           env={"QUORVALE_UPDATE": "0"}, name="AppRun")
        win = self.env.windows.wait_for(pid=app.pid, timeout=TIMEOUT)
        loaded = self.env.https.wait_for_request(path="/loaded", host="quorvale.com", start=start,
                                                 timeout=TIMEOUT)
        self.assertEqual(urllib.parse.parse_qs(loaded.query).get("bridge"), ["object"])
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
        win.close()
        self.assertEqual(app.wait(timeout=TIMEOUT), 0)

    def test_runs_from_its_folder_and_from_one_with_spaces(self):
        for where in ("/opt/Quorvale.AppDir", "/opt/Games and more/Quorvale.AppDir"):
            with self.subTest(where=where):
                self.run_appdir(where)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--install-inside":
        install_inside(sys.argv[2])
    else:
        if not namespace.inside():
            install_phase()
        harness.main()
