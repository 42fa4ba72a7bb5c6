"""Deadline-based waiting: tests poll for a condition instead of sleeping a fixed time."""

import os
import time

# Sanitizer builds and a loaded CI machine are slower; one knob stretches every deadline.
_SCALE = float(os.environ.get("QV_TIMEOUT_SCALE", "1") or "1")

DEFAULT_TIMEOUT = 15.0


def scaled(seconds):
    """A timeout stretched by QV_TIMEOUT_SCALE."""
    return seconds * _SCALE


class Deadline:
    """A point in time that several waits can share."""

    def __init__(self, seconds):
        self.seconds = scaled(seconds)
        self.end = time.monotonic() + self.seconds

    def remaining(self):
        return max(0.0, self.end - time.monotonic())

    def expired(self):
        return time.monotonic() >= self.end


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, what=None, interval=0.05, ignore=()):
    """Poll `predicate` until it returns a true value and return that value.

    Raises TimeoutError naming `what` (or the predicate) and the last value seen; `what` may be
    a callable, asked only then, to describe the state at the deadline. Exceptions
    of the types in `ignore` count as "not yet" (a window that vanishes between two queries).
    """
    deadline = Deadline(timeout)
    last = None
    delay = min(interval, 0.02)
    while True:
        try:
            last = predicate()
        except ignore as exc:  # noqa: PERF203 - polling loop
            last = exc
        else:
            if last:
                return last
        if deadline.expired():
            name = what() if callable(what) else what
            name = name or getattr(predicate, "__name__", repr(predicate))
            raise TimeoutError(f"timed out after {deadline.seconds:.1f}s waiting for {name} (last: {last!r})")
        time.sleep(min(delay, deadline.remaining()) or 0.001)
        delay = min(delay * 2, max(interval, 0.25))
