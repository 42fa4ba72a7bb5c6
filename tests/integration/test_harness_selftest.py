"""The integration-test environment itself, checked without the application.

Each check aims at a way the environment could silently lie to the real tests: a server that is
trusted only because verification is off, a namespace that still reaches the network, a window
helper that destroys windows instead of asking them to close, teardown that leaves processes.
"""

import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest
import urllib.error
import urllib.request

import harness
from harness import Response


def fetch(url, context=None, method="GET", timeout=10):
    """(status, body, headers) of one request with Python's default trust store."""
    req = urllib.request.Request(url, method=method)
    try:
        with urllib.request.urlopen(req, context=context or ssl.create_default_context(),
                                    timeout=timeout) as resp:
            return resp.status, resp.read(), resp.headers
    except urllib.error.HTTPError as err:
        return err.code, err.read(), err.headers


class NetworkTest(harness.GuiTestCase):
    extra_hostnames = ("extra.localhost",)

    def test_every_test_host_is_served_and_trusted_through_the_test_ca(self):
        self.env.https.route("/", body="hello from the test site", content_type="text/plain")
        for host in harness.DEFAULT_HOSTNAMES + self.extra_hostnames:
            with self.subTest(host=host):
                status, body, _ = fetch(f"https://{host}/")
                self.assertEqual((status, body), (200, b"hello from the test site"))
                self.assertEqual(self.env.https.wait_for_request(path="/", host=host).method, "GET")

    def test_curl_trusts_the_bind_mounted_bundle_and_only_because_of_the_test_ca(self):
        self.env.https.route("/ping", body="pong")
        out = self.env.check_output(["curl", "-sS", "--max-time", "10", "https://game.localhost/ping"])
        self.assertEqual(out, "pong")
        # The same request against the machine's own CAs must fail: trust comes from our CA,
        # not from verification being off somewhere.
        result = subprocess.run(["curl", "-sS", "--max-time", "10", "--cacert", self.env.ca.system_bundle_copy,
                                 "https://game.localhost/ping"], capture_output=True, text=True,
                                env=self.env.program_env())
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("certificate", result.stderr.lower())

    def test_certificate_does_not_cover_other_names(self):
        # An address that the certificate does not name must not verify (the real tests rely on
        # the name check, e.g. when they use a plain IP).
        with self.assertRaises(urllib.error.URLError):
            fetch("https://localhost/")

    def test_nothing_reaches_outside_the_namespace(self):
        links = self.env.check_output(["ip", "-o", "link"]).splitlines()
        self.assertEqual([line.split(":")[1].strip() for line in links], ["lo"])
        # The default route exists (the web view needs it) but leads back into lo.
        self.assertIn("dev lo", self.env.check_output(["ip", "route", "get", "192.0.2.1"]))
        with self.assertRaises(socket.gaierror):
            socket.getaddrinfo("quorvale.com", 443)

    def test_route_table_answers_as_configured(self):
        https = self.env.https
        https.route("/play", body="<p>game</p>")
        https.route("/play", body="<p>proto</p>", host="proto.localhost")
        https.route("/gone", status=503, body="down", headers={"Retry-After": "1"})
        https.route("/download/", prefix=True, body=b"\x00\x01", content_type="application/octet-stream")
        https.route("/api", method="POST", handler=lambda r: Response(body=b"got " + r.body))
        https.route("/flaky", responses=[Response(status=500), Response(status=200, body="ok")])
        cases = [
            ("https://game.localhost/play", "GET", 200, b"<p>game</p>"),
            ("https://proto.localhost/play", "GET", 200, b"<p>proto</p>"),
            ("https://game.localhost/gone", "GET", 503, b"down"),
            ("https://game.localhost/download/x/y.tar.gz", "GET", 200, b"\x00\x01"),
            ("https://game.localhost/nothing-here", "GET", 404, b"not found\n"),
            ("https://game.localhost/api", "GET", 404, b"not found\n"),
            ("https://game.localhost/flaky", "GET", 500, b""),
            ("https://game.localhost/flaky", "GET", 200, b"ok"),
            ("https://game.localhost/flaky", "GET", 200, b"ok"),
            ("https://game.localhost/play", "HEAD", 200, b""),
        ]
        for url, method, status, body in cases:
            with self.subTest(url=url, method=method):
                got_status, got_body, _ = fetch(url, method=method)
                self.assertEqual((got_status, got_body), (status, body))
        self.assertEqual(fetch("https://game.localhost/gone")[2]["Retry-After"], "1")
        req = urllib.request.Request("https://game.localhost/api?x=1", data=b"payload", method="POST",
                                     headers={"X-Test": "yes"})
        with urllib.request.urlopen(req, context=ssl.create_default_context(), timeout=10) as resp:
            self.assertEqual(resp.read(), b"got payload")
        logged = https.wait_for_request(path="/api", method="POST")
        self.assertEqual((logged.query, logged.body, logged.header("x-test")), ("x=1", b"payload", "yes"))

    def test_server_goes_down_and_comes_back(self):
        https = self.env.https
        https.route("/", body="up")
        # A kept-alive connection must be cut too, or "down" would only mean "no new clients".
        conn = http.client.HTTPSConnection("game.localhost", 443, context=ssl.create_default_context(),
                                           timeout=10)
        conn.request("GET", "/")
        self.assertEqual(conn.getresponse().read(), b"up")
        https.stop()
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", 443), timeout=5)
        with self.assertRaises((OSError, http.client.HTTPException)):
            conn.request("GET", "/")
            conn.getresponse().read()
        https.start()
        self.assertEqual(fetch("https://game.localhost/")[:2], (200, b"up"))
        self.assertEqual(len(https.find_requests(path="/")), 2)

    def test_a_held_back_answer_ends_when_the_server_stops(self):
        https = self.env.https
        https.route("/slow", body="late", delay=3600)
        outcome = []

        def client():
            try:
                outcome.append(fetch("https://game.localhost/slow", timeout=60))
            except Exception as exc:
                outcome.append(exc)

        thread = threading.Thread(target=client)
        thread.start()
        https.wait_for_request(path="/slow")
        self.assertEqual(outcome, [])  # still held back
        https.stop()
        thread.join(30)
        self.assertFalse(thread.is_alive())
        self.assertIsInstance(outcome[0], Exception)

    def test_plain_http_server_on_another_port(self):
        site = self.env.http_server(8080)
        site.route("/feed.json", body=json.dumps({"v": 1}))
        site.start()
        self.assertEqual(fetch("http://game.localhost:8080/feed.json")[:2], (200, b'{"v": 1}'))
        self.assertEqual(site.url("/feed.json"), "http://game.localhost:8080/feed.json")


