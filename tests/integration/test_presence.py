"""The game's activity reaches a Discord client on this machine: a Unix-socket server standing
in for the client records the frames that the real program writes."""

import json
import os
import socket
import struct
import threading

import harness
from game_pages import page, serve_reports, wait_report


class FakeDiscord:
    """Accepts connections on the client's socket path and records every frame."""

    def __init__(self, path):
        self.path = path
        self.frames = []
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
        while True:
            data = conn.recv(65536)
            if not data:
                return
            buf += data
            while len(buf) >= 8:
                op, length = struct.unpack("<II", buf[:8])
                if len(buf) < 8 + length:
                    break
                payload = buf[8:8 + length]
                buf = buf[8 + length:]
                with self.lock:
                    self.frames.append((op, length, payload))

    def snapshot(self):
        with self.lock:
            return list(self.frames)


class Presence(harness.GuiTestCase):
    def test_game_activity_reaches_the_client(self):
        discord = FakeDiscord(os.path.join(self.env.runtime_dir, "discord-ipc-0"))
        script = r"""
(async () => {
  const r = await call('desk_presence', {details: 'ป่าลึกแห่งเงา', state: 'Level 3', start: 1700000000});
  report({kind: 'presence', r: r});
})();
"""
        serve_reports(self.env.https)
        self.env.https.route("/play", body=page(script), content_type="text/html")
        self.start_app(env={"QUORVALE_UPDATE": "0"})
        self.assertEqual(wait_report(self.env.https, lambda r: r.get("kind") == "presence")["r"],
                         {"ok": True, "v": None})

        def activity_frame():
            frames = discord.snapshot()
            return len(frames) >= 2 and frames
        frames = harness.wait_until(activity_frame, what="the handshake and a SET_ACTIVITY frame")

        op, _, payload = frames[0]
        self.assertEqual(op, 0)
        self.assertEqual(json.loads(payload), {"client_id": "1187204583901638656", "v": 1})

        op, length, payload = frames[1]
        self.assertEqual(op, 1)
        self.assertEqual(length, len(payload))
        text = payload.decode("utf-8")
        self.assertIn("ป่าลึกแห่งเงา", text, "Thai is written as UTF-8, not escaped")
        command = json.loads(text)
        self.assertEqual(command["cmd"], "SET_ACTIVITY")
        self.assertEqual(list(command), sorted(command), "members in ascending order")
        activity = command["args"]["activity"]
        self.assertEqual(activity["details"], "ป่าลึกแห่งเงา")
        self.assertEqual(activity["state"], "Level 3")
        self.assertEqual(activity["timestamps"], {"start": 1700000000})
        self.assertEqual(activity["assets"]["large_image"], "logo")


if __name__ == "__main__":
    harness.main()
