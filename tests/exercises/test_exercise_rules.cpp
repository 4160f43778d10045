// SPDX-License-Identifier: GPL-3.0-or-later
// How a learner's result is judged against a reference answer: both queries
// run on a small SQLite file, their rows are turned into what the grid
// shows, and the two are compared.
#include "support/TestSupport.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/sql/StatementKind.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/rules/ExerciseRules.h"

#include <QTemporaryDir>
#include <QTest>

// Each test function is data-driven. Only compare queries the database, which initTestCase builds
// once and shares through m_db. The other functions call the rule functions on SQL text or on
// results built by hand.
class TestExerciseRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compare_data();
    void compare();
    void textRules_data();
    void textRules();
    void sortColumns_data();
    void sortColumns();
    void sameStatement_data();
    void sameStatement();
    void difference_data();
    void difference();

private:
    // Members are destroyed in reverse order, so this directory outlives m_db, which uses the file
    // inside it.
    QTemporaryDir m_dir;
    DatabaseConnection m_db;
};

void TestExerciseRules::initTestCase()
{
    const QString path = m_dir.filePath(QStringLiteral("rules.mdb"));
    // t's score and note columns hold a number, a fraction, NULL, the empty text and a text, which
    // the NULL rows of compare_data rely on. In u, ids 1 and 2 tie at v = 10 for the tie rows.
    QVERIFY(TestDb::exec(path,
                         QStringLiteral("CREATE TABLE t (id INTEGER, name VARCHAR(10), score REAL, note VARCHAR(10));"
                                        "INSERT INTO t VALUES (1, '甲', 3, NULL);"
                                        "INSERT INTO t VALUES (2, '乙', 4.5, '');"
                                        "INSERT INTO t VALUES (3, '丙', NULL, 'x');"
                                        "CREATE TABLE u (id INTEGER, v INTEGER);"
                                        "INSERT INTO u VALUES (1, 10), (2, 10), (3, 5);")));
    // A failed check in initTestCase stops the whole test, so no compare row runs without a
    // connection.
    QVERIFY(m_db.connectAccess(path, QString()));
}