class DesktopTest(harness.GuiTestCase):
    screen = (1600, 900)

    def test_dbus_session_bus_answers(self):
        out = self.env.check_output(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"])
        self.assertIn('"org.freedesktop.DBus"', out)
        self.assertTrue(self.env.dbus_address.startswith("unix:path=" + self.env.runtime_dir))

    def test_throwaway_directories(self):
        env = self.env.env
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
            with self.subTest(var=var):
                self.assertTrue(env[var].startswith(self.env.root + "/"))
                self.assertTrue(os.path.isdir(env[var]))
        self.assertEqual(os.stat(env["XDG_RUNTIME_DIR"]).st_mode & 0o777, 0o700)

    def test_gtk_window_found_resized_and_closed_through_the_window_manager(self):
        # A resizable GTK window (a fixed-size dialog would ignore full screen and maximise).
        app = self.env.run(["zenity", "--text-info", "--title=Quorvale selftest ไทย", "--filename=/etc/os-release"])
        win = self.env.windows.wait_for(pid=app.pid)
        self.assertEqual(win.title, "Quorvale selftest ไทย")
        self.assertEqual(self.env.windows.wait_for(title="^Quorvale selftest ไทย$"), win)
        self.assertEqual(self.env.windows.screen_size(), (1600, 900))

        win.set_fullscreen(True)
        win.wait(lambda w: w.is_fullscreen, what="full screen")
        win.wait(lambda w: w.geometry == harness.Geometry(0, 0, 1600, 900),
                 what=lambda: f"full-screen geometry (now {win.geometry})")
        win.set_fullscreen(False)
        win.wait(lambda w: not w.is_fullscreen, what="leaving full screen")

        win.set_maximized(True)
        win.wait(lambda w: w.is_maximized, what="maximised")
        win.set_maximized(False)
        win.wait(lambda w: not w.is_maximized, what="restored")

        win.minimize()
        win.wait(lambda w: w.is_hidden and not w.is_mapped, what="minimised")
        win.activate()
        self.assertFalse(win.is_hidden)

        shot = self.env.screenshot()
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        # A close request, not a destroy: zenity answers WM_DELETE_WINDOW by exiting on its own.
        win.close()
        self.assertNotEqual(app.wait(), -9)
        self.env.windows.wait_gone(win)

    def test_keys_reach_the_focused_window(self):
        app = self.env.run(["zenity", "--entry", "--title=Type here", "--text=name"])
        win = self.env.windows.wait_for(pid=app.pid)
        win.activate()
        self.env.windows.type("quorvale 1")
        win.key("Return")
        self.assertEqual(app.wait(), 0)
        self.assertEqual(app.stdout().strip(), "quorvale 1")

    def test_x_client_without_pid_is_found_by_name(self):
        # A title with quotes and the words xprop prints for an unset property.
        title = 'Quorvale "message": page not found'
        app = self.env.run(["xmessage", "-name", "qv-xmessage", "-title", title, "hi"])
        win = self.env.windows.wait_for(title="^Quorvale ")
        self.assertEqual(win.title, title)
        self.assertIn("qv-xmessage", win.wm_class)
        self.assertIsNotNone(win.geometry)
        win.close()
        app.wait()


class ProgramsTest(harness.GuiTestCase):
    start_https = False

    def test_default_url_handler_records_what_the_desktop_opens(self):
        # gio open goes through the same GIO default-handler lookup as the application's opener.
        self.env.check_output(["gio", "open", "https://outside.localhost/page?a=1&b=two"])
        self.assertEqual(self.env.wait_for_opened_url(), ["https://outside.localhost/page?a=1&b=two"])

    def test_stub_records_calls_and_exits_as_told(self):
        stub = self.env.stub("pkexec", exit_code=3, stdout="stubbed\n")
        app = self.env.run(["sh", "-c", 'pkexec install "a b" --flag'])
        self.assertEqual(app.wait(), 3)
        self.assertEqual(app.stdout(), "stubbed\n")
        self.assertEqual(stub.argvs(), [["install", "a b", "--flag"]])

    def test_runner_wait_times_out_and_kill_takes_the_whole_tree(self):
        app = self.env.run(["sh", "-c", "setsid sleep 600 & sleep 600 & echo started; wait"])
        app.wait_for_output("started", stream="stdout")
        with self.assertRaises(TimeoutError):
            app.wait(timeout=0.2)
        below = harness.descendants(app.pid)
        self.assertGreaterEqual(len(below), 2)
        app.kill()
        self.assertFalse(app.running)
        harness.wait_until(lambda: not any(harness.alive(p) for p in below), what="children to end")

    def test_wait_for_output_fails_fast_when_the_program_ends(self):
        app = self.env.run(["sh", "-c", "echo something else >&2"])
        with self.assertRaises(AssertionError):
            app.wait_for_output("never printed", timeout=60)


class TeardownTest(unittest.TestCase):
    def test_close_leaves_nothing_behind(self):
        with open("/etc/hosts") as f:
            hosts_before = f.read()
        env = harness.Environment(name="teardown").start()
        try:
            sleeper = env.run(["sh", "-c", "sleep 600 & exec sleep 600"])
            daemons = [env._xvfb.process.pid, env._openbox.process.pid, env._dbus.process.pid, sleeper.pid]
            with open("/etc/hosts") as f:
                self.assertIn("game.localhost", f.read())
        finally:
            env.close()
        self.assertFalse(os.path.exists(env.root))
        with open("/etc/hosts") as f:
            self.assertEqual(f.read(), hosts_before)
        for pid in daemons:
            with self.subTest(pid=pid):
                self.assertFalse(harness.alive(pid))
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", 443), timeout=5)

    def test_killing_a_test_from_outside_ends_everything_it_started(self):
        # CTest kills a test that overruns its time limit; no X server or program may survive it.
        work = tempfile.mkdtemp()
        try:
            script = os.path.join(work, "hang.py")
            with open(script, "w") as f:
                f.write(textwrap.dedent(f"""\
                    import sys, time
                    sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
                    import harness
                    class Hang(harness.GuiTestCase):
                        def test_hang(self):
                            self.env.run(["sh", "-c", "setsid sleep 600 &"]).wait()
                            print("READY", flush=True)
                            time.sleep(600)
                    harness.main()
                    """))
            env = {k: v for k, v in os.environ.items() if k not in ("QV_HARNESS_INSIDE", "QV_ARTIFACTS_DIR")}
            outer = subprocess.Popen([sys.executable, script], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
            try:
                self.assertEqual(outer.stdout.readline().strip(), "READY")
                started = harness.descendants(outer.pid)
                names = set()
                for pid in started:
                    with open(f"/proc/{pid}/comm") as f:
                        names.add(f.read().strip())
                self.assertTrue({"Xvfb", "openbox", "dbus-daemon"} <= names, names)
            finally:
                outer.kill()
                outer.wait()
                outer.stdout.close()
            harness.wait_until(lambda: not any(harness.alive(p) for p in started), what="the test's processes to end")
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    harness.main()
