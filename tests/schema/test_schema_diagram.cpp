// SPDX-License-Identifier: GPL-3.0-or-later
// The relationship picture on the local practice file: the keys it reads,
// the layout from dot's -Tplain text and without dot, dragged places kept
// over a refresh and a restart, an unreadable places file kept aside, the
// double-click to page 数据表, the list of relationships and the export.
#include "support/ProgramFixture.h"

#include "support/PracticeKeys.h"

#include "schema/DiagramItems.h"
#include "schema/DiagramLayout.h"
#include "schema/DiagramPositions.h"
#include "schema/SchemaBrowser.h"
#include "schema/SchemaDiagram.h"

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Gathers each item's text in row order, so a test can compare the relation list with expected
// texts or search it with indexOf.
QStringList listTexts(const QListWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts.append(list.item(i)->text());
    return texts;
}

// pos() is in parent coordinates, so this equals the box's scene rectangle only while the box has
// no parent item; curveFault and the overlap checks rely on that.
QRectF sceneRectOf(const DiagramBox *box)
{
    return QRectF(box->pos(), box->size());
}

// Keeps the items of the scene that are curves, in whatever order scene.items() gives. Callers
// only count them or check each one, so the order does not matter.
QList<DiagramEdge *> edgesOf(const QGraphicsScene &scene)
{
    QList<DiagramEdge *> edges;
    for (QGraphicsItem *item : scene.items()) {
        if (auto *edge = dynamic_cast<DiagramEdge *>(item))
            edges.append(edge);
    }
    return edges;
}

/// Where a curve goes wrong, or empty: a sampled point of its path inside a
/// box other than its own two, or its end off the referenced column's row.
QString curveFault(const DiagramEdge &edge, const QList<DiagramBox *> &boxes)
{
    // The path is sampled at 401 evenly spaced fractions, 0 to 1 inclusive, a step of 0.0025 of
    // its length.
    const QPainterPath path = edge.path();
    for (int i = 0; i <= 400; ++i) {
        const QPointF at = path.pointAtPercent(i / 400.0);
        for (const DiagramBox *box : boxes) {
            // The box is shrunk by 2 on each side so that a curve that only grazes another box's
            // border does not count. The curve's own two boxes are skipped because it must start
            // and end on them.
            if (box != edge.from() && box != edge.to() && sceneRectOf(box).adjusted(2, 2, -2, -2).contains(at))
                return QStringLiteral("%1 passes under %2 at (%3, %4)")
                    .arg(edge.toolTip(), box->name())
                    .arg(at.x())
                    .arg(at.y());
        }
    }
    // "表.列 → 表.列": the arrow's tip on a side of the referenced box, at the column's row.
    const QString toColumn = edge.toolTip().section(QLatin1Char('.'), -1);
    // Worked case: a target box with top 100 and a row centre of 40 gives rowY 140. The tip must
    // then lie within 0.5 of y 140 and within 0.5 of the box's left or right edge.
    const QRectF target = sceneRectOf(edge.to());
    const qreal rowY = target.top() + edge.to()->rowCentre(edge.to()->table().columnIndex(toColumn));
    const QPointF tip = edge.end();
    if (std::abs(tip.y() - rowY) > 0.5
        || std::min(std::abs(tip.x() - target.left()), std::abs(tip.x() - target.right())) > 0.5)
        return QStringLiteral("%1 ends at (%2, %3), not at the row (y %4)")
            .arg(edge.toolTip())
            .arg(tip.x())
            .arg(tip.y())
            .arg(rowY);
    // An empty result means the curve passed both checks; callers test isEmpty and print the text
    // otherwise.
    return QString();
}

/// A shell script standing in for dot.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    // The script is written into the temporary folder and given to DiagramLayout::setDotProgram in
    // place of the real program. An empty path comes back when the file can't be opened.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // A const char* plus a QByteArray gives a QByteArray, so the body follows the shebang line
    // directly.
    file.write("#!/bin/sh\n" + body);
    file.close();
    // Owner read, write and execute only; without the execute bit the script could not be started
    // as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows for
// the test of the same name, and cleanup() runs after every test function.
class TestSchemaDiagram : public QObject
{
    Q_OBJECT

private slots:
    // Undoes the per-test dot override and drops the program, so each test starts from a fresh
    // fixture.
    void cleanup();

    void readsPracticeKeys();
    void pageShowsBoxesAndList();
    void plainTextPlacesBoxes_data();
    void plainTextPlacesBoxes();
    void withoutDotGridAndStatus_data();
    void withoutDotGridAndStatus();
    void dotRanksReferencedTablesFirst();
    void curvesGoAroundBoxes();
    void plainTextRoutesCurves_data();
    void plainTextRoutesCurves();
    void typeTextsAsTablesPage_data();
    void typeTextsAsTablesPage();
    void draggedPlacesSurviveRefreshAndRestart();
    void relayoutForgetsDraggedPlaces();
    void unreadablePlacesFileKeptAside();
    void unreadablePlacesFileReasons_data();
    void unreadablePlacesFileReasons();
    void doubleClickOpensTable();
    void returnOnRelationSelectsBothBoxes();
    void exportWritesPngAndSvg();
    void failedExportLeavesNoFile();
    void lostConnectionDrawsNothing();

private:
    // Starts the program, or restarts it on the same fixture, then shows the window and refreshes
    // m_c.
    void open();
    void showDiagram();
    int diagramTab() const;
    // Looked up through the window on each call rather than cached, so it reaches the current
    // window after open() reopens the program.
    SchemaDiagram &diagram() const { return m_program->window->schemaDiagram(); }
    void drag(DiagramBox *box, QPoint by);

