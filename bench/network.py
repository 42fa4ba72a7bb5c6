"""Time to game over an emulated network: bench/relay.py in front of the game server gives
loopback a network's round trip, and with nginx in front of the test server the same site answers
over HTTP/2. Every run also keeps its connections' timeline: when each was accepted, when its TLS
handshake was done, and the requests it carried."""

import os
import re
import socket
import subprocess
import sys

import harness

from pages import PAGES
from programs import sandbox_text
from time_to_game import ttg_once

HERE = os.path.dirname(os.path.abspath(__file__))
# Where the test server listens while the relay takes its place on :443; with nginx in front
# (HTTP/2), nginx listens there and the test server one port further.
RELAY_UPSTREAM_PORT = 8443
NGINX_UPSTREAM_PORT = 8444
NGINX_LOG = "nginx-access.log"


class Link:
    """The relay at one round trip in front of one server (h1, h2), as the runs through it saw it."""

    def __init__(self, programs, server, rtt):
        self.programs = programs
        self.server = server
        self.rtt = rtt
        self.relay_log = os.path.join(programs.env.root, f"relay-{server}-{rtt:.0f}.log")
        self.nginx_log = os.path.join(programs.env.root, "nginx", NGINX_LOG)

    def accepts(self, t0):
        """When the relay accepted each connection of this run, ms from the spawn. Runs follow
        each other, so every accept after this spawn is this run's."""
        with open(self.relay_log) as f:
            times = [float(line.split()[1]) for line in f if line.startswith("accept ")]
        return [round((t - t0) * 1000, 1) for t in times if t >= t0]

    def timeline(self, t0, t_load):
        """This run's connections through the relay, ms from the spawn: when each was accepted,
        when its TLS handshake was done (the client's second flight reached the relay), and the
        requests it carried: when each reached the server and when its answer's last bytes were
        handed to the client."""
        conns = {}
        with open(self.relay_log) as f:
            for line in f:
                w = line.split()
                if w[0] == "accept" and float(w[1]) >= t0:
                    conns[w[2]] = {"id": int(w[2]), "accept": (float(w[1]) - t0) * 1000, "up": None,
                                   "c2s": [], "s2c": []}
                elif w[0] == "up" and w[1] in conns:
                    conns[w[1]]["up"] = int(w[2])
                elif w[0] in ("c2s", "s2c") and w[1] in conns:
                    conns[w[1]][w[0]].append(((float(w[2]) - t0) * 1000, (float(w[3]) - t0) * 1000, int(w[4])))
        reqs = []  # (port, ms at the server, ms done at the server or None, method, path)
        if self.server == "h2":
            with open(self.nginx_log) as f:
                for line in f:
                    m = re.match(r'^(\S+) (\S+) (\d+) \S+ \S+ \S+ "(\S+) (\S+)', line)
                    if not m:
                        continue
                    end = (float(m.group(1)) - self.programs.spawn_wall) * 1000
                    start = end - float(m.group(2)) * 1000
                    if start >= -1:
                        reqs.append((int(m.group(3)), start, end, m.group(4), m.group(5).split("?")[0]))
        else:
            for r in self.programs.env.https.requests:
                if r.time >= t0:
                    reqs.append((r.client[1], (r.time - t0) * 1000, None, r.method, r.path))
        out = []
        for c in sorted(conns.values(), key=lambda c: c["accept"]):
            mine = sorted([r for r in reqs if r[0] == c["up"]], key=lambda r: r[1])
            carried = []
            for i, (_, at, end, method, path) in enumerate(mine):
                if end is not None:  # nginx: the answer's end, handed on half a round trip later
                    answered = end + self.rtt / 2
                else:  # HTTP/1.1: the last bytes the server sent before the next request came
                    nxt = mine[i + 1][1] if i + 1 < len(mine) else float("inf")
                    dues = [due for read, due, _ in c["s2c"] if at <= read < nxt]
                    answered = max(dues) if dues else None
                carried.append({"method": method, "path": path, "at": round(at, 1),
                                "answered": round(answered, 1) if answered is not None else None})
            tls = c["c2s"][1][0] if len(c["c2s"]) > 1 else None
            out.append({"accept": round(c["accept"], 1), "tls": round(tls, 1) if tls is not None else None,
                        "requests": carried, "bytes_in": sum(n for *_, n in c["s2c"])})
        return out


def run(programs, modes):
    """Time to game with bench/relay.py in front of the game server at each round trip, on
    each of --servers: h1, the test server itself (HTTP/1.1); h2, Debian's nginx with TLS
    and HTTP/2 in front of it. The test server moves to another port for the scenario and the
    relay takes :443, where every program resolves game.localhost."""
    https = programs.env.https
    out = []
    for server in [x for x in programs.args.servers.split(",") if x]:
        https.stop()
        https.port = RELAY_UPSTREAM_PORT if server == "h1" else NGINX_UPSTREAM_PORT
        https.start()
        programs.server = server
        nginx = start_nginx(programs) if server == "h2" else None
        try:
            for rtt in [float(x) for x in programs.args.rtts.split(",") if x]:
                out += run_at(programs, server, rtt, modes)
        finally:
            if nginx:
                nginx.terminate()
                nginx.wait(timeout=10)
            programs.server = None
            https.stop()
            https.port = 443
            https.start()
    return out


