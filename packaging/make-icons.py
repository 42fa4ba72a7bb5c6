#!/usr/bin/env python3
"""Draw the Quorvale logo and write the launcher's icon and the packaging icons.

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


def draw(out):
    """A rounded tile in a warm gradient with a bold Q, a blade for its tail and a gem inside."""
    with tempfile.TemporaryDirectory() as tmp:
        grad, mask = f"{tmp}/grad.png", f"{tmp}/mask.png"
        run("-size", "1024x1024", f"gradient:{LIGHT}-{WARM}", grad)
        run("-size", "1024x1024", "xc:none", "-fill", "white",
            "-draw", "roundrectangle 16,16 1007,1007 200,200", mask)
        run(grad, mask, "-alpha", "off", "-compose", "CopyOpacity", "-composite",
            "-fill", "none", "-stroke", INK, "-strokewidth", "104",
            "-draw", "circle 500,488 500,232",
            "-stroke", "none", "-fill", INK,
            "-draw", "polygon 566,622 652,556 880,868",
            "-draw", "polygon 500,372 562,488 500,604 438,488",
            "-fill", "none", "-stroke", INK, "-strokewidth", "10",
            "-draw", "roundrectangle 64,64 959,959 160,160", out)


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


def main():
    icons = ROOT / "icons"
    icons.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        big = f"{tmp}/logo.png"
        draw(big)
        png = {size: indexed_png(big, size) for size in (32, 128, 256)}
        (ROOT / "web" / "icon.png").write_bytes(png[256])
        (icons / "32x32.png").write_bytes(png[32])
        (icons / "128x128.png").write_bytes(png[128])
        (icons / "128x128@2x.png").write_bytes(png[256])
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
