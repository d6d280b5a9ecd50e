#!/usr/bin/env python3
"""Compiles every source file alone (-fsyntax-only): the builds compile each target's files in one
combined batch, where a file that misses an include still compiles behind its neighbours.

Test files see the test framework's two headers precompiled (every test file includes them, and
parsing them again for each file was half of this check's time); all other files compile exactly
as they stand.

Usage: check_sources.py BUILD_DIR   (a tree configured with -DBRUMO_UNITY=OFF and precompiled
headers disabled, so compile_commands.json lists one plain command per file)."""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


TEST_HEADERS = "#include <gtest/gtest.h>\n#include <gmock/gmock.h>\n"


def plain_args(entry):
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
    source = entry["file"]
    return [arg for arg in out if arg != source], source


def is_test(entry, root):
    return os.path.relpath(entry["file"], root).startswith("tests" + os.sep)


def precompile_test_headers(build, entry):
    """The test headers precompiled with a test file's flags; the header to force-include, or
    None when precompiling fails (the check then parses them per file)."""
    folder = os.path.join(os.path.abspath(build), "check-sources-pch")
    os.makedirs(folder, exist_ok=True)
    header = os.path.join(folder, "test_headers.h")
    with open(header, "w") as f:
        f.write(TEST_HEADERS)
    flags, _ = plain_args(entry)
    result = subprocess.run(flags + ["-x", "c++-header", header, "-o", header + ".gch"],
                            cwd=entry["directory"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.stdout.write(result.stderr)
        return None
    return header


def syntax_only(entry, force_include):
    flags, source = plain_args(entry)
    if force_include:
        flags += ["-include", force_include]
    result = subprocess.run(flags + [source, "-fsyntax-only"], cwd=entry["directory"],
                            capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if e["file"].endswith(".cpp") and "/CMakeFiles/" not in e["file"]]
    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tests = [e for e in entries if is_test(e, root)]
    test_headers = precompile_test_headers(build, tests[0]) if tests else None
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = pool.map(lambda e: syntax_only(e, test_headers if is_test(e, root) else None), entries)
        for path, rc, err in runs:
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
