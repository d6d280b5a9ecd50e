#!/usr/bin/env python3
"""Refuses reads of time and randomness that a recorded run could not repeat: the framework, the
games, the simulated SDKs and the engine read the calendar through engine::WallClock and draw
numbers through engine::Random (a recording keeps the seed and moves the clock by its frames;
docs/recording.md). Only the files that implement those two, and the few that name a file after
the time, may read the machine's clocks or a random device.

Usage: check_determinism.py [ROOT]   exits 1 and lists each read when there is one."""
import pathlib
import re
import sys

FOLDERS = ["core", "ui", "scenes", "localization", "audio", "ads", "purchases", "analytics",
           "servicemenu", "brawler", "career", "content", "platform/engine", "platform/sim",
           "platform/sdk", "platform/beatemup"]
ALLOWED = {
    "platform/engine/core/wall_clock.cpp",  # the calendar clock itself
    "platform/engine/core/random.cpp",  # the seeded source itself
    "platform/engine/io/prefs.cpp",  # names a damaged store kept aside after the time
    "platform/engine/input/device.cpp",  # the device's identifier: made once, recorded
}
PATTERN = re.compile(
    r"\b(?:system_clock|steady_clock|high_resolution_clock|Clock)::now\s*\("
    r"|\bs?rand\s*\(|\brandom_device\b|\bmt19937(?:_64)?\b|\bdefault_random_engine\b"
    r"|\bstd::time\s*\(|\btime\s*\(\s*(?:nullptr|NULL|0)\s*\)|\bclock_gettime\b|\bgettimeofday\b")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            name = path.relative_to(root).as_posix()
            if name in ALLOWED:
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                if PATTERN.search(line.split("//")[0]):
                    found.append(f"{name}:{number}: {line.strip()}")
    if found:
        print("time or randomness read outside engine::WallClock and engine::Random "
              "(a replay could not repeat it):")
        for line in found:
            print("  " + line)
        return 1
    print("time and randomness: through the wall clock and the seeded source only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
