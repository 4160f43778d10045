#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A stop and a start of the test server's folder keep what a class made on it
# and the port its learners' config.ini names: a learner's table made through
# the TDS server is there after the restart, on the same port; a port given
# at start (QORVEX_TEST_SERVER_PORT) is taken, and kept by the next start.
# Usage: test_server_restart.sh BUILD_DIR (its generated/mstest.sqlite is loaded).
# Exits 77 (skipped) where PostgreSQL, psycopg2 or FreeTDS is missing.
set -u
build=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
server_sh=$here/../support/test_server.sh
db=$build/generated/mstest.sqlite

if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || ! command -v tsql >/dev/null \
        || ! /usr/bin/python3 -c 'import psycopg2' 2>/dev/null; then
    echo "skipped: PostgreSQL, psycopg2 or FreeTDS's tsql is not installed"
    exit 77
fi
[ -f "$db" ] || { echo "no $db: build the target qorvex_database first"; exit 1; }

dir=$(mktemp -d "$build/test-server-restart.XXXXXX")
failures=0
cleanup() {
    "$server_sh" stop "$dir" >/dev/null 2>&1
    local location
    location=$(cat "$dir/location" 2>/dev/null)
    [ -n "$location" ] && rm -rf "$location"
    rm -rf "$dir" "$dir.start.log"
}
trap cleanup EXIT

start() {
    local env
    env=$("$server_sh" start "$dir" "$db" 2>"$dir.start.log") || { cat "$dir.start.log"; return 1; }
    eval "$env"
}
stop() {
    "$server_sh" stop "$dir"
}
check() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}
# Runs T-SQL through the TDS server as a login; prints the result rows
# without the line of column names.
tds() {
    printf '%s\ngo\nexit\n' "$3" | tsql -H 127.0.0.1 -p "$QORVEX_TDS_PORT" -U "$1" -P "$2" -D mstest -o q 2>&1 \
        | sed -e 's/[[:space:]]*$//' -e '/^$/d' | tail -n +2
}

start || exit 1
first_port=$QORVEX_TDS_PORT
# A learner of a class, as the class's set-up makes one (through the TDS server, as sa).
tds sa kzqpw "CREATE LOGIN stu01 WITH PASSWORD = 'pw-stu01'
go
CREATE USER stu01 FOR LOGIN stu01 WITH DEFAULT_SCHEMA = stu01
go
EXEC('CREATE SCHEMA stu01 AUTHORIZATION stu01')
go
GRANT SELECT, REFERENCES ON SCHEMA::dbo TO stu01" >/dev/null
tds stu01 pw-stu01 "CREATE TABLE 学员表 (学号 int PRIMARY KEY, 姓名 nvarchar(20))
go
INSERT INTO 学员表 VALUES (1, N'田野')" >/dev/null
check "the learner's table before the restart" "1 田野" "$(tds stu01 pw-stu01 'SELECT 学号, 姓名 FROM 学员表' | tr -s '\t ' ' ')"

stop
start || exit 1
check "the TDS port after the restart" "$first_port" "$QORVEX_TDS_PORT"
check "the learner's table after the restart" "1 田野" "$(tds stu01 pw-stu01 'SELECT 学号, 姓名 FROM 学员表' | tr -s '\t ' ' ')"
check "the learner's default schema after the restart" "stu01" "$(tds stu01 pw-stu01 'SELECT SCHEMA_NAME()')"

# A port given at start replaces the kept one, and is kept in turn.
stop
given=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QORVEX_TEST_SERVER_PORT=$given start || exit 1
check "the given port" "$given" "$QORVEX_TDS_PORT"
stop
start || exit 1
check "the given port kept by the next start" "$given" "$QORVEX_TDS_PORT"
check "the learner's table after two restarts" "1 田野" "$(tds stu01 pw-stu01 'SELECT 学号, 姓名 FROM 学员表' | tr -s '\t ' ' ')"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
