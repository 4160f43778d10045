#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The server the SQL Server tests talk to: a private PostgreSQL cluster on
# 127.0.0.1 (the stand-in that gives statements their meaning) with a test
# server in front of it that speaks SQL Server's protocol, TDS 7.4
# (tds/tds_server.py and its tds_*.py modules beside it). The tests reach it through
# FreeTDS's ODBC driver, registered as "SQL Server" as scripts/setup_odbc.sh
# registers it for users, with the server given as users give it:
# ip=127.0.0.1,<port> in config.ini.
#
# Sourced by test.sh:   start_test_server DIR [SERVER_DB]; ...; stop_test_server
# By hand, for ctest:   eval "$(tests/support/test_server.sh start build-x/test-server)"
#                       tests/support/test_server.sh stop build-x/test-server
# (DIR's parent is a build folder: build-tests/ after ./test.sh, build/ after ./run.sh.)
#
# start_test_server exports what the tests read:
#   QORVEX_TEST_SERVER   server address for config.ini (tests skip when unset)
#   QORVEX_TDS_PORT      the TDS test server's port
#   QORVEX_TEST_FIXTURE  SQL that resets mstest to the generated rows (psql script)
#   QORVEX_TEST_PSQL     the psql to run it with
#   PGHOST, PGPORT       the cluster's address, for psql behind the program's back
#   ODBCSYSINI, ODBCINSTINI  the private driver list ("SQL Server" is FreeTDS)
# mstest's tables and rows come from SERVER_DB (default:
# DIR/../generated/mstest.sqlite), the SQLite file the course tools write
# beside data/mstest.sql with what that script puts in mstest: the practice
# tables and rows of the local file, and the SQL Server catalogue (sql信息表,
# T-SQL texts) and answers (sql练习表). So the server holds what a teacher's
# SQL Server holds after running the script.
# The cluster, its logs, the fixture and the driver list live in DIR (or, when
# the postgres user cannot reach DIR, in the folder that DIR/location names).
# The TDS server stops with the cluster (stop_test_server), and by itself two
# minutes after the cluster is gone.
# A stop and a start of the same DIR keep the server's data (mstest as it
# was left: tables, rows, logins, learners' schemas) and its TDS port (kept
# in DIR, or given: start's third argument, or QORVEX_TEST_SERVER_PORT);
# remove DIR for a server made anew.

qorvex_ts_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
QORVEX_TS_DIR=
QORVEX_TS_BIN=
QORVEX_TS_AS=()

# The PostgreSQL type closest to what the course's SQL Server script
# (data/mstest.sql) declares for a column type of the practice database:
# int, float, money, decimal, datetime, bit, nvarchar, nvarchar(max) and
# varbinary(max) there; the domain sys.money (numeric(19,4), see
# pg_fixture.sql) stands in for money, which the TDS server sends as money,
# timestamp(3) for datetime, text for nvarchar(max).
# The answer goes to REPLY (no subshell per column).
qorvex_ts_pg_type() {
    local t=${1^^} size
    t=${t// /}
    size=
    [[ "$t" == *\(* ]] && size="(${t#*\(}"
    case "${t%%\(*}" in
        INTEGER | INT | LONG | COUNTER | AUTOINCREMENT) REPLY=integer ;;
        SMALLINT | TINYINT | BYTE | SHORT) REPLY=smallint ;;
        BIGINT) REPLY=bigint ;;
        REAL | FLOAT | DOUBLE | DOUBLEPRECISION) REPLY='double precision' ;;
        SINGLE) REPLY=real ;;
        MONEY | CURRENCY | SMALLMONEY) REPLY='sys.money' ;;
        NUMERIC | DECIMAL) REPLY="numeric${size:-(18,4)}" ;;
        DATE | DATETIME | SMALLDATETIME | TIMESTAMP | TIME) REPLY='timestamp(3)' ;;
        BIT | BOOLEAN | YESNO | LOGICAL) REPLY=boolean ;;
        CHAR | NCHAR | VARCHAR | NVARCHAR) REPLY="varchar${size:-(255)}" ;;
        MEMO | TEXT | NTEXT | LONGTEXT | LONGCHAR | CLOB) REPLY=text ;;
        LONGBINARY | BLOB | IMAGE | OLEOBJECT | VARBINARY | BINARY) REPLY=bytea ;;
        *) REPLY=text ;;
    esac
}

