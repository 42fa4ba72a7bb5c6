#!/usr/bin/env python3
"""The layer check: fails on an #include edge between src/ folders that the layers forbid.

    check_layers.py --src <src dir> --targets <target graph file> [--print]

The rules:
  - a folder includes only from itself and the folders LAYERS grants it (lib: none; shell: lib
    only, so never bridge, policy, presence, update or app);
  - a target's sources include only headers of its own folder and of the folders of the targets
    it links, directly or through others (the target graph file, written by CMake);
  - the folder include graph equals the folder graph of the CMake targets and has no cycle;
  - no source of a *_core target, nor any src/ header it reaches, includes a GTK, GDK, WebKit,
    JavaScriptCore or libsoup header;
  - the tree shows which code is core (display-free, decides) and which is glue: lib, page and
    presence hold only core; shell holds only glue; every other folder keeps its core in its own
    core/ sub-folder and its glue beside it. Every source of a *_core target lies in core, every
    other target's source outside it, and no file in core includes a toolkit header or a src/
    header outside core;
  - inside a folder's core, a sub-folder includes only from itself, from the files directly in
    core/ and from the sub-folders INNER_LAYERS grants it (the updater: the feed knows nothing of
    packages, a package nothing of its installers);
  - no include climbs out of its folder with "..".

--print writes both graphs. The exit status is 1 when any rule is broken, each breach on one line.
"""

import argparse
import re
import sys
from pathlib import Path

# Which folders each folder may include from, besides itself. The composition root may use all.
LAYERS = {
    "lib": set(),
    "page": {"lib"},
    "shell": {"lib"},
    "policy": {"lib", "shell"},
    "presence": {"lib"},
    "update": {"lib", "shell"},
    "bridge": {"lib", "page", "shell", "presence"},
    "app": {"lib", "page", "shell", "policy", "presence", "update", "bridge"},
}

# Inside <folder>/core/: which sub-folders each sub-folder may include from, besides itself and
# the files directly in core/. A sub-folder not listed here is a breach until it is placed.
INNER_LAYERS = {
    "update": {"feed": set(), "package": {"feed"}, "install": {"feed", "package"}},
}

# Folders that are core throughout, and folders that are glue throughout; the others keep their
# core in <folder>/core/.
WHOLLY_CORE = {"lib", "page", "presence"}
WHOLLY_GLUE = {"shell"}


def in_core(rel_parts):
    """Whether a path below src/ (its parts) is core by where it lies."""
    return rel_parts[0] in WHOLLY_CORE or (len(rel_parts) > 2 and rel_parts[1] == "core")


