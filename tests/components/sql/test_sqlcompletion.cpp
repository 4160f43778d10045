// SPDX-License-Identifier: GPL-3.0-or-later
// What the completion list offers where: names by leading characters and
// pinyin initials, a table's columns after its alias, nothing in strings
// and comments.
#include "components/sql/SqlCompletion.h"

#include <QTest>

namespace {

SqlCompletion practice(SqlDialect dialect = SqlDialect::Sqlite)
{
    SqlCompletion completion;
    completion.setDialect(dialect);
    completion.setTables({
        {QStringLiteral("人员信息表"), {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("工资")}},
        {QStringLiteral("部门"), {QStringLiteral("部门编号"), QStringLiteral("部门名称")}},
    });
    return completion;
}

// The text with "|" marking the cursor.
SqlCompletion::Result at(const SqlCompletion &completion, const QString &marked)
{
    const int cursor = int(marked.indexOf(QLatin1Char('|')));
    QString text = marked;
    text.remove(cursor, 1);
    return completion.at(text, cursor);
}

} // namespace

class TestSqlCompletion : public QObject
{
    Q_OBJECT

private slots:
    void entries_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("leading characters") << QStringLiteral("SELECT * FROM 人员|") << true << QStringLiteral("人员")
                                            << QStringList{QStringLiteral("人员信息表")};
        QTest::newRow("pinyin initials") << QStringLiteral("SELECT * FROM ryxx|") << true << QStringLiteral("ryxx")
                                         << QStringList{QStringLiteral("人员信息表")};
        QTest::newRow("column by initials")
            << QStringLiteral("SELECT gz|") << true << QStringLiteral("gz") << QStringList{QStringLiteral("工资")};
        QTest::newRow("keyword any case")
            << QStringLiteral("sel|") << true << QStringLiteral("sel") << QStringList{QStringLiteral("SELECT")};
        QTest::newRow("alias") << QStringLiteral("SELECT p.| FROM 人员信息表 p") << true << QString()
                               << QStringList{QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("工资")};
        QTest::newRow("alias with AS, typed by initials")
            << QStringLiteral("SELECT d.bm| FROM 人员信息表 AS p JOIN 部门 AS d ON 1=1") << true << QStringLiteral("bm")
            << QStringList{QStringLiteral("部门编号"), QStringLiteral("部门名称")};
        QTest::newRow("table name") << QStringLiteral("SELECT 部门.部门名| FROM 部门") << true
                                    << QStringLiteral("部门名") << QStringList{QStringLiteral("部门名称")};
        QTest::newRow("second table of a list")
            << QStringLiteral("SELECT b.x| FROM 人员信息表 a, 部门 b") << true << QStringLiteral("x") << QStringList();
        QTest::newRow("unknown alias") << QStringLiteral("SELECT q.| FROM 人员信息表 p") << true << QString()
                                       << QStringList();
        QTest::newRow("in a string") << QStringLiteral("SELECT * FROM 人员信息表 WHERE 姓名 = '人员|") << false
                                     << QString() << QStringList();
        QTest::newRow("in a line comment") << QStringLiteral("-- 人员|") << false << QString() << QStringList();
        QTest::newRow("in a block comment") << QStringLiteral("/* 人员|") << false << QString() << QStringList();
        QTest::newRow("after a string") << QStringLiteral("SELECT 'a', 人员|") << true << QStringLiteral("人员")
                                        << QStringList{QStringLiteral("人员信息表")};
        QTest::newRow("in a number") << QStringLiteral("SELECT 12|") << false << QString() << QStringList();
    }
    void entries()
    {
        QFETCH(QString, marked);
        QFETCH(bool, allowed);
        QFETCH(QString, typed);
        QFETCH(QStringList, first);
        const SqlCompletion::Result r = at(practice(), marked);
        QCOMPARE(r.allowed, allowed);
        if (!allowed)
            return;
        QCOMPARE(r.typed, typed);
        QCOMPARE(r.wordStart, int(marked.indexOf(QLatin1Char('|')) - typed.size()));
        QCOMPARE(r.entries.mid(0, first.size()), first);
        if (first.isEmpty() || r.qualified)
            QCOMPARE(r.entries, first);
    }

    void enginesFunctions()
    {
        QVERIFY(
            at(practice(SqlDialect::Tsql), QStringLiteral("SELECT GETD|")).entries.contains(QStringLiteral("GETDATE")));
        QVERIFY(!at(practice(SqlDialect::Sqlite), QStringLiteral("SELECT GETD|"))
                     .entries.contains(QStringLiteral("GETDATE")));
        QVERIFY(at(practice(SqlDialect::Sqlite), QStringLiteral("SELECT strf|"))
                    .entries.contains(QStringLiteral("STRFTIME")));
    }
};

QTEST_APPLESS_MAIN(TestSqlCompletion)
#include "test_sqlcompletion.moc"
