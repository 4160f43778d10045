// SPDX-License-Identifier: GPL-3.0-or-later
// What the grid model tells assistive technology about its headings: the
// texts of the fixed rows and columns, which the heading strips draw.
#include "components/grid/GridModel.h"

#include <QSignalSpy>
#include <QTest>

class TestGridHeadings : public QObject
{
    Q_OBJECT

private slots:
    void headerDataGivesFixedTexts_data();
    void headerDataGivesFixedTexts();
    void headingChangeIsAnnounced();
};

void TestGridHeadings::headerDataGivesFixedTexts_data()
{
    QTest::addColumn<int>("fixedRows");
    QTest::addColumn<int>("fixedColumns");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("section");
    QTest::addColumn<QVariant>("expected");

    const auto h = int(Qt::Horizontal);
    const auto v = int(Qt::Vertical);
    // The cells (3 × 3): row 0 the names, row 1 a second heading line with
    // a blank, column 0 the row labels.
    QTest::newRow("column name") << 1 << 0 << h << 1 << QVariant(QStringLiteral("姓名"));
    QTest::newRow("first column name") << 1 << 1 << h << 0 << QVariant(QStringLiteral("编号"));
    QTest::newRow("two heading rows") << 2 << 0 << h << 1 << QVariant(QStringLiteral("姓名 文本"));
    QTest::newRow("two heading rows, one blank") << 2 << 0 << h << 2 << QVariant(QStringLiteral("年龄"));
    QTest::newRow("row label") << 1 << 1 << v << 2 << QVariant(QStringLiteral("2"));
    QTest::newRow("heading row's label") << 1 << 1 << v << 0 << QVariant(QStringLiteral("编号"));
    QTest::newRow("no fixed rows: numbers") << 0 << 1 << h << 1 << QVariant(2);
    QTest::newRow("no fixed columns: numbers") << 1 << 0 << v << 0 << QVariant(1);
    QTest::newRow("past the last column") << 1 << 0 << h << 3 << QVariant();
    QTest::newRow("negative section") << 1 << 0 << h << -1 << QVariant();
    QTest::newRow("more fixed rows than rows") << 5 << 0 << h << 0 << QVariant(QStringLiteral("编号 1 2"));
}

void TestGridHeadings::headerDataGivesFixedTexts()
{
    QFETCH(int, fixedRows);
    QFETCH(int, fixedColumns);
    QFETCH(int, orientation);
    QFETCH(int, section);
    QFETCH(QVariant, expected);

    GridModel model(3, 3);
    const QStringList cells = {QStringLiteral("编号"), QStringLiteral("姓名"),
                               QStringLiteral("年龄"), QString(),
                               QStringLiteral("文本"), QString(),
                               QStringLiteral("2"),    QStringLiteral("王"),
                               QStringLiteral("30")};
    for (int i = 0; i < cells.size(); ++i)
        model.setText(i / 3, i % 3, cells.at(i));
    model.setText(1, 0, QStringLiteral("1"));
    model.setFixedCounts(fixedRows, fixedColumns);

    const auto o = Qt::Orientation(orientation);
    QCOMPARE(model.headerData(section, o, Qt::DisplayRole), expected);
    if (fixedRows > 0 && o == Qt::Horizontal)
        QCOMPARE(model.headerData(section, o, Qt::AccessibleTextRole), expected);
    // Only the texts: the strips draw the rest themselves.
    if (fixedRows > 0 && o == Qt::Horizontal)
        QVERIFY(!model.headerData(section, o, Qt::FontRole).isValid());
}

void TestGridHeadings::headingChangeIsAnnounced()
{
    GridModel model(3, 2);
    model.setFixedCounts(1, 0);
    QSignalSpy headings(&model, &QAbstractItemModel::headerDataChanged);
    model.setText(0, 1, QStringLiteral("新名"));
    QCOMPARE(headings.size(), 1);
    QCOMPARE(headings.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("新名"));
    model.setText(2, 1, QStringLiteral("值"));
    QCOMPARE(headings.size(), 1);
}

QTEST_APPLESS_MAIN(TestGridHeadings)
#include "test_grid_headings.moc"
