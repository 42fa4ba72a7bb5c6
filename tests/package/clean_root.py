"""A minimal Debian 12 root made with debootstrap, cached between runs on one machine, and
throwaway systems layered over it.

The cached root is never changed by a test: each use mounts an overlay (the cache below, a
fresh upper folder on top) in a private mount namespace, so a failed or killed test leaves
nothing behind in it. The root is rebuilt when it is missing, half-made or broken.
"""

import contextlib
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import sys

CACHE = os.environ.get("QV_CLEAN_ROOT_CACHE", "/var/cache/quorvale-test")
SUITE = "bookworm"
# The suites a Debian 12 system takes its packages from; WebKitGTK's updates come through
# bookworm-security, and the package's dependencies name those versions.
SUITES = (SUITE, f"{SUITE}-updates", f"{SUITE}-security")
# A change here or in the recipe below makes the cache stale.
_RECIPE_VERSION = "1"


def log(*args):
    print("clean-root:", *args, file=sys.stderr, flush=True)


def mirrors():
    """(site, suite) of the Debian suites this machine's apt sources name, e.g.
    ("http://deb.debian.org/debian", "bookworm"). The clean root uses the same mirrors."""
    out = subprocess.run(["apt-get", "indextargets", "--format", "$(SITE) $(RELEASE) $(COMPONENT)"],
                         check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in SUITES and parts[2] == "main":
            found.setdefault(parts[1], parts[0])
    if SUITE not in found:
        raise RuntimeError(f"the machine's apt sources name no '{SUITE} main' suite to bootstrap from")
    return [(found[s], s) for s in SUITES if s in found]


def sources_list():
    return "".join(f"deb {site} {suite} main\n" for site, suite in mirrors())


def _stamp():
    return hashlib.sha256(f"{_RECIPE_VERSION}\n{sources_list()}".encode()).hexdigest()


def root_dir():
    return os.path.join(CACHE, f"{SUITE}-minbase")


def _healthy(root):
    stamp = os.path.join(root, ".qv-ready")
    try:
        with open(stamp) as f:
            if f.read().strip() != _stamp():
                return False
    except OSError:
        return False
    # dpkg must work in it and know of no half-installed package.
    check = subprocess.run(["chroot", root, "dpkg", "--audit"], capture_output=True, text=True)
    return check.returncode == 0 and not check.stdout.strip()


def ensure_root():
    """The cached root, made first if it is missing or broken. Needs root and the network."""
    root = root_dir()
    if _healthy(root):
        return root
    log(f"making {root} with debootstrap (a few minutes)")
    os.makedirs(CACHE, exist_ok=True)
    work = root + ".new"
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    site = dict((s, m) for m, s in mirrors())[SUITE]
    subprocess.run(["debootstrap", "--variant=minbase", SUITE, work, site], check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "etc/apt/sources.list"), "w") as f:
        f.write(sources_list())
    # Like a desktop's apt: no recommended packages pulled in unasked, so the deb's own
    # Depends must be enough to run. apt's downloads are kept outside (archives()).
    with open(os.path.join(work, "etc/apt/apt.conf.d/90quorvale-test"), "w") as f:
        f.write('APT::Install-Recommends "false";\nAPT::Install-Suggests "false";\n'
                'Acquire::Languages "none";\n')
    with open(os.path.join(work, ".qv-ready"), "w") as f:
        f.write(_stamp() + "\n")
    os.rename(work, root)
    return root


# The next release, for its AppArmor: Debian 12's parser (3.0) knows neither the abi that the
# package's profile names nor its userns rule, and no backport brings a newer one. A root of its
# own, with nothing but the parser, compiles the profile as Ubuntu 24.04 and later do.
PARSER_SUITE = "trixie"
_PARSER_RECIPE_VERSION = "1"


def parser_root_dir():
    return os.path.join(CACHE, f"{PARSER_SUITE}-apparmor")


