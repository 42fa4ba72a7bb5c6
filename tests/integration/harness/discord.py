"""A stand-in for the Discord desktop client: it listens on the client's IPC socket path and
records every frame written to it (arrival time, opcode, payload), answering nothing."""

import os
import socket
import threading
import time


class FakeDiscord:
    def __init__(self, path):
        self.path = path
        self.frames = []  # (monotonic time, opcode, payload bytes)
        self.lock = threading.Lock()
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        buf = b""
        with conn:
            while True:
                try:
                    chunk = conn.recv(65536)
                except OSError:
                    return
                if not chunk:
                    return
                buf += chunk
                while len(buf) >= 8:
                    op, n = int.from_bytes(buf[:4], "little"), int.from_bytes(buf[4:8], "little")
                    if len(buf) < 8 + n:
                        break
                    with self.lock:
                        self.frames.append((time.monotonic(), op, buf[8:8 + n]))
                    buf = buf[8 + n:]

    def snapshot(self):
        with self.lock:
            return list(self.frames)

    def count(self, start, end):
        """Frames that arrived between two monotonic times."""
        with self.lock:
            return sum(1 for t, _, _ in self.frames if start <= t <= end)

    def close(self):
        self.sock.close()
        try:
            os.unlink(self.path)
        except OSError:
            pass
