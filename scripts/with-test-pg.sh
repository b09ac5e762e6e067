#!/usr/bin/env bash
# Starts a throwaway PostgreSQL server on a free loopback port, runs the given command with
# QUORIN_TEST_PG_HOST/_PORT/_USER/_PASSWORD and _LOG (the server's log file) set, and stops the
# server again whatever the outcome.
set -euo pipefail
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
PGDIR=$(mktemp -d /tmp/quorin-pg.XXXXXX)
PGPASS=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
PORT=$((55432 + RANDOM % 2000))

run_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
chmod 700 "$PGDIR"
printf '%s\n' "$PGPASS" > "$PGDIR/pw"
[ "$(id -u)" -eq 0 ] && chown -R postgres "$PGDIR"
run_pg "$PGBIN/initdb" -D "$PGDIR/data" -U quorin --pwfile="$PGDIR/pw" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >/dev/null
rm -f "$PGDIR/pw"

stop_pg() { run_pg "$PGBIN/pg_ctl" -D "$PGDIR/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$PGDIR"; }
trap stop_pg EXIT
# Another server (a parallel run) may take a port between the look and the start: try the next one.
started=0
for _ in $(seq 1 20); do
  while (echo > /dev/tcp/127.0.0.1/$PORT) 2>/dev/null; do PORT=$((PORT + 1)); done
  if run_pg "$PGBIN/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/log" -w \
    -o "-p $PORT -k $PGDIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start >/dev/null; then
    started=1
    break
  fi
  PORT=$((PORT + 1))
done
if [ "$started" -ne 1 ]; then
  echo "The test PostgreSQL server did not start:" >&2
  cat "$PGDIR/log" >&2 || true
  exit 1
fi

# The server's log, for tests that check what reaches it.
export QUORIN_TEST_PG_HOST=127.0.0.1 QUORIN_TEST_PG_PORT=$PORT QUORIN_TEST_PG_USER=quorin QUORIN_TEST_PG_PASSWORD=$PGPASS \
  QUORIN_TEST_PG_LOG="$PGDIR/log"
set +e
"$@"
status=$?
# A failed run keeps the server's log beside it (the server's folder goes with the server).
if [ "$status" -ne 0 ] && [ -f "$PGDIR/log" ]; then
  cp "$PGDIR/log" "$PWD/test-pg-server.log" 2>/dev/null \
    && echo "The test PostgreSQL server's log is kept in $PWD/test-pg-server.log" >&2
fi
exit $status
