#!/usr/bin/env bash
# Runs a command inside a pseudo-terminal (script(1)) with its output kept
# in a file and printed afterwards: Wine's console on a terminal draws each
# character with cursor controls, which would make the log unreadable.
# Exits with the command's exit code.
log=$(mktemp)
command=$(printf '%q ' "$@")
script -qefc "$command >$(printf '%q' "$log") 2>&1" /dev/null >/dev/null 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit $rc
