#!/usr/bin/env python3
"""A folder of dumps for the catalogue's tests: usage make_dumps.py MKIMAGE DIR [UNITS].

Descriptions are varied from a fixed seed, so every run makes the same
files: UNITS units (unit-NNN/1.img; a tenth also a later 2.img with one file
deleted and one added), a sixth of them damaged (loops, bad links, shared
sectors, chains into free sectors), one-sector files whose text comes from
a small pool so that one content appears under several names, copies of
some dumps under other names (returned/), a blank device, a dump cut inside
a sector and a file that is no dump at all."""

import os
import random
import shutil
import subprocess
import sys

NAMES = ["README.TXT", "EVENT.LOG", "CONFIG.DAT", "PHOTO01.JPG", "PHOTO02.JPG", "FIRM.BIN",
         "NOTES.TXT", "LAST.DAT", "\\x90\\xdd\\x92\\xe8.DAT", "\\x8e\\xca\\x90\\x5e.JPG"]
TEXTS = ["calibration 1", "calibration 2", "error log: none", "hello", "settings v3"]


def unit_description(rng, damaged):
    sectors = rng.randint(24, 64)
    lines = [f"sectors {sectors}", "fat 0-1 system"]
    free = list(range(2, sectors))
    rng.shuffle(free)
    files = []
    for j in range(rng.randint(1, 6)):
        length = rng.randint(1, 4)
        if len(free) < length + 2:
            break
        chain = [free.pop() for _ in range(length)]
        name = NAMES[(j + rng.randint(0, 9)) % len(NAMES)]
        lines.append(f'file {j} "{name}" ' + " ".join(map(str, chain)))
        if length == 1 and rng.random() < 0.6:
            lines.append(f'data {chain[0]} "{rng.choice(TEXTS)}"')
        else:
            lines.append(f"pattern {chain[0]}")
        files.append(chain)
    if damaged and files:
        chain = rng.choice(files)
        kind = rng.randint(0, 3)
        if kind == 0:
            lines.append(f"fat {chain[-1]} {chain[0]}")          # a loop
        elif kind == 1:
            lines.append(f"fat {chain[-1]} 0x0300")              # a bad link
        elif kind == 2 and free:
            lines.append(f"fat {chain[-1]} free")                # into a free sector
            lines.append(f"fat {free[0]} free")
        else:
            other = files[0] if files[0] is not chain else files[-1]
            lines.append(f"fat {chain[-1]} {other[-1]}")         # shares a sector, or loops
    return lines, len(files)


def main():
    mkimage, out = sys.argv[1], sys.argv[2]
    units = int(sys.argv[3]) if len(sys.argv) > 3 else 180
    rng = random.Random(20261225)
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(os.path.join(out, "returned"))
    descriptions = os.path.join(out, "descriptions")
    os.makedirs(descriptions)

    def build(lines, target):
        text = os.path.join(descriptions, target.replace("/", "_") + ".txt")
        with open(text, "w") as f:
            f.write("\n".join(lines) + "\n")
        path = os.path.join(out, target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([mkimage, text, path], check=True, stdout=subprocess.DEVNULL)
        return path

    built = []
    for u in range(units):
        lines, count = unit_description(rng, damaged=(u % 6 == 5))
        built.append(build(lines, f"unit-{u:03d}/1.img"))
        if u % 10 == 3 and count > 0:
            later = lines + [f"live 0 0x00", f'file 90 "LATER.LOG" {len(lines) % 2 + 2}']
            build(later, f"unit-{u:03d}/2.img")
    for k in range(0, units, 12):
        shutil.copyfile(built[k], os.path.join(out, "returned", f"copy-{k:03d}.img"))
    build(["sectors 16"], "odd/blank.img")
    with open(built[1], "rb") as f:
        cut = f.read(4096 * 3 + 1000)
    with open(os.path.join(out, "odd", "cut.img"), "wb") as f:
        f.write(cut)
    with open(os.path.join(out, "odd", "notes.pdf"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(40000)))
    shutil.rmtree(descriptions)


main()
