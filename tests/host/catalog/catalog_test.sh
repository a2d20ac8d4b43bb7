#!/usr/bin/env bash
# flashfs catalog on a generated folder of dumps: one case a run.
# usage: catalog_test.sh CASE FLASHFS MKIMAGE WORK_DIR SOURCE_DIR JSON_LINES_CHECK [DUCKDB_DIR]
#   dumps        makes the folder of dumps in WORK_DIR/dumps that the others copy
#   rows         the rows against check, ls, cat, map and info of each dump
#   queries      docs/catalog.md's queries against check, cat and diff
#   incremental  a second run reads nothing; a copy is added by its digest alone
#   concurrent   two runs on one new database at once: the same rows as one run
#   killed       kill -9 mid-run: integrity_check passes, a re-run completes it
#   refused      newer schemas, other files, links and inputs as DB: refused, unchanged
#   export       JSON Lines: DuckDB's counts are SQLite's, a strict reader takes every line
#   walk         what a directory gives: links inside not followed, a rescue map no dump, paths absolute
#   progress     on a terminal the count goes along; elsewhere one summary line only
set -euo pipefail
case_name=$1 flashfs=$2 mkimage=$3 work=$4/$1 source=$5 json_check=$6 duckdb=${7:-}
here=$source/tests/host/catalog
if [ "$case_name" = dumps ]; then
    exec python3 "$here/make_dumps.py" "$mkimage" "$4/dumps"
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# The catalogue keys paths by the working directory as the system gives it.
work=$(pwd -P)
export LC_ALL=C.UTF-8

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
counts() {
    sqlite3 "$1" "SELECT 'dumps', count(*) FROM dumps; SELECT 'paths', count(*) FROM paths;
        SELECT 'entries', count(*) FROM entries; SELECT 'sectors', count(*) FROM sectors;
        SELECT 'problems', count(*) FROM problems; SELECT 'problem_counts', count(*) FROM problem_counts;"
}
# The folder is made once (the "dumps" case, CTest's fixture) and copied
# for each case, which may change it.
[ -d "$4/dumps" ] || python3 "$here/make_dumps.py" "$mkimage" "$4/dumps"
cp -a "$4/dumps" dumps
files=$(find dumps -type f | wc -l)
# Copies of other dumps under new names, each only a new path.
copies=$(find dumps/returned -type f | wc -l)
# One file of the folder is no dump (odd/notes.pdf): every full run says so and exits 2.
catalogue() {
    local db=$1; shift
    local rc=0 err=${db##*/}.err
    "$flashfs" catalog "$db" "$@" 2>"$err" || rc=$?
    [ $rc -eq 2 ] || fail "catalog $db $*: exit $rc, not 2 (one file is no dump)"
    grep -q 'notes.pdf: not a dump' "$err" || fail "catalog $db: notes.pdf not named: $(cat "$err")"
    if grep -v 'notes.pdf: not a dump' "$err" | grep -v ' files: ' | grep -q .; then
        fail "catalog $db: unexpected messages: $(cat "$err")"
    fi
}

case $case_name in
rows)
    catalogue rows.db dumps
    python3 "$here/check_rows.py" "$flashfs" rows.db dumps || fail "rows differ from flashfs's answers"
    [ "$(sqlite3 rows.db 'PRAGMA journal_mode')" = wal ] || fail "not in WAL mode"
    [ "$(sqlite3 rows.db 'PRAGMA user_version')" = 1 ] || fail "no schema version"
    [ "$(sqlite3 rows.db 'SELECT count(*) FROM paths')" -eq $((files - 1)) ] || fail "not every dump's path"
    ;;
queries)
    catalogue q.db dumps
    python3 "$here/queries.py" "$flashfs" q.db dumps "$source/docs/catalog.md" || fail "queries"
    ;;
