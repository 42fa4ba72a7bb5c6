#!/usr/bin/env python3
"""Assemble Quorvale.AppDir: the program stamped `appimage`, its desktop entry and icon, AppRun,
and every library the program and WebKitGTK need except those that must stay the host's.

    make_appdir.py --build <build dir> --out <Quorvale.AppDir> --source <source dir>

Run by the CMake target `appdir`. Where things come from is this build machine (Debian 12):
the image runs on x86_64 systems whose glibc is at least this machine's.

How the bundled parts find each other without touching the player's environment more than
needed:
  - Libraries: every bundled ELF file gets a RUNPATH relative to itself ($ORIGIN/...), so no
    LD_LIBRARY_PATH leaks into the programs the game starts (the browser, pkexec).
  - WebKitGTK's helper processes and injected bundle: their folder is compiled into the library
    as /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1. The bundled copy has that text rewritten, byte
    for byte the same length, to ./././././././././././././webkit2gtk-4.1, a path relative to the
    working folder; AppRun changes into the AppDir's usr folder, where it resolves to the bundled
    helpers in usr/webkit2gtk-4.1. The library has no variable for this outside developer builds.
    The folder is at the top of usr/ for the sandbox: WebKit asks bwrap to mount it at the same
    (relative) path inside, which bwrap takes from the sandbox's root, and a first component that
    WebKit mounts read-only there (lib, usr) would refuse the mount point. Inside, the program's
    working folder is the same AppDir (the program shows it to the sandbox read-only).
  - GIO modules (TLS), pixbuf loaders, GStreamer plugins, GSettings schemas and data: AppRun
    exports GIO_EXTRA_MODULES, GDK_PIXBUF_MODULE_FILE, GST_PLUGIN_SYSTEM_PATH_1_0,
    GST_PLUGIN_SCANNER_1_0, GSETTINGS_SCHEMA_DIR, GIO_LAUNCH_DESKTOP and XDG_DATA_DIRS from its
    own location. The pixbuf loader cache is generated here with paths relative to the usr
    folder. AppRun records the player's values, and the program gives them back to the
    programs it starts (src/lib/host_env.hpp).

Trimmed: what nothing the program runs loads (GST_PLUGINS, PIXBUF_LOADERS, needed_libraries say
what and why). Kept although never used by the game: WebKitGTK's speech synthesis voices
(flite) and libavif's AV1 encoders; both libraries name them as needed and bind every symbol at
load, so the program would not start without them.
"""

import argparse
import glob
import os
import re
import shutil
import stat
import subprocess
import sys

ARCH_TRIPLET = "x86_64-linux-gnu"
SYS_LIB = f"/usr/lib/{ARCH_TRIPLET}"
WEBKIT_DIR = f"{SYS_LIB}/webkit2gtk-4.1"
HELPERS = "webkit2gtk-4.1"  # the helpers' folder in the AppDir's usr/ (module doc)
WEBKIT_LIB = "libwebkit2gtk-4.1.so.0"

# Libraries that stay the host's, following the AppImage project's exclusion list; the reason
# for each group:
EXCLUDE = {
    # glibc: the image needs the host's C library (at least the build machine's version), and
    # its parts must all come from the same build.
    "ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6", "libmvec.so.1", "libdl.so.2",
    "libpthread.so.0", "librt.so.1", "libresolv.so.2", "libanl.so.1", "libutil.so.1",
    "libBrokenLocale.so.1", "libthread_db.so.1", "libnsl.so.1", "libnss_files.so.2",
    "libnss_dns.so.2", "libnss_compat.so.2",
    # The C++ runtime and the compiler's support library: the host's graphics drivers link them
    # too, and an older bundled copy would break a newer driver; both are backward compatible.
    "libstdc++.so.6", "libgcc_s.so.1",
    # Graphics: the drivers (GL, EGL, GBM, DRM) belong to the host's kernel and hardware.
    "libGL.so.1", "libGLX.so.0", "libGLdispatch.so.0", "libOpenGL.so.0", "libEGL.so.1",
    "libGLESv2.so.2", "libgbm.so.1", "libdrm.so.2", "libglapi.so.0", "libvulkan.so.1",
    # The X11 and Wayland client libraries: they must match the host's display server setup.
    "libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1", "libxcb-dri2.so.0", "libxcb-dri3.so.0",
    "libxcb-present.so.0", "libxcb-sync.so.1", "libxcb-xfixes.so.0", "libxshmfence.so.1",
    "libwayland-client.so.0", "libwayland-server.so.0", "libwayland-egl.so.1",
    "libwayland-cursor.so.0", "libICE.so.6", "libSM.so.6",
    # Fonts: the host's fontconfig reads the host's configuration and caches, with its own
    # file formats; freetype goes with it.
    "libfontconfig.so.1", "libfreetype.so.6",
    # Sound servers and low-level system interfaces, tied to the host's daemons and kernel.
    "libasound.so.2", "libjack.so.0", "libpulse.so.0", "libusb-1.0.so.0",
    # Small base libraries every system has in compatible versions.
    "libz.so.1", "libexpat.so.1", "libuuid.so.1", "libcom_err.so.2", "libgpg-error.so.0",
    "libp11-kit.so.0",
}