void TestExerciseRules::compare_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("verdict");
    // Every expected verdict is either this text or a sentence about the first difference found,
    // and compare checks the solved flag by equality with it.
    const QString done = ExerciseRules::solvedText();

    // When the answer has no ORDER BY, rows may come in any order, so a reversal still solves it.
    // Once the answer sorts, the same reversal differs from row 1.
    QTest::newRow("other row order, answer without ORDER BY") << "SELECT id, name FROM t ORDER BY id DESC"
                                                              << "SELECT id, name FROM t" << done;
    QTest::newRow("other row order, answer with ORDER BY") << "SELECT id, name FROM t ORDER BY id DESC"
                                                           << "SELECT id, name FROM t ORDER BY id"
                                                           << "行的顺序不同（从第 1 行起）";
    QTest::newRow("same order, answer with ORDER BY") << "SELECT id, name FROM t WHERE id > 0 ORDER BY 1"
                                                      << "SELECT id, name FROM t ORDER BY id" << done;
    // Mine gives (3,5),(2,10),(1,10) and the answer's sort on v allows (3,5),(1,10),(2,10). It
    // passes because sortColumns finds v as a plain column, so rows with equal keys may trade
    // places.
    QTest::newRow("ties in any order when the answer sorts on a column") << "SELECT id, v FROM u ORDER BY v, id DESC"
                                                                         << "SELECT id, v FROM u ORDER BY v" << done;
    QTest::newRow("ties in any order, sorted on a column number") << "SELECT id, v FROM u ORDER BY v, id DESC"
                                                                  << "SELECT u.id, u.v FROM u ORDER BY 2 ASC" << done;
    QTest::newRow("ties in any order, sorted on table.column") << "SELECT id, v AS w FROM u ORDER BY v, id DESC"
                                                               << "SELECT u.id, u.v FROM u ORDER BY u.v" << done;
    QTest::newRow("sorted the other way") << "SELECT id, v FROM u ORDER BY v DESC"
                                          << "SELECT id, v FROM u ORDER BY v"
                                          << "行的顺序不同（从第 1 行起）";
    // An expression key yields no sort columns, so every position counts. Mine puts id 2 before id
    // 1 at rows 2 and 3, and the first mismatch is row 2.
    QTest::newRow("ties count when the answer sorts on an expression") << "SELECT id, v FROM u ORDER BY v + 0, id DESC"
                                                                       << "SELECT id, v FROM u ORDER BY v + 0, id"
                                                                       << "行的顺序不同（从第 2 行起）";
    // hasOrderBy ignores an ORDER BY inside OVER, so the answer is unordered. Each id keeps the
    // same n in both results, since n comes from ordering on id.
    QTest::newRow("a window's ORDER BY does not order the rows")
        << "SELECT id, ROW_NUMBER() OVER (ORDER BY id) AS n FROM t ORDER BY id DESC"
        << "SELECT id, ROW_NUMBER() OVER (ORDER BY id) FROM t" << done;
    // UNION ALL doubles t's three ids to six, three more than the answer's.
    QTest::newRow("extra rows") << "SELECT id FROM t UNION ALL SELECT id FROM t"
                                << "SELECT id FROM t"
                                << "多了 3 行";
    QTest::newRow("a missing row") << "SELECT id FROM t WHERE id < 3"
                                   << "SELECT id FROM t"
                                   << "少了 1 行";
    QTest::newRow("a different value") << "SELECT id, name FROM t"
                                       << "SELECT id, CASE WHEN id = 2 THEN '丁' ELSE name END FROM t"
                                       << "第 2 列的值不同";
    // Each column holds the same values in both results, {1,2,3} and {甲,乙,丙}, but ids 1 and 2 swap
    // names. The verdict therefore speaks of pairing, not of a column.
    QTest::newRow("right values, wrongly paired")
        << "SELECT id, name FROM t"
        << "SELECT id, CASE id WHEN 1 THEN '乙' WHEN 2 THEN '甲' ELSE name END FROM t"
        << "每列的值都对，但行里的值搭配不同";
    // Both results have four rows, but mine's extra 甲 stands where the answer has a second 乙, so
    // column 1's values differ as a collection.
    QTest::newRow("a duplicate in place of another row") << "SELECT name FROM t UNION ALL SELECT '甲'"
                                                         << "SELECT name FROM t UNION ALL SELECT '乙'"
                                                         << "第 1 列的值不同";
    // Column counts are compared first, and that verdict names both counts.
    QTest::newRow("fewer columns") << "SELECT id, name FROM t"
                                   << "SELECT id, name, score FROM t"
                                   << "列数不同：你的 2 列，答案 3 列";
    QTest::newRow("column names do not count") << "SELECT id AS 编号 FROM t"
                                               << "SELECT id AS x FROM t" << done;
    // Both results are 3, 4.5 and NULL, so a NULL in each result counts as a match.
    QTest::newRow("NULL equals NULL") << "SELECT score FROM t"
                                      << "SELECT score FROM t WHERE id IN (1, 2, 3)" << done;
    // Mine's note column is NULL, '' and 'x', while the answer's is '', '' and 'x', so row 1
    // differs.
    QTest::newRow("NULL is not the empty text") << "SELECT note FROM t"
                                                << "SELECT COALESCE(note, '') FROM t"
                                                << "第 1 列的值不同";
    QTest::newRow("NULL is not 0") << "SELECT score FROM t"
                                   << "SELECT COALESCE(score, 0) FROM t"
                                   << "第 1 列的值不同";
    // Both sides pass through ExerciseChecker::shown, so values are compared as the grid shows
    // them.
    QTest::newRow("3 and 3.0 show alike") << "SELECT 3 AS n"
                                          << "SELECT 3.0 AS n" << done;
    // 4.5 and 4.499999 agree to two decimal places, while 2.5 and 2.51 do not.
    QTest::newRow("numbers equal to two places") << "SELECT 4.5"
                                                 << "SELECT 4.499999" << done;
    QTest::newRow("numbers that differ in the second place") << "SELECT 2.5"
                                                             << "SELECT 2.51"
                                                             << "第 1 列的值不同";
    // The text '3.0' is not taken as the number 3.
    QTest::newRow("a number's text is not the number") << "SELECT '3.0'"
                                                       << "SELECT 3"
                                                       << "第 1 列的值不同";
    // Two empty one-column results count as solved. In the last row, empty results still differ by
    // column count.
    QTest::newRow("both empty") << "SELECT id FROM t WHERE id > 9"
                                << "SELECT id FROM t WHERE id < 0" << done;
    QTest::newRow("empty where the answer has rows") << "SELECT id FROM t WHERE id > 9"
                                                     << "SELECT id FROM t"
                                                     << "少了 3 行";
    QTest::newRow("empty, other column count") << "SELECT id, name FROM t WHERE id > 9"
                                               << "SELECT id FROM t WHERE id > 9"
                                               << "列数不同：你的 2 列，答案 1 列";
}

