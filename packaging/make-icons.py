#!/usr/bin/env python3
"""Draw the Quorvale logo and write the launcher's icon and the packaging icons (PNG and SVG).

Run from anywhere: packaging/make-icons.py. Needs ImageMagick's `convert`. The results are
committed, so a build never runs this; rerun it only when the logo changes.

The logo is drawn once at 1024 px and scaled down for each size, which gives smooth edges
without relying on the rasteriser's anti-aliasing. PNGs are written indexed with a full alpha
table: the logo has few colours, and this keeps each file to a few kilobytes.
"""
import pathlib
import struct
import subprocess
import tempfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
INK = "#2a1a08"  # the launcher button's text colour
LIGHT, WARM = "#ffd79a", "#f39a2b"  # the launcher's focus ring and button colours


def run(*args):
    return subprocess.run(["convert", *map(str, args)], check=True, capture_output=True).stdout


# The logo, once, as data: a rounded tile in a warm gradient with a bold Q, a blade for its tail
# and a gem inside, on a 1024 px canvas. Both the raster (through ImageMagick) and the SVG are
# drawn from this list, so the scalable icon cannot drift from the PNGs.
CANVAS = 1024
TILE = ("roundrect", (16, 16, 1007, 1007, 200), {"fill": "gradient"})
MARKS = [
    ("circle", (500, 488, 256), {"stroke": INK, "width": 104}),
    ("polygon", ((566, 622), (652, 556), (880, 868)), {"fill": INK}),
    ("polygon", ((500, 372), (562, 488), (500, 604), (438, 488)), {"fill": INK}),
    ("roundrect", (64, 64, 959, 959, 160), {"stroke": INK, "width": 10}),
]


def magick_draw(shape):
    """ImageMagick -draw arguments for one shape."""
    kind, geo, paint = shape
    args = (["-fill", paint["fill"], "-stroke", "none"] if "fill" in paint else
            ["-fill", "none", "-stroke", paint["stroke"], "-strokewidth", paint["width"]])
    if kind == "circle":
        x, y, r = geo
        prim = f"circle {x},{y} {x},{y - r}"
    elif kind == "polygon":
        prim = "polygon " + " ".join(f"{x},{y}" for x, y in geo)
    else:
        x0, y0, x1, y1, r = geo
        prim = f"roundrectangle {x0},{y0} {x1},{y1} {r},{r}"
    return [*args, "-draw", prim]


def svg_element(shape):
    kind, geo, paint = shape
    look = (f'fill="{"url(#tile)" if paint["fill"] == "gradient" else paint["fill"]}"'
            if "fill" in paint else f'fill="none" stroke="{paint["stroke"]}" stroke-width="{paint["width"]}"')
    if kind == "circle":
        x, y, r = geo
        return f'<circle cx="{x}" cy="{y}" r="{r}" {look}/>'
    if kind == "polygon":
        return f'<polygon points="{" ".join(f"{x},{y}" for x, y in geo)}" {look}/>'
    # ImageMagick's corners are inclusive pixel positions, so the shape is one pixel wider.
    x0, y0, x1, y1, r = geo
    return f'<rect x="{x0}" y="{y0}" width="{x1 - x0 + 1}" height="{y1 - y0 + 1}" rx="{r}" {look}/>'


def svg():
    body = "\n  ".join(svg_element(s) for s in [TILE, *MARKS])
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
            f'viewBox="0 0 {CANVAS} {CANVAS}">\n'
            f'  <linearGradient id="tile" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="{CANVAS}">'
            f'<stop offset="0" stop-color="{LIGHT}"/><stop offset="1" stop-color="{WARM}"/>'
            "</linearGradient>\n"
            f"  {body}\n</svg>\n")


def draw(out):
    """The logo at full size: the gradient cut out by the tile, then the marks on top."""
    size = f"{CANVAS}x{CANVAS}"
    with tempfile.TemporaryDirectory() as tmp:
        grad, mask = f"{tmp}/grad.png", f"{tmp}/mask.png"
        run("-size", size, f"gradient:{LIGHT}-{WARM}", grad)
        tile_mask = (TILE[0], TILE[1], {"fill": "white"})
        run("-size", size, "xc:none", *magick_draw(tile_mask), mask)
        marks = [arg for shape in MARKS for arg in magick_draw(shape)]
        run(grad, mask, "-alpha", "off", "-compose", "CopyOpacity", "-composite", *marks, out)


def rgba(src, size):
    return run(src, "-filter", "Lanczos", "-resize", f"{size}x{size}", "-depth", "8", "rgba:-")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def indexed_png(src, size):
    """PNG of colour type 3 with tRNS; fails loudly if the logo ever needs more than 256 colours."""
    raw = run(src, "-filter", "Lanczos", "-resize", f"{size}x{size}", "+dither",
              "-colors", "256", "-depth", "8", "rgba:-")
    px = [raw[i:i + 4] for i in range(0, len(raw), 4)]
    px = [p if p[3] else b"\0\0\0\0" for p in px]
    # Translucent entries first, so the alpha table can stop at the last of them.
    pal = sorted(set(px), key=lambda p: (p[3] == 255, p))
    if len(pal) > 256:
        raise SystemExit(f"{size}px logo has {len(pal)} colours")
    index = {p: i for i, p in enumerate(pal)}
    rows = b"".join(b"\0" + bytes(index[p] for p in px[y * size:(y + 1) * size])
                    for y in range(size))
    n_alpha = sum(1 for p in pal if p[3] != 255)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(p[:3] for p in pal))
            + chunk(b"tRNS", bytes(p[3] for p in pal[:n_alpha]))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def icns(entries):
    """Apple icon container: 'icns' + length, then (type, length, PNG) records."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def main():
    icons = ROOT / "icons"
    icons.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        big = f"{tmp}/logo.png"
        draw(big)
        png = {size: indexed_png(big, size) for size in HICOLOR_SIZES}
        (ROOT / "web" / "icon.png").write_bytes(png[256])
        # The hicolor theme's sizes (packaging/CMakeLists.txt installs each into its folder).
        for size, data in png.items():
            (icons / f"{size}x{size}.png").write_bytes(data)
        (icons / "scalable.svg").write_text(svg(), encoding="utf-8")
        (icons / "icon.icns").write_bytes(icns([(b"ic07", png[128]), (b"ic08", png[256])]))
        # Windows reads small ICO entries best as 32-bit bitmaps; ImageMagick writes those
        # and stores the 256 px entry as PNG.
        frames = []
        for size in (16, 24, 32, 48, 64, 256):
            frame = f"{tmp}/ico{size}.png"
            run(big, "-filter", "Lanczos", "-resize", f"{size}x{size}", "-depth", "8", frame)
            frames.append(frame)
        run(*frames, icons / "icon.ico")


if __name__ == "__main__":
    main()
