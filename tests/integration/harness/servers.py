"""HTTP(S) servers inside the test namespace, with a route table and a request log.

One `HttpServer` is one listening port (443 with TLS, or any port in plain HTTP). Routes and the
request log live on the object and survive `stop()`/`start()`, so a test can take the server
down, watch the app cope, and bring the same site back.
"""

import http.server
import mimetypes
import socket
import socketserver
import ssl
import threading
import time
from dataclasses import dataclass, field

from .wait import DEFAULT_TIMEOUT, Deadline


@dataclass
class Request:
    method: str
    target: str  # the request target as sent: path and query
    path: str  # without the query
    query: str
    headers: dict  # lower-case name -> value (the last one when repeated)
    header_list: list  # [(name, value)] in order, names as sent
    body: bytes
    host: str  # Host header without the port
    time: float  # time.monotonic() when the request line arrived
    wall_time: float
    client: tuple

    def header(self, name, default=None):
        return self.headers.get(name.lower(), default)


@dataclass
class Response:
    """What a route answers. `delay` holds the answer back (interrupted by stop());
    `drop` closes the connection without any answer; `rate` (bytes per second) sends the body
    slowly, in tenths of that, as a slow network would."""

    status: int = 200
    body: bytes = b""
    headers: dict = field(default_factory=dict)
    content_type: str = None
    delay: float = 0.0
    drop: bool = False
    rate: int = 0


@dataclass
class _Route:
    path: str
    prefix: bool
    host: str
    method: str
    handler: object  # callable(Request) -> Response
    responses: list  # served in turn, the last one repeats

    def matches(self, req):
        if self.host is not None and req.host != self.host:
            return False
        if self.method is not None and req.method != self.method:
            return False
        return req.path.startswith(self.path) if self.prefix else req.path == self.path


def _as_bytes(body):
    return body.encode("utf-8") if isinstance(body, str) else bytes(body)


