#!/usr/bin/env python3
"""A TCP relay that makes loopback behave like a network of a chosen round-trip time.

Kernel traffic shaping (netem) is not available on every machine the benchmarks run on, so the
latency is added here, in user space: every chunk read in either direction is written on after
half the round trip, in order, and the first bytes of a new connection are held one round trip
more, which is what the TCP handshake costs before a client can send anything. TLS passes
through untouched, so the client still talks to the real server with the real certificate.

  relay.py --listen [::]:443 --to 127.0.0.1:8443 --rtt-ms 40
  relay.py ... --log timeline.txt  # also note every connection and every chunk, for timelines
  relay.py --self-check [--rtt-ms 100]   # a tiny measurement that the delay is really added

The relay prints "listening" on standard output once it accepts connections.
"""

import argparse
import asyncio
import socket
import sys
import time


def parse_address(text):
    host, _, port = text.rpartition(":")
    return host.strip("[]") or "::", int(port)


class Relay:
    def __init__(self, upstream, rtt_ms, log=None):
        # With `log`, every connection (its client port and the port it uses upstream, which the
        # server sees) and every chunk either way is noted on the monotonic clock the benchmark
        # also reads, so that a run's connections can be laid out: when each was accepted, when
        # its TLS handshake was done (the client's second flight), which requests it carried and
        # when their answers were handed on.
        self.upstream = upstream
        self.log = log
        self.half = rtt_ms / 2000.0
        self.handshake = rtt_ms / 1000.0
        self.connections = 0
        # The event loop holds its tasks weakly: a connection whose peer vanished without a word
        # would otherwise be collected while it waits, with asyncio's "Task was destroyed but it
        # is pending" on standard error.
        self.clients = set()

    async def serve(self, listen):
        host, port = listen
        sock = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        # One dual-stack socket answers both 127.0.0.1 and ::1, as the test server does.
        sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        sock.bind((host, port))
        sock.listen(128)
        sock.setblocking(False)
        return await asyncio.start_server(self._client, sock=sock)

    async def _client(self, c_reader, c_writer):
        task = asyncio.current_task()
        self.clients.add(task)
        try:
            await self._relay(c_reader, c_writer)
        finally:
            self.clients.discard(task)

    async def _relay(self, c_reader, c_writer):
        self.connections += 1
        cid = self.connections
        self._note(f"accept {time.monotonic():.6f} {cid} {c_writer.get_extra_info('peername')[1]}")
        try:
            s_reader, s_writer = await asyncio.open_connection(*self.upstream)
        except OSError:
            c_writer.close()
            return
        self._note(f"up {cid} {s_writer.get_extra_info('sockname')[1]}")
        for w in (c_writer, s_writer):
            w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(self._pipe(c_reader, s_writer, self.handshake, f"c2s {cid}"),
                             self._pipe(s_reader, c_writer, 0.0, f"s2c {cid}"), return_exceptions=True)
        for w in (c_writer, s_writer):
            w.close()

    def _note(self, line):
        if self.log:
            self.log.write(line + "\n")
            self.log.flush()

    async def _pipe(self, reader, writer, first_extra, label):
        """Copies one direction, every chunk `half` later than it was read (the first one
        `first_extra` more), never reordering."""
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()

        sender = asyncio.ensure_future(deliver())
        extra = first_extra
        last_due = 0.0
        try:
            while True:
                data = await reader.read(65536)
                now = time.monotonic()
                due = max(last_due, now + self.half + extra)
                extra = 0.0
                last_due = due
                if data:
                    self._note(f"{label} {now:.6f} {due:.6f} {len(data)}")
                queue.put_nowait((due, data or None))
                if not data:
                    break
            await sender
        except (OSError, asyncio.CancelledError):
            sender.cancel()
            raise


async def run(args):
    log = open(args.log, "a") if args.log else None
    relay = Relay(parse_address(args.to), args.rtt_ms, log)
    server = await relay.serve(parse_address(args.listen))
    print("listening", flush=True)
    async with server:
        await server.serve_forever()


async def self_check(rtt_ms):
    """An echo server behind the relay: the first exchange of a new connection should take two
    round trips (the held handshake plus the request and its answer), a later one one."""
    async def echo(reader, writer):
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
        writer.close()

    echo_server = await asyncio.start_server(echo, "127.0.0.1", 0)
    echo_port = echo_server.sockets[0].getsockname()[1]
    relay = Relay(("127.0.0.1", echo_port), rtt_ms)
    relay_server = await relay.serve(("::1", 0))
    relay_port = relay_server.sockets[0].getsockname()[1]

    times = {}
    for label, via in (("direct", ("127.0.0.1", echo_port)), ("relayed", ("::1", relay_port))):
        t0 = time.monotonic()
        reader, writer = await asyncio.open_connection(*via)
        writer.write(b"ping")
        await reader.readexactly(4)
        t1 = time.monotonic()
        writer.write(b"pong")
        await reader.readexactly(4)
        t2 = time.monotonic()
        writer.close()
        await writer.wait_closed()
        times[label] = ((t1 - t0) * 1000, (t2 - t1) * 1000)
    await asyncio.sleep(rtt_ms / 1000 + 0.1)  # the relay passes the end of the stream on, late
    echo_server.close()
    relay_server.close()
    d, r = times["direct"], times["relayed"]
    print(f"rtt {rtt_ms:.0f} ms: first exchange {r[0]:.1f} ms relayed (expect ≈ {2 * rtt_ms:.0f}), "
          f"{d[0]:.1f} ms direct; next exchange {r[1]:.1f} ms relayed (expect ≈ {rtt_ms:.0f}), {d[1]:.1f} ms direct")
    # Loose bounds: the delay must be there (never less), and not wildly more on a busy machine.
    ok = r[0] >= 2 * rtt_ms and r[1] >= rtt_ms and r[0] < 2 * rtt_ms + 500 and r[1] < rtt_ms + 500
    return ok


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--listen", default="[::]:443")
    p.add_argument("--to", default="127.0.0.1:8443")
    p.add_argument("--rtt-ms", type=float, default=40.0)
    p.add_argument("--log", help="append every connection and chunk here, with monotonic times")
    p.add_argument("--self-check", action="store_true")
    args = p.parse_args()
    if args.self_check:
        ok = asyncio.run(self_check(args.rtt_ms if args.rtt_ms else 100.0))
        print("relay adds the delay" if ok else "relay delay WRONG")
        sys.exit(0 if ok else 1)
    try:
        asyncio.run(run(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
