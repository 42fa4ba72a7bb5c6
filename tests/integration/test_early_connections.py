"""The connections the window opens to the game's server while its launcher loads: by the time the
launcher's probe reaches the server, several TLS connections from the program are there already,
and none of them has carried a request before the probe. How many depends on what the game's
server spoke at the last start, which the program notes in its cache folder.

Each TLS connection is seen when its ClientHello reaches the test server (the server context's SNI
callback, which every connection to game.localhost goes through); the requests come from the
server's own log.
"""

import threading
import time

import harness
from game_pages import protocol_note_path, write_file

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
WINDOW_TIMEOUT = 60
# The program warms this many before the probe (kEarlyConnectionsHttp1) unless the server spoke
# HTTP/2 last time: as many as a game's first page asks for at once over HTTP/1.1.
EARLY_CONNECTIONS = 4

GAME_PAGE = "<!doctype html><title>The game</title><body>game<script>fetch('/loaded')</script>"


class EarlyConnectionsTest(harness.GuiTestCase):

    def connections_before_the_probe(self):
        """Starts the program and waits for the game; returns the probe and the client ports of
        the TLS connections to game.localhost that reached the server before it."""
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
        self.app = self.start_app(env=NO_UPDATE)
        https.wait_for_request(path="/loaded", host="game.localhost", start=start, timeout=WINDOW_TIMEOUT)

        requests = https.requests[start:]
        probe = requests[0]
        self.assertEqual((probe.method, probe.path), ("HEAD", "/play"),
                         [f"{r.method} {r.target}" for r in requests])
        with lock:
            before = [h for h in hellos if h[0] < probe.time]
        self.assertTrue(all(name == "game.localhost" for _, name, _ in before), before)
        ports = {port for _, _, port in before}
        # The probe went out on one of them: it paid no handshake of its own.
        self.assertIn(probe.client[1], ports)
        return probe, ports

    def noted_protocol(self):
        try:
            with open(protocol_note_path(self.env)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def test_connections_are_open_before_the_probe_which_is_the_first_request(self):
        _, ports = self.connections_before_the_probe()
        self.assertGreaterEqual(len(ports), EARLY_CONNECTIONS, ports)
        # The game page's server spoke HTTP/1.1, which the next start is to know.
        harness.wait_until(lambda: self.noted_protocol() == "http/1.1\n", 10, what="the protocol note")
        self.app.kill()

    def test_one_connection_where_the_server_spoke_http2_last_time(self):
        # As a start after one over HTTP/2 left it: a connection of its own would only sit idle.
        write_file(protocol_note_path(self.env), "h2\n")
        _, ports = self.connections_before_the_probe()
        self.assertEqual(len(ports), 1, ports)
        # This server speaks HTTP/1.1: the note follows it.
        harness.wait_until(lambda: self.noted_protocol() == "http/1.1\n", 10,
                           what="the protocol note rewritten")
        self.app.kill()


if __name__ == "__main__":
    harness.main()
