"""The deb's AppArmor profile and its maintainer scripts against real AppArmor parsers: the
profile compiles with AppArmor 4 (the parser of Debian 13, as on Ubuntu 24.04 and later, where
the restriction of user namespaces is on); with Debian 12's parser (AppArmor 3.0), which cannot
read it, the scripts keep it out of the system's loading of every profile; purging takes away
whatever they made.

No kernel here runs AppArmor (/sys/kernel/security/apparmor is absent), so nothing is loaded into
one, and the scripts' loading step is not reached: these tests show what the parsers accept and
what the scripts leave in /etc and /var/cache. Each system is a throwaway overlay over a cached
root (clean_root.py); the scripts and the profile are the deb's own.
Environment (from CTest): QV_BUILD_DIR, QV_VERSION.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import clean_root  # noqa: E402

PROFILE = "/etc/apparmor.d/quorvale"
DISABLED = "/etc/apparmor.d/disable/quorvale"


def deb_path():
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                          text=True).stdout.strip()
    return os.path.join(os.environ["QV_BUILD_DIR"], f"quorvale_{os.environ['QV_VERSION']}_{arch}.deb")


class AppArmorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root (chroot, mounts)")
        cls.tmp = tempfile.mkdtemp(prefix="qv-apparmor-")
        cls.deb_dir = os.path.join(cls.tmp, "deb")
        subprocess.run(["dpkg-deb", "-R", deb_path(), cls.deb_dir], check=True)
        with clean_root.locked(exclusive=True):
            cls.parser_root = clean_root.ensure_parser_root()
            cls.old_root = clean_root.ensure_root()
            # Debian 12's own parser, once, in a system over the cached root.
            cls.old_system = os.path.join(cls.tmp, "bookworm")
            cls.in_system(cls.old_root, cls.old_system, [
                ["apt-get", "update", "-qq"],
                ["apt-get", "install", "-y", "-qq", "apparmor"]], network=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def in_system(cls, root, work, commands, network=False):
        """Runs each command in the system at `work` over `root`, in a mount namespace of its own;
        the upper folder keeps the changes for the next call. Returns the last command's output."""
        os.makedirs(work, exist_ok=True)
        script = (
            "import sys; sys.path.insert(0, sys.argv[1]); import clean_root, subprocess, json\n"
            "s = clean_root.Overlay(sys.argv[2], sys.argv[3]); s.mount()\n"
            "if sys.argv[4] == '1': s.bind('/etc/resolv.conf', '/etc/resolv.conf')\n"
            "s.bind(sys.argv[5], '/var/tmp/quorvale-deb')\n"
            "out = ''\n"
            "for argv in json.loads(sys.argv[6]):\n"
            "    r = s.run(argv, capture_output=True, text=True)\n"
            "    if r.returncode: sys.exit(f'{argv} failed ({r.returncode}): {r.stdout}{r.stderr}')\n"
            "    out = r.stdout\n"
            "print(out, end='')\n")
        return subprocess.run(
            ["unshare", "--mount", "--propagation", "private", sys.executable, "-c", script, HERE, root,
             work, "1" if network else "0", cls.deb_dir, json.dumps(commands)],
            check=True, capture_output=True, text=True).stdout

    def changed(self, work, under):
        upper = os.path.join(work, "upper")
        return sorted(p for p in self.upper_paths(upper) if any(p.startswith(u) for u in under))

    @staticmethod
    def upper_paths(upper):
        out = []
        for top, dirs, files in os.walk(upper):
            for name in dirs + files:
                out.append("/" + os.path.relpath(os.path.join(top, name), upper))
        return out

    def test_no_apparmor_in_this_kernel(self):
        # What the note says can be checked here and what cannot: were AppArmor running, the
        # scripts would load the profile, which these tests do not see.
        self.assertFalse(os.path.exists("/sys/module/apparmor"))

    def test_profile_compiles_with_apparmor_4(self):
        work = os.path.join(self.tmp, "compile")
        # As for a kernel that mediates user namespaces (the 4.0 abi's features), warnings as errors.
        out = self.in_system(self.parser_root, work, [
            ["cp", "/var/tmp/quorvale-deb" + PROFILE, PROFILE],
            ["apparmor_parser", "--version"],
            ["apparmor_parser", "-QK", "--Werror", "--kernel-features", "/etc/apparmor.d/abi/4.0", PROFILE],
            ["sh", "-c", "apparmor_parser -QK -o /dev/stdout " + PROFILE + " | wc -c"]])
        self.assertGreater(int(out.strip()), 0)

    def scripts(self, root, work, *steps):
        """Runs the deb's postinst and postrm with their arguments, after putting the profile where
        dpkg puts it; ("rm",) stands for dpkg taking the conffile away on purge."""
        commands = [["mkdir", "-p", "/etc/apparmor.d"],
                    ["cp", "/var/tmp/quorvale-deb" + PROFILE, PROFILE]]
        for step in steps:
            if step == ("rm",):
                commands.append(["rm", PROFILE])
            else:
                commands.append(["/var/tmp/quorvale-deb/DEBIAN/" + step[0], *step[1:]])
        commands.append(["sh", "-c", "readlink " + DISABLED + " || true"])
        return self.in_system(root, work, commands).strip()

    def test_new_parser_keeps_the_profile_for_the_systems_loading(self):
        work = os.path.join(self.tmp, "new")
        self.assertEqual(self.scripts(self.parser_root, work, ("postinst", "configure")), "")
        # A link of ours left from an older parser goes once the parser reads the profile; an
        # administrator's stays.
        self.in_system(self.parser_root, work, [["ln", "-s", "../quorvale", DISABLED]])
        self.assertEqual(self.scripts(self.parser_root, work, ("postinst", "configure", "1.1.2")), "")
        self.in_system(self.parser_root, work, [["ln", "-s", PROFILE, DISABLED]])
        self.assertEqual(self.scripts(self.parser_root, work, ("postinst", "configure", "1.1.2")), PROFILE)
        # The parser's cache and the administrator's additions go with the purge.
        self.in_system(self.parser_root, work, [
            ["mkdir", "-p", "/var/cache/apparmor/0123abcd.0", "/etc/apparmor.d/local"],
            ["touch", "/var/cache/apparmor/0123abcd.0/quorvale", "/etc/apparmor.d/local/quorvale"]])
        self.scripts(self.parser_root, work, ("postrm", "remove"), ("rm",), ("postrm", "purge"))
        self.assertEqual([p for p in self.changed(work, ("/etc/apparmor.d", "/var/cache/apparmor"))
                          if "quorvale" in p], [])

    def test_old_parser_keeps_the_profile_out_of_the_systems_loading(self):
        work = self.old_system
        for argv in (["postinst", "configure"], ["postinst", "configure", "1.1.2"]):
            self.assertEqual(self.scripts(self.old_root, work, tuple(argv)), "../quorvale")
        # What the system does at boot (rc.apparmor.functions: the parser over the whole folder)
        # passes with the package installed; the profile alone does not compile with this parser.
        out = self.in_system(self.old_root, work, [["sh", "-c", (
            "apparmor_parser --version | head -n 1; "
            "apparmor_parser -QK /etc/apparmor.d >/dev/null 2>&1; echo folder=$?; "
            f"apparmor_parser -QK < {PROFILE} >/dev/null 2>&1; echo alone=$?")]])
        self.assertIn("AppArmor parser version 3.", out)
        self.assertIn("folder=0", out)
        self.assertNotIn("alone=0", out)
        self.scripts(self.old_root, work, ("postrm", "remove"), ("rm",), ("postrm", "purge"))
        self.assertEqual([p for p in self.changed(work, ("/etc/apparmor.d", "/var/cache/apparmor"))
                          if "quorvale" in p], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
