#!/usr/bin/env python3
"""Compiles every source file alone (-fsyntax-only): the builds compile each target's files in one
combined batch, where a file that misses an include still compiles behind its neighbours.

Usage: check_sources.py BUILD_DIR   (a tree configured with -DBRUMO_UNITY=OFF and precompiled
headers disabled, so compile_commands.json lists one plain command per file)."""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_only(entry):
    args = shlex.split(entry["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    out.append("-fsyntax-only")
    result = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if e["file"].endswith(".cpp") and "/CMakeFiles/" not in e["file"]]
    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, rc, err in pool.map(syntax_only, entries):
            sys.stdout.write(err)
            if rc != 0:
                failed.append(path)
    if failed:
        print(f"{len(failed)} of {len(entries)} source files do not compile on their own:")
        for path in failed:
            print("  " + path)
        return 1
    print(f"all {len(entries)} source files compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