def _guess_type(path, body):
    guessed, _ = mimetypes.guess_type(path)
    if guessed:
        if guessed.startswith("text/") or guessed in ("application/javascript", "application/json"):
            return guessed + "; charset=utf-8"
        return guessed
    return "text/plain; charset=utf-8" if isinstance(body, str) else "application/octet-stream"


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 120  # idle keep-alive connections end by themselves

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            try:
                self.connection.do_handshake()
            except (ssl.SSLError, OSError) as exc:
                self.server.owner._note_tls_error(exc)
                raise

    def log_message(self, fmt, *args):  # the request log replaces stderr chatter
        pass

    def _serve(self):
        owner = self.server.owner
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        host = (self.headers.get("Host") or "").strip()
        if host.startswith("["):
            host = host[1:].split("]", 1)[0]
        else:
            host = host.rsplit(":", 1)[0] if host.count(":") == 1 else host
        header_list = list(self.headers.items())
        req = Request(method=self.command, target=self.path, path=path, query=query,
                      headers={k.lower(): v for k, v in header_list}, header_list=header_list,
                      body=body, host=host.lower(), time=time.monotonic(), wall_time=time.time(),
                      client=self.client_address)
        response = owner._respond(req)
        if response.delay and self.server.stopping.wait(response.delay):
            response = Response(drop=True)
        if response.drop:
            self.close_connection = True
            owner._log_line(req, "dropped")
            return
        payload = _as_bytes(response.body)
        self.send_response(response.status)
        names = {k.lower() for k in response.headers}
        if "content-type" not in names:
            self.send_header("Content-Type", response.content_type or _guess_type(path, response.body))
        for name, value in response.headers.items():
            self.send_header(name, value)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(payload)))
        if "cache-control" not in names:
            self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD" and response.rate:
            step = max(1, response.rate // 10)
            for at in range(0, len(payload), step):
                if self.server.stopping.wait(0.1):
                    break
                self.wfile.write(payload[at:at + step])
                self.wfile.flush()
        elif self.command != "HEAD":
            self.wfile.write(payload)
        owner._log_line(req, str(response.status))

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = _serve


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, owner, address, family, tls_context):
        self.owner = owner
        self.address_family = family
        self.tls_context = tls_context
        self.stopping = threading.Event()
        self.connections = set()
        self.connections_lock = threading.Lock()
        super().__init__(address, _Handler, bind_and_activate=False)
        if family == socket.AF_INET6:
            # One dual-stack socket answers both 127.0.0.1 and ::1 (only lo exists here).
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        try:
            self.server_bind()
            self.server_activate()
        except BaseException:
            self.server_close()
            raise

    def get_request(self):
        sock, addr = self.socket.accept()
        if self.tls_context is not None:
            # The handshake runs in the connection's thread, so a stalled client blocks nobody.
            sock = self.tls_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        with self.connections_lock:
            self.connections.add(sock)
        return sock, addr

    def shutdown_request(self, request):
        with self.connections_lock:
            self.connections.discard(request)
        super().shutdown_request(request)

    def handle_error(self, request, client_address):
        pass  # clients going away mid-answer are normal in these tests

    def drop_all(self):
        self.stopping.set()
        with self.connections_lock:
            conns = list(self.connections)
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class HttpServer:
    """A site on `port`: HTTPS when `tls_context` is given, plain HTTP otherwise."""

    def __init__(self, port=443, tls_context=None, log_path=None, default_host="game.localhost"):
        self.port = port
        self.tls_context = tls_context
        self.default_host = default_host
        self.log_path = log_path
        self.tls_errors = []
        self._routes = []
        self._requests = []
        self._cond = threading.Condition()
        self._server = None
        self._thread = None

    # --- routes ---------------------------------------------------------------------------
    def route(self, path, body=b"", status=200, headers=None, content_type=None, delay=0.0,
              host=None, method=None, prefix=False, handler=None, responses=None, rate=0):
        """Answer requests for `path` (exact, or every path below it with prefix=True).

        Give a fixed answer (body/status/headers/content_type/delay/rate), a list of `Response`s
        served in turn (the last repeats), or `handler(request) -> Response`. A later route
        for the same path, host and method replaces the earlier one.
        """
        if responses is not None:
            responses = list(responses)
        elif handler is None:
            responses = [Response(status=status, body=body, headers=dict(headers or {}),
                                  content_type=content_type, delay=delay, rate=rate)]
        route = _Route(path, prefix, host.lower() if host else None, method, handler, responses)
        with self._cond:
            self._routes = [r for r in self._routes
                            if (r.path, r.prefix, r.host, r.method) != (path, prefix, route.host, method)]
            self._routes.append(route)
        return route

    def remove_route(self, path, host=None, method=None, prefix=False):
        host = host.lower() if host else None
        with self._cond:
            self._routes = [r for r in self._routes
                            if (r.path, r.prefix, r.host, r.method) != (path, prefix, host, method)]

    def clear_routes(self):
        with self._cond:
            self._routes = []

    def _respond(self, req):
        with self._cond:
            self._requests.append(req)
            self._cond.notify_all()
            # Exact paths beat prefixes, longer prefixes beat shorter, a route bound to a host or
            # method beats a general one, and among equals the newest wins.
            ranked = [(not r.prefix, len(r.path), (r.host is not None) + (r.method is not None), i, r)
                      for i, r in enumerate(self._routes) if r.matches(req)]
            chosen = max(ranked)[-1] if ranked else None
            if chosen is not None and chosen.handler is None:
                response = chosen.responses[0]
                if len(chosen.responses) > 1:
                    chosen.responses.pop(0)
                return response
        if chosen is None:
            return Response(status=404, body="not found\n")
        try:
            return chosen.handler(req)
        except Exception as exc:  # a broken test handler shows up as a 500, not a hang
            return Response(status=500, body=f"handler failed: {exc!r}\n")

    # --- lifecycle ----------------------------------------------------------------------------
    @property
    def running(self):
        return self._server is not None

    def start(self):
        if self._server is not None:
            return self
        try:
            server = _Server(self, ("::", self.port), socket.AF_INET6, self.tls_context)
        except OSError:
            server = _Server(self, ("127.0.0.1", self.port), socket.AF_INET, self.tls_context)
        self._server = server
        self._thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                        name=f"http-{self.port}", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        """Stop listening and cut every open connection: afterwards the port refuses."""
        server, self._server = self._server, None
        if server is None:
            return
        server.shutdown()
        server.server_close()
        server.drop_all()
        self._thread.join(timeout=5)
        self._thread = None

    def restart(self):
        self.stop()
        return self.start()

    # --- request log --------------------------------------------------------------------------
    @property
    def requests(self):
        with self._cond:
            return list(self._requests)

    def clear_requests(self):
        with self._cond:
            self._requests = []

    def find_requests(self, path=None, host=None, method=None, match=None):
        return [r for r in self.requests if _request_matches(r, path, host, method, match)]

    def wait_for_request(self, path=None, host=None, method=None, match=None, start=0,
                         timeout=DEFAULT_TIMEOUT):
        """The first logged request (from index `start`) that fits; waits until one arrives.

        `start` lets a test wait for a request made after some point: pass len(server.requests)
        taken before the action.
        """
        deadline = Deadline(timeout)
        with self._cond:
            while True:
                for req in self._requests[start:]:
                    if _request_matches(req, path, host, method, match):
                        return req
                if deadline.expired():
                    seen = [f"{r.method} {r.host}{r.target}" for r in self._requests[start:]]
                    raise TimeoutError(f"no request path={path} host={host} method={method} within "
                                       f"{deadline.seconds:.1f}s; seen: {seen}")
                self._cond.wait(deadline.remaining())

    def url(self, path="/", host=None):
        scheme = "https" if self.tls_context is not None else "http"
        default_port = 443 if scheme == "https" else 80
        port = "" if self.port == default_port else f":{self.port}"
        return f"{scheme}://{host or self.default_host}{port}{path}"

    # --- diagnostics --------------------------------------------------------------------------
    def _note_tls_error(self, exc):
        with self._cond:
            self.tls_errors.append((time.monotonic(), str(exc)))
        self._log_raw(f"tls handshake failed: {exc}")

    def _log_line(self, req, outcome):
        self._log_raw(f"{req.method} {req.host}{req.target} -> {outcome}")

    def _log_raw(self, text):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(f"{time.strftime('%H:%M:%S')} {text}\n")


def _request_matches(req, path, host, method, match):
    return ((path is None or req.path == path)
            and (host is None or req.host == host.lower())
            and (method is None or req.method == method)
            and (match is None or match(req)))
