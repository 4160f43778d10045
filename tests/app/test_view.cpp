// SPDX-License-Identifier: GPL-3.0-or-later
// How the window reads on a projector and on a dark desktop: the text sizes
// of the editor and the grids, kept across a restart, and the colours that
// must stay readable in a light and in a dark palette.
#include "support/ProgramFixture.h"

#include "components/grid/GridDelegate.h"
#include "components/grid/GridModel.h"
#include "components/grid/GridShades.h"
#include "components/widgets/EditorMarks.h"
#include "components/widgets/SqlHighlighter.h"
#include "components/widgets/TextZoom.h"
#include "execution/ResultRenderer.h"
#include "execution/ResultTabs.h"
#include "exercises/AnswerComparison.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2D, 0x2D, 0x2D));
    dark.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
    dark.setColor(QPalette::ToolTipText, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xA5));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// The delegate's own choice of a cell's colours.
class DelegateProbe : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    using GridDelegate::initStyleOption;
};

} // namespace

class TestView : public QObject
{
    Q_OBJECT

private slots:
    void zoomKeptAcrossRestart();
    void zoomByWheelWithinBounds();
    void columnsFollowZoom();
    void gridsMadeLaterFollowZoom();
    void coloursReadable_data();
    void coloursReadable();
};

// Ctrl+plus on the editor and Ctrl+minus on a grid each change only their
// own size, and a restart finds both; Ctrl+0 goes back to the desktop's.
void TestView::zoomKeptAcrossRestart()
{
    ProgramFixture program;
    program.window->show();
    const int desktop = TextZoom::desktopPoints();
    StatementEditor *editor = program.c().编辑框_执行语句;
    QTest::keyClick(editor, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(program.c().高级表格1, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(editor->font().pointSize(), desktop + 2);
    QCOMPARE(program.c().高级表格1->font().pointSize(), desktop - 1);
    QCOMPARE(program.c().高级表格3->font().pointSize(), desktop - 1);
    // The keys typed nothing.
    QCOMPARE(editor->toPlainText(), QString());

    program.reopen();
    QCOMPARE(program.c().编辑框_执行语句->font().pointSize(), desktop + 2);
    QCOMPARE(program.c().高级表格1->font().pointSize(), desktop - 1);

    QTest::keyClick(program.c().编辑框_执行语句, Qt::Key_0, Qt::ControlModifier);
    program.reopen();
    QCOMPARE(program.c().编辑框_执行语句->font().pointSize(), desktop);
    QCOMPARE(program.c().高级表格1->font().pointSize(), desktop - 1);
}

// The wheel with Ctrl zooms, never past 8 or 32 points; a larger text makes
// the grid's rows taller, never lower than their design height.
void TestView::zoomByWheelWithinBounds()
{
    ProgramFixture program;
    program.window->show();
    GridControl *grid = program.c().高级表格1;
    const auto wheel = [](QWidget *over, int steps) {
        for (int i = 0; i < std::abs(steps); ++i) {
            const QPointF at(5, 5);
            QWheelEvent event(at, over->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &event);
        }
    };
    wheel(grid->viewport(), 40);
    QCOMPARE(grid->font().pointSize(), TextZoom::maxPoints);
    QVERIFY(grid->rowHeight(1) >= QFontMetrics(grid->font()).height());
    wheel(grid->viewport(), -40);
    QCOMPARE(grid->font().pointSize(), TextZoom::minPoints);
    QCOMPARE(grid->rowHeight(1), grid->designRowHeight());
    wheel(program.c().编辑框_执行语句->viewport(), -1);
    QCOMPARE(program.c().编辑框_执行语句->font().pointSize(), TextZoom::desktopPoints() - 1);
}

// A result's columns grow with a larger text, so that what fitted in them
// still fits, and come back to their width at the first size.
void TestView::columnsFollowZoom()
{
    ProgramFixture program;
    program.window->show();
    program.pickStatement(QStringLiteral("记录集"),
                          QStringLiteral("SELECT 部门编号, AVG(工资) AS 平均工资 FROM 人员信息表 GROUP BY 部门编号"));
    program.c().执行按钮->click();
    GridControl &grid = *program.c().高级表格1;
    QVERIFY(grid.rowCount() > 2);
    const auto fits = [&grid] {
        const QFontMetrics metrics(grid.font());
        for (int column = 0; column < grid.columnCount(); ++column) {
            for (int row = 0; row < grid.rowCount(); ++row) {
                if (metrics.horizontalAdvance(grid.getCell(row, column)) > grid.columnWidth(column))
                    return false;
            }
        }
        return true;
    };
    QVERIFY(fits());
    const int first = grid.columnWidth(1);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&grid, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(grid.columnWidth(1) > first);
    QVERIFY(fits());
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&grid, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(std::abs(grid.columnWidth(1) - first) <= 2);
}

// Grids made after the zoom, a script's result tabs and the grid of a window
// opened later, take the grids' size, and Ctrl+wheel over one of them zooms
// every grid.
void TestView::gridsMadeLaterFollowZoom()
{
    ProgramFixture program(
        ProgramSetup{.sql = QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);")});
    QVERIFY(program.setupOk);
    program.window->show();
    const int desktop = TextZoom::desktopPoints();
    QTest::keyClick(program.c().高级表格1, Qt::Key_Minus, Qt::ControlModifier);
    program.pickStatement(QStringLiteral("数据库连接"), QStringLiteral("SELECT x FROM t; SELECT 2 AS y"));
    program.c().执行按钮->click();
    ResultTabs &tabs = *program.c().resultTabs;
    QCOMPARE(tabs.count(), 2);
    auto *first = qobject_cast<GridControl *>(tabs.widget(0));
    QVERIFY(first && first != program.c().高级表格1);
    QCOMPARE(first->font().pointSize(), desktop - 1);
    QCOMPARE(first->rowHeight(1), program.c().高级表格1->rowHeight(1));
    GridControl later(GridSettings{});
    QCOMPARE(later.font().pointSize(), desktop - 1);

    const QPointF at(5, 5);
    QWheelEvent wheel(at, first->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(first->viewport(), &wheel);
    for (const GridControl *grid : {first, program.c().高级表格1, program.c().高级表格3, &later})
        QCOMPARE(grid->font().pointSize(), desktop);
}

void TestView::coloursReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

// Text colours against what they are drawn on, at least 4.5 : 1: the grid's
// text and NULLs on both stripes, the highlighter's colours, the slips' marks
// and the matched brackets on the editor, the status bar's message line.
void TestView::coloursReadable()
{
    QFETCH(bool, dark);
    ProgramFixture program;
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    light.setColor(QPalette::WindowText, Qt::black);
    program.window->setPalette(dark ? darkPalette() : light);
    program.window->show();
    MainControls &c = program.c();
    const auto readable = [](const QColor &text, const QColor &on, const char *what) {
        const double ratio = contrast(text, on);
        if (ratio < 4.5)
            qWarning("%s: %s on %s is %.2f : 1", what, qPrintable(text.name()), qPrintable(on.name()), ratio);
        return ratio >= 4.5;
    };

    program.pickStatement(QStringLiteral("记录集"),
                          QStringLiteral("SELECT 1 AS a, NULL AS b UNION ALL SELECT 2, NULL"));
    c.执行按钮->click();
    GridControl &grid = *c.高级表格1;
    QVERIFY(grid.isNull(1, 1));
    DelegateProbe probe(grid.gridModel());
    for (const int row : {1, 2}) {
        for (const int column : {0, 1}) {
            QStyleOptionViewItem option;
            option.initFrom(&grid);
            option.widget = &grid;
            probe.initStyleOption(&option, grid.gridModel()->index(row, column));
            QVERIFY(option.backgroundBrush.style() != Qt::NoBrush);
            QVERIFY(readable(option.palette.color(QPalette::Text), option.backgroundBrush.color(), "grid cell"));
        }
    }
    // The stripes stay apart from each other.
    QVERIFY(GridShades::background(QColor(0xFF, 0xA8, 0xFF), grid.palette())
            != GridShades::background(QColor(0xEC, 0xEC, 0xEC), grid.palette()));

    StatementEditor &editor = *c.编辑框_执行语句;
    const QColor base = editor.palette().color(QPalette::Base);
    QCOMPARE(base.lightnessF() < 0.5, dark);
    auto *highlighter = editor.document()->findChild<SqlHighlighter *>();
    QVERIFY(highlighter);
    for (const SqlHighlighter::Kind kind :
         {SqlHighlighter::Kind::Keyword, SqlHighlighter::Kind::String, SqlHighlighter::Kind::Number,
          SqlHighlighter::Kind::Comment, SqlHighlighter::Kind::QuotedName})
        QVERIFY(readable(highlighter->format(kind).foreground().color(), base, "highlighter"));
    QVERIFY(readable(EditorMarks::markColour(editor.palette()), base, "slip mark"));
    QVERIFY(readable(editor.palette().color(QPalette::Text), StatementEditor::bracketColour(editor.palette()),
                     "matched bracket"));

    // The verdict's links (与答案对比, 最小反例) on the status bar.
    QVERIFY(readable(AnswerComparison::linkColour(c.状态条1->palette()), c.状态条1->palette().color(QPalette::Window),
                     "verdict link"));

    auto *message = c.状态条1->findChild<QLabel *>(QStringLiteral("状态条1_1"));
    QVERIFY(message);
    QVERIFY(readable(message->palette().color(message->foregroundRole()),
                     message->palette().color(message->backgroundRole()), "status line"));
}

QTEST_MAIN(TestView)
#include "test_view.moc"
