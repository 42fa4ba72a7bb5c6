"""The desktop integration files, checked by the standard tools a distribution runs on them.

Paths come from CTest: QV_DESKTOP_ENTRY, QV_METAINFO (the configured one), QV_ICONS_DIR,
QV_ICON_SIZES, QV_VERSION.
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

APP_ID = "com.quorvale.desktop"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def run(*argv, check=True):
    result = subprocess.run([str(a) for a in argv], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{argv[0]} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


class DesktopEntryTest(unittest.TestCase):
    def test_validates_without_any_message(self):
        out = run("desktop-file-validate", os.environ["QV_DESKTOP_ENTRY"])
        self.assertEqual((out.stdout + out.stderr).strip(), "")

    def test_names_the_icon_and_window_class_by_the_app_id(self):
        with open(os.environ["QV_DESKTOP_ENTRY"], encoding="utf-8") as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertEqual(entry["Exec"], "quorvale")


class MetainfoTest(unittest.TestCase):
    def setUp(self):
        self.path = os.environ["QV_METAINFO"]

    def test_validates_pedantically_without_warnings(self):
        out = run("appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", self.path,
                  check=False)
        text = out.stdout + out.stderr
        self.assertEqual(out.returncode, 0, text)
        # Infos are allowed (the Debian 12 tools do not know the newer <developer> tag yet);
        # warnings and errors are not.
        problems = [line for line in text.splitlines() if re.match(r"\s*[WE]:", line)]
        self.assertEqual(problems, [], text)

    def test_release_rating_and_links(self):
        root = ET.parse(self.path).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        releases = root.findall("releases/release")
        self.assertEqual(releases[0].get("version"), os.environ["QV_VERSION"])
        self.assertRegex(releases[0].get("date"), r"^\d{4}-\d{2}-\d{2}$")
        rating = root.find("content_rating")
        self.assertEqual(rating.get("type"), "oars-1.1")
        self.assertTrue(rating.findall("content_attribute"))
        urls = {u.get("type"): u.text for u in root.findall("url")}
        self.assertEqual(set(urls), {"homepage", "help", "bugtracker"})
        self.assertTrue(all(u.startswith("https://") for u in urls.values()), urls)

    def test_thai_description_survives_compose(self):
        """What software centres show comes from the composed catalogue, not from this file:
        each language must come out as its own whole description."""
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "src")
            for sub in ("metainfo", "applications", "icons/hicolor/128x128/apps"):
                os.makedirs(os.path.join(src, "usr/share", sub))
            shutil.copy(self.path, os.path.join(src, f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
            shutil.copy(os.environ["QV_DESKTOP_ENTRY"], os.path.join(src, "usr/share/applications"))
            shutil.copy(os.path.join(os.environ["QV_ICONS_DIR"], "128x128.png"),
                        os.path.join(src, f"usr/share/icons/hicolor/128x128/apps/{APP_ID}.png"))
            out = os.path.join(tmp, "out")
            run("appstreamcli", "compose", "--no-net", "--no-color", "--origin=quorvale",
                f"--result-root={out}", src)
            catalogue = os.path.join(out, "usr/share/swcatalog/xml/quorvale.xml.gz")
            with gzip.open(catalogue) as f:
                component = ET.parse(f).getroot().find("component")
        descriptions = {d.get(XML_LANG): d for d in component.findall("description")}
        self.assertEqual(set(descriptions), {None, "th"})
        thai = re.compile("[\u0e00-\u0e7f]")
        english_text = "".join(descriptions[None].itertext())
        self.assertIsNone(thai.search(english_text), "Thai text inside the English description")
        source = ET.parse(self.path).getroot().find("description")
        for lang, desc in descriptions.items():
            with self.subTest(lang=lang):
                want = [li.text for li in source.iter("li") if li.get(XML_LANG) == lang]
                self.assertEqual([li.text for li in desc.iter("li")], want)
                self.assertEqual(len(desc.findall("p")), 1)


class IconsTest(unittest.TestCase):
    def setUp(self):
        self.dir = os.environ["QV_ICONS_DIR"]

    def test_each_png_has_the_size_it_is_installed_as(self):
        for size in map(int, os.environ["QV_ICON_SIZES"].split(";")):
            with self.subTest(size=size):
                self.assertEqual(png_size(os.path.join(self.dir, f"{size}x{size}.png")), (size, size))

    def test_svg_draws_the_same_logo_as_the_pngs(self):
        """The SVG is written from the shapes the PNGs are rasterised from; rendered at 256 px it
        must match the 256 px PNG up to edge smoothing (a shifted or missing shape does not)."""
        if not shutil.which("rsvg-convert"):
            self.skipTest("rsvg-convert (librsvg2-bin) is not installed")
        with tempfile.TemporaryDirectory() as tmp:
            rendered = os.path.join(tmp, "svg.png")
            run("rsvg-convert", "-w", "256", "-h", "256", "-o", rendered,
                os.path.join(self.dir, "scalable.svg"))
            out = run("compare", "-metric", "RMSE", os.path.join(self.dir, "256x256.png"), rendered,
                      os.devnull, check=False)
        match = re.search(r"\(([0-9.e-]+)\)", out.stderr)
        self.assertIsNotNone(match, out.stderr)
        self.assertLess(float(match.group(1)), 0.05, "normalised RMS difference")


if __name__ == "__main__":
    unittest.main(verbosity=2)
