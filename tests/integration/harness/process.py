"""Running programs inside the session: output to files, waits with deadlines, tree kill."""

import os
import re
import signal
import subprocess

from .wait import DEFAULT_TIMEOUT, scaled, wait_until


def _parent_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields after the last ')' do not.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1 and fields[0] != "Z":
            parents[int(entry)] = int(fields[1])
    return parents


def alive(pid):
    """True while `pid` runs (a zombie, ended but not yet reaped, counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("utf-8", "replace")
    except OSError:
        return False
    return not stat[stat.rfind(")") + 2:].startswith("Z")


def descendants(pid):
    """Live processes below `pid` (children first found, then theirs)."""
    parents = _parent_map()
    found, frontier = [], [pid]
    while frontier:
        current = frontier.pop()
        for child, parent in parents.items():
            if parent == current and child not in found:
                found.append(child)
                frontier.append(child)
    return found


def web_processes(pid):
    """WebKit's web content processes below `pid`, found by their command name (which the kernel
    cuts to 15 bytes)."""
    found = []
    for child in descendants(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(child)
        except OSError:
            pass
    return found


def kill_tree(pid, sig=signal.SIGKILL, pgid=None):
    """Signal `pid`, everything below it, and its process group."""
    for target in [pid, *descendants(pid)]:
        try:
            os.kill(target, sig)
        except (ProcessLookupError, PermissionError):
            pass
    if pgid is not None:
        try:
            os.killpg(pgid, sig)
        except (ProcessLookupError, PermissionError):
            pass


class App:
    """A started program. stdout and stderr go to `<log_dir>/<name>.stdout|.stderr`."""

    def __init__(self, argv, env, log_dir, name=None, cwd=None, stdin=subprocess.DEVNULL):
        self.argv = [str(a) for a in argv]
        self.name = name or os.path.basename(self.argv[0])
        os.makedirs(log_dir, exist_ok=True)
        base = os.path.join(log_dir, self.name)
        n = 1
        while os.path.exists(base + ".stdout"):
            n += 1
            base = os.path.join(log_dir, f"{self.name}.{n}")
        self.stdout_path = base + ".stdout"
        self.stderr_path = base + ".stderr"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            # A session of its own lets teardown reach grandchildren through the process group.
            self.process = subprocess.Popen(self.argv, env=env, cwd=cwd, stdin=stdin, stdout=out,
                                            stderr=err, start_new_session=True)
        self.pid = self.process.pid

    def __repr__(self):
        return f"<App {self.name} pid={self.pid} rc={self.process.returncode}>"

    @property
    def returncode(self):
        return self.process.poll()

    @property
    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Wait for the exit and return the status; TimeoutError if it keeps running."""
        try:
            return self.process.wait(timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{self.name} (pid {self.pid}) still running after "
                               f"{scaled(timeout):.1f}s; stderr tail:\n{self.tail('stderr')}") from None

    def stdout(self):
        return _read(self.stdout_path)

    def stderr(self):
        return _read(self.stderr_path)

    def tail(self, stream="stderr", lines=30):
        text = self.stderr() if stream == "stderr" else self.stdout()
        return "\n".join(text.splitlines()[-lines:])

    def wait_for_output(self, pattern, stream="stderr", timeout=DEFAULT_TIMEOUT):
        """Wait until the stream matches the regular expression; return the match."""
        regex = re.compile(pattern)
        read = self.stderr if stream == "stderr" else self.stdout

        def seen():
            found = regex.search(read())
            if not found and not self.running:
                # One last read: the output may have landed just before the exit.
                found = regex.search(read())
                if not found:
                    raise AssertionError(f"{self.name} exited ({self.returncode}) without printing "
                                         f"{pattern!r} on {stream}; tail:\n{self.tail(stream)}")
            return found

        return wait_until(seen, timeout, what=f"{pattern!r} on {self.name} {stream}")

    def signal(self, sig):
        if self.running:
            os.kill(self.pid, sig)

    def terminate(self, timeout=5.0):
        """SIGTERM the tree, then SIGKILL whatever is left after `timeout`."""
        if self.running:
            kill_tree(self.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=scaled(timeout))
            except subprocess.TimeoutExpired:
                pass
        self.kill()

    def kill(self):
        """SIGKILL the program, its descendants and its process group, and reap it."""
        kill_tree(self.pid, signal.SIGKILL, pgid=self.pid)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""
