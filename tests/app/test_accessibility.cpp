// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears of the main window, read through Qt's
// accessibility interface as AT-SPI reads it: a result grid's column
// headings are the field names, and the image buttons have names.
#include "support/ProgramFixture.h"

#include "components/grid/GridControl.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void resultGridHeadingsAreTheFieldNames();
    void imageButtonsHaveNames();
};

void TestAccessibility::resultGridHeadingsAreTheFieldNames()
{
    ProgramFixture program;
    program.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    program.pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 编号, 姓名, 出生日期 FROM 人员信息表"));
    program.c().执行按钮->click();
    QApplication::processEvents();
    QVERIFY(program.messages.shown.isEmpty());

    GridControl &grid = *program.c().高级表格1;
    QVERIFY(grid.isVisible());
    const QStringList names = {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("出生日期")};
    QCOMPARE(grid.columnCount(), int(names.size()));

    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells);
    QStringList descriptions;
    for (int column = 0; column < cells->columnCount(); ++column)
        descriptions.append(cells->columnDescription(column));
    QCOMPARE(descriptions, names);

    // The heading cells among the table's children, as a reader walks them.
    QStringList headings;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface *child = table->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            headings.append(child->text(QAccessible::Name));
    }
    QCOMPARE(headings, names);

    // A data cell names its column's heading.
    QAccessibleInterface *cell = cells->cellAt(1, 1);
    QVERIFY(cell && cell->tableCellInterface());
    QCOMPARE(cell->text(QAccessible::Name), grid.getCell(1, 1));
    const QList<QAccessibleInterface *> header = cell->tableCellInterface()->columnHeaderCells();
    QCOMPARE(header.size(), 1);
    QCOMPARE(header.first()->text(QAccessible::Name), QStringLiteral("姓名"));
}

void TestAccessibility::imageButtonsHaveNames()
{
    ProgramFixture program;
    const MainControls &c = program.c();
    const QList<std::pair<QToolButton *, QString>> buttons = {
        {c.超级按钮_插入目录, QStringLiteral("插入目录")}, {c.超级按钮_插入子目录, QStringLiteral("插入语句")},
        {c.超级按钮_删除, QStringLiteral("删除")},         {c.超级按钮_上移, QStringLiteral("上移")},
        {c.超级按钮_下移, QStringLiteral("下移")},
    };
    for (const auto &[button, name] : buttons) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), name);
        QCOMPARE(button->toolTip(), name);
    }
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
