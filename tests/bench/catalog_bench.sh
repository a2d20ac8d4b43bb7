#!/usr/bin/env bash
# flashfs catalog against sha256sum over the same 1,000 distinct 2 MiB
# dumps, both from a warm page cache; then the incremental run against the
# first, and the database's size per dump. Prints the rows of scripts/bench's
# table, the raw figures going to WORK/catalog.txt.
# usage: catalog_bench.sh RELEASE_TREE WORK
set -euo pipefail
tree=$1 work=$2
flashfs=$tree/tools/flashfs/flashfs mkimage=$tree/tools/mkimage
dumps=$work/catalog_dumps
count=1000
mkdir -p "$work"

# The dumps are kept between runs: 2 GB take a while to write.
if [ "$(find "$dumps" -name '*.img' 2>/dev/null | wc -l)" -ne $count ]; then
    echo "== making $count dumps of 2 MiB in $dumps" >&2
    rm -rf "$dumps"
    mkdir -p "$dumps"
    for k in $(seq 0 $((count - 1))); do
        # 512 sectors, a few files each; the data line makes every dump distinct.
        {
            echo "sectors 512"
            echo "fat 0-1 system"
            echo "file 0 \"LOG$((k % 7)).TXT\" $((2 + k % 50)) $((60 + k % 40)) $((120 + k % 90))"
            echo "file 1 \"DATA.BIN\" $((300 + k % 20)) $((330 + k % 30))"
            echo "file 2 \"UNIT$k.CFG\" 400"
            echo "pattern 2-499"
            echo "data 400 \"unit $k\""
        } >"$dumps/d.txt"
        "$mkimage" "$dumps/d.txt" "$dumps/$(printf 'dump-%04d.img' "$k")" >/dev/null
    done
    rm "$dumps/d.txt"
fi

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# Warm: every byte in the page cache before either reads it.
cat "$dumps"/*.img >/dev/null
t=$(now); sha256sum "$dumps"/*.img >/dev/null; sha=$(since "$t")
cat "$dumps"/*.img >/dev/null

db=$work/catalog.db
rm -f "$db" "$db-wal" "$db-shm"
t=$(now); "$flashfs" catalog "$db" "$dumps" 2>/dev/null; first=$(since "$t")
t=$(now); "$flashfs" catalog "$db" "$dumps" 2>/dev/null; second=$(since "$t")
bytes=$(stat -c %s "$db")
rm -f "$db"
t=$(now); "$flashfs" catalog "$db" "$dumps" --jobs 1 2>/dev/null; one=$(since "$t")
rm -f "$db"

{
    echo "dumps $count"
    echo "sha256sum_s $sha"
    echo "catalog_s $first"
    echo "catalog_again_s $second"
    echo "catalog_jobs1_s $one"
    echo "db_bytes $bytes"
    echo "jobs $(nproc)"
} >"$work/catalog.txt"

row() {
    local ratio met=- bar=-
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    if [ "$5" != - ]; then
        met=$(awk -v r="$ratio" -v b="$5" 'BEGIN { print (r <= b ? "yes" : "NO") }')
        bar="${5}x"
    fi
    printf '%-50s %10s %10s %-4s %8sx %6s %5s\n' "$1" "$2" "$3" "$4" "$ratio" "$bar" "$met"
}
row "flashfs catalog, $count dumps of 2 MiB / sha256sum" "$first" "$sha" s 2
row "  the same, --jobs 1 / sha256sum" "$one" "$sha" s -
row "  the second run, nothing new / the first" "$second" "$first" s 0.1
printf 'flashfs catalog: %s threads by default; the database %s KiB a dump.\n' "$(nproc)" \
    "$(awk -v b="$bytes" -v n=$count 'BEGIN { printf "%.1f", b / n / 1024 }')"
