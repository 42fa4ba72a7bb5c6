"""What a screen reader gets from the session's programs, read back through the real accessibility
bus (at-spi2-core, started by the session bus on demand). The reading runs in Debian's own Python,
which has pyatspi; a program shows up only when started with `NO_AT_BRIDGE` unset."""

import json
import os

from .wait import wait_until

# Every object of every program: its program, depth, role, name, text, whether it is showing,
# and the role and name of the top-level window it belongs to. With an argument, the showing menu
# item or button of that name is activated once the tree has been read.
_READER = r'''
import json, sys
import pyatspi

def text_of(o):
    try:
        t = o.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""

def showing(o):
    try:
        return o.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False

def walk(app, o, depth, top, out):
    try:
        role, name = o.getRoleName(), o.name
        children = list(o)
    except Exception:
        return
    if depth == 1:
        top = {"role": role, "name": name}
    out.append({"app": app, "depth": depth, "top": top, "role": role, "name": name, "text": text_of(o),
                "showing": showing(o)})
    for c in children:
        if c is not None:
            walk(app, c, depth + 1, top, out)

choose = sys.argv[1] if len(sys.argv) > 1 else None
for app in pyatspi.Registry.getDesktop(0):
    if app is None:
        continue
    out = []
    walk(app.name, app, 0, None, out)
    if choose:
        found = pyatspi.findDescendant(app, lambda o: o.getRoleName() in ("menu item", "push button")
                                       and o.name == choose and showing(o))
        if found is not None:
            found.queryAction().doAction(0)
            print(json.dumps({"chosen": choose}))
    for line in out:
        print(json.dumps(line, ensure_ascii=False))
'''


def accessible(env, choose=None):
    """The accessible objects of the session's programs, as dicts with the keys `app`, `depth`,
    `top` (None for a program itself), `role`, `name`, `text` and `showing`. With `choose`, that
    menu item or button is activated after the reading, and a {"chosen": name} entry comes first
    when one was found."""
    reader = os.path.join(env.root, "accessible-reader.py")
    if not os.path.exists(reader):
        with open(reader, "w") as f:
            f.write(_READER)
    out = env.check_output(["/usr/bin/python3", reader, *([choose] if choose else [])],
                           env={"NO_AT_BRIDGE": None}, timeout=60)
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def wait_accessible(env, predicate, what, choose=None, timeout=30):
    """The first reading of `accessible(env, choose)` for which `predicate` holds."""
    found = []

    def seen():
        found[:] = accessible(env, choose)
        return predicate(found)

    wait_until(seen, timeout=timeout, what=what)
    return found
