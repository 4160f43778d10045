// SPDX-License-Identifier: GPL-3.0-or-later
// Which statements name the one table their rows come from, for drivers that
// report no base table (FreeTDS without browse information).
#include "components/data/ConnectionBackend.h"
#include "components/data/RecordTable.h"

#include <QTest>

// Each row is run through the free function singleTableOf and the result is checked. Then
// fillBaseTablesFromStatement is checked on a table whose driver left some base tables empty.
class TestSingleTable : public QObject
{
    Q_OBJECT

private slots:
    void singleTableOf_data();
    void singleTableOf();
    void fillsOnlyMissingBaseTables();
};

// In each row, an empty column list means the statement selects every column with *. The columns
// list holds names only when the statement lists them one by one.
void TestSingleTable::singleTableOf_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    const QStringList all;
    // Lower-case keywords, a double space before WHERE and a filter after the table still count as
    // naming one table.
    QTest::newRow("sheet save") << "select * from sql信息表  WHERE 编号=12" << true << ""
                                << "sql信息表" << all;
    QTest::newRow("no filter") << "SELECT * FROM 人员信息表" << true << ""
                               << "人员信息表" << all;
    QTest::newRow("order") << "select * from t order by a" << true << ""
                           << "t" << all;
    QTest::newRow("semicolon") << "select * from t;" << true << ""
                               << "t" << all;
    // The brackets are removed and the name is split at the dot into schema and table. The space
    // inside the bracketed name is kept.
    QTest::newRow("brackets and schema") << "SELECT * FROM [dbo].[表 一] WHERE x=1" << true << "dbo"
                                         << "表 一" << all;
    // Inside double quotes a doubled quote reads as one, so "a""b" gives the table name a"b.
    QTest::newRow("double quotes") << "select * from \"a\"\"b\"" << true << ""
                                   << "a\"b" << all;
    // Listed columns come back in statement order, with brackets stripped the same way as for
    // table names.
    QTest::newRow("columns") << "select 编号, [数据集] from sql信息表 where 编号=1" << true << ""
                             << "sql信息表" << QStringList{QStringLiteral("编号"), QStringLiteral("数据集")};
    // From here on, each row makes singleTableOf return false: a join, a second table, an alias, a
    // computed or renamed column, DISTINCT, GROUP BY, UNION, a statement that is not a select, or
    // an open bracket.
    QTest::newRow("join") << "select * from a join b on a.x=b.x" << false << ""
                          << "" << all;
    QTest::newRow("two tables") << "select * from a, b" << false << ""
                                << "" << all;
    QTest::newRow("alias") << "select * from a t where t.x=1" << false << ""
                           << "" << all;
    QTest::newRow("expression") << "select a+1 from t" << false << ""
                                << "" << all;
    QTest::newRow("column alias") << "select a as b from t" << false << ""
                                  << "" << all;
    QTest::newRow("distinct") << "select distinct a from t" << false << ""
                              << "" << all;
    QTest::newRow("group") << "select a from t where 1=1 group by a" << false << ""
                           << "" << all;
    QTest::newRow("union") << "select * from t where 1=1 union select * from u" << false << ""
                           << "" << all;
    QTest::newRow("not a select") << "update t set a=1" << false << ""
                                  << "" << all;
    QTest::newRow("unclosed bracket") << "select * from [t" << false << ""
                                      << "" << all;
}

void TestSingleTable::singleTableOf()
{
    QFETCH(QString, sql);
    QFETCH(bool, single);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QString s;
    QString t;
    QStringList c;
    // The out values are compared only when the result is true. After a false result their
    // contents are not checked.
    QCOMPARE(::singleTableOf(sql, s, t, c), single);
    if (single) {
        QCOMPARE(s, schema);
        QCOMPARE(t, table);
        QCOMPARE(c, columns);
    }
}

void TestSingleTable::fillsOnlyMissingBaseTables()
{
    RecordTable table;
    table.addColumn(QStringLiteral("编号"));
    table.addColumn(QStringLiteral("数据集"));
    table.addColumn(QStringLiteral("其他"));
    // Column 2 is given a base table and column before filling, to show that filled-in names never
    // replace the driver's own.
    RecordTable::Column &named = table.column(2);
    named.baseTable = QStringLiteral("别的表");
    named.baseColumn = QStringLiteral("原名");
    fillBaseTablesFromStatement(QStringLiteral("select 编号, 数据集, 其他 from sql信息表 where 编号=1"), table);
    QCOMPARE(table.column(0).baseTable, QStringLiteral("sql信息表"));
    QCOMPARE(table.column(1).baseColumn, QStringLiteral("数据集"));
    // What the driver named stays.
    QCOMPARE(table.column(2).baseTable, QStringLiteral("别的表"));
    QCOMPARE(table.column(2).baseColumn, QStringLiteral("原名"));

    RecordTable computed;
    computed.addColumn(QStringLiteral("n"));
    // count(*) with an alias is a computed column, so the statement names no single table and the
    // column's base table stays empty.
    fillBaseTablesFromStatement(QStringLiteral("select count(*) as n from sql信息表"), computed);
    QVERIFY(computed.column(0).baseTable.isEmpty());
}

QTEST_APPLESS_MAIN(TestSingleTable)
#include "test_singletable.moc"