def run_at(programs, server, rtt, modes):
    out = []
    link = Link(programs, server, rtt)
    relay = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "relay.py"), "--listen", "[::]:443",
         "--to", f"127.0.0.1:{RELAY_UPSTREAM_PORT}", "--rtt-ms", str(rtt), "--log", link.relay_log],
        stdout=subprocess.PIPE, text=True)
    page = PAGES[programs.args.net_page]
    try:
        if relay.stdout.readline().strip() != "listening":
            raise RuntimeError(f"the relay did not start (exit {relay.poll()})")
        for rnd in range(programs.args.rounds + 1):  # round 0 warms up and is not counted
            for mode in modes:
                # Chromium draws its own way: it runs once a round, in the first mode.
                order = [k for k in contenders(programs) if k != "chromium" or mode == modes[0]]
                if rnd % 2:
                    order.reverse()
                for kind in order:
                    try:
                        r = ttg_once(programs, kind, mode, memory=False, page=page, link=link)
                    except RuntimeError as exc:
                        print(f"net {server} rtt {rtt:.0f} {mode:7} round {rnd} {kind}: FAILED: {exc}", flush=True)
                        out.append({"kind": kind, "mode": mode, "rtt_ms": rtt, "round": rnd,
                                    "server": server, "failed": str(exc)})
                        continue
                    r.update(round=rnd, warmup=rnd == 0, rtt_ms=rtt, server=server, page=programs.args.net_page)
                    conns = r["timeline"] or []
                    load = f"{r['load_ms']:7.1f}" if r.get("load_ms") is not None else "    n/a"
                    print(f"net {server} rtt {rtt:5.0f} ms {mode:7} round {rnd} {kind:8} beacon {r['ms']:7.1f} ms  "
                          f"load {load} ms  "
                          f"{len(conns)} conn  {sandbox_text(r['sandbox'])}", flush=True)
                    out.append(r)
    finally:
        relay.terminate()
        relay.wait(timeout=10)
    return out


def contenders(programs):
    variants = [f"shell-v{i + 1}" for i, v in enumerate(programs.args.shell_variant.split(";")) if v]
    # shell-first (a first start, nothing noted of the server's protocol) only when asked for.
    first = ["shell-first"] if "shell-first" in programs.args.contenders.split(",") else []
    kinds = ["shell", *first, *variants, "bare", *programs.unconfined_bare(),
             *(["chromium"] if programs.args.chromium else [])]
    wanted = [k for k in programs.args.contenders.split(",") if k] if programs.args.contenders else kinds
    return [k for k in kinds if k in wanted]


def start_nginx(programs):
    """Debian's nginx with TLS and HTTP/2 on the relay's upstream port, passing every request
    to the test server (over TLS, connections kept), so that the same site answers over
    HTTP/2. Its access log notes each request's end, its duration and the client port (the
    relay's upstream port), for the timelines."""
    d = os.path.join(programs.env.root, "nginx")
    os.makedirs(d, exist_ok=True)
    os.chmod(d, 0o777)
    conf = os.path.join(d, "nginx.conf")
    log = os.path.join(d, NGINX_LOG)
    ca = programs.env.ca
    with open(conf, "w") as f:
        f.write(f"""
pid {d}/nginx.pid;
error_log {d}/error.log warn;
worker_processes 1;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {d}/body; proxy_temp_path {d}/proxy; fastcgi_temp_path {d}/fcgi;
  uwsgi_temp_path {d}/uwsgi; scgi_temp_path {d}/scgi;
  log_format timeline '$msec $request_time $remote_port $connection $connection_requests $server_protocol "$request" $status $body_bytes_sent';
  upstream game {{ server 127.0.0.1:{NGINX_UPSTREAM_PORT}; keepalive 32; }}
  server {{
    listen 127.0.0.1:{RELAY_UPSTREAM_PORT} ssl http2;
    server_name game.localhost;
    ssl_certificate {ca.server_cert};
    ssl_certificate_key {ca.server_key};
    ssl_protocols TLSv1.2 TLSv1.3;
    access_log {log} timeline;
    location / {{
      proxy_pass https://game;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
      proxy_ssl_server_name on;
      proxy_ssl_name game.localhost;
      proxy_buffering off;
      proxy_request_buffering off;
    }}
  }}
}}
""")
    nginx = subprocess.Popen(["nginx", "-p", d, "-c", conf, "-g", "daemon off;"])
    harness.wait_until(lambda: _port_open(RELAY_UPSTREAM_PORT) or nginx.poll() is not None, 10,
                       what="nginx to listen")
    if nginx.poll() is not None:
        raise RuntimeError(f"nginx did not start (exit {nginx.returncode}); see {d}/error.log")
    return nginx


def _port_open(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False
