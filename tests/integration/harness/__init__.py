"""Throwaway environment for the GUI integration tests (see README.md).

A test script:

    import harness

    class LaunchTest(harness.GuiTestCase):
        def test_window_opens(self):
            app = self.start_app()
            win = self.env.windows.wait_for(pid=app.pid)
            ...

    if __name__ == "__main__":
        harness.main()
"""

import sys
import unittest

from . import namespace
from .accessibility import accessible, wait_accessible
from .discord import FakeDiscord
from .namespace import SKIP_CODE
from .process import App, alive, descendants, kill_tree, web_processes
from .servers import HttpServer, Request, Response
from .session import Environment, GuiTestCase, Stub
from .tls import DEFAULT_HOSTNAMES, TestCA
from .wait import Deadline, scaled, wait_until
from .windows import Geometry, Window, Windows, XToolError

__all__ = [
    "App", "Deadline", "DEFAULT_HOSTNAMES", "Environment", "FakeDiscord", "Geometry", "GuiTestCase", "HttpServer",
    "Request", "Response", "SKIP_CODE", "Stub", "TestCA", "Window", "Windows", "XToolError",
    "accessible", "alive", "descendants", "kill_tree", "main", "scaled", "wait_accessible", "wait_until",
    "web_processes",
]


def main(argv=None):
    """Entry point of a test script: enter the namespace, then run the script's tests."""
    if not namespace.inside():
        namespace.reexec()
    unittest.main(module="__main__", argv=argv or sys.argv, verbosity=2)
