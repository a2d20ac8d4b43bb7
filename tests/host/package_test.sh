#!/usr/bin/env bash
# The host tools as users get them: `cmake --install` into a prefix, and the
# Debian package from `cpack -G DEB`, installed with dpkg into a scratch root
# (its own database, so the machine's packages are untouched), run from
# there, and removed again.
#
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d /tmp/tobrin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

# cmake --install
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/flashfs bin/mkimage share/man/man1/flashfs.1.gz; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install left out $f"
done
[ -x "$work/prefix/bin/flashfs" ] || fail "flashfs is not executable"

# The package and what it holds.
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/cpack/tobrin-tools_"$version"_*.deb) || fail "no package for version $version"
listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/flashfs ./usr/bin/mkimage ./usr/share/man/man1/flashfs.1.gz; do
    grep -q " $f\$" <<<"$listing" || fail "the package lacks $f"
done
[ "$(dpkg-deb -f "$deb" Package)" = tobrin-tools ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong package version"
grep -q libpng <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends lacks libpng"

# dpkg -i into a scratch root with an empty database of its own.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() {
    # Dependencies live on the machine, not in the scratch database.
    dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@"
}
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg_root -s tobrin-tools | grep -q '^Status: install ok installed' || fail "not installed"
out=$("$root/usr/bin/flashfs" --version)
[ "$out" = "flashfs (tobrin) $version" ] || fail "installed flashfs says '$out'"
printf 'sectors 10\nfile 0 "A.TXT" 4 5\n' >"$work/desc.txt"
"$root/usr/bin/mkimage" "$work/desc.txt" "$work/a.img"
"$root/usr/bin/flashfs" ls "$work/a.img" | grep -q 'A.TXT' || fail "installed tools do not work"
MANWIDTH=80 man -l "$root/usr/share/man/man1/flashfs.1.gz" 2>&1 | grep -q '^NAME' ||
    fail "the installed man page does not render"
dpkg_root -r tobrin-tools >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
[ ! -e "$root/usr/bin/flashfs" ] || fail "dpkg -r left flashfs behind"
[ ! -e "$root/usr/share/man/man1/flashfs.1.gz" ] || fail "dpkg -r left the man page behind"
echo "package_test: $(basename "$deb") installs, runs and goes"
