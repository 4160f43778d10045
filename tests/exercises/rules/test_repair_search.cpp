// SPDX-License-Identifier: GPL-3.0-or-later
// The edits RepairSearch proposes, without a database: each named edit is
// among them and makes the query expected; the AND of BETWEEN is never
// taken for a conjunct; a condition added beside a top-level OR keeps its
// meaning; strings and comments are never edited inside; the first hint
// names each edit's clause and kind of mistake and never its place.
#include "exercises/rules/RepairSearch.h"

#include <QTest>

#include <algorithm>

class TestRepairSearch : public QObject
{
    Q_OBJECT

private slots:
    void proposed_data();
    void proposed();
    void notProposed_data();
    void notProposed();
    void direction_data();
    void direction();
    void directionOfTwoEdits();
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

void TestRepairSearch::direction_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    /// The edit, by its words.
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("direction");
    const QString answer = QStringLiteral("SELECT a FROM t WHERE b = 1 AND c >= 2");
    QTest::newRow("greater or equal") << QStringLiteral("SELECT a FROM t WHERE c > 2") << answer
                                      << QStringLiteral("把 `>` 改成 `>=`") << QStringLiteral("边界")
                                      << QStringLiteral("问题在 WHERE：边界条件（大于还是大于等于）");
    QTest::newRow("less or equal") << QStringLiteral("SELECT a FROM t WHERE c <= 2") << answer
                                   << QStringLiteral("把 `<=` 改成 `<`") << QStringLiteral("边界")
                                   << QStringLiteral("问题在 WHERE：边界条件（小于还是小于等于）");
    QTest::newRow("bound one off") << QStringLiteral("SELECT a FROM t WHERE c >= 3") << answer
                                   << QStringLiteral("把 `3` 改成 `2`") << QStringLiteral("边界")
                                   << QStringLiteral("问题在 WHERE：边界条件（边界上的值取多少）");
    QTest::newRow("another comparison") << QStringLiteral("SELECT a FROM t WHERE c < 2") << answer
                                        << QStringLiteral("把 `<` 改成 `>=`") << QStringLiteral("比较")
                                        << QStringLiteral("问题在 WHERE：比较运算符（该用哪一种比较）");
    QTest::newRow("not equal") << QStringLiteral("SELECT a FROM t WHERE b <> 1") << answer
                               << QStringLiteral("把 `<>` 改成 `=`") << QStringLiteral("比较")
                               << QStringLiteral("问题在 WHERE：比较运算符（该用哪一种比较）");
    QTest::newRow("answer's constant") << QStringLiteral("SELECT a FROM t WHERE b = 7") << answer
                                       << QStringLiteral("把 `7` 改成 `1`") << QStringLiteral("取值")
                                       << QStringLiteral("问题在 WHERE：条件里的取值（比较的值写得不对）");
    QTest::newRow("text constant") << QStringLiteral("SELECT a FROM t WHERE d = 'x'")
                                   << QStringLiteral("SELECT a FROM t WHERE d = 'y'")
                                   << QStringLiteral("把 `'x'` 改成 `'y'`") << QStringLiteral("取值")
                                   << QStringLiteral("问题在 WHERE：条件里的取值（比较的值写得不对）");
    QTest::newRow("IS NULL") << QStringLiteral("SELECT a FROM t WHERE b = NULL") << answer
                             << QStringLiteral("把 `=` 改成 `IS`") << QStringLiteral("空值")
                             << QStringLiteral("问题在 WHERE：空值（NULL 的处理）");
    QTest::newRow("IS NOT NULL") << QStringLiteral("SELECT a FROM t WHERE b IS NULL") << answer
                                 << QStringLiteral("在 `NULL` 前面加上 `NOT`") << QStringLiteral("空值")
                                 << QStringLiteral("问题在 WHERE：空值（NULL 的处理）");
    QTest::newRow("COUNT(*)") << QStringLiteral("SELECT COUNT(a) FROM t") << answer
                              << QStringLiteral("把 `COUNT(a)` 改成 `COUNT(*)`") << QStringLiteral("空值")
                              << QStringLiteral("问题在 SELECT：空值（NULL 的处理）");
    QTest::newRow("condition missing") << QStringLiteral("SELECT a FROM t WHERE c >= 2") << answer
                                       << QStringLiteral("在 WHERE 里加上条件 `b = 1`") << QStringLiteral("缺少条件")
                                       << QStringLiteral("问题在 WHERE：缺少条件（还有一个条件没有写）");
    QTest::newRow("condition too many") << QStringLiteral("SELECT a FROM t WHERE b = 1 AND d = 3") << answer
                                        << QStringLiteral("去掉条件 `d = 3`") << QStringLiteral("多余条件")
                                        << QStringLiteral("问题在 WHERE：多余条件（有一个条件不该有）");
    QTest::newRow("NOT") << QStringLiteral("SELECT a FROM t WHERE b NOT IN (1, 2)") << answer
                         << QStringLiteral("去掉 `NOT`") << QStringLiteral("取反")
                         << QStringLiteral("问题在 WHERE：条件的否定（要不要 NOT）");
    QTest::newRow("AND or OR") << QStringLiteral("SELECT a FROM t WHERE b = 1 OR c >= 2") << answer
                               << QStringLiteral("把 `OR` 改成 `AND`") << QStringLiteral("逻辑")
                               << QStringLiteral("问题在 WHERE：条件的组合（AND 还是 OR）");
    QTest::newRow("join") << QStringLiteral("SELECT a FROM t LEFT JOIN u ON t.k = u.k") << answer
                          << QStringLiteral("把 `LEFT JOIN` 改成 `JOIN`") << QStringLiteral("连接方式")
                          << QStringLiteral("问题在 JOIN：连接方式（内连接还是外连接）");
    QTest::newRow("DISTINCT") << QStringLiteral("SELECT DISTINCT a FROM t") << answer
                              << QStringLiteral("去掉 `DISTINCT`") << QStringLiteral("重复行")
                              << QStringLiteral("问题在 SELECT：重复行（要不要去掉重复的行）");
    QTest::newRow("UNION ALL") << QStringLiteral("SELECT a FROM t UNION ALL SELECT a FROM u") << answer
                               << QStringLiteral("把 `UNION ALL` 改成 `UNION`") << QStringLiteral("重复行")
                               << QStringLiteral("问题在 UNION：重复行（要不要去掉重复的行）");
    QTest::newRow("aggregate") << QStringLiteral("SELECT SUM(a) FROM t") << answer
                               << QStringLiteral("把 `SUM` 改成 `AVG`") << QStringLiteral("聚合")
                               << QStringLiteral("问题在 SELECT：聚合（该用哪个统计函数）");
    QTest::newRow("COUNT(DISTINCT)") << QStringLiteral("SELECT COUNT(a) FROM t") << answer
                                     << QStringLiteral("在 `a` 前面加上 `DISTINCT`") << QStringLiteral("聚合")
                                     << QStringLiteral("问题在 SELECT：聚合（统计时要不要去掉重复）");
    QTest::newRow("grouping") << QStringLiteral("SELECT b, COUNT(*) FROM t")
                              << QStringLiteral("SELECT b, COUNT(*) FROM t GROUP BY b")
                              << QStringLiteral("加上 `GROUP BY b`") << QStringLiteral("分组")
                              << QStringLiteral("问题在 GROUP BY：分组（按哪些列分组）");
    QTest::newRow("direction") << QStringLiteral("SELECT a FROM t ORDER BY a DESC") << answer
                               << QStringLiteral("去掉 `DESC`") << QStringLiteral("排序")
                               << QStringLiteral("问题在 ORDER BY：排序（按哪一列、升序还是降序）");
    QTest::newRow("column") << QStringLiteral("SELECT x FROM t") << answer << QStringLiteral("把 `x` 改成 `a`")
                            << QStringLiteral("列") << QStringLiteral("问题在 SELECT：列（取的列不对）");
    QTest::newRow("rows taken") << QStringLiteral("SELECT a FROM t ORDER BY a LIMIT 3") << answer
                                << QStringLiteral("把 `3` 改成 `4`") << QStringLiteral("边界")
                                << QStringLiteral("问题在 LIMIT：行数（取前几行）");
}

