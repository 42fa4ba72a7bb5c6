"""Getting a test script into its own throwaway namespaces, and the mounts made inside them."""

import os
import shutil
import subprocess
import sys

SKIP_CODE = 77  # CTest's SKIP_RETURN_CODE for these tests

_INIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_nsinit.py")


def inside():
    return os.environ.get("QV_HARNESS_INSIDE") == "1" and os.getpid() != 1


def reexec():
    """Run this script again inside new mount, network and PID namespaces; never returns.

    Needs root (tests run as root here and in CI). Anywhere else the test reports itself skipped
    rather than touching the machine's network, /etc or display.
    """
    missing = [t for t in ("unshare", "ip", "mount") if shutil.which(t) is None]
    if os.geteuid() != 0 or missing:
        why = "not root" if os.geteuid() != 0 else f"missing {', '.join(missing)}"
        print(f"SKIP: GUI tests need root and util-linux/iproute2 ({why})", flush=True)
        sys.exit(SKIP_CODE)
    script = os.path.abspath(sys.argv[0])
    os.execvp("unshare", ["unshare", "--mount", "--net", "--pid", "--fork", "--mount-proc",
                          "--kill-child", sys.executable, _INIT, script, *sys.argv[1:]])


class BindMounts:
    """Files laid over system files for the session; undone in reverse order."""

    def __init__(self):
        self.targets = []

    def bind(self, source, target):
        subprocess.run(["mount", "--bind", source, target], check=True)
        self.targets.append(target)

    def undo(self):
        while self.targets:
            target = self.targets.pop()
            subprocess.run(["umount", target], check=False, capture_output=True)
