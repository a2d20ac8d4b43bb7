#!/usr/bin/env python3
"""Every query of docs/catalog.md, run by the sqlite3 program on a catalogue
of the generated folder, against what flashfs says of the same files.

usage: queries.py FLASHFS DB DIR CATALOG_MD"""

import hashlib
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

flashfs, db, folder, doc = sys.argv[1:5]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def run(*args):
    return subprocess.run([flashfs, *args], capture_output=True)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


queries = dict(re.findall(r"<!-- query: ([a-z-]+) -->\n```sql\n(.*?)```", open(doc).read(), re.S))


def query(name, **params):
    script = "".join(f".parameter set :{k} \"'{v}'\"\n" for k, v in params.items()) + queries[name]
    out = subprocess.run(["sqlite3", "-json", db], input=script.encode(), capture_output=True)
    if out.returncode != 0 or out.stderr:
        fail(f"{name}: sqlite3 says {out.stderr.decode()}")
        return []
    return json.loads(out.stdout or b"[]")


# What flashfs says of every file: check, and each live file's content.
files = sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names)


def facts(path):
    check = json.loads(run("check", "--json", path).stdout or b"{}")
    if check.get("verdict") in (None, "not-a-master-block"):
        return None
    live = []
    for e in json.loads(run("ls", "--json", path).stdout)["entries"]:
        cat = run("cat", path, str(e["index"]))
        live.append((e["index"], e["name"], e["sectors"], hashlib.sha256(cat.stdout).hexdigest(),
                     cat.returncode == 0))
    return {"path": path, "sha256": digest(path), "kinds": {p["kind"] for p in check["problems"]},
            "live": live}


with ThreadPoolExecutor(4) as pool:
    dumps = [f for f in pool.map(facts, files) if f is not None]
distinct = {d["sha256"]: d for d in dumps}

# Loops: the digests of dumps whose check finds one, with their first path.
paths = {}
for d in dumps:
    paths.setdefault(d["sha256"], []).append(os.path.abspath(d["path"]))
want = sorted(((h, min(paths[h])) for h, d in distinct.items()
               if d["kinds"] & {"loop-self", "loop-start", "loop-middle"}), key=lambda x: x[1])
got = [(r["sha256"], r["path"]) for r in query("loops")]
if got != want or not want:
    fail(f"loops: {got} != {want}")

# Damaged files: live files cat cannot give whole, counted over distinct dumps.
count = {}
for d in distinct.values():
    for _, name, _, _, whole in d["live"]:
        if not whole:
            count[name] = count.get(name, 0) + 1
got = {r["name_text"]: r["dumps"] for r in query("damaged-files")}
if got != count or not count:
    fail(f"damaged-files: {got} != {count}")
ranks = [r["dumps"] for r in query("damaged-files")]
if ranks != sorted(ranks, reverse=True):
    fail(f"damaged-files: not most damaged first: {ranks}")

# The same content under different names.
names, holders = {}, {}
for h, d in distinct.items():
    for _, name, sectors, content, _ in d["live"]:
        if sectors > 0:
            names.setdefault(content, set()).add(name)
            holders.setdefault(content, set()).add(h)
want = {c: (n, len(holders[c])) for c, n in names.items() if len(n) > 1}
got = {r["content_sha256"]: (set(r["names"].split(",")), r["dumps"]) for r in query("same-content")}
if got != want or not want:
    fail(f"same-content: {got} != {want}")

# Seen before: a copy under another name is found under both.
copies = [d for d in dumps if "/returned/" in d["path"]]
for d in copies[:3]:
    got = [r["path"] for r in query("seen-before", sha256=d["sha256"])]
    if got != sorted(paths[d["sha256"]]) or len(got) < 2:
        fail(f"seen-before {d['path']}: {got} != {sorted(paths[d['sha256']])}")
if not copies:
    fail("seen-before: the folder has no copies")

# What changed between two dumps of one unit, against diff --json.
pairs = [(os.path.join(folder, u, "1.img"), os.path.join(folder, u, "2.img"))
         for u in sorted(os.listdir(folder)) if os.path.exists(os.path.join(folder, u, "2.img"))]
for old, new in pairs[:4]:
    diff = json.loads(run("diff", "--json", old, new).stdout)
    changed = {e["index"] for e in diff["entries"]} | {f["index"] for f in diff["content"]["files"]}
    params = {"old": digest(old), "new": digest(new)}
    got = {r["idx"] for r in query("changed-files", **params)}
    if got != changed or not changed:
        fail(f"changed-files {old} {new}: {sorted(got)} != diff's {sorted(changed)}")
    cells = {s["sector"] for s in diff["sectors"]}
    got = {r["sector"] for r in query("changed-sectors", **params)}
    if got != cells or not cells:
        fail(f"changed-sectors {old} {new}: {sorted(got)} != diff's {sorted(cells)}")
if not pairs:
    fail("changed: the folder has no unit with two dumps")

# Kinds: dumps per kind of problem.
want = {}
for d in distinct.values():
    for k in d["kinds"]:
        want[k] = want.get(k, 0) + 1
got = {r["kind"]: r["dumps"] for r in query("kinds")}
if got != want:
    fail(f"kinds: {got} != {want}")

tested = {"loops", "damaged-files", "same-content", "seen-before", "changed-files",
          "changed-sectors", "kinds"}
if set(queries) != tested:
    fail(f"docs/catalog.md's queries {sorted(queries)} are not the ones tested here {sorted(tested)}")
print(f"{len(queries)} queries on {len(distinct)} dumps")
sys.exit(1 if failures else 0)