void TestRepairSearch::direction()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(QString, words);
    QFETCH(QString, kind);
    QFETCH(QString, direction);
    const QList<RepairSearch::Edit> edits = RepairSearch::singleEdits(
        mine, answer, SqlDialect::Sqlite, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")});
    const auto edit =
        std::find_if(edits.begin(), edits.end(), [&](const RepairSearch::Edit &e) { return e.text == words; });
    QVERIFY2(edit != edits.end(), qPrintable(words));
    QCOMPARE(edit->kind, kind);
    QCOMPARE(RepairSearch::direction({*edit}), direction);
    // The place is never told: no token of the learner's text is quoted.
    QVERIFY(!direction.contains(QLatin1Char('`')));
}

void TestRepairSearch::directionOfTwoEdits()
{
    const QString mine = QStringLiteral("SELECT DISTINCT a FROM t WHERE c > 2");
    QList<RepairSearch::Edit> two;
    for (const RepairSearch::Edit &edit : RepairSearch::singleEdits(mine, mine, SqlDialect::Sqlite))
        if (edit.text == u"去掉 `DISTINCT`" || edit.text == u"把 `>` 改成 `>=`")
            two.append(edit);
    QCOMPARE(two.size(), 2);
    QCOMPARE(RepairSearch::direction(two),
             QStringLiteral("问题在 SELECT：重复行（要不要去掉重复的行）；还有 WHERE：边界条件（大于还是大于等于）"));
    QCOMPARE(RepairSearch::direction({}), QString());
}

QTEST_MAIN(TestRepairSearch)
#include "test_repair_search.moc"