void TestExerciseRules::compare()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(QString, verdict);
    // The answer's result b supplies the column names that sortColumns matches against.
    RecordSet a;
    RecordSet b;
    a.bindConnection(&m_db);
    b.bindConnection(&m_db);
    QVERIFY(a.open(mine, 1));
    QVERIFY(b.open(answer, 1));
    QStringList names;
    for (int f = 0; f < b.fieldCount(); ++f)
        names.append(b.fieldName(f));
    QList<int> sortColumns;
    // The return value is ignored here, and an empty list means the answer sorts on no plain
    // column.
    ExerciseRules::sortColumns(answer, names, sortColumns);
    // hasOrderBy decides whether row order counts at all; sortColumns tells which keys let tied
    // rows be reordered.
    const ExerciseRules::Verdict v = ExerciseRules::compare(ExerciseChecker::shown(a), ExerciseChecker::shown(b),
                                                            ExerciseRules::hasOrderBy(answer), sortColumns);
    QCOMPARE(v.text, verdict);
    // The solved flag must agree with the text: true only for the solved sentence.
    QCOMPARE(v.solved, verdict == ExerciseRules::solvedText());
}

void TestExerciseRules::textRules_data()
{
    // ordered holds only for an ORDER BY of the outermost query outside comments, strings, windows
    // and subqueries. readOnly holds only for one reading statement.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("plain query") << "SELECT * FROM t" << false << true;
    QTest::newRow("ORDER BY") << "select * from t order by 1" << true << true;
    QTest::newRow("ORDER BY in a comment") << "SELECT a FROM t -- ORDER BY a" << false << true;
    QTest::newRow("ORDER BY in a block comment") << "SELECT a /* ORDER BY a */ FROM t" << false << true;
    QTest::newRow("ORDER BY in a string") << "SELECT 'ORDER BY' FROM t" << false << true;
    QTest::newRow("ORDER BY of a window") << "SELECT RANK() OVER (ORDER BY a) FROM t" << false << true;
    QTest::newRow("ORDER BY of a subquery") << "SELECT * FROM (SELECT a FROM t ORDER BY a LIMIT 3) x" << false << true;
    QTest::newRow("WITH, then ORDER BY") << "WITH c AS (SELECT 1 AS a) SELECT a FROM c ORDER BY a" << true << true;
    QTest::newRow("comment before the query") << "-- 注释\r\nSELECT 1" << false << true;
    QTest::newRow("one closing semicolon") << "SELECT 1;" << false << true;
    QTest::newRow("a table function named pragma_") << "SELECT * FROM pragma_table_info('t')" << false << true;
    QTest::newRow("a write word in a string") << "SELECT '; DROP TABLE t' AS x" << false << true;
    QTest::newRow("a write word as a quoted name") << "SELECT \"delete\", [update] FROM t" << false << true;
    QTest::newRow("DELETE") << "DELETE FROM t" << false << false;
    // SELECT INTO creates a table, so it does not count as read-only.
    QTest::newRow("SELECT INTO") << "SELECT * INTO t2 FROM t" << false << false;
    // A lone closing semicolon is accepted, but any second statement is not.
    QTest::newRow("a second statement") << "SELECT 1; DROP TABLE t" << false << false;
    QTest::newRow("WITH, then DELETE") << "WITH d AS (SELECT 1 AS a) DELETE FROM t" << false << false;
    QTest::newRow("PRAGMA") << "PRAGMA table_info(t)" << false << false;
    QTest::newRow("EXEC") << "EXEC sp_rename 'a', 'b'" << false << false;
    // Empty text, an unclosed block comment and an unclosed string are all judged not read-only.
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("an open block comment hides a statement")
        << "SELECT 1 /* ORDER BY 1\n;DELETE FROM t" << false << false;
    QTest::newRow("an open string") << "SELECT 'abc" << false << false;
}

