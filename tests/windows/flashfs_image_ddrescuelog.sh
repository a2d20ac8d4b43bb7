#!/bin/sh
# flashfs.exe image on a simulated device with bad and flaky sectors, its map
# read by GNU ddrescuelog: the bad sectors listed, the rest rescued or (past
# the demo area's 400 sectors) never tried.
#   flashfs_image_ddrescuelog.sh WINE BIN_DIR
set -eu
wine=$1
bin=$2
unset TOBRIN_SIM_IMAGE TOBRIN_SIM_FS_START TOBRIN_SIM_FS_END TOBRIN_SIM_VERSION_RESULT TOBRIN_SIM_FAIL \
    TOBRIN_SIM_FAIL_RESULT TOBRIN_SIM_TRACE TOBRIN_SIM_CONTROL TOBRIN_SIM_READ_DELAY_US
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

set +e
TOBRIN_SIM_BAD_SECTORS=3,17-20 TOBRIN_SIM_FLAKY_SECTORS=5:2,9:1 \
    "$wine" "$bin/flashfs.exe" image "$work/demo.img" 2>"$work/err" </dev/null
rc=$?
set -e
[ "$rc" = 1 ] || fail "exit $rc: $(cat "$work/err")"
map=$work/demo.img.map
[ "$(ddrescuelog -b4096 -l- "$map" | tr '\n' ' ')" = "3 17 18 19 20 " ] ||
    fail "bad sectors: $(ddrescuelog -b4096 -l- "$map" | tr '\n' ' ')"
# The image ends where the demo's area does: nothing past it to try.
[ -z "$(ddrescuelog -b4096 -l? "$map")" ] || fail "sectors not tried: $(ddrescuelog -b4096 -l? "$map" | tr '\n' ' ')"
! ddrescuelog -D "$map" || fail "a map with bad sectors is done"
ddrescuelog -t "$map" >"$work/summary"
# The summary read as numbers: its spacing, and whether a size is given in B
# or kB, differ between versions. "NAME BYTES AREAS", the bytes being the
# size times its unit (cut to whole units by ddrescuelog).
summary_line() {
    sed -n "s/^ *$1: *\([0-9.]*\) *\([kMG]*B\) *, *in *\([0-9]*\) *area.*/\1 \2 \3/p" "$work/summary" |
        awk '{ u = $2 == "kB" ? 1000 : $2 == "MB" ? 1000000 : $2 == "GB" ? 1e9 : 1
               printf "%d %d %d\n", $1 * u, u, $3 }'
}
# NAME BYTES AREAS: true when the summary gives that many bytes, to its unit.
has_line() {
    summary_line "$1" | awk -v want="$2" -v areas="$3" \
        '{ ok = $1 <= want && $1 + $2 > want && $3 == areas } END { exit !(NR == 1 && ok) }'
}
# 400 sectors less 5 bad ones rescued, in 3 areas; the 5 bad ones in 2.
has_line rescued $((395 * 4096)) 3 || fail "rescued: $(cat "$work/summary")"
has_line bad-sector $((5 * 4096)) 2 || fail "bad-sector: $(cat "$work/summary")"
grep -Eq 'current status: *finished' "$work/summary" || fail "$(cat "$work/summary")"

# Read back by flashfs.exe itself: the map found beside the image, its bad
# sectors told as unread, never as the 0xFF the image holds there.
"$wine" "$bin/flashfs.exe" ls "$work/demo.img" --json >"$work/ls.json" 2>"$work/err" </dev/null ||
    fail "ls with the map: $(cat "$work/err")"
grep -q "reading the map .*demo.img.map found beside the image" "$work/err" ||
    fail "no note of the map found: $(cat "$work/err")"
unread=$(tr -d '\r' <"$work/ls.json" | sed -n 's/^ *{"sector": \([0-9]*\), "read": "\([a-z-]*\)"},*$/\1 \2/p' | tr '\n' ' ')
[ "$unread" = "3 bad 17 bad 18 bad 19 bad 20 bad " ] || fail "unread sectors in ls --json: $unread"
"$wine" "$bin/flashfs.exe" info "$work/demo.img" --sector 17 >"$work/info" 2>/dev/null </dev/null ||
    fail "info --sector 17 with the map"
grep -q "bytes *bad: every read of it failed" "$work/info" || fail "info --sector 17: $(cat "$work/info")"

# A sound device: the map is done, as the image is the device.
"$wine" "$bin/flashfs.exe" image "$work/demo.img" --force 2>"$work/err" </dev/null ||
    fail "a sound device: $(cat "$work/err")"
ddrescuelog -D "$map" || fail "the map of a sound device is not done: $(cat "$map")"
echo "ddrescuelog and flashfs.exe read the map: bad sectors 3 17-20, and a sound device's map is done"