# Writes to OUT a psql script that empties mstest (the shared schema dbo,
# the learners' schemas and logins a test made) and fills it with the
# compatibility objects (schema sys, pg_fixture.sql) and every table of the
# SQLite file DB in schema dbo, with its rows, in the file's order. Two runs of sqlite3: one reads the
# columns of every table, the other prints the table part of the script.
qorvex_ts_write_fixture() {
    local db=$1 out=$2
    local table name type notnull pk columns previous='' script='' cols=() exprs=() key=()
    columns=$(sqlite3 -batch -separator $'\t' "$db" \
        "SELECT m.name, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_master AS m, pragma_table_info(m.name) AS p
          WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.rowid, p.cid") || return 1
    while IFS=$'\t' read -r table name type notnull pk; do
        if [ "$table" != "$previous" ]; then
            qorvex_ts_table_script
            previous=$table cols=() exprs=() key=()
        fi
        qorvex_ts_pg_type "$type"
        cols+=("$name $REPLY$([ "$notnull" = 1 ] && echo ' NOT NULL')")
        [ "$pk" -gt 0 ] 2>/dev/null && key+=("$name")
        case "$REPLY" in
            bytea) exprs+=("CASE WHEN \"$name\" IS NULL THEN 'NULL' ELSE '''\\x' || hex(\"$name\") || '''' END") ;;
            boolean) exprs+=("CASE WHEN \"$name\" IS NULL THEN 'NULL' WHEN \"$name\" THEN 'true' ELSE 'false' END") ;;
            *) exprs+=("CASE WHEN \"$name\" IS NULL THEN 'NULL' ELSE quote(CAST(\"$name\" AS TEXT)) END") ;;
        esac
    done <<<"$columns"
    qorvex_ts_table_script
    [ -n "$script" ] || return 1
    {
        echo '\set ON_ERROR_STOP on'
        echo 'SET client_min_messages = warning;'
        cat "$qorvex_ts_here/tds/pg_reset.sql"
        cat "$qorvex_ts_here/tds/pg_fixture.sql"
        echo 'BEGIN;'
        sqlite3 -batch -noheader "$db" "$script" || return 1
        qorvex_ts_foreign_keys "$db" || return 1
        # The file's own indexes (the catalogue's unique place of an item).
        sqlite3 -batch -noheader "$db" "SELECT sql || ';' FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL" || return 1
        # The attempts table's defaults, checks, view and rights, when the file has the table.
        if [ -n "$(sqlite3 -batch -noheader "$db" "SELECT 1 FROM sqlite_master WHERE name = '练习记录'")" ]; then
            cat "$qorvex_ts_here/tds/pg_attempts.sql"
        fi
        # The assignments' keys, views, answer procedure and rights, when the file has their tables.
        if [ -n "$(sqlite3 -batch -noheader "$db" "SELECT 1 FROM sqlite_master WHERE name = '作业'")" ]; then
            cat "$qorvex_ts_here/tds/pg_assignments.sql"
        fi
        echo 'COMMIT;'
    } >"$out"
}