void TestExerciseRules::textRules()
{
    QFETCH(QString, sql);
    QFETCH(bool, ordered);
    QFETCH(bool, readOnly);
    QCOMPARE(ExerciseRules::hasOrderBy(sql), ordered);
    // Both checks run under SQLite's dialect, and the next line checks that readAnswer agrees with
    // them.
    QCOMPARE(StatementKind::isSingleReadOnlySelect(sql, SqlDialect::Sqlite), readOnly);
    // The check reads an answer once and must judge it the same way.
    QCOMPARE(ExerciseRules::readAnswer(sql).readOnly, readOnly);
}

void TestExerciseRules::sortColumns_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");  // the result's column names
    // Indexes are zero-based and in key order. For ORDER BY c DESC, A over a, b, c the list is
    // {2,0}: the direction is dropped and A matches a regardless of letter case.
    QTest::addColumn<QList<int>>("columns"); // empty: not sorted on plain columns
    const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
    const QList<int> none;
    QTest::newRow("no ORDER BY") << "SELECT a, b FROM t" << ab << none;
    QTest::newRow("names and directions")
        << "SELECT a, b, c FROM t ORDER BY c DESC, A" << QStringList{"a", "b", "c"} << QList<int>{2, 0};
    QTest::newRow("numbers, then LIMIT") << "SELECT a, b FROM t ORDER BY 2, 1 LIMIT 3" << ab << QList<int>{1, 0};
    // A table prefix and NULLS LAST are stripped, so t.b over a, b gives {1}.
    QTest::newRow("table.column and NULLS LAST")
        << "SELECT t.a, t.b FROM t ORDER BY t.b NULLS LAST" << ab << QList<int>{1};
    // After UNION, the key is matched against the result's names, here the alias 名称 at index 0.
    QTest::newRow("an alias after UNION") << "SELECT a AS 名称, b FROM t UNION SELECT c, d FROM s ORDER BY 名称"
                                          << QStringList{"名称", "b"} << QList<int>{0};
    QTest::newRow("an expression") << "SELECT a, b FROM t ORDER BY a + b" << ab << none;
    QTest::newRow("a column not in the result") << "SELECT a, b FROM t ORDER BY c" << ab << none;
    QTest::newRow("a number past the columns") << "SELECT a, b FROM t ORDER BY 3" << ab << none;
    // b DESC alone would give {1}, but 0 is no column number, so the whole list comes back empty.
    // The result is every key or nothing.
    QTest::newRow("a good item, then a bad one") << "SELECT a, b FROM t ORDER BY b DESC, 0" << ab << none;
    QTest::newRow("only a window's ORDER BY") << "SELECT a, RANK() OVER (ORDER BY a) AS b FROM t" << ab << none;
}

void TestExerciseRules::sortColumns()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, columns);
    QList<int> found;
    // The return value is true exactly when some plain columns were found.
    QCOMPARE(ExerciseRules::sortColumns(sql, names, found), !columns.isEmpty());
    QCOMPARE(found, columns);
}

