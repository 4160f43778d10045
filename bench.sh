#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and its benchmark (Release, into build-bench/), then
# prints the figures: the execute path, the start-up, the schema browser's
# table choice, the growth with the result's size and the longest wait of
# the window, each beside the sqlite3 shell producing the same rows (and at
# the end the smallest counterexample's search time and size, and the longest
# wait while 1 MB is pasted into the statement editor); then
# the SQL Server path on a private test server (started here and stopped at
# the end) beside FreeTDS's own tsql; and the teacher's page 班级进度 read
# again over 30 learners × 124 exercises × 10 attempts (on a copy of the local
# file: the same SQL as on the server); a statement of 600 KB on one line
# pasted, typed in, run and shown again; the extra time a right answer's
# check takes on the exercises' suites, locally and on the test server; the
# gradebook export over 300 learners × 124 exercises × 10 attempts on the
# test server; and the suites' own figures. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQORVEX_BENCHMARKS=ON >/dev/null
cmake --build build-bench --target qorvex qorvex_stage bench_qorvex bench_long_statement bench_suite_check bench_gradebook bench_class_page bench_typing -j"$(nproc)" >/dev/null
# No display needed: the windows are drawn off screen unless told otherwise.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

# The SQL Server test server (PostgreSQL behind the TDS test server) with a
# table of 100,000 rows × 8 columns like the local file's generated ones.
# A server folder kept from an earlier run keeps its database as that run
# left it: it is loaded afresh from this tree's fixture first, as the tests'
# reset does, so its tables and functions are this tree's.
# shellcheck disable=SC1091
source tests/support/test_server.sh
if start_test_server "$PWD/build-bench/test-server"; then
    trap stop_test_server EXIT
    if ! PGPASSWORD=kzqpw "$QORVEX_TEST_PSQL" -X -q -v ON_ERROR_STOP=1 -U sa -d mstest -f "$QORVEX_TEST_FIXTURE" >/dev/null \
        || ! PGPASSWORD=kzqpw "$QORVEX_TEST_PSQL" -X -q -v ON_ERROR_STOP=1 -U sa -d mstest >/dev/null <<'SQL'
DROP TABLE IF EXISTS 成绩单_100000;
CREATE TABLE 成绩单_100000 AS
SELECT i AS 编号, ('学生' || i)::varchar(20) AS 姓名, (18 + i % 50)::smallint AS 年龄,
       CASE WHEN i % 11 = 0 THEN NULL ELSE (i % 10007) / 7.0 END::double precision AS 分数,
       (3000 + (i % 7001) * 1.25)::numeric(19, 4)::sys.money AS 工资,
       CASE WHEN i % 13 = 0 THEN NULL ELSE make_date(1950 + i % 60, 1 + i % 12, 1 + i % 28)::timestamp(3) END AS 出生日期,
       (CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN '北京' WHEN 2 THEN '上海' WHEN 3 THEN 'Guangzhou'
          WHEN 4 THEN '深圳' WHEN 5 THEN 'Chengdu' ELSE '杭州' END)::varchar(40) AS 城市,
       CASE WHEN i % 3 = 0 THEN NULL ELSE '第' || i || '号记录的备注：a longer remark about this person, '
          'closer to a real comment field than a single word.' END AS 备注
FROM generate_series(1, 100000) AS i;
SQL
    then
        echo "could not make the SQL Server table; its figures are skipped" >&2
        unset QORVEX_TDS_PORT
    fi
else
    echo "the SQL Server test server did not start; its figures are skipped" >&2
    unset QORVEX_TDS_PORT
fi
build-bench/bench/bench_qorvex --program build-bench
build-bench/bench/bench_long_statement --program build-bench
build-bench/bench/bench_typing --program build-bench --course data/course
build-bench/bench/bench_suite_check --db build-bench/generated/人员信息库.mdb
cmake --build build-bench --target bench_repair -j"$(nproc)" >/dev/null && build-bench/bench/bench_repair --db build-bench/generated/人员信息库.mdb
build-bench/bench/bench_gradebook
build-bench/bench/bench_class_page || true
build-bench/bench/bench_qorvex --sqllogictest-steps "${QORVEX_SQLLOGICTEST:-$PWD/../shared/data/sqllogictest}"
cmake --build build-bench --target bench_suites -j"$(nproc)" >/dev/null && build-bench/bench/bench_suites data/course tests/fixtures/suite_equivalents.tsv data/sqlite/*.sql
cmake --build build-bench --target bench_streaming -j"$(nproc)" >/dev/null && stream_dir="$(mktemp -d)" && build-bench/bench/bench_qorvex --prepare build-bench "$stream_dir/program" >/dev/null && build-bench/bench/bench_streaming "$stream_dir/program"; rm -rf "${stream_dir:-/nonexistent}"
