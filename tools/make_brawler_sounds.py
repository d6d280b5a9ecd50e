#!/usr/bin/env python3
"""Writes the brawler's short sounds into content/Resources/Sounds/NonLanguage/: a looping menu
tune ("MenuMusic"), punch and kick hits ("Hit - Punch", "Hit - Kick") and a menu click
("Menu - Click"). All are made here from sine tones and noise, mono 16-bit at 11025 Hz, so they
stay small. Run again after changing a sound; the output is the same on every run.

Usage: make_brawler_sounds.py [ROOT]"""
import math
import pathlib
import random
import struct
import sys
import wave

RATE = 11025


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


def tone(freq, seconds, level, decay=0.0):
    n = int(seconds * RATE)
    return [level * math.sin(2 * math.pi * freq * i / RATE) * math.exp(-decay * i / RATE)
            for i in range(n)]


def menu_music():
    # Two bars of a simple tune whose end meets its start, so it loops without a click.
    notes = [262, 330, 392, 330, 294, 349, 440, 349]
    samples = []
    for freq in notes:
        note = tone(freq, 0.25, 0.3)
        fade = int(0.01 * RATE)
        for i in range(fade):
            note[i] *= i / fade
            note[-1 - i] *= i / fade
        samples += note
    return samples


def hit(freq, seconds, seed):
    rng = random.Random(seed)
    body = tone(freq, seconds, 0.6, decay=18)
    return [b + 0.35 * (rng.random() * 2 - 1) * math.exp(-40 * i / RATE) for i, b in enumerate(body)]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder = root / "content" / "Resources" / "Sounds" / "NonLanguage"
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "MenuMusic.wav", menu_music())
    write(folder / "Hit - Punch.wav", hit(110, 0.18, 1))
    write(folder / "Hit - Kick.wav", hit(80, 0.25, 2))
    write(folder / "Menu - Click.wav", tone(1500, 0.04, 0.4, decay=60))


if __name__ == "__main__":
    main()