# For qorvex_ts_write_fixture: prints the foreign keys of the SQLite file DB
# as ALTER TABLE statements, added after every row is in. Each is named as
# data/mstest.sql names it, FK_<table>_<columns>, so the catalogue views
# (information_schema) of both servers report the same constraints.
qorvex_ts_foreign_keys() {
    sqlite3 -batch -noheader "$1" "
        SELECT 'ALTER TABLE ' || name || ' ADD CONSTRAINT \"FK_' || name || '_' || group_concat(\"from\", '_')
               || '\" FOREIGN KEY (' || group_concat(\"from\", ', ') || ') REFERENCES ' || target
               || ' (' || group_concat(\"to\", ', ') || ');'
          FROM (SELECT m.rowid AS r, m.name, f.id, f.seq, f.\"table\" AS target, f.\"from\", f.\"to\"
                  FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f
                 WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.rowid, f.id, f.seq)
         GROUP BY r, id ORDER BY r, id;"
}

# For qorvex_ts_write_fixture: appends to its sqlite3 script the statements
# that print the CREATE TABLE and the INSERTs of the table just read.
qorvex_ts_table_script() {
    [ -n "$previous" ] || return 0
    local joined=${cols[0]} c create
    for c in "${cols[@]:1}"; do joined+=$',\n    '"$c"; done
    [ ${#key[@]} -gt 0 ] && joined+=$',\n    '"PRIMARY KEY ($(IFS=,; echo "${key[*]}"))"
    create=$(printf 'CREATE TABLE %s (\n    %s\n);' "$previous" "$joined")
    script+="SELECT '${create//\'/\'\'}';"$'\n'
    script+="SELECT 'INSERT INTO $previous VALUES (' || ${exprs[0]}"
    for c in "${exprs[@]:1}"; do script+=" || ',' || $c"; done
    script+=" || ');' FROM \"${previous//\"/\"\"}\" ORDER BY rowid;"$'\n'
}

qorvex_ts_port_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

qorvex_ts_run() {
    "${QORVEX_TS_AS[@]}" "$@"
}

start_test_server() {
    local dir=${1:?usage: start_test_server DIR [SERVER_DB] [PORT]}
    mkdir -p "$dir" || return 1
    dir=$(cd "$dir" && pwd)
    local server_db=${2:-$(dirname "$dir")/generated/mstest.sqlite}
    local tds_port_given=${3:-${QORVEX_TEST_SERVER_PORT:-}}
    if [ ! -f "$server_db" ]; then
        echo "test server: no $server_db: DIR must lie in a build folder where the target qorvex_database" \
            "was built (./run.sh builds build/, ./test.sh build-tests/)" >&2
        return 1
    fi
    QORVEX_TS_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    local odbc_driver
    odbc_driver=$(ls /usr/lib/*/odbc/libtdsodbc.so /usr/lib/odbc/libtdsodbc.so 2>/dev/null | head -n 1)
    if [ ! -x "$QORVEX_TS_BIN/initdb" ] || [ -z "$odbc_driver" ] || ! /usr/bin/python3 -c 'import psycopg2' 2>/dev/null; then
        echo "test server: PostgreSQL, python3-psycopg2 or FreeTDS's ODBC driver is not installed" \
            "(scripts/setup.sh bench installs them)" >&2
        return 1
    fi

    # A server still running from an earlier start is stopped; its cluster
    # stays. A cluster whose set-up finished (the file ready beside it) is
    # started again as it was: mstest keeps its tables, rows, logins and
    # learners' schemas. Any other leftover goes, and the cluster is made anew.
    local old
    for old in "$(cat "$dir/location" 2>/dev/null)" "$dir"; do
        if [ -n "$old" ] && { [ -f "$old/data/postmaster.pid" ] || [ -f "$old/tds.pid" ]; }; then
            QORVEX_TS_DIR=$old
            stop_test_server
        fi
    done
    old=$(cat "$dir/location" 2>/dev/null)
    local keep=
    if [ -n "$old" ] && [ -f "$old/ready" ]; then
        keep=$old
    elif [ -z "$old" ] && [ -f "$dir/ready" ]; then
        keep=$dir
    fi
    QORVEX_TS_AS=()
    [ "$(id -u)" -eq 0 ] && QORVEX_TS_AS=(runuser -u postgres --)
    if [ -z "$keep" ]; then
        [ -n "$old" ] && [ "$old" != "$dir" ] && rm -rf "$old"
        rm -rf "$dir"
        mkdir -p "$dir" || return 1
        # PostgreSQL refuses to run as root: the cluster belongs to the postgres
        # user. When that user cannot reach DIR (a folder under a private home),
        # the server lives in a folder of its own under /tmp, which DIR/location names.
        if [ "$(id -u)" -eq 0 ]; then
            chown postgres: "$dir" || return 1
            if ! qorvex_ts_run test -w "$dir" -a -x "$dir"; then
                local requested=$dir
                dir=$(mktemp -d /tmp/qorvex-test-server.XXXXXX) || return 1
                chown postgres: "$dir" && chmod 755 "$dir" || return 1
                echo "$dir" >"$requested/location"
            fi
        fi
    else
        dir=$keep
    fi

    # The fixture (the script that resets mstest) is written anew at every
    # start, from this build's rows, while the cluster starts.
    qorvex_ts_write_fixture "$server_db" "$dir/mstest_fixture.sql.new" &
    local fixture_job=$!
    if [ -z "$keep" ]; then
        if ! qorvex_ts_run "$QORVEX_TS_BIN/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C \
                --auth-local=trust --auth-host=scram-sha-256 --no-sync >"$dir/initdb.log" 2>&1; then
            echo "test server: initdb failed, see $dir/initdb.log" >&2
            wait "$fixture_job"
            return 1
        fi
        # Throw-away data: no need to wait for the disk (a stop still
        # writes everything out, so a restart finds it).
        cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
    fi

    # The cluster's port: the one it had before when that is free, else the
    # usual port when it is free, else another; psql and the TDS server are told it.
    local port started= kept_port
    kept_port=$(cat "$dir/pg.port" 2>/dev/null)
    for port in $kept_port 5432 $(seq 54321 54340); do
        qorvex_ts_port_free "$port" || continue
        if qorvex_ts_run "$QORVEX_TS_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
                -o "-p $port" start >/dev/null 2>&1; then
            started=1
            break
        fi
    done
    if [ -z "$started" ]; then
        echo "test server: the cluster did not start, see $dir/server.log" >&2
        wait "$fixture_job"
        return 1
    fi
    QORVEX_TS_DIR=$dir
    echo "$port" >"$dir/pg.port"

    if ! wait "$fixture_job"; then
        echo "test server: could not read $server_db" >&2
        stop_test_server
        return 1
    fi
    mv -f "$dir/mstest_fixture.sql.new" "$dir/mstest_fixture.sql"
    cp "$qorvex_ts_here/tds/pg_fixture.sql" "$dir/pg_fixture.sql"
    chmod a+r "$dir/mstest_fixture.sql" "$dir/pg_fixture.sql"
    if [ -n "$keep" ]; then
        # master's built-in objects follow this tree's pg_fixture.sql (master
        # holds nothing else of the tests'); mstest stays as it was, and the
        # tests' reset loads the fixture's objects there.
        if ! qorvex_ts_run psql -X -q -h "$dir" -p "$port" -U postgres -d master >"$dir/setup.log" 2>&1 <<EOF
\set ON_ERROR_STOP on
\connect master sa
SET client_min_messages = warning;
BEGIN;
DROP SCHEMA sys CASCADE;
CREATE SCHEMA sys;
GRANT USAGE ON SCHEMA sys TO PUBLIC;
SET search_path = dbo, sys, pg_catalog;
\i $dir/pg_fixture.sql
COMMIT;
EOF
        then
            echo "test server: reloading master's objects failed, see $dir/setup.log" >&2
            stop_test_server
            return 1
        fi
    elif ! qorvex_ts_run psql -X -q -h "$dir" -p "$port" -U postgres -d postgres >"$dir/setup.log" 2>&1 <<EOF
\set ON_ERROR_STOP on
CREATE ROLE sa LOGIN SUPERUSER PASSWORD 'kzqpw';
CREATE DATABASE mstest OWNER sa;
CREATE DATABASE master OWNER sa;
\connect master sa
SET client_min_messages = warning;
DROP SCHEMA public CASCADE;
CREATE SCHEMA dbo;
CREATE SCHEMA sys;
GRANT USAGE ON SCHEMA sys TO PUBLIC;
ALTER DATABASE master SET search_path = "\$user", dbo, sys, pg_catalog;
SET search_path = dbo, sys, pg_catalog;
\i $dir/pg_fixture.sql
\connect mstest sa
\i $dir/mstest_fixture.sql
EOF
    then
        echo "test server: setting up mstest failed, see $dir/setup.log" >&2
        stop_test_server
        return 1
    fi
    : >"$dir/ready"

    # The TDS server in front of the cluster, on the port given (start's
    # third argument, or QORVEX_TEST_SERVER_PORT), else on the port it had
    # before (kept in tds.port.kept), else on SQL Server's usual port when it
    # is free (then even an ip without a port reaches it), else on any; the
    # port is kept for the next start. A given or kept port that is taken is
    # an error: clients were told that port.
    rm -f "$dir/tds.port"
    local wanted=0 fixed=()
    if [ -n "$tds_port_given" ]; then
        wanted=$tds_port_given fixed=(--fixed-port)
    elif [ -s "$dir/tds.port.kept" ]; then
        wanted=$(cat "$dir/tds.port.kept") fixed=(--fixed-port)
    elif qorvex_ts_port_free 1433; then
        wanted=1433
    fi
    setsid /usr/bin/python3 "$qorvex_ts_here/tds/tds_server.py" --port "$wanted" "${fixed[@]}" \
        --port-file "$dir/tds.port" --pg-host 127.0.0.1 --pg-port "$port" --pg-data "$dir/data" \
        </dev/null >"$dir/tds.log" 2>&1 &
    echo $! >"$dir/tds.pid"
    local tries
    for tries in $(seq 100); do
        [ -s "$dir/tds.port" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/tds.port" ]; then
        echo "test server: the TDS server did not start on port $wanted, see $dir/tds.log" >&2
        stop_test_server
        return 1
    fi
    local tds_port
    tds_port=$(cat "$dir/tds.port")
    echo "$tds_port" >"$dir/tds.port.kept"

    # The system's other drivers stay available; "SQL Server" is FreeTDS,
    # registered with the same entry scripts/setup_odbc.sh writes.
    local system_ini
    system_ini=$(odbcinst -j 2>/dev/null | sed -n 's/^DRIVERS\.*: //p')
    {
        if [ -f "$system_ini" ]; then
            awk '/^\[/ { skip = ($0 == "[SQL Server]") } !skip' "$system_ini"
            echo
        fi
        printf '[SQL Server]\nDescription=FreeTDS for Microsoft SQL Server\nDriver=%s\n' "$odbc_driver"
    } >"$dir/odbcinst.ini"
    : >"$dir/odbc.ini"

    export ODBCSYSINI=$dir ODBCINSTINI=odbcinst.ini
    export PGHOST=127.0.0.1 PGPORT=$port
    export QORVEX_TDS_PORT=$tds_port
    export QORVEX_TEST_SERVER=127.0.0.1,$tds_port
    export QORVEX_TEST_FIXTURE=$dir/mstest_fixture.sql
    export QORVEX_TEST_PSQL
    QORVEX_TEST_PSQL=$(command -v psql)
    return 0
}

# Stops the TDS server and the cluster (fast shutdown: open connections are
# cut). Also right when the tests failed; the folder stays for its logs.
stop_test_server() {
    local mode=${1:-fast}
    [ -n "$QORVEX_TS_DIR" ] || return 0
    if [ -f "$QORVEX_TS_DIR/tds.pid" ]; then
        local pid
        pid=$(cat "$QORVEX_TS_DIR/tds.pid")
        # Only the process this script started: its command line names the server.
        if [ -n "$pid" ] && grep -qa tds_server.py "/proc/$pid/cmdline" 2>/dev/null; then
            kill "$pid" 2>/dev/null
        fi
        rm -f "$QORVEX_TS_DIR/tds.pid"
    fi
    [ -f "$QORVEX_TS_DIR/data/postmaster.pid" ] || return 0
    if [ -z "$QORVEX_TS_BIN" ]; then
        QORVEX_TS_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    fi
    if [ ${#QORVEX_TS_AS[@]} -eq 0 ] && [ "$(id -u)" -eq 0 ]; then
        QORVEX_TS_AS=(runuser -u postgres --)
    fi
    qorvex_ts_run "$QORVEX_TS_BIN/pg_ctl" -D "$QORVEX_TS_DIR/data" -m "$mode" -w -t 30 stop >/dev/null 2>&1
    return 0
}

# Run by hand: print the environment for the caller's shell to eval.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-}" in
        start)
            start_test_server "${2:?usage: $0 start DIR [SERVER_DB] [PORT]}" "${3:-}" "${4:-}" >&2 || exit 1
            for v in ODBCSYSINI ODBCINSTINI PGHOST PGPORT QORVEX_TDS_PORT QORVEX_TEST_SERVER QORVEX_TEST_FIXTURE QORVEX_TEST_PSQL; do
                printf 'export %s=%q\n' "$v" "${!v}"
            done
            ;;
        stop)
            QORVEX_TS_DIR=$(cd "${2:?usage: $0 stop DIR}" && pwd)
            if [ -f "$QORVEX_TS_DIR/location" ]; then
                QORVEX_TS_DIR=$(cat "$QORVEX_TS_DIR/location")
            fi
            stop_test_server
            ;;
        *)
            echo "usage: $0 start DIR [SERVER_DB] [PORT] | stop DIR" >&2
            exit 2
            ;;
    esac
fi
