#!/usr/bin/python3
"""docs/flashfs.ksy against flashfs, on every image of the test corpus.

Compiles the .ksy to Python with the Kaitai Struct compiler (its JavaScript
build, through ksy_compile.js) and parses each image with the generated
parser; then holds what it read to what flashfs says of the same image:
every directory entry (use, name bytes, first sector, chain length and end)
to `ls --all --json` and `ls --json`, every FAT value to `map --json`, and
the sectors to `cat`'s content. Images are built by mkimage from the
descriptions, and cut short too: the master block alone, and a few sectors
and a part of one.

usage: ksy_test.py NODE COMPILER_DIR KSY FLASHFS MKIMAGE WORK_DIR DESCRIPTION...
A DESCRIPTION given as cp932:PATH is written in UTF-8 and converted to
Shift-JIS first, as the demo image is.

Every missing tool is a failure, never a skip.
"""

import importlib.util
import json
import os
import shutil
import subprocess
import sys

SECTOR = 4096
SECTORS = 496
FAT_END = 0xEEEE
# The flashfs word for a FAT marker, by the .ksy's enum name.
MARKER_TEXT = {"system": "FAT_SYSTEM", "invalid": "FAT_INVALID", "end": "FAT_END", "free": "FAT_FREE"}
# The map's state of a sector in the area that no chain reaches, by the kind
# of its FAT value.
UNREACHED_STATE = {"link": "unknown", "end": "unknown", "no_sector": "unknown",
                   "system": "system", "invalid": "invalid", "free": "free"}


def fail_setup(message):
    print("ksy_test: " + message, file=sys.stderr)
    print("ksy_test: scripts/lib/setup.sh's tobrin_install_missing installs what this test needs",
          file=sys.stderr)
    sys.exit(1)


def compile_ksy(node, compiler_dir, ksy, out_dir):
    try:
        import yaml
    except ImportError:
        fail_setup("Python's yaml module is missing (Debian: python3-yaml)")
    try:
        import kaitaistruct
    except ImportError:
        fail_setup("the Kaitai Struct Python runtime is missing (Debian: python3-kaitaistruct)")
    if shutil.which(node) is None:
        fail_setup("node is missing (Debian: nodejs)")
    if not os.path.isfile(os.path.join(compiler_dir, "package.json")):
        fail_setup("the Kaitai Struct compiler is missing: no " + compiler_dir +
                   " (for a build tree outside TOBRIN_BUILD, give CMake -DTOBRIN_KSC_DIR=...)")
    with open(ksy, encoding="utf-8") as f:
        format_json = json.dumps(yaml.safe_load(f))
    here = os.path.dirname(os.path.abspath(__file__))
    run = subprocess.run([node, os.path.join(here, "ksy_compile.js"), compiler_dir, out_dir],
                         input=format_json.encode(), capture_output=True, timeout=120)
    if run.returncode != 0:
        sys.exit("ksy_test: %s does not compile:\n%s" % (ksy, run.stderr.decode(errors="replace")))
    print("ksy_test: compiled with kaitai-struct-compiler %s, runtime %s" %
          (run.stdout.decode().strip(), kaitaistruct.__version__))
    path = os.path.join(out_dir, "flashfs_image.py")
    located = importlib.util.spec_from_file_location("flashfs_image", path)
    module = importlib.util.module_from_spec(located)
    # The generated module refuses a runtime older than the one it needs.
    located.loader.exec_module(module)
    return module.FlashfsImage