    // Kept between open() calls within one test, so a second open() reopens the same workspace.
    // This is how draggedPlacesSurviveRefreshAndRestart restarts the program.
    std::unique_ptr<ProgramFixture> m_program;
    // Points into the current window's controls; open() sets it again after each start.
    MainControls *m_c = nullptr;
};

void TestSchemaDiagram::cleanup()
{
    // An empty path gives back the default dot lookup, which withoutDotGridAndStatus also relies
    // on. This must happen before the next test reads dotProgram().
    DiagramLayout::setDotProgram(QString());
    m_program.reset();
}

void TestSchemaDiagram::open()
{
    // The first call builds the fixture; any later call reopens it, standing for a restart of the
    // program.
    if (!m_program)
        m_program = std::make_unique<ProgramFixture>();
    else
        m_program->reopen();
    m_program->window->show();
    // Waits until the window is on screen, so later mouse clicks land on real widget geometry.
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    m_c = &m_program->window->controls();
}

int TestSchemaDiagram::diagramTab() const
{
    // Gives -1 when no page has that title.
    return tabTexts(*m_c->选择夹1->tabBar()).indexOf(QStringLiteral("关系图"));
}

/// A user's click on the page "关系图".
void TestSchemaDiagram::showDiagram()
{
    QTabBar *bar = m_c->选择夹1->tabBar();
    const int tab = diagramTab();
    // Fails when the page is missing (-1) and also when it comes before the fourth page.
    QVERIFY(tab > 2);
    // A real mouse click on the tab rather than setCurrentIndex, so everything that runs when a
    // user opens the page also runs here.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QCOMPARE(m_c->选择夹1->currentIndex(), tab);
}

/// Drags a box with the mouse by the given distance on screen.
void TestSchemaDiagram::drag(DiagramBox *box, QPoint by)
{
    QGraphicsView *view = diagram().view();
    // The press point has to be inside the viewport, or the events would miss the box.
    view->ensureVisible(box);
    // The press point is halfway across the box and 8 units below its top, mapped to viewport
    // pixels; doubleClickOpensTable uses the same point.
    const QPoint from = view->mapFromScene(box->mapToScene(QPointF(box->size().width() / 2, 8)));
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Two moves, halfway and then the whole way, while the button stays down, so the view sees a
    // drag in progress before the release.
    QTest::mouseMove(viewport, from + by / 2);
    QTest::mouseMove(viewport, from + by);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + by);
}

void TestSchemaDiagram::readsPracticeKeys()
{
    open();
    // The schema is read straight from the connection, with no diagram page involved.
    const DatabaseSchema schema = DatabaseSchema::read(*m_c->数据库连接);
    QCOMPARE(PracticeKeys::relationTexts(schema), PracticeKeys::relations());
    QCOMPARE(PracticeKeys::marks(schema), PracticeKeys::expectedMarks());
    QStringList tables;
    for (const SchemaTable &table : schema.tables)
        tables.append(table.name + (table.programTable ? QStringLiteral(" (program)") : QString()));
    // The program's two tables carry the "(program)" mark; in this order one comes first and the
    // other last.
    QCOMPARE(tables,
             QStringList({"sql信息表 (program)", "部门表", "人员信息表", "项目表", "项目成员表", "课程表", "培训成绩表",
                          "sql练习表 (program)"}));
    const SchemaTable &people = schema.tables.at(schema.tableIndex(QStringLiteral("人员信息表")));
    QCOMPARE(people.columns.first().name, QStringLiteral("编号"));
    QCOMPARE(people.columns.at(people.columnIndex(QStringLiteral("姓名"))).type, QStringLiteral("nvarchar(20)"));
    QCOMPARE(people.columns.at(people.columnIndex(QStringLiteral("出生日期"))).type, QStringLiteral("smalldatetime"));

    // A key that names no column refers to the other table's primary key;
    // a key to a missing table has nothing to draw to.
    QVERIFY(m_c->数据库连接->executeSql(QStringLiteral(
        "CREATE TABLE 借用表 (人员 INTEGER REFERENCES 人员信息表, 物品 INTEGER REFERENCES 物品表 (号))")));
    // Reading the schema again after the CREATE shows what the new keys add.
    const DatabaseSchema more = DatabaseSchema::read(*m_c->数据库连接);
    QVERIFY(PracticeKeys::relationTexts(more).contains(QStringLiteral("借用表.人员 → 人员信息表.编号")));
    // Exactly one more relation: the key to 人员信息表 resolves to its primary key 编号, while the key to
    // the missing 物品表 adds nothing.
    QCOMPARE(more.relations.size(), schema.relations.size() + 1);
}

