"""First process of the test namespace (PID 1): prepares it, runs the test, reaps orphans.

Started by `namespace.reexec()` as
    unshare --mount --net --pid --fork --mount-proc --kill-child python3 _nsinit.py <script> [args]
When this process ends, the kernel ends every other process of the namespace with it, and the
mount and network namespaces vanish: nothing a test started can outlive it.
"""

import os
import signal
import subprocess
import sys


def _run(*argv):
    subprocess.run(argv, check=True)


def _under(path, root):
    path = os.path.realpath(path)
    return path == root or path.startswith(root + "/")


def _private_tmp_is_safe(argv):
    """A fresh /tmp hides the machine's /tmp; do it only when nothing the test needs is there."""
    needed = [os.getcwd(), sys.executable, *argv[:1]]
    needed += [v for k, v in os.environ.items() if k.startswith("QV_") and v.startswith("/")]
    return not any(_under(p, "/tmp") for p in needed)


def prepare(argv):
    # Bind mounts made for the test must never propagate back to the machine.
    _run("mount", "--make-rprivate", "/")
    if _private_tmp_is_safe(argv):
        _run("mount", "-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "qv-tmp", "/tmp")
        os.environ["QV_PRIVATE_TMP"] = "1"
    if os.path.isdir("/dev/shm"):
        _run("mount", "-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "qv-shm", "/dev/shm")
    _run("ip", "link", "set", "lo", "up")
    # Without a default route the web view believes it is off line; over lo nothing can leave.
    _run("ip", "route", "add", "default", "dev", "lo")
    os.environ["QV_HARNESS_INSIDE"] = "1"


def main():
    argv = sys.argv[1:]
    if os.getpid() != 1:
        sys.exit("_nsinit.py must be the first process of a new PID namespace")
    try:
        prepare(argv)
    except (subprocess.CalledProcessError, OSError) as exc:
        sys.exit(f"could not prepare the test namespace: {exc}")
    child = os.fork()
    if child == 0:
        try:
            os.execv(sys.executable, [sys.executable, *argv])
        finally:
            os._exit(127)

    # PID 1 ignores signals it has no handler for, so pass the usual ones on to the test.
    def forward(signum, _frame):
        try:
            os.kill(child, signum)
        except ProcessLookupError:
            pass

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(sig, forward)
    while True:
        try:
            pid, status = os.wait()
        except ChildProcessError:
            sys.exit(1)
        except InterruptedError:
            continue
        if pid == child:
            sys.stdout.flush()
            sys.stderr.flush()
            code = os.waitstatus_to_exitcode(status)
            os._exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
