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
grep -q 'rescued:    1617 kB,  in      3 area(s)' "$work/summary" || fail "$(cat "$work/summary")"
grep -q 'bad-sector:    20480 B,  in      2 area(s)' "$work/summary" || fail "$(cat "$work/summary")"
grep -q 'current status: finished' "$work/summary" || fail "$(cat "$work/summary")"

# A sound device: the map is done, as the image is the device.
"$wine" "$bin/flashfs.exe" image "$work/demo.img" --force 2>"$work/err" </dev/null ||
    fail "a sound device: $(cat "$work/err")"
ddrescuelog -D "$map" || fail "the map of a sound device is not done: $(cat "$map")"
echo "ddrescuelog reads the map: bad sectors 3 17-20, and a sound device's map is done"