# Headers of the display and web libraries, which the display-free *_core targets never see.
TOOLKIT_HEADER = re.compile(r"^(gtk|gdk|gdk-pixbuf|gdkx|webkit2|webkit|jsc|JavaScriptCore|libsoup)[-/0-9.]*(/|\.h)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}


def includes(path):
    """(line number, delimiter, name) of each #include in the file."""
    text = path.read_text(encoding="utf-8")
    for m in INCLUDE.finditer(text):
        yield text.count("\n", 0, m.start()) + 1, m.group(1), m.group(2)


def folder_of(name):
    """The src/ folder a quoted include names ("lib/config.hpp" -> "lib"), or None."""
    head = name.split("/", 1)[0]
    return head if "/" in name and head in LAYERS else None


def read_targets(path):
    targets = {}
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip():
            continue
        name, folder, sources, links = line.split("|")
        targets[name] = {
            "folder": folder,
            "sources": [Path(s) for s in sources.split(";") if s],
            "links": [l for l in links.split(";") if l],
        }
    return targets


def link_closure(targets, name, seen=None):
    seen = set() if seen is None else seen
    for dep in targets[name]["links"]:
        if dep in targets and dep not in seen:
            seen.add(dep)
            link_closure(targets, dep, seen)
    return seen


def find_cycle(graph):
    """One cycle of the graph as a list of nodes, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def show(graph):
    return "\n".join(f"  {f} -> {', '.join(sorted(graph[f])) or '(nothing)'}" for f in sorted(graph))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    ap.add_argument("--targets", required=True)
    ap.add_argument("--print", action="store_true", help="write the include and target graphs")
    args = ap.parse_args()
    src = Path(args.src).resolve()
    targets = read_targets(args.targets)
    breaches = []

    def rel(p):
        return p.relative_to(src.parent)

    # Every file of every folder, with its includes.
    files = {}
    for folder in LAYERS:
        for p in sorted((src / folder).rglob("*")):
            if p.suffix in SUFFIXES:
                files[p] = list(includes(p))
    for p in files:
        if p.parent.relative_to(src).parts[0] not in LAYERS:
            breaches.append(f"{rel(p)}: a folder the layers do not know")

    # The folder include graph, checked against the layer table.
    include_graph = {f: set() for f in LAYERS}
    for p, incs in files.items():
        own = p.relative_to(src).parts[0]
        for line, delim, name in incs:
            if ".." in Path(name).parts:
                breaches.append(f"{rel(p)}:{line}: includes {name}: a header of another folder is named by its folder")
                continue
            other = folder_of(name)
            if other is None or not (src / name).is_file() or other == own:
                continue
            include_graph[own].add(other)
            if other not in LAYERS[own]:
                allowed = ", ".join(sorted(LAYERS[own])) or "no other folder"
                breaches.append(f"{rel(p)}:{line}: includes {name}: {own} may include {allowed}")

    # The same edges at target level: a source sees the folders of what its target links.
    target_graph = {f: set() for f in LAYERS}
    for name, t in targets.items():
        reach = {targets[d]["folder"] for d in link_closure(targets, name)} | {t["folder"]}
        target_graph.setdefault(t["folder"], set()).update(
            targets[d]["folder"] for d in t["links"] if d in targets and targets[d]["folder"] != t["folder"])
        for s in t["sources"]:
            if s not in files:
                continue
            for line, _, inc in files[s]:
                other = folder_of(inc)
                if other and other not in reach and (src / inc).is_file():
                    breaches.append(f"{rel(s)}:{line}: includes {inc}, but {name} links nothing of {other}")

    # Display-free cores: their sources and every src/ header they reach.
    for name, t in targets.items():
        if not name.endswith("_core"):
            continue
        todo, seen = [s for s in t["sources"] if s in files], set()
        while todo:
            f = todo.pop()
            if f in seen:
                continue
            seen.add(f)
            for line, _, inc in files[f]:
                if TOOLKIT_HEADER.match(inc):
                    breaches.append(f"{rel(f)}:{line}: includes {inc}, but {name} is display-free")
                for cand in (src / inc, f.parent / inc):
                    if cand.resolve() in files:
                        todo.append(cand.resolve())

    # Core and glue by where they lie.
    for p in files:
        parts = p.relative_to(src).parts
        if "core" in parts[1:-1] and (parts[0] in WHOLLY_CORE | WHOLLY_GLUE or parts[1] != "core"):
            breaches.append(f"{rel(p)}: a core/ folder only directly below a folder that mixes core and glue")
    for name, t in targets.items():
        for s in t["sources"]:
            if s not in files:
                continue
            core_place = in_core(s.relative_to(src).parts)
            if name.endswith("_core") and not core_place:
                breaches.append(f"{rel(s)}: a source of {name}, outside core")
            elif not name.endswith("_core") and core_place:
                breaches.append(f"{rel(s)}: a source of {name}, which is glue, inside core")
    for p, incs in files.items():
        if not in_core(p.relative_to(src).parts):
            continue
        for line, _, inc in incs:
            if TOOLKIT_HEADER.match(inc):
                breaches.append(f"{rel(p)}:{line}: includes {inc}, but it lies in core")
            elif folder_of(inc) and (src / inc).is_file() and not in_core(Path(inc).parts):
                breaches.append(f"{rel(p)}:{line}: includes {inc}, which is glue, but it lies in core")

    # The order inside a folder's core.
    for p, incs in files.items():
        parts = p.relative_to(src).parts
        if parts[0] not in INNER_LAYERS or len(parts) < 4 or parts[1] != "core":
            continue
        inner, own = INNER_LAYERS[parts[0]], parts[2]
        if own not in inner:
            breaches.append(f"{rel(p)}: a sub-folder of {parts[0]}/core that INNER_LAYERS does not place")
            continue
        for line, _, inc in incs:
            ip = Path(inc).parts
            if len(ip) < 4 or ip[0] != parts[0] or ip[1] != "core" or ip[2] in (own, *inner[own]):
                continue
            if (src / inc).is_file():
                allowed = ", ".join(sorted(inner[own])) or "no other sub-folder"
                breaches.append(f"{rel(p)}:{line}: includes {inc}: {parts[0]}/core/{own} may include {allowed}")

    cycle = find_cycle(include_graph)
    if cycle:
        breaches.append("folder include cycle: " + " -> ".join(cycle))
    for f in sorted(set(include_graph) | set(target_graph)):
        a, b = include_graph.get(f, set()), target_graph.get(f, set())
        for g in sorted(a - b):
            breaches.append(f"{f} includes {g} but no target of {f} links one of {g}")
        for g in sorted(b - a):
            breaches.append(f"a target of {f} links one of {g} but {f} includes nothing of it")

    if args.print:
        print("folder include graph (src/<folder> -> folders whose headers it includes):")
        print(show(include_graph))
        print("CMake target graph by folder (targets of <folder> link targets of):")
        print(show(target_graph))
        print("cycle: " + (" -> ".join(cycle) if cycle else "none"))
    for b in breaches:
        print("layer check: " + b, file=sys.stderr)
    if not breaches:
        print(f"layer check: {len(files)} files, {len(targets)} targets, no forbidden include")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