incremental)
    catalogue a.db dumps
    before=$(counts a.db)
    grep -q "$files files: $((files - 1 - copies)) dumps added, $copies already there under another path, 0 catalogued before, 1 skipped" a.db.err ||
        fail "first run: $(cat a.db.err)"
    # Bytes changed under the same size and time: a run that read the file
    # would see another digest; one that trusts the catalogue does not.
    f=dumps/unit-000/1.img
    cp -p "$f" saved.img
    printf 'X' | dd of="$f" bs=1 seek=5000 conv=notrunc status=none
    touch -r saved.img "$f"
    catalogue a.db dumps
    [ "$(counts a.db)" = "$before" ] || fail "the second run added rows"
    grep -q "$files files: 0 dumps added, 0 already there under another path, $((files - 1)) catalogued before, 1 skipped" a.db.err ||
        fail "second run: $(cat a.db.err)"
    # A copy under a new name: its digest is known, so only its path is new.
    cp dumps/unit-001/1.img dumps/another-name.img
    catalogue a.db dumps
    grep -q "$((files + 1)) files: 0 dumps added, 1 already there under another path" a.db.err ||
        fail "the copy: $(cat a.db.err)"
    [ "$(sqlite3 a.db "SELECT count(*) FROM paths p JOIN dumps d USING (dump_id)
        WHERE d.sha256 = '$(sha256sum <dumps/unit-001/1.img | cut -c1-64)'")" -eq 2 ] ||
        fail "the copy's path is not beside the first"
    # Touched: the same bytes under a new time are a new path row, no new dump.
    touch -d '2020-01-01' dumps/unit-002/1.img
    catalogue a.db dumps
    grep -q "0 dumps added, 1 already there under another path" a.db.err || fail "touched: $(cat a.db.err)"
    ;;
concurrent)
    catalogue one.db dumps
    # Two runs on a database neither has made yet, over overlapping inputs.
    rc1=0 rc2=0
    "$flashfs" catalog two.db dumps --jobs 2 2>run1.err & p1=$!
    "$flashfs" catalog two.db dumps/unit-0* dumps --jobs 3 2>run2.err & p2=$!
    wait $p1 || rc1=$?
    wait $p2 || rc2=$?
    [ $rc1 -eq 2 ] && [ $rc2 -eq 2 ] || fail "exits $rc1 and $rc2, not 2 and 2"
    cat run1.err run2.err | grep -v 'notes.pdf: not a dump' | grep -v ' files: ' | grep . &&
        fail "the concurrent runs reported troubles"
    [ "$(counts two.db)" = "$(counts one.db)" ] || fail "two runs: $(counts two.db) != one run: $(counts one.db)"
    [ "$(sqlite3 two.db 'SELECT sha256 FROM dumps ORDER BY 1')" = "$(sqlite3 one.db 'SELECT sha256 FROM dumps ORDER BY 1')" ] ||
        fail "not the same dumps"
    [ "$(sqlite3 two.db 'SELECT path, size, mtime_ns, (SELECT sha256 FROM dumps d WHERE d.dump_id = p.dump_id) FROM paths p ORDER BY 1')" = \
      "$(sqlite3 one.db 'SELECT path, size, mtime_ns, (SELECT sha256 FROM dumps d WHERE d.dump_id = p.dump_id) FROM paths p ORDER BY 1')" ] ||
        fail "not the same paths"
    [ "$(sqlite3 two.db 'PRAGMA integrity_check')" = ok ] || fail "integrity_check"
    ;;
