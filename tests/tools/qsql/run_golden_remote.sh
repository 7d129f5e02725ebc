#!/bin/bash
# run_golden_remote.sh QSQL SERVER NAME: as run_golden.sh, but the script runs through a real database
# server on loopback (qsql --remote, with the server's own password file), in a database whose folder
# is fresh. The output must equal the
# local run's expected file: the server folder's path reads $DB as the local one does, and the
# database's name (which the server's messages give where a local run gives its folder) reads $DB too.
# A script with a NAME.remote.out is compared with that file instead: it differs from the local one only
# in the lines of statements that name a table by a path, which a remote session may not do (the
# server refuses such a name when it parses the statement, where a local run refuses the path itself).
set -eu
qsql=$1
server=$2
name=$3
here=$(dirname "$0")/golden
dir=$(mktemp -d)
out=$(mktemp)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir" "$out"
}
trap cleanup EXIT
db="$dir/db"
mkdir -p "$db" "$dir/tmp"
printf 'admin_password=golden-admin\nconfig_password=golden-config\nuser_password=golden-user\nencryption_password=golden-key\n' \
  >"$dir/secrets"
chmod 600 "$dir/secrets"
"$server" --main-port 0 --admin-port 0 --password-file "$dir/secrets" --config "$dir/dbsrvr" \
  --log "$dir/setup.log" --temp-dir "$dir/tmp" \
  --add-database "QSQLGOLDEN=$db" --add-user golden --grant "QSQLGOLDEN=golden:all" >/dev/null 2>&1
started=""
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  "$server" --main-port "$port" --admin-port 0 --password-file "$dir/secrets" --config "$dir/dbsrvr" \
    --log "$dir/server.log" --temp-dir "$dir/tmp" >"$dir/console.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 250); do
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      started=yes
      break
    fi
    sleep 0.02
  done
  if [ -n "$started" ]; then
    break
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
done
if [ -z "$started" ]; then
  echo "the server did not start" >&2
  cat "$dir/console.out" >&2 || true
  exit 1
fi
expected="$here/$name.out"
if [ -f "$here/$name.remote.out" ]; then
  expected="$here/$name.remote.out"
fi
args=""
if [ -f "$here/$name.args" ]; then
  args=$(cat "$here/$name.args")
fi
# shellcheck disable=SC2086
"$qsql" --remote "127.0.0.1:$port" golden QSQLGOLDEN --password-file "$dir/secrets" $args -f "$here/$name.sql" \
  >"$out" 2>&1 || true
sed -e "s#$db/#\$DB/#g" -e "s#$db#\$DB#g" -e 's/QSQLGOLDEN/$DB/g' \
  -e 's/rows affected in [0-9.,]* seconds/rows affected in 0 seconds/' "$out" |
  diff -u "$expected" -
