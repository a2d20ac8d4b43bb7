#!/usr/bin/env bash
# docs/mkimage.1 against the image builder: the page names the project's
# version and every directive the builder takes, and man renders it without
# a warning from groff.
#
#   mkimage_man_test.sh MAN_PAGE IMAGE_BUILDER_CPP VERSION
set -euo pipefail
page=$1
builder=$2
version=$3
fail() { echo "mkimage_man_test: $*" >&2; exit 1; }

head -n 1 "$page" | grep -q "^\.TH MKIMAGE 1 \"[0-9-]*\" \"tobrin $version\" " ||
    fail "the page's .TH does not name tobrin $version"
# The builder's directives are the words Apply compares the line's first to.
directives=$(grep -o 'op == "[a-z]*"' "$builder" | sed 's/.*"\(.*\)"/\1/' | sort -u)
[ "$(wc -l <<<"$directives")" -ge 5 ] || fail "found too few directives in $builder"
for d in $directives; do
    grep -q "^\.BI $d \"" "$page" || fail "the page has no entry for the directive '$d'"
done
warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man failed: $warnings"
[ -z "$warnings" ] || fail "man warns: $warnings"
echo "mkimage_man_test: $(wc -w <<<"$directives") directives described, no warnings"