void TestSchemaDiagram::pageShowsBoxesAndList()
{
    open();
    showDiagram();
    QStringList boxes;
    // Every table in the schema the page holds must have a box of the same name.
    for (const SchemaTable &table : diagram().schema().tables) {
        DiagramBox *box = diagram().box(table.name);
        QVERIFY2(box, qPrintable(table.name));
        boxes.append(table.name);
        // The box is as large as its font needs.
        QCOMPARE(box->size(), DiagramBox::measure(table, diagram().view()->font()));
    }
    // Eight boxes: the six practice tables and the program's two.
    QCOMPARE(boxes.size(), 8);
    // One item per foreign-key column, in the tables' order.
    QStringList listed = listTexts(*diagram().relationList());
    QCOMPARE(listed.first(), QStringLiteral("人员信息表.部门编号 → 部门表.部门编号"));
    // Only the first item's place is checked; after sorting, the list is compared as a whole with
    // PracticeKeys::relations().
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, PracticeKeys::relations());
    QCOMPARE(diagram().relationList()->accessibleName(), QStringLiteral("表之间的关系"));
    QCOMPARE(diagram().view()->accessibleName(), QStringLiteral("关系图"));
    // Part 0 of the status bar counts the tables and the foreign-key columns of the page's schema.
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 关系图： 8 张表， 7 个外键列"));

    // No two boxes overlap, and the program's own tables sit below the others.
    const QList<DiagramBox *> all = [&] {
        QList<DiagramBox *> list;
        for (const QString &name : boxes)
            list.append(diagram().box(name));
        return list;
    }();
    // Each unordered pair of boxes is tested once, 28 pairs for 8 boxes.
    for (int i = 0; i < all.size(); ++i) {
        for (int j = i + 1; j < all.size(); ++j)
            QVERIFY2(!sceneRectOf(all[i]).intersects(sceneRectOf(all[j])),
                     qPrintable(all[i]->name() + QStringLiteral(" / ") + all[j]->name()));
    }
    // The lowest bottom edge among the practice tables. Both program tables must start strictly
    // below it.
    qreal practiceBottom = 0;
    for (DiagramBox *box : all) {
        if (!box->table().programTable)
            practiceBottom = std::max(practiceBottom, sceneRectOf(box).bottom());
    }
    QVERIFY(diagram().box(QStringLiteral("sql信息表"))->pos().y() > practiceBottom);
    QVERIFY(diagram().box(QStringLiteral("sql练习表"))->pos().y() > practiceBottom);
}

void TestSchemaDiagram::plainTextPlacesBoxes_data()
{
    // dot's -Tplain text gives "graph scale width height" and "node name x y width height ...":
    // centres and sizes in inches, with y counted up from the bottom. 72 units make one inch.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QList<QPointF>>("places");

    // Boxes of 144 × 72 and 72 × 144 (2 × 1 and 1 × 2 inches); the graph is
    // 5 inches high, so y 4 from the bottom is 72 from the top.
    QTest::newRow("two boxes") << QByteArray("graph 1 6 5\n"
                                             "node n0 1 4 2 1 \"\" solid box black lightgrey\n"
                                             "node n1 4.5 1.5 1 2 \"\" solid box black lightgrey\n"
                                             "edge n0 n1 4 2 4 3 3 3.5 2 4 1.5 solid black\n"
                                             "stop\n")
                               << QList<QPointF>{QPointF(0, 36), QPointF(288, 180)};
    // The lines are out of order, one name is quoted, the label has an escaped quote, and lines
    // end in CRLF. The places still come in box order: n0 at (72 − 72, 81 − 36) = (0, 45) and n1
    // at (180 − 36, 81 − 72) = (144, 9).
    QTest::newRow("quoted names and fractions")
        << QByteArray("graph 1 3.5 2.25\r\n"
                      "node \"n1\" 2.5 1.125 1 2 \"\" solid box black lightgrey\r\n"
                      "node n0 1 1.125 2 1 \"a \\\" b\" solid box black lightgrey\r\n"
                      "stop\r\n")
        << QList<QPointF>{QPointF(0, 45), QPointF(144, 9)};
    // In each of these rows the text can't place both boxes, so the result is empty. The causes
    // are a missing node, no graph height to turn y over with, a non-number, a name outside n0/n1,
    // and no text at all.
    QTest::newRow("a box missing") << QByteArray("graph 1 3 3\nnode n0 1 1 2 1\nstop\n") << QList<QPointF>();
    QTest::newRow("no graph line") << QByteArray("node n0 1 1 2 1\nnode n1 1 1 1 2\nstop\n") << QList<QPointF>();
    QTest::newRow("not a number") << QByteArray("graph 1 3 3\nnode n0 x 1 2 1\nnode n1 1 1 1 2\n") << QList<QPointF>();
    QTest::newRow("an unknown box") << QByteArray("graph 1 3 3\nnode n7 1 1 2 1\n") << QList<QPointF>();
    QTest::newRow("empty") << QByteArray() << QList<QPointF>();
}

