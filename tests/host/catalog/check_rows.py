#!/usr/bin/env python3
"""The catalogue's rows against flashfs's own answers for the same files.

usage: check_rows.py FLASHFS DB DIR

Every dump under DIR: its digest, verdict, problems (kind, entry, sector,
words) as check --json gives them. Every sixth dump also entry by entry
against ls --all --json and cat (digest of the content, whole or not), and
cell by cell against map's letters read through its own legend, with
info --sector for the owner and position of a few cells. Files check
refuses (no dump) must not be in the catalogue at all."""

import hashlib
import json
import os
import sqlite3
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

flashfs, db_path, folder = sys.argv[1:4]
db = sqlite3.connect(db_path)
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def run(*args):
    return subprocess.run([flashfs, *args], capture_output=True)


def dump_id_of(digest):
    row = db.execute("SELECT dump_id, verdict, problems FROM dumps WHERE sha256 = ?", (digest,)).fetchone()
    return row


def compare_details(path, dump_id):
    """Entries against ls and cat, cells against map and info: (entries, cells) compared."""
    checked_entries = checked_cells = 0
    db = sqlite3.connect(db_path)

    entries = {r[0]: r[1:] for r in db.execute(
        "SELECT idx, use, hex(name), first_sector, chain_length, chain_end, content_sha256, whole "
        "FROM entries WHERE dump_id = ?", (dump_id,))}
    if sorted(entries) != list(range(96)):
        fail(f"{path}: entries {sorted(entries)}")
    listed = {e["index"]: e for e in json.loads(run("ls", "--all", "--json", path).stdout)["entries"]}
    for j in range(96):
        use, name_hex, first, length, end, content, whole = entries.get(j, (None,) * 7)
        if j not in listed:
            if use != "blank":
                fail(f"{path} entry {j}: {use}, ls --all leaves it out as blank")
            continue
        e = listed[j]
        if (use, name_hex.lower(), first, length, end) != (e["use"], e["name_hex"], e["first_sector"],
                                                            e["sectors"], e["chain_end"]):
            fail(f"{path} entry {j}: {(use, name_hex, first, length, end)} != ls's {e}")
        cat = run("cat", "--deleted", path, str(j))
        if content != hashlib.sha256(cat.stdout).hexdigest() or whole != (cat.returncode == 0):
            fail(f"{path} entry {j}: content {content} whole {whole}, cat exits {cat.returncode}")
        checked_entries += 1

    # map's letters, through its own legend: "  F  light blue  #C0C0FF  file"
    picture = run("map", "--color=never", path).stdout.decode().splitlines()
    legend = {}
    for line in picture[picture.index("legend:") + 1:]:
        parts = line.split("#")
        word = parts[1].split(None, 1)[1]
        legend[line.split()[0]] = word.replace(":", ",").replace(" (", ",").split(",")[0].strip()
    letters = []
    for line in picture[1:32]:
        letters += line.split()[1:]
    cells = db.execute("SELECT state, entry, position, fat FROM sectors WHERE dump_id = ? ORDER BY sector",
                       (dump_id,)).fetchall()
    if [legend[c] for c in letters] != [c[0] for c in cells]:
        fail(f"{path}: the sectors' states are not the map's")
    owned = [c for c in range(496) if cells[c][1] is not None]
    for s in sorted({0, 23, 495} | set(owned[:3]) | set(owned[-2:])):
        cell = json.loads(run("info", "--json", "--sector", str(s), path).stdout)["cell"]
        decider = cell.get("decider", -1)
        want = (decider if decider >= 0 else None,
                cell.get("decider_position") if decider >= 0 else None, cell["fat"])
        if cells[s][1:] != want:
            fail(f"{path} sector {s}: {cells[s][1:]} != info's {want}")
        checked_cells += 1

    return checked_entries, checked_cells


files = sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names)
with ThreadPoolExecutor(4) as pool:
    checks = list(pool.map(lambda p: run("check", "--json", p), files))
checked_entries = checked_cells = 0
detailed = []
for k, path in enumerate(files):
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    check = checks[k]
    row = dump_id_of(digest)
    if check.returncode == 2 or json.loads(check.stdout or b"{}").get("verdict") == "not-a-master-block":
        if row is not None:
            fail(f"{path}: no dump to check, but catalogued")
        continue
    if row is None:
        fail(f"{path}: not catalogued")
        continue
    dump_id, verdict, count = row
    got = json.loads(check.stdout)
    if verdict != got["verdict"] or count != len(got["problems"]):
        fail(f"{path}: verdict {verdict}/{count}, check says {got['verdict']}/{len(got['problems'])}")
    stored = db.execute("SELECT kind, entry, sector, text FROM problems WHERE dump_id = ? ORDER BY seq",
                        (dump_id,)).fetchall()
    # A duplicate name concerns its first entry.
    wanted = [(p["kind"], p.get("entry", p.get("entries", [None])[0]), p.get("sector"), p["message"])
              for p in got["problems"]]
    if stored != wanted:
        fail(f"{path}: problems {stored} != check's {wanted}")
    kinds = {}
    for p in got["problems"]:
        kinds[p["kind"]] = kinds.get(p["kind"], 0) + 1
    counted = dict(db.execute("SELECT kind, count FROM problem_counts WHERE dump_id = ?", (dump_id,)))
    if counted != kinds:
        fail(f"{path}: problem counts {counted} != {kinds}")
    seen = db.execute("SELECT count(*) FROM paths WHERE dump_id = ? AND path = ?",
                      (dump_id, os.path.abspath(path))).fetchone()[0]
    if seen != 1:
        fail(f"{path}: its path is in the catalogue {seen} times")
    if k % 6 == 0:
        detailed.append((path, dump_id))

with ThreadPoolExecutor(4) as pool:
    for e, c in pool.map(lambda d: compare_details(*d), detailed):
        checked_entries += e
        checked_cells += c

if checked_entries < 100 or checked_cells < 100:
    fail(f"only {checked_entries} entries and {checked_cells} cells were compared")
print(f"{len(files)} files, {checked_entries} entries and {checked_cells} cells compared")
sys.exit(1 if failures else 0)