killed)
    catalogue whole.db dumps
    total=$(sqlite3 whole.db 'SELECT count(*) FROM dumps')
    # One reader, so the run lasts; killed once some dumps are in.
    "$flashfs" catalog cut.db dumps --jobs 1 2>/dev/null & pid=$!
    n=0
    for k in $(seq 2000); do
        n=$(sqlite3 cut.db 'SELECT count(*) FROM dumps' 2>/dev/null || echo 0)
        [ "${n:-0}" -ge 5 ] && break
        sleep 0.005
    done
    kill -9 $pid
    wait $pid 2>/dev/null || true
    n=$(sqlite3 cut.db 'SELECT count(*) FROM dumps')
    [ "$n" -lt "$total" ] || fail "the run ended before it was killed ($n of $total dumps)"
    [ "$(sqlite3 cut.db 'PRAGMA integrity_check')" = ok ] || fail "integrity_check after kill -9"
    # No dump half in: each has its 96 entries and 496 cells.
    [ "$(sqlite3 cut.db 'SELECT count(*) FROM dumps d WHERE (SELECT count(*) FROM entries e WHERE e.dump_id = d.dump_id) != 96
        OR (SELECT count(*) FROM sectors s WHERE s.dump_id = d.dump_id) != 496
        OR NOT EXISTS (SELECT 1 FROM paths p WHERE p.dump_id = d.dump_id)')" -eq 0 ] || fail "a dump half added"
    catalogue cut.db dumps
    [ "$(counts cut.db)" = "$(counts whole.db)" ] || fail "the re-run: $(counts cut.db) != $(counts whole.db)"
    ;;
refused)
    "$flashfs" catalog new.db dumps/unit-000 2>new.err || fail "a folder of one sound dump: $(cat new.err)"
    refuse() {  # WHAT EXPECTED-WORDS DB ARGS...: exit 2, the words on stderr, DB unchanged
        local what=$1 words=$2 db=$3; shift 3
        local sum rc=0
        sum=$(sha256sum <"$db")
        "$flashfs" catalog "$db" "$@" 2>refused.err || rc=$?
        [ $rc -eq 2 ] || fail "$what: exit $rc"
        grep -q -- "$words" refused.err || fail "$what: said $(cat refused.err)"
        [ "$(sha256sum <"$db")" = "$sum" ] || fail "$what: the database changed"
    }
    cp new.db newer.db
    sqlite3 newer.db 'PRAGMA user_version = 2'
    refuse "a later schema" "schema version 2, newer than this flashfs knows (1)" newer.db dumps/unit-001
    refuse "a later schema, export" "newer than this flashfs knows" newer.db --export out
    [ ! -e out ] || fail "a later schema: the export was written"
    printf 'not a database, but text that someone wrote\n' >notes.txt
    refuse "a text file" "not a SQLite database" notes.txt dumps/unit-001
    sqlite3 other.db 'CREATE TABLE t (x); INSERT INTO t VALUES (1)'
    refuse "another program's database" "of something else" other.db dumps/unit-001
    refuse "the database as an image" "is the database" new.db dumps/unit-001 new.db
    cp dumps/unit-001/1.img image.img
    refuse "an image as the database" "not a SQLite database" image.img dumps/unit-002
    # A planted link is never followed, to a file or to nowhere.
    ln -s new.db link.db
    refuse "a link to a catalogue" "a symbolic link" link.db dumps/unit-001
    ln -s "$work/planted-target.db" dangling.db
    rc=0
    "$flashfs" catalog dangling.db dumps/unit-001 2>refused.err || rc=$?
    [ $rc -eq 2 ] && [ ! -e planted-target.db ] || fail "a dangling link: exit $rc, $(ls)"
    # SQLite's own files beside it: a planted link there is refused too.
    cp new.db wal.db
    ln -s "$work/victim" wal.db-wal
    refuse "a link as its WAL file" "wal.db-wal: not a file of this catalogue's" wal.db dumps/unit-001
    [ ! -e victim ] || fail "the WAL link was followed"
    # Another user's catalogue in a shared directory (as /tmp is) may be planted.
    if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
        mkdir -m 1777 shared
        cp new.db shared/theirs.db
        chown nobody shared/theirs.db
        refuse "another user's database in a shared directory" "another user's file" shared/theirs.db dumps/unit-001
    else
        echo "not root: another user's database in a shared directory is not tried"
    fi
    # The database inside the folder it catalogues is no dump of it.
    cp new.db dumps/inside.db
    catalogue dumps/inside.db dumps
    [ "$(sqlite3 dumps/inside.db "SELECT count(*) FROM paths WHERE path LIKE '%inside.db%'")" -eq 0 ] ||
        fail "the database catalogued itself"
    ;;