# The GStreamer plugins the game's sound needs: WebKit's playback pipeline, the decoders for
# the usual web audio formats, and the outputs; for Web Audio's decodeAudioData, "gio" (WebKit
# reads the buffer through its giostreamsrc) and "interleave" (its deinterleave splits the
# channels); "audiofx" for scaletempo, which keeps the pitch when a sound plays faster or slower.
# Not bundled: "soup" (the HTTP source): WebKit feeds media elements through its own source
# element, which loads over its network process.
GST_PLUGINS = [
    "coreelements", "playback", "typefindfunctions", "app", "audioconvert", "audioresample",
    "volume", "autodetect", "pulseaudio", "alsa", "ogg", "vorbis", "opus", "mpg123", "isomp4",
    "wavparse", "audioparsers", "id3demux", "icydemux", "gio", "interleave", "audiofx", "matroska",
]
# The GdkPixbuf loaders GTK needs for the icons it draws (menus, dialogs) from the player's
# icon theme: SVG (symbolic icons), and the formats icon themes still use. PNG and JPEG are
# built into GdkPixbuf. WebKit decodes the pages' images itself. Not bundled: tiff (with libtiff,
# libLerc, libjbig and libdeflate, which only it needs), ani (cursors come from the X cursor
# theme), icns, pnm, qtif, tga and xbm, which no icon theme uses.
PIXBUF_LOADERS = ["svg", "gif", "ico", "bmp", "xpm"]
GIO_MODULES = ["libgiognutls.so"]
# Loaded by the program with dlopen when the update task first needs them (src/update/core/libraries.cpp).
LOADED_WHEN_NEEDED = ["libcurl.so.4", "libarchive.so.13", "libsodium.so.23"]
SCHEMAS = ["org.gtk.Settings.*.gschema.xml", "org.gnome.system.proxy*.gschema.xml",
           "org.gnome.desktop.interface.gschema.xml", "org.gnome.desktop.enums.xml"]


def run(*argv, **kw):
    return subprocess.run([str(a) for a in argv], check=True, capture_output=True, text=True, **kw).stdout


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def needed_libraries(elf):
    """Resolved paths of the shared libraries `elf` itself names (DT_NEEDED), as the host
    resolves them. Only its own: what an excluded library needs comes with it from the host
    (bundled copies of those would never be loaded; libpulse's libpulsecommon, libsndfile and
    codecs, libxcb's libXau and libXdmcp, were bundled so before)."""
    out = subprocess.run(["ldd", elf], capture_output=True, text=True).stdout
    resolved = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\S+) => (/\S+)", line)
        if m:
            resolved[m.group(1)] = m.group(2)
        elif "not found" in line:
            raise SystemExit(f"{elf}: {line.strip()}")
    dynamic = run("readelf", "-d", elf)
    return {name: resolved[name] for name in re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
            if name in resolved}


