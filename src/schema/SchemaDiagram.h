// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/schema/DatabaseSchema.h"
#include "schema/DiagramExport.h"
#include "schema/DiagramPositions.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>

struct ProgramState;
class DatabaseConnection;
class DiagramBox;
class DiagramEdge;
class SchemaBrowser;
class StatusBar;
class TabControl;
class QGraphicsView;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

/// What the relationship picture works with: the connection whose schema it
/// draws, the mode flags and the schema-change flag of the program state,
/// the tab control and its page "关系图" it draws on, and the status line.
struct SchemaDiagramControls
{
    ProgramState *state = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    TabControl *选择夹1 = nullptr;
    /// The page of 选择夹1 the picture and its list live on.
    QWidget *关系图页 = nullptr;
    StatusBar *状态条1 = nullptr;
};

/// The page "关系图": one box per table of the connected database with its
/// columns and keys, one curve per foreign-key column, laid out by Graphviz's
/// dot (a grid without it); beside it the list "表之间的关系". The picture is
/// read when the page is first shown and again after a statement that may
/// have changed the schema. Dragged boxes keep their places per database in
/// the workspace; a double-click on a box opens the table on page 数据表.
class SchemaDiagram
{
public:
    SchemaDiagram(const SchemaDiagramControls &controls, SchemaBrowser &browser);
    ~SchemaDiagram();
    SchemaDiagram(const SchemaDiagram &) = delete;
    SchemaDiagram &operator=(const SchemaDiagram &) = delete;

    /// Places the page's widgets to fill the page (the size handler calls this).
    void placeWidgets();

    /// The page became visible: reads and draws the schema the first time and
    /// after a statement that may have changed it.
    void onPageShown();
    /// Reads the schema again and draws it, dragged places kept.
    void refresh();
    /// "重新排列": forgets the dragged places and lays every box out afresh.
    void relayout();
    /// "适合窗口": the whole picture in view (never larger than twice its size).
    void fitToWindow();
    /// "导出为 PNG…", "导出为 SVG…": asks for a file through the dialog seam and
    /// writes the picture; a failure is said through the message seam.
    void exportPicture(DiagramExport::Format format);
    /// A double-click on a box: page 数据表 with that table's columns and rows.
    void openTable(const QString &table);
    /// Return on an item of the list: both boxes selected and scrolled into view.
    void showRelation(int index);

    QGraphicsView *view() const { return m_view; }
    QGraphicsScene *scene() const { return m_scene.data(); }
    QListWidget *relationList() const { return m_list; }
    const DatabaseSchema &schema() const { return m_schema; }
    /// The box of a table, or null.
    DiagramBox *box(const QString &table) const;
    /// The key the dragged places are kept under: the local file's path, or the server and database.
    QString databaseKey() const;
    DiagramPositions &positions() { return m_positions; }

    /// How long the last refresh took, step by step (for the benchmark).
    struct Timings
    {
        double readMs = 0;
        /// The boxes and curves made and placed (dot's run among it).
        double layoutMs = 0;
        /// The list, the status line and the fit.
        double drawMs = 0;
    };
    Timings lastTimings() const { return m_timings; }

private:
    void buildWidgets();
    void buildScene();
    /// Places every box: kept places first, the rest by dot (or beside the kept ones).
    void placeBoxes(bool useKept);
    void boxDragged();
    void tellNotice();
    void showMenu(const QPoint &at);
    /// Part 1 of the status line: why the picture is not as it should be (empty: clears this page's own text).
    void setProblem(const QString &problem);
    void updateSceneRect();

    SchemaDiagramControls m_c;
    SchemaBrowser &m_browser;
    DiagramPositions m_positions;
    DatabaseSchema m_schema;

    QPointer<QGraphicsScene> m_scene;
    QGraphicsView *m_view = nullptr;
    QPushButton *m_fitButton = nullptr;
    QPushButton *m_relayoutButton = nullptr;
    QLabel *m_listLabel = nullptr;
    QListWidget *m_list = nullptr;
    QPointer<QObject> m_pageWatcher;

    QList<DiagramBox *> m_boxes;
    QList<DiagramEdge *> m_edges;
    bool m_loaded = false;
    /// The status text this page put into part 1, so it clears only its own.
    QString m_shownProblem;
    Timings m_timings;
};
