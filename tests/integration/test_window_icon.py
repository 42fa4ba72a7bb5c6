"""The window's icon, as the window manager reads it (_NET_WM_ICON): the icon theme's
com.quorvale.desktop where one is installed, else the built-in logo, so a program run without
its desktop files (a build tree, a downloaded image on its first start) still has its icon.
"""

import os
import struct
import zlib

import harness
from game_pages import APP_ID

NO_UPDATE = {"QUORVALE_UPDATE": "0"}
WINDOW_TIMEOUT = 60
BLUE = 0xFF0000FF  # ARGB


def decode_png(path):
    """(width, height, ARGB pixels) of a PNG as make-icons.py writes them: 8-bit indexed with an
    alpha table, or 8-bit RGBA, every row with filter 0."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks = 8, {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert depth == 8 and colour in (3, 6), (depth, colour)
    raw = zlib.decompress(chunks[b"IDAT"])
    step = width * (1 if colour == 3 else 4) + 1
    pixels = []
    for y in range(height):
        row = raw[y * step:(y + 1) * step]
        assert row[0] == 0, "filtered row"
        if colour == 3:
            plte, trns = chunks[b"PLTE"], chunks.get(b"tRNS", b"")
            for i in row[1:]:
                r, g, b = plte[3 * i:3 * i + 3]
                a = trns[i] if i < len(trns) else 255
                pixels.append(a << 24 | r << 16 | g << 8 | b)
        else:
            for x in range(width):
                r, g, b, a = row[1 + 4 * x:5 + 4 * x]
                pixels.append(a << 24 | r << 16 | g << 8 | b)
    return width, height, pixels


def solid_png(size, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(rgba) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def window_icons(win):
    """[(width, height, ARGB pixels)] from the window's _NET_WM_ICON."""
    # -len: xprop shows only the first 250000 bytes of a property unless told more.
    out = win.windows.run("xprop", "-len", "16000000", "-id", hex(win.id), "-notype", "32c",
                          "_NET_WM_ICON")
    _, _, values = out.partition("=")
    numbers = [int(v) for v in values.replace(",", " ").split()]
    icons = []
    while len(numbers) >= 2:
        w, h = numbers[0], numbers[1]
        icons.append((w, h, numbers[2:2 + w * h]))
        numbers = numbers[2 + w * h:]
    return icons


class WindowIconTest(harness.GuiTestCase):
    def setUp(self):
        super().setUp()
        self.env.https.route("/play", body="<title>Game</title>", content_type="text/html")

    def icons_of_started_app(self):
        app = self.start_app(env=NO_UPDATE)
        win = self.env.windows.wait_for(pid=app.pid, timeout=WINDOW_TIMEOUT)
        return harness.wait_until(lambda: window_icons(win), WINDOW_TIMEOUT, what="_NET_WM_ICON")

    def test_without_an_installed_icon_the_built_in_logo(self):
        icons = self.icons_of_started_app()
        logo = decode_png(os.path.join(os.environ["QV_SOURCE_DIR"], "web", "icon.png"))
        self.assertEqual([(w, h) for w, h, _ in icons], [logo[:2]])
        self.assertEqual(icons[0][2], logo[2], "the icon's pixels are not the built-in logo's")

    def test_the_icon_theme_s_icon_when_installed(self):
        # A solid blue icon under the application id, in the user's own icon folder: nothing like
        # the logo, so the window's pixels say which one it took.
        apps = os.path.join(self.env.data_home, "icons", "hicolor", "48x48", "apps")
        os.makedirs(apps)
        with open(os.path.join(apps, f"{APP_ID}.png"), "wb") as f:
            f.write(solid_png(48, (0, 0, 255, 255)))
        icons = self.icons_of_started_app()
        self.assertTrue(icons)
        for w, h, pixels in icons:
            with self.subTest(size=(w, h)):
                self.assertEqual(pixels[(h // 2) * w + w // 2], BLUE)


if __name__ == "__main__":
    harness.main()
