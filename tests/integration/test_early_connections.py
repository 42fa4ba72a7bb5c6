"""The connections the window opens to the game's server while its launcher loads: by the time the
launcher's probe reaches the server, several TLS connections from the program are there already,
and none of them has carried a request before the probe.

Each TLS connection is seen when its ClientHello reaches the test server (the server context's SNI
callback, which every connection to game.localhost goes through); the requests come from the
server's own log.
"""

import threading
import time

import harness

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
WINDOW_TIMEOUT = 60
# The program warms this many before the probe (shell::kEarlyConnections): as many as a game's
# first page asks for at once over HTTP/1.1.
EARLY_CONNECTIONS = 4

GAME_PAGE = "<!doctype html><title>The game</title><body>game<script>fetch('/loaded')</script>"


class EarlyConnectionsTest(harness.GuiTestCase):

    def test_connections_are_open_before_the_probe_which_is_the_first_request(self):
        https = self.env.https
        hellos = []  # (monotonic time, server name, client port) of every TLS ClientHello
        lock = threading.Lock()

        def hello(sock, name, _context):
            with lock:
                hellos.append((time.monotonic(), name, sock.getpeername()[1]))

        https.tls_context.sni_callback = hello
        https.route("/play", body=GAME_PAGE, content_type="text/html")
        https.route("/loaded", body="")
        start = len(https.requests)
        app = self.start_app(env=NO_UPDATE)
        https.wait_for_request(path="/loaded", host="game.localhost", start=start, timeout=WINDOW_TIMEOUT)

        requests = https.requests[start:]
        probe = requests[0]
        self.assertEqual((probe.method, probe.path), ("HEAD", "/play"),
                         [f"{r.method} {r.target}" for r in requests])
        with lock:
            before = [h for h in hellos if h[0] < probe.time]
        self.assertTrue(all(name == "game.localhost" for _, name, _ in before), before)
        ports = {port for _, _, port in before}
        self.assertGreaterEqual(len(ports), EARLY_CONNECTIONS, before)
        # The probe went out on one of them: it paid no handshake of its own.
        self.assertIn(probe.client[1], ports)
        app.kill()


if __name__ == "__main__":
    harness.main()
