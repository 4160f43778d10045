// SPDX-License-Identifier: GPL-3.0-or-later
// The edits RepairSearch proposes, without a database: each named edit is
// among them and makes the query expected; the AND of BETWEEN is never
// taken for a conjunct; a condition added beside a top-level OR keeps its
// meaning; strings and comments are never edited inside.
#include "exercises/rules/RepairSearch.h"

#include <QTest>

class TestRepairSearch : public QObject
{
    Q_OBJECT

private slots:
    void proposed_data();
    void proposed();
    void notProposed_data();
    void notProposed();
};

namespace {

/// The query each proposed edit makes, by its words.
QHash<QString, QString> proposals(const QString &mine, const QString &answer, const QStringList &columns = {})
{
    QHash<QString, QString> out;
    for (const RepairSearch::Edit &edit : RepairSearch::singleEdits(mine, answer, SqlDialect::Sqlite, columns))
        out.insert(edit.text, RepairSearch::applied(mine, {edit}));
    return out;
}

} // namespace

void TestRepairSearch::proposed_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("made");
    const QString answer = QStringLiteral("SELECT a FROM t WHERE b = 1 AND c >= 2");
    QTest::newRow("operator") << QStringLiteral("SELECT a FROM t WHERE b = 1 AND c > 2") << answer
                              << QStringLiteral("把 `>` 改成 `>=`")
                              << QStringLiteral("SELECT a FROM t WHERE b = 1 AND c >= 2");
    QTest::newRow("condition added beside OR") << QStringLiteral("SELECT a FROM t WHERE c >= 2 OR c < 0") << answer
                                               << QStringLiteral("在 WHERE 里加上条件 `b = 1`")
                                               << QStringLiteral("SELECT a FROM t WHERE (c >= 2 OR c < 0) AND b = 1");
    QTest::newRow("WHERE added") << QStringLiteral("SELECT a FROM t ORDER BY a") << answer
                                 << QStringLiteral("加上 `WHERE b = 1`")
                                 << QStringLiteral("SELECT a FROM t WHERE b = 1 ORDER BY a");
    QTest::newRow("last conjunct dropped")
        << QStringLiteral("SELECT a FROM t WHERE b = 1 AND c >= 2 AND d = 3") << answer
        << QStringLiteral("去掉条件 `d = 3`") << QStringLiteral("SELECT a FROM t WHERE b = 1 AND c >= 2");
    QTest::newRow("first conjunct dropped")
        << QStringLiteral("SELECT a FROM t WHERE d = 3 AND b = 1") << answer << QStringLiteral("去掉条件 `d = 3`")
        << QStringLiteral("SELECT a FROM t WHERE b = 1");
    QTest::newRow("IS NOT NULL") << QStringLiteral("SELECT a FROM t WHERE b IS NULL") << answer
                                 << QStringLiteral("在 `NULL` 前面加上 `NOT`")
                                 << QStringLiteral("SELECT a FROM t WHERE b IS NOT NULL");
    QTest::newRow("NOT IN") << QStringLiteral("SELECT a FROM t WHERE b NOT IN (1, 2)") << answer
                            << QStringLiteral("去掉 `NOT`") << QStringLiteral("SELECT a FROM t WHERE b IN (1, 2)");
    QTest::newRow("DESC added") << QStringLiteral("SELECT a FROM t ORDER BY a, b LIMIT 3") << answer
                                << QStringLiteral("在 `b` 后面加上 `DESC`")
                                << QStringLiteral("SELECT a FROM t ORDER BY a, b DESC LIMIT 3");
    QTest::newRow("COUNT(DISTINCT)") << QStringLiteral("SELECT COUNT(a) FROM t") << answer
                                     << QStringLiteral("在 `a` 前面加上 `DISTINCT`")
                                     << QStringLiteral("SELECT COUNT(DISTINCT a) FROM t");
    QTest::newRow("answer's constant") << QStringLiteral("SELECT a FROM t WHERE b = 7") << answer
                                       << QStringLiteral("把 `7` 改成 `1`")
                                       << QStringLiteral("SELECT a FROM t WHERE b = 1");
    QTest::newRow("column") << QStringLiteral("SELECT a FROM t WHERE x = 1") << answer
                            << QStringLiteral("把 `x` 改成 `b`") << QStringLiteral("SELECT a FROM t WHERE b = 1");
}

void TestRepairSearch::proposed()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(QString, words);
    QFETCH(QString, made);
    const QHash<QString, QString> found =
        proposals(mine, answer, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")});
    QVERIFY2(found.contains(words), qPrintable(found.keys().join(QStringLiteral(" | "))));
    QCOMPARE(found.value(words), made);
}

void TestRepairSearch::notProposed_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("words");
    QTest::newRow("BETWEEN's AND to OR") << QStringLiteral("SELECT a FROM t WHERE b BETWEEN 1 AND 5")
                                         << QStringLiteral("把 `AND` 改成 `OR`");
    QTest::newRow("BETWEEN's bound as a conjunct")
        << QStringLiteral("SELECT a FROM t WHERE b BETWEEN 1 AND 5") << QStringLiteral("去掉条件 `5`");
    QTest::newRow("inside a string") << QStringLiteral("SELECT a FROM t WHERE b = 'x > 1'")
                                     << QStringLiteral("把 `>` 改成 `>=`");
    QTest::newRow("inside a comment") << QStringLiteral("SELECT a FROM t -- WHERE b > 1\nWHERE b = 2")
                                      << QStringLiteral("把 `>` 改成 `>=`");
}

void TestRepairSearch::notProposed()
{
    QFETCH(QString, mine);
    QFETCH(QString, words);
    QVERIFY(!proposals(mine, QStringLiteral("SELECT a FROM t")).contains(words));
}

QTEST_MAIN(TestRepairSearch)
#include "test_repair_search.moc"
