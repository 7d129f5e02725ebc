#!/usr/bin/env bash
# Configures the tree with the desktop left out and Qt made unfindable, as on a machine without Qt's
# development packages: the configure must succeed, still offer the engine, its components and the
# server, and reach for none of Qt, zint or xlsxwriter.
set -uo pipefail
source_dir=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

if ! out=$(cmake -S "$source_dir" -B "$build" -G Ninja -DQUENDOR_DESKTOP=OFF -DQUENDOR_TESTS=OFF \
                 -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON 2>&1); then
  echo "FAIL: the server-only configure failed:"
  echo "$out"
  exit 1
fi
failures=0
# Each target has its ordering rule in the generated build file.
has_target() { grep -q "^build cmake_object_order_depends_target_$1:" "$build/build.ninja"; }
for target in qorvan qorvan_components quendor_platform_data qorvan-server; do
  has_target "$target" || { echo "FAIL: no target $target"; failures=$((failures + 1)); }
done
for target in quendor quendor_app quendor_platform; do
  has_target "$target" && { echo "FAIL: desktop target $target is there"; failures=$((failures + 1)); }
done
if grep -qiE '^(Qt6|ZINT|XLSXWRITER)[A-Za-z_]*:' "$build/CMakeCache.txt"; then
  echo "FAIL: the configure looked for a desktop library:"
  grep -iE '^(Qt6|ZINT|XLSXWRITER)[A-Za-z_]*:' "$build/CMakeCache.txt"
  failures=$((failures + 1))
fi
exit $((failures > 0))
