"""The deb and rpm that `cmake --build <build> --target package` made: what they hold, what they
depend on, the package kind stamped into each one's program, and the distributions' linters.

Environment (from CTest): QV_BUILD_DIR, QV_SOURCE_DIR, QV_VERSION.
"""

import io
import os
import platform
import re
import subprocess
import tarfile
import tempfile
import unittest

BUILD = os.environ["QV_BUILD_DIR"]
SOURCE = os.environ["QV_SOURCE_DIR"]
VERSION = os.environ["QV_VERSION"]
PROGRAM = "usr/bin/quorvale"


def run(*argv, check=True, **kw):
    result = subprocess.run([str(a) for a in argv], capture_output=True, text=True, **kw)
    if check and result.returncode != 0:
        raise AssertionError(f"{argv} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def deb_path():
    arch = run("dpkg", "--print-architecture").strip()
    return os.path.join(BUILD, f"quorvale_{VERSION}_{arch}.deb")


def rpm_path():
    return os.path.join(BUILD, f"quorvale-{VERSION}.{platform.machine()}.rpm")


def stamped_kind(program):
    """The package kind in the program's marker section (see packaging/stamp-package-kind.sh)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "marker")
        run("objcopy", "-O", "binary", "--only-section=.qv_package_kind", program, out)
        with open(out, "rb") as f:
            marker = f.read()
    match = re.fullmatch(rb"QV_PACKAGE_KIND=([a-z]+)\0+", marker)
    if not match:
        raise AssertionError(f"unexpected marker in {program}: {marker!r}")
    return match.group(1).decode()


def deb_files(deb):
    """Paths of the files (not folders) in a deb, without the leading '/'."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return sorted(m.name.removeprefix("./") for m in tar.getmembers() if not m.isdir())


def rpm_files(rpm):
    out = run("rpm", "-qp", "--qf", "[%{FILENAMES} %{FILEMODES:perms}\\n]", rpm)
    return sorted(line.split()[0].lstrip("/") for line in out.splitlines()
                  if not line.split()[1].startswith("d"))


class DebTest(unittest.TestCase):
    def setUp(self):
        self.deb = deb_path()
        self.assertTrue(os.path.isfile(self.deb), f"{self.deb} was not made")

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_program_is_stamped_deb(self):
        with tempfile.TemporaryDirectory() as tmp:
            run("dpkg-deb", "-x", self.deb, tmp)
            self.assertEqual(stamped_kind(os.path.join(tmp, PROGRAM)), "deb")

    def test_build_tree_program_stays_unstamped(self):
        # Packing stamps a staged copy; the build's own program (run by developers) stays none.
        self.assertEqual(stamped_kind(os.path.join(BUILD, "src/app/quorvale")), "none")

    def test_depends_on_the_linked_libraries_and_what_runs_beside(self):
        depends = self.field("Depends")
        # From dpkg-shlibdeps: the libraries the binary links, with minimum versions; the
        # updater's three, which it loads when needed, are declared with the same minimums.
        for lib in ("libwebkit2gtk-4.1-0 (>=", "libgtk-3-0 (>=", "libcurl4 (>=", "libsodium23 (>=",
                    "libarchive13 (>=", "libc6 (>=", "libstdc++6 (>="):
            self.assertIn(lib, depends)
        for extra in ("glib-networking", "ca-certificates", "xdg-utils | libglib2.0-bin", "fonts-thai-tlwg",
                      "gstreamer1.0-plugins-good", "bubblewrap", "xdg-dbus-proxy"):
            self.assertIn(extra, [d.strip() for d in depends.split(",")])
        recommends = [d.strip() for d in self.field("Recommends").split(",")]
        self.assertEqual(recommends, ["gstreamer1.0-libav", "pkexec | policykit-1", "zenity"])

    def test_apparmor_profile_is_a_conffile_loaded_by_the_scripts(self):
        with tempfile.TemporaryDirectory() as tmp:
            run("dpkg-deb", "-R", self.deb, tmp)
            with open(os.path.join(tmp, "DEBIAN/conffiles")) as f:
                self.assertIn("/etc/apparmor.d/quorvale", f.read().split())
            with open(os.path.join(tmp, "etc/apparmor.d/quorvale")) as f, \
                    open(os.path.join(SOURCE, "packaging/apparmor/quorvale")) as src:
                self.assertEqual(f.read(), src.read())
            for script, call in (("postinst", "qv_apparmor_load"), ("postrm", "qv_apparmor_purge")):
                path = os.path.join(tmp, "DEBIAN", script)
                self.assertTrue(os.access(path, os.X_OK), script)
                with open(path) as f:
                    self.assertIn(call, f.read())
                run("sh", "-n", path)

    def test_lintian_finds_nothing(self):
        # Every tag lintian would show (errors, warnings, and informational notes), after the
        # overrides shipped in the package, each of which says why.
        out = subprocess.run(["lintian", "--display-info", "--fail-on", "none", self.deb],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.strip(), "", out.stdout)


class RpmTest(unittest.TestCase):
    def setUp(self):
        self.rpm = rpm_path()
        self.assertTrue(os.path.isfile(self.rpm), f"{self.rpm} was not made")

    def test_program_is_stamped_rpm(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(f"rpm2cpio '{self.rpm}' | cpio -idm --quiet", shell=True, cwd=tmp,
                           check=True)
            self.assertEqual(stamped_kind(os.path.join(tmp, PROGRAM)), "rpm")

    def test_header(self):
        info = run("rpm", "-qip", self.rpm)
        self.assertRegex(info, rf"Name\s*: quorvale\n")
        self.assertRegex(info, rf"Version\s*: {re.escape(VERSION)}\n")
        self.assertRegex(info, r"License\s*: MIT\n")
        self.assertRegex(info, rf"Architecture: {platform.machine()}\n")

    def test_requires_the_linked_libraries_and_what_runs_beside(self):
        requires = run("rpm", "-qp", "--requires", self.rpm).splitlines()
        # rpmbuild's automatic requires, from the binary's dynamic section.
        for lib in ("libwebkit2gtk-4.1.so.0()(64bit)", "libgtk-3.so.0()(64bit)",
                    "libcurl.so.4()(64bit)", "libsodium.so.23()(64bit)", "libc.so.6()(64bit)"):
            self.assertIn(lib, requires)
        for extra in ("glib-networking", "ca-certificates", "xdg-utils", "font(:lang=th)",
                      "gstreamer1-plugins-good", "bubblewrap", "xdg-dbus-proxy"):
            self.assertIn(extra, requires)
        recommends = run("rpm", "-qp", "--recommends", self.rpm).split()
        self.assertEqual(sorted(recommends), ["gstreamer1-plugin-libav", "polkit", "zenity"])

    def test_owns_no_shared_folder(self):
        # A package that claims /usr/share/icons or the like fights the filesystem package.
        # /etc/apparmor.d is shared with AppArmor's package, which this one does not require:
        # Fedora's rules have such a folder owned by every package that puts files there, so it
        # goes with the last of them where AppArmor is not installed.
        out = run("rpm", "-qp", "--qf", "[%{FILENAMES} %{FILEMODES:perms}\\n]", self.rpm)
        folders = [line.split()[0] for line in out.splitlines() if line.split()[1].startswith("d")]
        self.assertEqual([f for f in folders if "quorvale" not in f], ["/etc/apparmor.d"])

    def test_apparmor_profile_is_configuration_loaded_by_the_scripts(self):
        self.assertEqual(run("rpm", "-qpc", self.rpm).split(), ["/etc/apparmor.d/quorvale"])
        scripts = run("rpm", "-qp", "--scripts", self.rpm)
        for scriptlet, call in (("postinstall", "qv_apparmor_load"), ("preuninstall", "qv_apparmor_unload"),
                                ("postuninstall", "qv_apparmor_forget")):
            self.assertRegex(scripts, rf"(?s){scriptlet} scriptlet \(using /bin/sh\):.*{call}\n")

    def test_same_files_as_the_deb(self):
        # All but lintian's overrides, which only Debian's tools read.
        deb = [f for f in deb_files(deb_path()) if not f.startswith("usr/share/lintian/")]
        self.assertEqual(rpm_files(self.rpm), deb)
        self.assertIn(PROGRAM, deb)

    def test_rpmlint_finds_nothing_unexplained(self):
        out = subprocess.run(["rpmlint", "--config", os.path.join(SOURCE, "packaging/rpmlint.toml"),
                              self.rpm],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertRegex(out.stdout, r"0 errors, 0 warnings", out.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
