#!/usr/bin/env bash
# Runs scripts/check-layers on small trees: a clean one passes; a back-include and a Qt include below the
# widgets each fail with the file and line named.
set -uo pipefail
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

expect() { # expect STATUS PATTERN: runs the checker on $tree
  local want=$1 pattern=$2 out status
  out=$("$checker" "$tree" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAIL: wanted status $want and /$pattern/, got $status:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

mkdir -p "$tree/engine/os" "$tree/engine/storage" "$tree/engine/tables" "$tree/platform/data" "$tree/tests/engine/core"
printf '#include "engine/os/os_file.h"\n#include <vector>\n' >"$tree/engine/storage/buffered_file.cpp"
printf '#include "engine/storage/buffered_file.h"\n' >"$tree/engine/tables/record_writer.cpp"
printf '#include "engine/runtime/bcd.h"\n' >"$tree/platform/data/field.cpp"
expect 0 '^$'

printf '// a comment\n#include "engine/tables/data_cursor.h"\n' >"$tree/engine/os/os_event.cpp"
expect 1 '^engine/os/os_event\.cpp:2: .*engine/tables/data_cursor\.h'
rm "$tree/engine/os/os_event.cpp"

printf '#include "engine/tables/data_cursor.h"\n#include <QWidget>\n' >"$tree/tests/engine/core/data_table_test.cpp"
expect 1 '^tests/engine/core/data_table_test\.cpp:2: .*Qt'
rm "$tree/tests/engine/core/data_table_test.cpp"

printf '#include <QString>\n' >"$tree/platform/data/variant.cpp"
expect 1 '^platform/data/variant\.cpp:1: .*Qt'
rm "$tree/platform/data/variant.cpp"

printf '#include "engine/core/data_engine.h"\n' >"$tree/platform/data/dataset.cpp"
expect 1 '^platform/data/dataset\.cpp:1: '

[ "$failures" -eq 0 ] && echo "check-layers: all cases passed"
exit "$failures"
