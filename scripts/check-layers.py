#!/usr/bin/env python3
"""Fails on an include under src/ that points up the layers or crosses to a
library its own library does not declare.

    scripts/check-layers.py [BUILD_DIR]     (build/ by default)

The libraries, their files and their declared dependencies come from CMake
itself (its file API, written into BUILD_DIR by a configure this script runs);
the layers are the table below, lowest first (README, "Where things are").
"""
import json
import os
import re
import subprocess
import sys

# A folder of src/ and every folder below it sits at its layer; a file may
# include only from its own layer and those below.
LAYERS = ["platform", "core/base", "core", "reports", "exchange", "shell"]
# Beside the layers: the restart-and-patch program uses only these.
SIDE = {"patcher": {"patcher", "platform", "core/base"}}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
QUERY = os.path.join(".cmake", "api", "v1", "query", "client-qyv-layers", "query.json")
REPLY = os.path.join(".cmake", "api", "v1", "reply")


def layer_of(rel):
    """The layer (or side folder) of a path relative to src/, None outside them."""
    best = None
    for name in LAYERS + list(SIDE):
        if rel == name or rel.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def may_use(user, used):
    if user in SIDE:
        return used in SIDE[user]
    if used in SIDE:
        return False
    return LAYERS.index(used) <= LAYERS.index(user)


def read_codemodel(build):
    """{target: (set of source paths relative to the source tree, set of
    targets it depends on)} and the source tree, from a fresh configure."""
    query = os.path.join(build, QUERY)
    os.makedirs(os.path.dirname(query), exist_ok=True)
    with open(query, "w") as f:
        json.dump({"requests": [{"kind": "codemodel", "version": 2}]}, f)
    subprocess.run(["cmake", build], check=True, stdout=subprocess.DEVNULL)
    reply = os.path.join(build, REPLY)
    index = max(n for n in os.listdir(reply) if n.startswith("index-"))
    with open(os.path.join(reply, index)) as f:
        responses = json.load(f)["reply"]["client-qyv-layers"]["query.json"]["responses"]
    with open(os.path.join(reply, responses[0]["jsonFile"])) as f:
        model = json.load(f)
    source = model["paths"]["source"]
    names, targets = {}, {}
    for t in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            targets[t["id"]] = json.load(f)
        names[t["id"]] = t["name"]
    out = {}
    for tid, t in targets.items():
        files = {s["path"] for s in t.get("sources", []) if not os.path.isabs(s["path"])}
        deps = {names[d["id"]] for d in t.get("dependencies", []) if d["id"] in names}
        out[t["name"]] = (files, deps)
    return out, source


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        n = todo.pop()
        if n in seen or n not in targets:
            continue
        seen.add(n)
        todo.extend(targets[n][1])
    return seen


def check(source, targets):
    owners = {}  # file relative to the source tree -> its libraries
    for name, (files, _) in targets.items():
        for f in files:
            owners.setdefault(f, set()).add(name)
    by_folder = {}
    for f, names in owners.items():
        by_folder.setdefault(os.path.dirname(f), set()).update(names)

    def owner(rel):
        # A file no target lists (an .inc) belongs to its folder's one library.
        names = owners.get(rel) or by_folder.get(os.path.dirname(rel), set())
        return names

    faults = []
    src = os.path.join(source, "src")
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, source)
            user = layer_of(os.path.relpath(path, src))
            libs = owner(rel)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                inc = m.group(1)
                local = os.path.normpath(os.path.join(folder, inc))
                target = local if os.path.exists(local) else os.path.normpath(os.path.join(src, inc))
                if not os.path.exists(target) or not target.startswith(src + os.sep):
                    continue
                where = f"{rel}:{line}: includes {inc}"
                used = layer_of(os.path.relpath(target, src))
                if user and used and not may_use(user, used):
                    faults.append(f"{where}: {user} may not use {used}")
                    continue
                used_libs = owner(os.path.relpath(target, source))
                if not libs or not used_libs:
                    faults.append(f"{where}: {'it' if not libs else 'the header'} belongs to no library")
                    continue
                for lib in sorted(libs):
                    if not used_libs & closure(targets, lib):
                        faults.append(f"{where}: {lib} does not declare {' or '.join(sorted(used_libs))}")
    return faults


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        print(f"{build}: no configured build (scripts/build.sh makes one)", file=sys.stderr)
        return 2
    targets, source = read_codemodel(build)
    faults = check(source, targets)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the layers or the declared libraries", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