export)
    # A path that is no UTF-8 still gives lines of pure ASCII JSON.
    cp dumps/unit-000/1.img "dumps/odd/latin1-$(printf '\351').img"
    catalogue e.db dumps
    "$flashfs" catalog e.db --export out 2>export.err || fail "export: $(cat export.err)"
    tables="dumps problem_counts paths entries problems sectors"
    # Every line one JSON object by the strict reader, as many as SQLite's rows.
    lines=$("$json_check" $(for t in $tables; do echo "out/$t.jsonl"; done)) || fail "not JSON Lines"
    for t in $tables; do
        want=$(sqlite3 e.db "SELECT count(*) FROM $t")
        echo "$lines" | grep -qx "out/$t.jsonl $want" || fail "$t: $want rows, lines: $lines"
    done
    # A blob as hex, a NULL as null, a name as UTF-8.
    sqlite3 e.db "SELECT hex(name) FROM entries WHERE use = 'live' LIMIT 1" | tr A-F a-f >name.hex
    grep -q "\"name\": \"$(cat name.hex)\"" out/entries.jsonl || fail "the name's blob is not its hex"
    grep -q '"map": null' out/dumps.jsonl || fail "no map: not null"
    grep -q 'latin1-\\ufffd\.img' out/paths.jsonl || fail "the path that is no UTF-8: $(grep latin1 out/paths.jsonl)"
    [ -n "$duckdb" ] && [ -e "$duckdb/node_modules/@duckdb/node-api/package.json" ] ||
        fail "DuckDB is missing from ${duckdb:-the build tree}: scripts/lib/setup.sh's tobrin_install_missing installs it"
    command -v node >/dev/null || fail "node is missing: scripts/lib/setup.sh's tobrin_install_missing installs it"
    got=$(node "$here/duckdb_counts.mjs" "$duckdb" out $tables) || fail "duckdb"
    want=$(python3 -c 'import json,sqlite3,sys; db=sqlite3.connect(sys.argv[1]);
print(json.dumps({t: db.execute(f"SELECT count(*) FROM {t}").fetchone()[0] for t in sys.argv[2:]}, separators=(",", ":")))' e.db $tables)
    [ "$got" = "$want" ] || fail "DuckDB counts $got, SQLite $want"
    # A second export replaces the files; a link planted in DIR is replaced, not followed.
    echo keep >victim.txt
    ln -sf "$work/victim.txt" out/paths.jsonl
    "$flashfs" catalog small.db dumps/unit-000 2>/dev/null || fail "small.db"
    "$flashfs" catalog small.db --export out 2>export.err || fail "second export: $(cat export.err)"
    [ "$(wc -l <out/paths.jsonl)" -eq 1 ] || fail "the second export did not replace paths.jsonl"
    [ "$(cat victim.txt)" = keep ] || fail "the export followed a planted link"
    [ -f out/paths.jsonl ] && [ ! -L out/paths.jsonl ] || fail "the link was not replaced"
    ;;
walk)
    mkdir -p outside walked
    cp dumps/unit-000/1.img outside/elsewhere.img
    cp dumps/unit-001/1.img walked/a.img
    # The map beside it says sector 5 could not be read: the catalogue keeps that.
    size=$(stat -c %s walked/a.img)
    printf '# a rescue map\n0x00000000 +\n0x00000000 0x00005000 +\n0x00005000 0x00001000 -\n0x00006000 0x%X +\n' \
        $((size - 0x6000)) >walked/a.img.map
    ln -s "$work/outside/elsewhere.img" walked/link.img
    ln -s "$work/outside" walked/linked-dir
    rc=0
    "$flashfs" catalog w.db walked 2>w.err || rc=$?
    [ $rc -eq 0 ] || fail "a folder of one dump and its map: exit $rc, $(cat w.err)"
    [ "$(sqlite3 w.db 'SELECT path FROM paths')" = "$work/walked/a.img" ] ||
        fail "the walk took: $(sqlite3 w.db 'SELECT path FROM paths')"
    [ "$(sqlite3 w.db 'SELECT map FROM dumps')" = "$work/walked/a.img.map" ] ||
        fail "the map read: $(sqlite3 w.db 'SELECT map FROM dumps')"
    [ "$(sqlite3 w.db "SELECT group_concat(sector || ' ' || read, ',') FROM sectors WHERE read != 'read' AND sector < 8")" = "5 bad" ] ||
        fail "the sectors the map calls unread: $(sqlite3 w.db "SELECT sector, read FROM sectors WHERE sector < 8")"
    # Named on the command line, a link is the user's choice and is followed.
    "$flashfs" catalog w.db walked/link.img 2>w.err || fail "a link named: $(cat w.err)"
    [ "$(sqlite3 w.db "SELECT count(*) FROM paths WHERE path = '$work/walked/link.img'")" -eq 1 ] ||
        fail "the link named is not catalogued under its own name"
    # The same files by another spelling, from another folder: nothing new.
    (cd outside && "$flashfs" catalog ../w.db ../walked/ "$work/./walked//link.img" 2>../w2.err) ||
        fail "another spelling: $(cat w2.err)"
    grep -q "2 files: 0 dumps added, 0 already there under another path, 2 catalogued before, 0 skipped" w2.err ||
        fail "another spelling: $(cat w2.err)"
    # A map without its image is a file like any other: no dump.
    mv walked/a.img walked/b.img
    rc=0
    "$flashfs" catalog w.db walked 2>w.err || rc=$?
    [ $rc -eq 2 ] && grep -q 'a.img.map:' w.err || fail "a map alone: exit $rc, $(cat w.err)"
    ;;
progress)
    # script(1) gives the run a pseudo-terminal; its output is what the terminal showed.
    script -qec "'$flashfs' catalog p.db dumps --jobs 2" shown.txt >/dev/null 2>&1 || true
    tr '\r' '\n' <shown.txt >lines.txt
    grep -q "^flashfs: catalog: $files of $files files, [0-9]* a second" lines.txt ||
        fail "no progress on a terminal: $(head -c 600 shown.txt)"
    grep -q " files: $((files - 1 - copies)) dumps added" lines.txt || fail "no summary on a terminal"
    # Not a terminal: the summary and the file that is no dump, nothing else.
    catalogue q.db dumps
    [ "$(wc -l <q.db.err)" -eq 2 ] || fail "off a terminal: $(cat q.db.err)"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit $failed