def build_images(mkimage, work_dir, descriptions):
    """Each description's image, and the same cut short."""
    images = []
    for given in descriptions:
        path = given[len("cp932:"):] if given.startswith("cp932:") else given
        stem = os.path.splitext(os.path.basename(path))[0]
        if given.startswith("cp932:"):
            converted = os.path.join(work_dir, stem + ".sjis.txt")
            with open(path, encoding="utf-8") as f, open(converted, "wb") as out:
                out.write(f.read().encode("cp932"))
            path = converted
        image = os.path.join(work_dir, stem + ".img")
        run = subprocess.run([mkimage, path, image], capture_output=True, timeout=30)
        if run.returncode != 0:
            sys.exit("ksy_test: mkimage %s failed: %s" % (path, run.stderr.decode(errors="replace")))
        images.append(image)
        with open(image, "rb") as f:
            data = f.read()
        # The master block alone; three sectors and a part of the fourth.
        for suffix, length in (("block", SECTOR), ("short", 3 * SECTOR + 100)):
            if length < len(data):
                cut = os.path.join(work_dir, "%s.%s.img" % (stem, suffix))
                with open(cut, "wb") as f:
                    f.write(data[:length])
                images.append(cut)
    return images


def flashfs(exe, *args, check=True):
    run = subprocess.run([exe, *args], capture_output=True, timeout=30,
                         env=dict(os.environ, LC_ALL="C"))
    if check and run.returncode != 0:
        raise AssertionError("flashfs %s exited %d: %s" %
                             (" ".join(args), run.returncode, run.stderr.decode(errors="replace")))
    return run


def walk(fat, first):
    """The chain from first, each sector once; and whether it ended at FAT_END."""
    seen = []
    s = first
    while s < SECTORS and s not in seen:
        seen.append(s)
        s = fat[s].value
    return seen, s == FAT_END