void TestSchemaDiagram::plainTextPlacesBoxes()
{
    QFETCH(QByteArray, plain);
    QFETCH(QList<QPointF>, places);
    const QList<QSizeF> sizes{QSizeF(144, 72), QSizeF(72, 144)};
    QString error;
    QCOMPARE(DiagramLayout::placesFromPlain(plain, sizes, &error), places);
    // An error text is set exactly when no places come back.
    QCOMPARE(error.isEmpty(), !places.isEmpty());
}

void TestSchemaDiagram::withoutDotGridAndStatus_data()
{
    // Each row puts a different dot in front of the program and expects its reason in part 1 of
    // the status bar.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("status");
    // An empty script means the dot path names a file that does not exist in the empty temporary
    // folder.
    QTest::newRow("no dot") << QByteArray() << QStringLiteral("未找到 Graphviz 的 dot 程序");
    // The script's stderr text is quoted inside the reason.
    QTest::newRow("dot fails") << QByteArray("echo 'Error: syntax error in line 1' >&2\nexit 1\n")
                               << QStringLiteral("dot 排列失败（Error: syntax error in line 1）");
    // The script drains its input and then prints text that can't be parsed as -Tplain.
    QTest::newRow("dot says nonsense") << QByteArray("cat >/dev/null\necho hello\n")
                                       << QStringLiteral("无法读取 dot 的输出");
}

void TestSchemaDiagram::withoutDotGridAndStatus()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, status);
    QTemporaryDir tools;
    DiagramLayout::setDotProgram(script.isEmpty() ? tools.filePath(QStringLiteral("dot"))
                                                  : writeScript(tools, QStringLiteral("dot"), script));
    open();
    showDiagram();
    const QString line = m_c->状态条1->partText(1);
    // The reason and the grid notice share one status part, with the notice at the end.
    QVERIFY2(line.contains(status) && line.endsWith(QStringLiteral("关系图按网格排列")), qPrintable(line));

    // The practice tables on a grid, in the database's order.
    QList<QSizeF> sizes;
    QStringList names;
    for (const SchemaTable &table : diagram().schema().tables) {
        if (!table.programTable) {
            sizes.append(diagram().box(table.name)->size());
            names.append(table.name);
        }
    }
    const QList<QPointF> grid = DiagramLayout::gridPlaces(sizes);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(diagram().box(names.at(i))->pos(), grid.at(i));

    // With dot back, "重新排列" uses it and the line goes.
    DiagramLayout::setDotProgram(QString());
    if (DiagramLayout::dotProgram().isEmpty())
        return;
    diagram().relayout();
    // A relayout that uses dot clears part 1 of the status bar.
    QCOMPARE(m_c->状态条1->partText(1), QString());
}

void TestSchemaDiagram::dotRanksReferencedTablesFirst()
{
    if (DiagramLayout::dotProgram().isEmpty())
        QSKIP("Graphviz's dot is not installed");
    open();
    showDiagram();
    // An empty part 1 shows that dot, not the grid, placed the boxes.
    QCOMPARE(m_c->状态条1->partText(1), QString());
    const auto left = [this](const char *name) { return diagram().box(QString::fromUtf8(name))->pos().x(); };
    // Each referenced table lies to the left of the one that refers to it; the chain runs 部门表,
    // 人员信息表, 项目表, 项目成员表.
    QVERIFY(left("部门表") < left("人员信息表"));
    QVERIFY(left("人员信息表") < left("项目表"));
    QVERIFY(left("项目表") < left("项目成员表"));
    QVERIFY(left("课程表") < left("培训成绩表"));
}