def ensure_parser_root():
    """A cached root of the next release with its AppArmor parser, made first if it is missing or
    broken. Needs root and the network; call it under locked(exclusive=True)."""
    root = parser_root_dir()
    site = dict((s, m) for m, s in mirrors())[SUITE]
    stamp = hashlib.sha256(f"{_PARSER_RECIPE_VERSION}\n{site}".encode()).hexdigest()
    try:
        with open(os.path.join(root, ".qv-ready")) as f:
            if f.read().strip() == stamp and os.access(os.path.join(root, "usr/sbin/apparmor_parser"),
                                                       os.X_OK):
                return root
    except OSError:
        pass
    log(f"making {root} with debootstrap (a few minutes)")
    os.makedirs(CACHE, exist_ok=True)
    work = root + ".new"
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    subprocess.run(["debootstrap", "--variant=minbase", "--include=apparmor", PARSER_SUITE, work, site],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, ".qv-ready"), "w") as f:
        f.write(stamp + "\n")
    os.rename(work, root)
    return root


def archives():
    """apt's package cache, shared by every throwaway system so a rerun downloads nothing new."""
    path = os.path.join(CACHE, "apt-archives")
    os.makedirs(os.path.join(path, "partial"), exist_ok=True)
    return path


class Overlay:
    """A writable system over the cached root: mount() in a private mount namespace, then
    chroot into .merged. The upper folder keeps every change; it survives unmounting, so a
    later namespace can mount the same system again."""

    def __init__(self, lower, work_dir):
        self.lower = lower
        self.upper = os.path.join(work_dir, "upper")
        self.work = os.path.join(work_dir, "work")
        self.merged = os.path.join(work_dir, "merged")
        for d in (self.upper, self.work, self.merged):
            os.makedirs(d, exist_ok=True)

    def mount(self):
        """Mount the system and what a program inside needs (/proc, /sys, /dev, /dev/shm, apt's
        cache). Only in a private mount namespace: nothing of this is seen outside."""
        m = self.merged
        _mount("-t", "overlay", "overlay", "-o",
               f"lowerdir={self.lower},upperdir={self.upper},workdir={self.work}", m)
        _mount("-t", "proc", "proc", f"{m}/proc")
        _mount("--rbind", "/sys", f"{m}/sys")
        _mount("--rbind", "/dev", f"{m}/dev")
        _mount("--bind", archives(), f"{m}/var/cache/apt/archives")
        return m

    def bind(self, source, target_inside):
        """Lay a file or folder of the machine over a path inside the system."""
        target = os.path.join(self.merged, target_inside.lstrip("/"))
        if os.path.isdir(source):
            os.makedirs(target, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if not os.path.exists(target):
                open(target, "a").close()
        _mount("--bind", source, target)

    def run(self, argv, env=None, **kw):
        """Run a command inside the system (a clean environment unless given)."""
        base = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive", "HOME": "/root"}
        base.update(env or {})
        return subprocess.run(["chroot", self.merged, *argv], env=base, **kw)

    def changed_paths(self):
        """Every path the system has that the cached root has not, or has changed."""
        out = []
        for top, dirs, files in os.walk(self.upper):
            for name in dirs + files:
                out.append("/" + os.path.relpath(os.path.join(top, name), self.upper))
        return sorted(out)


def session_system(test, work_dir):
    """The system in `work_dir` over the cached root, for one window test: held under the shared
    lock until the test ends, mounted, with the session's /tmp (home, XDG folders, the bus and
    X server sockets) and the test's name resolution laid over it. The CA bundle is left to the
    caller."""
    lock = locked(exclusive=False)
    lock.__enter__()
    test.addCleanup(lock.__exit__, None, None, None)
    system = Overlay(root_dir(), work_dir)
    system.mount()
    for path in ("/tmp", "/etc/hosts", "/etc/resolv.conf"):
        system.bind(path, path)
    # GLib's resolver asks getaddrinfo with AI_ADDRCONFIG, which answers nothing for IPv4 while
    # the only address is 127.0.0.1: names from /etc/hosts (unlike *.localhost, which WebKit
    # resolves itself) need one more address. A documentation address on lo does it.
    subprocess.run(["ip", "addr", "replace", "192.0.2.1/32", "dev", "lo"], check=True)
    return system


@contextlib.contextmanager
def locked(exclusive):
    """Hold the cache's lock: exclusive while the root may be made and apt's cache is written
    (two test runs on one machine would otherwise race), shared while a system over it runs."""
    os.makedirs(CACHE, exist_ok=True)
    with open(os.path.join(CACHE, ".lock"), "a") as f:
        fcntl.flock(f, fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


def _mount(*args):
    subprocess.run(["mount", *args], check=True)


if __name__ == "__main__":
    print(ensure_root())
