#!/bin/sh
# run_golden.sh QSQL NAME: runs qsql on a fresh database folder with golden/NAME.sql (and the
# arguments in golden/NAME.args, when present) and compares its output with golden/NAME.out. In the
# output the folder's path reads $DB and every execution time 0.
set -eu
qsql=$1
name=$2
here=$(dirname "$0")/golden
dir=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$dir" "$out"' EXIT
args=""
if [ -f "$here/$name.args" ]; then
  args=$(cat "$here/$name.args")
fi
# shellcheck disable=SC2086
"$qsql" "$dir" $args -f "$here/$name.sql" >"$out" 2>&1 || true
sed -e "s#$dir#\$DB#g" -e 's/rows affected in [0-9.,]* seconds/rows affected in 0 seconds/' "$out" |
  diff -u "$here/$name.out" -