def copy_file(src, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copy2(os.path.realpath(src), dest)
    os.chmod(dest, os.stat(dest).st_mode | stat.S_IWUSR)


def set_runpath(elf, libdir):
    rel = os.path.relpath(libdir, os.path.dirname(elf))
    run("patchelf", "--set-rpath", "$ORIGIN" if rel == "." else f"$ORIGIN/{rel}", elf)


def rewrite_webkit_paths(lib):
    """The same-length rewrite of the helpers' folder in the bundled WebKitGTK (module doc)."""
    with open(lib, "rb") as f:
        data = f.read()
    old = WEBKIT_DIR.encode()
    padding = len(old) - len(HELPERS)
    assert padding % 2 == 0
    new = b"./" * (padding // 2) + HELPERS.encode()
    assert len(new) == len(old)
    count = data.count(old)
    if count == 0:
        raise SystemExit(f"{lib} does not name {WEBKIT_DIR}: cannot point it at the bundled helpers")
    with open(lib, "wb") as f:
        f.write(data.replace(old, new))
    return count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    appdir = os.path.abspath(args.out)
    usr = os.path.join(appdir, "usr")
    libdir = os.path.join(usr, "lib", ARCH_TRIPLET)
    shutil.rmtree(appdir, ignore_errors=True)

    # The program and its desktop files, as `cmake --install` lays them out.
    run("cmake", "--install", args.build, "--prefix", usr, "--strip")
    shutil.rmtree(os.path.join(usr, "share", "lintian"), ignore_errors=True)
    program = os.path.join(usr, "bin", "quorvale")
    run("sh", os.path.join(args.source, "packaging", "stamp-package-kind.sh"), program, "appimage")

    # At the root, what appimagetool and desktop integration tools look for.
    app_id = "com.quorvale.desktop"
    shutil.copy(os.path.join(usr, "share", "applications", f"{app_id}.desktop"), appdir)
    shutil.copy(os.path.join(usr, "share", "icons", "hicolor", "256x256", "apps", f"{app_id}.png"), appdir)
    os.symlink(f"{app_id}.png", os.path.join(appdir, ".DirIcon"))
    apprun = os.path.join(appdir, "AppRun")
    shutil.copy(os.path.join(args.source, "packaging", "appdir", "AppRun"), apprun)
    os.chmod(apprun, 0o755)

    # WebKitGTK's helper processes and injected bundle (no MiniBrowser).
    wk = os.path.join(usr, HELPERS)
    for name in ("WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess"):
        if os.path.exists(os.path.join(WEBKIT_DIR, name)):
            copy_file(os.path.join(WEBKIT_DIR, name), os.path.join(wk, name))
    copy_file(os.path.join(WEBKIT_DIR, "injected-bundle", "libwebkit2gtkinjectedbundle.so"),
              os.path.join(wk, "injected-bundle", "libwebkit2gtkinjectedbundle.so"))

    # GIO's TLS module, the pixbuf loaders, the sound plugins and GStreamer's plugin scanner.
    for name in GIO_MODULES:
        copy_file(os.path.join(SYS_LIB, "gio", "modules", name), os.path.join(libdir, "gio", "modules", name))
    # GIO starts desktop entries (the browser) through this small wrapper, at a path compiled into
    # the library (Debian's; Fedora's is elsewhere) or else from PATH: without it, links open
    # nowhere on a system that lacks it there. AppRun names the bundled one (GIO_LAUNCH_DESKTOP).
    copy_file(os.path.join(SYS_LIB, "glib-2.0", "gio-launch-desktop"),
              os.path.join(libdir, "glib-2.0", "gio-launch-desktop"))
    loaders = "gdk-pixbuf-2.0/2.10.0/loaders"
    for loader in PIXBUF_LOADERS:
        name = f"libpixbufloader-{loader}.so"
        copy_file(os.path.join(SYS_LIB, loaders, name), os.path.join(libdir, loaders, name))
    for plugin in GST_PLUGINS:
        name = f"libgst{plugin}.so"
        src = os.path.join(SYS_LIB, "gstreamer-1.0", name)
        if not os.path.exists(src):
            raise SystemExit(f"GStreamer plugin {plugin} is not installed ({src})")
        copy_file(src, os.path.join(libdir, "gstreamer-1.0", name))
    copy_file(os.path.join(SYS_LIB, "gstreamer1.0", "gstreamer-1.0", "gst-plugin-scanner"),
              os.path.join(libdir, "gstreamer1.0", "gstreamer-1.0", "gst-plugin-scanner"))

    # The updater's libraries: the program loads them when the update task runs instead of naming
    # them as needed ones, so they are bundled by name, and what they need follows below.
    for soname in LOADED_WHEN_NEEDED:
        copy_file(os.path.join(SYS_LIB, soname), os.path.join(libdir, soname))

    # Every library they need, transitively, except the host's own (EXCLUDE).
    elves = [os.path.join(top, f) for top, _, files in os.walk(usr) for f in files
             if not os.path.islink(os.path.join(top, f)) and is_elf(os.path.join(top, f))]
    queue, bundled = list(elves), {}
    while queue:
        elf = queue.pop()
        for soname, path in needed_libraries(elf).items():
            if soname in EXCLUDE or soname in bundled:
                continue
            dest = os.path.join(libdir, soname)
            copy_file(path, dest)
            bundled[soname] = dest
            queue.append(dest)
    for elf in elves + list(bundled.values()):
        set_runpath(elf, libdir)
    rewrite_webkit_paths(os.path.join(libdir, WEBKIT_LIB))

    # The pixbuf loader cache, with paths relative to usr/ (where AppRun runs the program).
    cache = run(os.path.join(SYS_LIB, "gdk-pixbuf-2.0", "gdk-pixbuf-query-loaders"),
                *sorted(os.path.join(libdir, loaders, n) for n in os.listdir(os.path.join(libdir, loaders))))
    cache = cache.replace(f'"{usr}/', '"./')
    with open(os.path.join(libdir, "gdk-pixbuf-2.0", "2.10.0", "loaders.cache"), "w") as f:
        f.write(cache)

    # The GSettings schemas GTK and the proxy settings read, compiled.
    schemas = os.path.join(usr, "share", "glib-2.0", "schemas")
    os.makedirs(schemas, exist_ok=True)
    for pattern in SCHEMAS:
        for path in glob.glob(f"/usr/share/glib-2.0/schemas/{pattern}"):
            shutil.copy(path, schemas)
    run("glib-compile-schemas", schemas)

    print(f"{appdir}: {len(bundled)} libraries bundled")


if __name__ == "__main__":
    sys.exit(main())
