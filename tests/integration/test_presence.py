"""The game's activity reaches a Discord client on this machine: a Unix-socket server standing
in for the client records the frames that the real program writes."""

import json
import os

import harness
from game_pages import page, serve_reports, wait_report


class Presence(harness.GuiTestCase):
    def test_game_activity_reaches_the_client(self):
        self.check_activity_reaches(os.path.join(self.env.runtime_dir, "discord-ipc-0"))

    def test_a_client_installed_as_a_snap_is_found(self):
        # Where the snap package of the Discord client puts its socket; searched after every
        # other place.
        snap_dir = os.path.join(self.env.runtime_dir, "snap.discord")
        os.makedirs(snap_dir)
        self.check_activity_reaches(os.path.join(snap_dir, "discord-ipc-0"))

    def check_activity_reaches(self, socket_path):
        discord = harness.FakeDiscord(socket_path)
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

        _, op, payload = frames[0]
        self.assertEqual(op, 0)
        self.assertEqual(json.loads(payload), {"client_id": "1187204583901638656", "v": 1})

        _, op, payload = frames[1]
        self.assertEqual(op, 1)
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
