#!/usr/bin/env python3
"""Refuses includes that run against the layering: a module may include only its own folder and
the layers below it. Includes resolve as the compiler resolves them (the project root first, then
platform/). Tests, benchmarks and the program assemble everything and may include anything.

Usage: check_layers.py [ROOT]   exits 1 and lists each wrong include when there is one."""
import pathlib
import re
import sys

ENGINE = ["engine/core", "engine/input", "engine/io"]
ENGINE_TOP = ["engine/ui", "engine/audio", "engine/net"]
ENGINE_ALL = ENGINE + ENGINE_TOP + ["engine/backend.h"]
# Framework and game modules in dependency order; each sees the ones before it.
FRAMEWORK = ["core", "ui", "scenes", "localization", "audio", "ads", "purchases", "analytics",
             "servicemenu", "brawler", "career"]


def allowed_table():
    table = {}
    for i, layer in enumerate(ENGINE):
        table["platform/" + layer] = ENGINE[: i + 1] + ["engine/backend.h"]
    for layer in ENGINE_TOP:
        table["platform/" + layer] = ENGINE + [layer, "engine/backend.h"]
    table["platform/engine/backend.h"] = ["engine/core", "engine/backend.h"]
    table["platform/headless"] = ENGINE_ALL + ["headless"]
    table["platform/desktop"] = ENGINE_ALL + ["desktop"]
    table["platform/sdk"] = ENGINE_ALL + ["sdk"]
    table["platform/sim"] = ENGINE_ALL + ["sdk", "sim"]
    table["platform/beatemup"] = ENGINE_ALL + ["beatemup"]
    for i, module in enumerate(FRAMEWORK):
        table[module] = ENGINE_ALL + ["sdk", "beatemup"] + FRAMEWORK[: i + 1]
    # The game builds choose the simulations they run with.
    table["content"] = ENGINE_ALL + ["sdk", "sim", "beatemup"] + FRAMEWORK + ["content"]
    return table


def owner(rel, table):
    """The longest table key that `rel` (a path from the root) lies in, or None."""
    best = None
    for key in table:
        if rel == key or rel.startswith(key + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def resolve(root, include):
    """The include as a path from the root, the way `-I root -I root/platform` finds it."""
    for base in ("", "platform/"):
        if (root / base / include).exists():
            return base + include
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    table = allowed_table()
    include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    wrong = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or any(p.startswith("build") for p in path.relative_to(root).parts):
            continue
        rel = path.relative_to(root).as_posix()
        source = owner(rel, table)
        if source is None:
            continue
        allowed = table[source]
        for include in include_re.findall(path.read_text(errors="replace")):
            target = resolve(root, include)
            if target is None:
                continue  # next to the file, or generated
            target_layer = target[len("platform/"):] if target.startswith("platform/") else target
            if not any(target_layer == a or target_layer.startswith(a + "/") for a in allowed):
                wrong.append(f"{rel}: includes \"{include}\", which its layer ({source}) may not see")
    for line in wrong:
        print(line)
    if wrong:
        print(f"{len(wrong)} include(s) against the layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