void TestSchemaDiagram::curvesGoAroundBoxes()
{
    if (DiagramLayout::dotProgram().isEmpty())
        QSKIP("Graphviz's dot is not installed");
    open();
    showDiagram();
    QList<DiagramBox *> boxes;
    for (const SchemaTable &table : diagram().schema().tables)
        boxes.append(diagram().box(table.name));
    const QList<DiagramEdge *> edges = edgesOf(*diagram().scene());
    // One curve per foreign-key column.
    QCOMPARE(edges.size(), PracticeKeys::relations().size());
    for (const DiagramEdge *edge : edges) {
        // isRouted marks a curve that follows the route dot gave it.
        QVERIFY2(edge->isRouted(), qPrintable(edge->toolTip()));
        const QString fault = curveFault(*edge, boxes);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A dragged box: its curves leave dot's routes for direct ones that
    // follow it, still ending at the rows; the other curves keep theirs.
    DiagramBox *project = diagram().box(QStringLiteral("项目表"));
    drag(project, QPoint(0, 90));
    for (const DiagramEdge *edge : edges) {
        const bool touches = edge->from() == project || edge->to() == project;
        // Exactly the curves that touch the dragged box stop being routed; every other curve keeps
        // its dot route.
        QVERIFY2(edge->isRouted() != touches, qPrintable(edge->toolTip()));
        if (touches) {
            const QRectF target = sceneRectOf(edge->to());
            // A direct curve still ends at its target box's top plus the centre of the referenced
            // column's row.
            QCOMPARE(edge->end().y(), target.top() + edge->to()->rowCentre(edge->toColumn()));
        }
    }

    // "重新排列" routes every curve again.
    diagram().relayout();
    for (const DiagramEdge *edge : edgesOf(*diagram().scene())) {
        QVERIFY2(edge->isRouted(), qPrintable(edge->toolTip()));
        const QString fault = curveFault(*edge, boxes);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void TestSchemaDiagram::plainTextRoutesCurves_data()
{
    // Each row feeds -Tplain text to routesFromPlain and expects one route per link, in link
    // order; a link with no matching edge gets an empty route.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QList<QList<QPointF>>>("routes");

    // Links: 0 from n1 row 0 to n0 row 1, 1 from n1 row 1 to n0 row 0, 2
    // within n0 (row 0 to row 1). The graph is 2 inches high; dot's curves
    // run from the referenced row, the picture's from the referencing one.
    const QByteArray header("graph 1 4 2\n"
                            "node n0 1 1 1 1 <<TABLE></TABLE>> solid plain black lightgrey\n"
                            "node n1 3 1 1 1 <<TABLE></TABLE>> solid plain black lightgrey\n");
    QTest::newRow("two curves between the same boxes")
        << header
            + "edge n0:\"c0:e\" n1:\"c1:w\" 4 1.5 1.5 2 1.5 2 1 2.5 1 solid black\n"
              "edge n0:\"c1:e\" n1:\"c0:w\" 4 1.5 1 2 1 2 0.5 2.5 0.5 solid black\nstop\n"
        << QList<QList<QPointF>>{{QPointF(180, 108), QPointF(144, 108), QPointF(144, 72), QPointF(108, 72)},
                                 {QPointF(180, 72), QPointF(144, 72), QPointF(144, 36), QPointF(108, 36)},
                                 {}};
    // A curve from n0 row 1 back to n0 row 0 matches link 2, whose rows go the other way, so its
    // points also come back reversed.
    QTest::newRow("a curve within one box")
        << header + "edge n0:\"c1:e\" n0:\"c0:e\" 4 1.5 1 2 1 2 1.5 1.5 1.5 solid black\n"
        << QList<QList<QPointF>>{{}, {}, {QPointF(108, 36), QPointF(144, 36), QPointF(144, 72), QPointF(108, 72)}};
    // An unknown row c5, a point count of 3, and a non-number point each leave their link without
    // a route.
    QTest::newRow("unknown ports, a broken count") << header
            + "edge n0:\"c5:e\" n1:\"c1:w\" 4 1 1 2 1 2 1 3 1 solid black\n"
              "edge n0:\"c1:e\" n1:\"c0:w\" 3 1 1 2 1 3 1 solid black\n"
              "edge n0:\"c0:e\" n1:\"c1:w\" 4 1 1 2 x 2 1 3 1 solid black\n"
                                                   << QList<QList<QPointF>>{{}, {}, {}};
    // Without a graph line there is no height to turn y over with, so no route is read.
    QTest::newRow("no graph line") << QByteArray("edge n0:\"c0:e\" n1:\"c1:w\" 4 1 1 2 1 2 1 3 1 solid black\n")
                                   << QList<QList<QPointF>>{{}, {}, {}};
}

void TestSchemaDiagram::plainTextRoutesCurves()
{
    QFETCH(QByteArray, plain);
    QFETCH(QList<QList<QPointF>>, routes);
    // Three links, as the data's comment describes; the order of the links fixes the order of the
    // routes.
    const QList<DiagramLayout::Link> links{{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 0, 1}};
    QCOMPARE(DiagramLayout::routesFromPlain(plain, links), routes);
}

void TestSchemaDiagram::typeTextsAsTablesPage_data()
{
    // Each row declares a column type in the database and stores one value. It expects the type
    // text shown for the column, the same as page 数据表 shows.
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    // The type 数据表 lists, with the length where it is a text's or a binary's size.
    QTest::newRow("varchar(20)") << "VARCHAR(20)"
                                 << "'张'"
                                 << "nvarchar(20)";
    QTest::newRow("char without a size") << "CHAR"
                                         << "'a'"
                                         << "nvarchar(255)";
    QTest::newRow("sized text") << "TEXT(8)"
                                << "'a'"
                                << "nvarchar(8)";
    QTest::newRow("memo") << "MEMO"
                          << "'a'"
                          << "ntext";
    QTest::newRow("integer") << "INTEGER"
                             << "1"
                             << "int";
    QTest::newRow("numeric with scale") << "NUMERIC(6,2)"
                                        << "1.5"
                                        << "numeric";
    QTest::newRow("date") << "DATE"
                          << "'2020-01-02'"
                          << "smalldatetime";
    QTest::newRow("money") << "MONEY"
                           << "3"
                           << "money";
    QTest::newRow("real") << "REAL"
                          << "1.5"
                          << "float";
    QTest::newRow("bit") << "BIT"
                         << "1"
                         << "bit";
    QTest::newRow("blob") << "BLOB"
                          << "x'00'"
                          << "image";
    QTest::newRow("tinyint has no name") << "TINYINT"
                                         << "1"
                                         << "";
    // With no declared type, the stored value decides: an integer gives int and text gives
    // nvarchar(255).
    QTest::newRow("no declared type, integers") << ""
                                                << "7"
                                                << "int";
    QTest::newRow("no declared type, text") << ""
                                            << "'a'"
                                            << "nvarchar(255)";
}

void TestSchemaDiagram::typeTextsAsTablesPage()
{
    QFETCH(QString, declared);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    open();
    // Two statements in one call: the table with the declared type, then one row holding the
    // value.
    QVERIFY(m_c->数据库连接->executeSql(
        QStringLiteral("CREATE TABLE 类型表 (编号 INTEGER PRIMARY KEY, 列 %1); INSERT INTO 类型表 VALUES (1, %2)")
            .arg(declared, value)));
    showDiagram();
    DiagramBox *box = diagram().box(QStringLiteral("类型表"));
    QVERIFY(box);
    // Column 1, because column 0 is the primary key 编号.
    const SchemaColumn &column = box->table().columns.at(1);
    QCOMPARE(column.name, QStringLiteral("列"));
    QCOMPARE(column.type, shown);

    // The same text as page 数据表 gives the column: its type, and its length in brackets.
    QVERIFY(m_program->window->schemaBrowser().showTable(QStringLiteral("类型表")));
    // Row 2 of 高级表格3 is the column 列; row 1 is 编号.
    const QStringList row = rowOf(*m_c->高级表格3, 2);
    QCOMPARE(row.at(0), QStringLiteral("列"));
    // The diagram's text equals either the page's type cell alone, or that cell followed by the
    // length cell in brackets. For instance, a type cell nvarchar with length 20 would give
    // nvarchar(20).
    QVERIFY2(shown == row.at(1) || shown == row.at(1) + QLatin1Char('(') + row.at(2) + QLatin1Char(')'),
             qPrintable(row.join(QLatin1Char(' '))));
    QCOMPARE(box->table().columns.at(0).type, rowOf(*m_c->高级表格3, 1).at(1));
}

void TestSchemaDiagram::draggedPlacesSurviveRefreshAndRestart()
{
    open();
    showDiagram();
    DiagramBox *project = diagram().box(QStringLiteral("项目表"));
    const QPointF before = project->pos();
    drag(project, QPoint(60, 45));
    const QPointF moved = project->pos();
    // Failing here means the mouse events never moved the box.
    QVERIFY2(moved != before, "the box did not move");
    // The curves follow the box.
    QVERIFY(QFile::exists(m_program->workspace.dir() + QStringLiteral("/diagram.json")));

    // A statement that adds a table: the page reads the schema again when shown.
    m_program->pickStatement(
        QStringLiteral("数据库连接"),
        QStringLiteral("CREATE TABLE 新表 (编号 INTEGER PRIMARY KEY, 项目 INTEGER REFERENCES 项目表 "
                       "(项目编号))"));
    // Running the statement through the program's own button sets the flag that tells the page to
    // read the schema again.
    m_c->执行按钮->click();
    QVERIFY(m_program->state.schemaMayHaveChanged);
    showDiagram();
    // Showing the page reads the schema again and clears the flag.
    QVERIFY(!m_program->state.schemaMayHaveChanged);
    QVERIFY(diagram().box(QStringLiteral("新表")));
    QVERIFY(listTexts(*diagram().relationList()).contains(QStringLiteral("新表.项目 → 项目表.项目编号")));
    // The reread keeps the dragged place instead of laying the old boxes out again.
    QCOMPARE(diagram().box(QStringLiteral("项目表"))->pos(), moved);
    // The new table goes below what the user arranged, over nothing.
    for (const SchemaTable &table : diagram().schema().tables) {
        if (table.name != QStringLiteral("新表"))
            QVERIFY(
                !sceneRectOf(diagram().box(table.name)).intersects(sceneRectOf(diagram().box(QStringLiteral("新表")))));
    }

    // A restart of the program.
    open();
    showDiagram();
    QCOMPARE(diagram().box(QStringLiteral("项目表"))->pos(), moved);
    QVERIFY(m_program->messages.shown.isEmpty());
}

void TestSchemaDiagram::relayoutForgetsDraggedPlaces()
{
    open();
    showDiagram();
    DiagramBox *people = diagram().box(QStringLiteral("人员信息表"));
    const QPointF laidOut = people->pos();
    drag(people, QPoint(-50, 70));
    QVERIFY(people->pos() != laidOut);
    // The drag stored places under this database's key.
    QVERIFY(!diagram().positions().load(diagram().databaseKey()).isEmpty());
    diagram().relayout();
    // Looked up by name again after relayout. The box returns exactly to its first place and the
    // stored places are gone.
    QCOMPARE(diagram().box(QStringLiteral("人员信息表"))->pos(), laidOut);
    QVERIFY(diagram().positions().load(diagram().databaseKey()).isEmpty());
}

void TestSchemaDiagram::unreadablePlacesFileKeptAside()
{
    // Built here rather than through open(), so the bad file is in the workspace before the window
    // is shown and the page opened.
    m_program = std::make_unique<ProgramFixture>();
    const QString file = m_program->workspace.dir() + QStringLiteral("/diagram.json");
    // Cut-off JSON, which can't be parsed.
    const QByteArray garbage("{\"databases\": {\"file:/x\": [1, 2");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(garbage);
    }
    m_program->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    m_c = &m_program->window->controls();
    showDiagram();

    // Said once, and the file is kept under another name with its bytes.
    QCOMPARE(m_program->messages.shown.size(), 1);
    QVERIFY(m_program->messages.shown.first().text.contains(QStringLiteral("关系图的位置文件无法读取")));
    const QStringList aside =
        QDir(m_program->workspace.dir()).entryList({QStringLiteral("diagram.json.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The message names the file the bytes were moved to.
    QVERIFY(m_program->messages.shown.first().text.contains(aside.first()));
    QFile kept(m_program->workspace.dir() + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);
    // Nothing is left under the old name.
    QVERIFY(!QFile::exists(file));

    // A drag writes a fresh file; nothing more is said.
    drag(diagram().box(QStringLiteral("课程表")), QPoint(30, 30));
    // Writing the fresh file adds no message.
    QCOMPARE(m_program->messages.shown.size(), 1);
    QFile fresh(file);
    QVERIFY(fresh.open(QIODevice::ReadOnly));
    // The file holds a "databases" object keyed by database key; each entry maps table names to
    // places.
    const QJsonObject databases = QJsonDocument::fromJson(fresh.readAll()).object().value("databases").toObject();
    QVERIFY(databases.value(diagram().databaseKey()).toObject().contains(QStringLiteral("课程表")));
}

void TestSchemaDiagram::unreadablePlacesFileReasons_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a places table") << QByteArray(R"({"databases": 3})") << false
                                        << QStringLiteral("内容不是位置表");
    // One byte over 16 MiB of spaces.
    QTest::newRow("too large") << QByteArray(16 * 1024 * 1024 + 1, ' ') << false << QStringLiteral("文件过大");
    QTest::newRow("a folder") << QByteArray() << true << QStringLiteral("不是普通文件");
}

void TestSchemaDiagram::unreadablePlacesFileReasons()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    // DiagramPositions is tried on its own, in a folder apart from the program's workspace.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("diagram.json"));
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("diagram.json")));
    } else {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    // The notice names the reason and the new name; the places start empty
    // and the next store writes a fresh file.
    DiagramPositions positions(path);
    QVERIFY(positions.load(QStringLiteral("db")).isEmpty());
    const QString notice = positions.takeNotice();
    // The reason appears inside full-width brackets.
    QVERIFY2(notice.contains(QStringLiteral("（") + reason + QStringLiteral("）")), qPrintable(notice));
    const QStringList aside =
        QDir(dir.path())
            .entryList({QStringLiteral("diagram.json.unreadable-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(aside.size(), 1);
    QVERIFY(notice.contains(aside.first()));
    // store succeeds once the bad file is out of the way, and a later load sees what it wrote.
    QVERIFY(positions.store(QStringLiteral("db"), {{QStringLiteral("表"), QPointF(1, 2)}}));
    QCOMPARE(positions.load(QStringLiteral("db")).value(QStringLiteral("表")), QPointF(1, 2));
    // The notice is handed out once; after takeNotice there is none left.
    QVERIFY(positions.takeNotice().isEmpty());
}

void TestSchemaDiagram::doubleClickOpensTable()
{
    open();
    showDiagram();
    DiagramBox *project = diagram().box(QStringLiteral("项目表"));
    QGraphicsView *view = diagram().view();
    view->ensureVisible(project);
    // Same point as drag(): halfway across, 8 units below the top of 项目表.
    const QPoint at = view->mapFromScene(project->mapToScene(QPointF(project->size().width() / 2, 8)));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);

    // The double-click switches to page 数据表, with 项目表 selected in its strip of tables.
    QCOMPARE(m_c->选择夹1->tabBar()->tabText(m_c->选择夹1->currentIndex()), QStringLiteral("数据表"));
    QTabBar *strip = m_c->高级选择夹2;
    QCOMPARE(strip->tabText(strip->currentIndex()), QStringLiteral("项目表"));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 现在数据表为： 项目表"));
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 共有： 8条记录！"));
    QCOMPARE(m_c->高级表格3->getCell(1, 0), QStringLiteral("项目编号"));
    QCOMPARE(m_c->高级表格3->rowCount(), 8);
    // The page's second table is visible and shows the records, with 客户管理系统 at cell (1, 1).
    QVERIFY(m_c->高级表格4->isVisible());
    QCOMPARE(m_c->高级表格4->rowCount(), 9);
    QCOMPARE(m_c->高级表格4->getCell(1, 1), QStringLiteral("客户管理系统"));
}

void TestSchemaDiagram::returnOnRelationSelectsBothBoxes()
{
    open();
    showDiagram();
    QListWidget *list = diagram().relationList();
    const int row = listTexts(*list).indexOf(QStringLiteral("培训成绩表.课程编号 → 课程表.课程编号"));
    QVERIFY(row >= 0);
    // Far apart and zoomed in: the boxes are out of view before Return.
    diagram().view()->resetTransform();
    diagram().view()->scale(3, 3);
    diagram().view()->centerOn(diagram().box(QStringLiteral("sql信息表")));
    list->setFocus();
    list->setCurrentRow(row);
    // Return on the current item selects the relation's two boxes and brings them into view.
    QTest::keyClick(list, Qt::Key_Return);

    QStringList selected;
    for (QGraphicsItem *item : diagram().scene()->selectedItems())
        selected.append(static_cast<DiagramBox *>(item)->name());
    // Sorted, because the order of selectedItems is not fixed.
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, QStringList({"培训成绩表", "课程表"}));
    // The part of the scene the viewport shows. Each selected box must lie wholly inside it.
    const QRectF seen = diagram().view()->mapToScene(diagram().view()->viewport()->rect()).boundingRect();
    for (const QString &name : selected)
        QVERIFY2(seen.contains(sceneRectOf(diagram().box(name))), qPrintable(name));
}

void TestSchemaDiagram::exportWritesPngAndSvg()
{
    open();
    showDiagram();
    QTemporaryDir out;
    // A name without an extension gets the one of its kind.
    m_program->messages.savePaths = {out.filePath(QStringLiteral("图")), out.filePath(QStringLiteral("图.svg"))};
    diagram().exportPicture(DiagramExport::Format::Png);
    diagram().exportPicture(DiagramExport::Format::Svg);
    QVERIFY(m_program->messages.shown.isEmpty());
    // One save dialog per export, each with its own caption.
    QCOMPARE(m_program->messages.saveCaptions, QStringList({"导出为 PNG", "导出为 SVG"}));

    const QImage png(out.filePath(QStringLiteral("图.png")));
    QVERIFY(!png.isNull());
    QVERIFY(png.width() > 200 && png.height() > 200);

    QFile svg(out.filePath(QStringLiteral("图.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    int elements = 0;
    QString root;
    // Counts every start element, and takes the first one's name as the root.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (root.isEmpty())
                root = xml.name().toString();
            ++elements;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(root, QStringLiteral("svg"));
    QVERIFY(elements > 20);
    // The two pictures are the only files in the folder.
    QVERIFY(QDir(out.path()).entryList(QDir::Files).size() == 2);
}

void TestSchemaDiagram::failedExportLeavesNoFile()
{
    open();
    showDiagram();
    QTemporaryDir out;
    // The folder in this path does not exist, so writing can't succeed.
    const QString missingFolder = out.filePath(QStringLiteral("无此文件夹/图.png"));
    m_program->messages.savePaths = {missingFolder};
    diagram().exportPicture(DiagramExport::Format::Png);
    QCOMPARE(m_program->messages.shown.size(), 1);
    QVERIFY(m_program->messages.shown.first().text.startsWith(QStringLiteral("导出关系图失败，没有保存任何文件。")));
    QCOMPARE(m_program->messages.shown.first().icon, MessageService::Icon::Error);
    QVERIFY(!QFile::exists(missingFolder));
    // The failure leaves the output folder empty.
    QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A cancelled dialog writes nothing and says nothing.
    m_program->messages.reset();
    diagram().exportPicture(DiagramExport::Format::Svg);
    QVERIFY(m_program->messages.shown.isEmpty());
}

void TestSchemaDiagram::lostConnectionDrawsNothing()
{
    open();
    m_c->数据库连接->close();
    showDiagram();
    // With the connection closed, the page draws no boxes and lists no relations.
    QVERIFY(diagram().scene()->items().isEmpty());
    QCOMPARE(diagram().relationList()->count(), 0);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 关系图： 0 张表， 0 个外键列"));
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 无法读取数据库的表和外键：数据库没有连接"));
    // The next showing tries again.
    QVERIFY(m_program->state.schemaMayHaveChanged);

    // An empty picture is not exported.
    QTemporaryDir out;
    m_program->messages.savePaths = {out.filePath(QStringLiteral("图.png"))};
    diagram().exportPicture(DiagramExport::Format::Png);
    QCOMPARE(m_program->messages.shown.size(), 1);
    // Export of an empty picture is refused with a message, before anything is written.
    QVERIFY(m_program->messages.shown.first().text.contains(QStringLiteral("图中没有表")));
    QVERIFY(QDir(out.path()).isEmpty());
}

// QTEST_MAIN supplies main() with a QApplication for these widget tests. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSchemaDiagram)
#include "test_schema_diagram.moc"
