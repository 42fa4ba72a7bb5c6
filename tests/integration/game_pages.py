"""Game pages for the window tests: each runs a script in the real web view and reports what it
saw to the test's HTTPS server with POST /report, a JSON object per report."""

import io
import json
import math
import os
import re
import struct
import wave

import harness

_HELPERS = r"""
function report(o) {
  try { fetch('/report', {method: 'POST', body: JSON.stringify(o), keepalive: true}); } catch (e) {}
}
async function call(cmd, args) {
  if (!window.__desk) return {ok: false, e: 'no bridge'};
  try { return {ok: true, v: await window.__desk.invoke(cmd, args)}; }
  catch (e) { return {ok: false, e: String(e)}; }
}
"""


def page(script="", title="Game", background="#ffffff"):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0;background:%s'><script>%s\n%s</script></body></html>"
            % (title, background, _HELPERS, script))


# The application id: the name of the program's own folders and of its icon.
APP_ID = "com.quorvale.desktop"


def app_file(env, base, name):
    """`name` in the program's own folder below one of the session's XDG folders (`base`: "config",
    "state" or "cache"). Only writing makes the folder: a first start must make it itself."""
    return os.path.join(getattr(env, f"{base}_home"), APP_ID, name)


def write_file(path, text):
    """`text` in place at `path`, as a start after an earlier one would find it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def state_path(env):
    """The program's window.json in the session's configuration folder."""
    return app_file(env, "config", "window.json")


def log_path(env):
    """The program's log file in the session's state folder."""
    return app_file(env, "state", "quorvale.log")


def protocol_note_path(env):
    """What the game's server spoke at the last start, noted in the session's cache folder."""
    return app_file(env, "cache", "game-protocol")


def write_state(env, state):
    """Put a window.json in place: a dict is written as JSON, a str as it is."""
    write_file(state_path(env), state if isinstance(state, str) else json.dumps(state))


def state_text(env):
    """window.json as the program wrote it."""
    with open(state_path(env), encoding="utf-8") as f:
        return f.read()


def read_state(env):
    return json.loads(state_text(env))


def saved_text(x=None, y=None, width=None, height=None, maximized=False, fullscreen=False,
               start_full=True, lang=""):
    """The exact compact text of window.json for these values."""
    num = lambda v: "null" if v is None else repr(float(v))  # noqa: E731 - 1280 -> 1280.0
    flag = lambda v: "true" if v else "false"  # noqa: E731
    return (f'{{"x":{num(x)},"y":{num(y)},"width":{num(width)},"height":{num(height)},'
            f'"maximized":{flag(maximized)},"fullscreen":{flag(fullscreen)},'
            f'"startFull":{flag(start_full)},"lang":{json.dumps(lang)}}}')


def program_log(env):
    """The program's log file, as text ("" before it exists)."""
    try:
        with open(log_path(env), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


# Signed in as a game server does it: a Secure HttpOnly session cookie that no page script can
# see, plus a cookie and local storage that the page writes on its first load. The first load
# tells /stored what it wrote; every later one tells /report what it found.
_SIGNED_IN_PAGE = """<!doctype html><title>The game</title><script>
var kept = localStorage.getItem("qv-test");
if (kept === null) {
  localStorage.setItem("qv-test", "from-storage");
  document.cookie = "page=from-script; max-age=86400; path=/; secure";
  fetch("/stored?ls=" + encodeURIComponent(localStorage.getItem("qv-test")) +
        "&cookie=" + encodeURIComponent(document.cookie));
} else {
  fetch("/report?ls=" + encodeURIComponent(kept) + "&cookie=" + encodeURIComponent(document.cookie));
}
</script>"""
SIGNED_IN_COOKIES = {"server": "from-header", "page": "from-script"}
SIGNED_IN_STORAGE = "from-storage"


def serve_signed_in_game(server):
    server.route("/play", body=_SIGNED_IN_PAGE, content_type="text/html",
                 headers={"Set-Cookie": "server=from-header; Max-Age=31536000; Path=/; Secure; HttpOnly"})
    server.route("/stored", body="")
    server.route("/report", body="")


def cookies(header):
    """A Cookie header (or document.cookie) as a dict."""
    pairs = (part.strip().partition("=") for part in (header or "").split(";") if part.strip())
    return {k: v for k, _, v in pairs}


def serve_reports(server):
    server.route("/report", method="POST", status=204, body="")


def reports(server, start=0):
    out = []
    for r in list(server.requests)[start:]:
        if r.path == "/report" and r.method == "POST":
            out.append(json.loads(r.body.decode("utf-8")))
    return out


def wait_report(server, predicate=lambda r: True, start=0, timeout=None, what="a report"):
    """The first report after `start` for which `predicate` holds."""
    found = []

    def seen():
        for r in reports(server, start):
            if predicate(r):
                found.append(r)
                return True
        return False

    kwargs = {} if timeout is None else {"timeout": timeout}
    harness.wait_until(seen, what=what, **kwargs)
    return found[0]


def menu_bar_shown(env, win):
    """The menu bar is the only dark strip at the top of a window whose page is white."""
    g = win.geometry
    out = env.check_output(["import", "-window", "root", "-crop", f"1x1+{g.x + 4}+{g.y + 4}", "-depth", "8",
                            "txt:-"])
    match = re.search(r"#([0-9A-Fa-f]{6})", out)
    return match is not None and match.group(1).upper() != "FFFFFF"


def wav(seconds=0.5, rate=8000, channels=2):
    """A short tone as a WAV file, for the pages that decode or play a sound."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frame = lambda v: struct.pack("<h", v) * channels  # noqa: E731
        w.writeframes(b"".join(frame(int(8000 * math.sin(i / 8))) for i in range(int(seconds * rate))))
    return out.getvalue()
