#!/usr/bin/env bash
# The host tools as users get them: `cmake --install` into a prefix, and the
# Debian package from `cpack -G DEB`, held to lintian, installed with dpkg
# into a scratch root (its own database, so the machine's packages are
# untouched), run from there, and removed again.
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
for f in bin/flashfs bin/mkimage share/man/man1/flashfs.1.gz share/man/man1/mkimage.1.gz; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install left out $f"
done
[ -x "$work/prefix/bin/flashfs" ] || fail "flashfs is not executable"

# The package and what it holds.
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/cpack/tobrin-tools_"$version"_*.deb) || fail "no package for version $version"
listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/flashfs ./usr/bin/mkimage ./usr/share/man/man1/flashfs.1.gz \
         ./usr/share/man/man1/mkimage.1.gz ./usr/share/doc/tobrin-tools/copyright \
         ./usr/share/doc/tobrin-tools/changelog.gz ./usr/share/lintian/overrides/tobrin-tools; do
    grep -q " $f\$" <<<"$listing" || fail "the package lacks $f"
done

# Debian's checks: no error and no warning but the placeholder mail address,
# which the package's own override names (lintian then prints it as "O:").
# An override that no longer matches is a fault too. Informational tags
# (hardening flags, the .comment section) are not held.
command -v lintian >/dev/null || fail "lintian is missing (scripts/lib/setup.sh installs it)"
lintian --fail-on none -L '>=info' --show-overrides "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.err" >&2; fail "lintian did not run"; }
bad=$(grep -E '^[EW]: |unused-override|mismatched-override' "$work/lintian.txt" || true)
[ -z "$bad" ] || { cat "$work/lintian.txt" >&2; fail "lintian: $(wc -l <<<"$bad") tags beyond the override"; }
grep -q '^O: tobrin-tools: bogus-mail-host ' "$work/lintian.txt" ||
    { cat "$work/lintian.txt" >&2; fail "lintian did not use the package's override"; }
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
head=$(zcat "$root/usr/share/doc/tobrin-tools/changelog.gz" | head -n 1)
[ "$head" = "tobrin-tools ($version) unstable; urgency=medium" ] ||
    fail "the package's changelog begins '$head'"
for page in flashfs mkimage; do
    MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 | grep -q '^NAME' ||
        fail "the installed $page man page does not render"
done
dpkg_root -r tobrin-tools >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
[ ! -e "$root/usr/bin/flashfs" ] || fail "dpkg -r left flashfs behind"
for f in usr/share/man/man1/flashfs.1.gz usr/share/man/man1/mkimage.1.gz usr/share/doc/tobrin-tools/copyright; do
    [ ! -e "$root/$f" ] || fail "dpkg -r left $f behind"
done
echo "package_test: $(basename "$deb") installs, runs and goes"