void TestExerciseRules::sameStatement_data()
{
    // Line ends, repeated blanks, a trailing newline and a closing semicolon do not count; letter
    // case and any other text do.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("line ends and blanks") << "SELECT *\r\nFROM  t"
                                          << "SELECT * FROM t\n"
                                          << true;
    QTest::newRow("a closing semicolon") << "SELECT * FROM t;"
                                         << "SELECT * FROM t" << true;
    QTest::newRow("another column") << "SELECT a FROM t"
                                    << "SELECT b FROM t" << false;
    QTest::newRow("case counts") << "select * from t"
                                 << "SELECT * FROM t" << false;
}

void TestExerciseRules::sameStatement()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(ExerciseChecker::sameStatement(a, b), same);
}

// Which rows differ, for the window 与答案对比: rows written as "a,b" (~ for
// NULL); the indexes of the answer's missing rows, the learner's extra ones
// and, ordered, the places that differ.
void TestExerciseRules::difference_data()
{
    // The expected text is filled from space-joined index lists, so an empty list leaves two
    // spaces in a row.
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QString>("expected");
    // Unordered, rows match as a collection, so swapped rows give no differences at all.
    QTest::newRow("same rows, other order")
        << QStringList{"1,a", "2,b"} << QStringList{"2,b", "1,a"} << false << "missing  extra  misplaced ";
    // Ordered, rows 0 and 1 are swapped, so both are misplaced while row 2 matches.
    QTest::newRow("ordered: other order") << QStringList{"1,a", "2,b", "3,c"} << QStringList{"2,b", "1,a", "3,c"}
                                          << true << "missing  extra  misplaced 0 1";
    // Mine's second "1,a" has no partner in the answer, so it is extra at index 1.
    QTest::newRow("a duplicate too many")
        << QStringList{"1,a", "1,a", "2,b"} << QStringList{"1,a", "2,b"} << false << "missing  extra 1 misplaced ";
    // The answer's row 1, "2,b", is missing and mine's row 1, "9,z", is extra; row 0 matches.
    QTest::newRow("one for another") << QStringList{"1,a", "9,z"} << QStringList{"1,a", "2,b"} << false
                                     << "missing 1 extra 1 misplaced ";
    // NULL equals only NULL, never the empty text.
    QTest::newRow("NULL is not empty") << QStringList{"1,"} << QStringList{"1,~"} << false
                                       << "missing 0 extra 0 misplaced ";
    QTest::newRow("NULL matches NULL") << QStringList{"1,~"} << QStringList{"1,~"} << true
                                       << "missing  extra  misplaced ";
}

void TestExerciseRules::difference()
{
    QFETCH(QStringList, mine);
    QFETCH(QStringList, answer);
    QFETCH(bool, ordered);
    QFETCH(QString, expected);
    // Builds a two-column Result from the "a,b" strings. "~" becomes a default-constructed
    // QString, the form a NULL cell takes here.
    const auto result = [](const QStringList &rows) {
        ExerciseRules::Result r;
        r.columns = 2;
        for (const QString &row : rows) {
            QStringList cells = row.split(QLatin1Char(','));
            for (QString &cell : cells)
                if (cell == QStringLiteral("~"))
                    cell = QString();
            r.rows.append(cells);
        }
        return r;
    };
    // Turns an index list into the space-separated numbers used in the expected text.
    const auto list = [](const QList<int> &values) {
        QStringList texts;
        for (int v : values)
            texts.append(QString::number(v));
        return texts.join(QLatin1Char(' '));
    };
    // Mine comes first and the answer second: missing indexes refer to the answer's rows, extra
    // indexes to mine.
    const ExerciseRules::Difference d = ExerciseRules::difference(result(mine), result(answer), ordered);
    QCOMPARE(QStringLiteral("missing %1 extra %2 misplaced %3").arg(list(d.missing), list(d.extra), list(d.misplaced)),
             expected);
}

// No application object is created, which suffices since these tests open no windows.
QTEST_APPLESS_MAIN(TestExerciseRules)
#include "test_exercise_rules.moc"