def check_image(FlashfsImage, exe, image, problems):
    def expect(ok, what):
        if not ok:
            problems.append("%s: %s" % (os.path.basename(image), what))
        return ok

    with open(image, "rb") as f:
        data = f.read()
    parsed = FlashfsImage.from_bytes(data)
    mb = parsed.master_block
    whole = (len(data) - SECTOR) // SECTOR
    expect(parsed.sector_count == whole and len(parsed.sectors) == whole,
           "%d sectors read after the master block, the image holds %d whole" %
           (len(parsed.sectors), whole))
    expect(parsed.partial_sector == data[SECTOR * (1 + whole):],
           "the bytes after the last whole sector are not the partial sector")

    def sector_bytes(s):
        # cat fills the part of a sector past the image's end with 0xFF.
        if s == 0:
            return data[:SECTOR]
        if s - 1 < len(parsed.sectors):
            return parsed.sectors[s - 1]
        if s - 1 == len(parsed.sectors):
            return parsed.partial_sector + b"\xff" * (SECTOR - len(parsed.partial_sector))
        return b""

    for k, sector in enumerate(parsed.sectors):
        if sector != data[SECTOR * (k + 1):SECTOR * (k + 2)]:
            expect(False, "sectors[%d] is not sector %d's bytes" % (k, k + 1))
            break

    ls_all = {e["index"]: e for e in json.loads(flashfs(exe, "ls", image, "--all", "--json").stdout)["entries"]}
    ls_live = [e["index"] for e in json.loads(flashfs(exe, "ls", image, "--json").stdout)["entries"]]
    expect(len(mb.entries) == 96, "%d directory entries" % len(mb.entries))
    live = []
    for j, e in enumerate(mb.entries):
        at = 32 + 32 * j
        if not expect(e.raw == data[at:at + 32], "entry %d's raw bytes are not bytes %d.." % (j, at)):
            continue
        use = e.use.name
        if e.is_live:
            live.append(j)
        row = ls_all.get(j)
        if use == "blank":
            expect(row is None, "entry %d is blank to the .ksy, flashfs lists it as %s" %
                   (j, row and row["use"]))
            continue
        if not expect(row is not None, "entry %d is %s to the .ksy, flashfs ls --all leaves it out" % (j, use)):
            continue
        expect(row["use"] == use, "entry %d: use %s, flashfs says %s" % (j, use, row["use"]))
        name = e.name if e.is_live else e.remains_name
        expect(row["name_hex"] == name.hex(),
               "entry %d: name %s, flashfs says %s" % (j, name.hex(), row["name_hex"]))
        expect(row["first_sector"] == e.first_sector,
               "entry %d: first sector %d, flashfs says %d" % (j, e.first_sector, row["first_sector"]))
        if e.is_live:
            expect(e.is_empty_file == (row["first_sector_text"] == "-"),
                   "entry %d: empty file %s, flashfs shows first sector %s" %
                   (j, e.is_empty_file, row["first_sector_text"]))
        chain, ends = walk(mb.fat, e.first_sector)
        expect(row["sectors"] == len(chain),
               "entry %d: chain of %d sectors, flashfs says %d" % (j, len(chain), row["sectors"]))
        expect(row["sound"] == (ends or e.first_sector == FAT_END),
               "entry %d: chain ends at FAT_END: %s, flashfs says sound %s" % (j, ends, row["sound"]))
        if e.is_live and e.first_sector_valid and len(data) > SECTOR:
            # cat writes the chain's sectors in order, or stops where one is
            # past the image or the area: what it writes must be the .ksy's.
            run = flashfs(exe, "cat", image, str(j), check=False)
            held = len(run.stdout) // SECTOR
            expect(len(run.stdout) % SECTOR == 0 and held <= len(chain) and
                   run.stdout == b"".join(sector_bytes(s) for s in chain[:held]),
                   "entry %d: cat's %d bytes are not its chain's sectors as the .ksy reads them" %
                   (j, len(run.stdout)))
            if run.returncode == 0:
                expect(held == len(chain), "entry %d: cat wrote %d of %d sectors and exited 0" %
                       (j, held, len(chain)))
    expect(ls_live == live, "live entries %s, flashfs ls lists %s" % (live, ls_live))

    cells = json.loads(flashfs(exe, "map", image, "--json").stdout)["cells"]
    expect(len(mb.fat) == SECTORS and len(cells) == SECTORS,
           "%d FAT values, flashfs map gives %d cells" % (len(mb.fat), len(cells)))
    for i, (fat, cell) in enumerate(zip(mb.fat, cells)):
        expect(fat.sector == i and cell["sector"] == i,
               "FAT[%d] says it is for sector %d, the map's cell there is %d" %
               (i, fat.sector, cell["sector"]))
        expect(fat.value == int.from_bytes(data[3104 + 2 * i:3106 + 2 * i], "little"),
               "FAT[%d] is not bytes %d-%d" % (i, 3104 + 2 * i, 3105 + 2 * i))
        expect(cell["fat"] == fat.value, "FAT[%d] = %d, flashfs says %d" % (i, fat.value, cell["fat"]))
        kind = fat.kind.name
        text = (MARKER_TEXT[fat.marker.name] if fat.is_marker else
                str(fat.value) if fat.is_link else "0x%04X" % fat.value)
        expect(cell["fat_text"] == text, "FAT[%d] = %d is %s, flashfs says %s" %
               (i, fat.value, kind, cell["fat_text"]))
        expect(fat.is_marker == (kind in MARKER_TEXT) and fat.is_link == (kind == "link"),
               "FAT[%d] = %d: kind %s, marker %s, link %s" % (i, fat.value, kind, fat.is_marker, fat.is_link))
        if cell["in_area"] and not cell["reached_by"]:
            expect(cell["state"] == UNREACHED_STATE[kind], "sector %d holds %s; on the map it is %s" %
                   (i, kind, cell["state"]))
    return len(mb.entries), len(mb.fat)


def main():
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    node, compiler_dir, ksy, exe, mkimage, work_dir = sys.argv[1:7]
    descriptions = sys.argv[7:]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(os.path.join(work_dir, "parser"))
    FlashfsImage = compile_ksy(node, os.path.abspath(compiler_dir), ksy, os.path.join(work_dir, "parser"))
    images = build_images(mkimage, work_dir, descriptions)
    problems = []
    entries = fats = 0
    for image in images:
        e, f = check_image(FlashfsImage, exe, image, problems)
        entries += e
        fats += f
    for p in problems[:40]:
        print("ksy_test: " + p, file=sys.stderr)
    if problems:
        sys.exit("ksy_test: %d disagreements between the .ksy and flashfs" % len(problems))
    print("ksy_test: %d images, %d entries and %d FAT values read alike" % (len(images), entries, fats))


if __name__ == "__main__":
    main()
