// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaDiagram.h"

#include "DiagramItems.h"
#include "DiagramLayout.h"
#include "SchemaBrowser.h"
#include "components/data/DatabaseConnection.h"
#include "components/files/DatabaseKey.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// Top edge shared by the view, the two buttons and the list label, so all of them start at the
// same height on the page.
constexpr int pageTop = 27;
// Width of the column right of the view that holds the two buttons, the label and the relation
// list.
constexpr int sideWidth = 270;
// Vertical gap between a block of placed boxes and the row placed below it. Used both for new
// tables below kept places and for program tables below the laid-out ones.
constexpr qreal apartGap = 60;
// Horizontal gap between neighbouring program tables in their single row.
constexpr qreal rowGap = 40;
constexpr qreal sceneMargin = 40;
// Zoom limits enforced by zoomBy: the view's scale never leaves [0.1, 4]. Each wheel notch or key
// press multiplies the scale by 1.2.
constexpr qreal smallestScale = 0.1;
constexpr qreal largestScale = 4.0;
constexpr qreal zoomStep = 1.2;

/// The picture's view: Ctrl+wheel and Ctrl+plus/minus zoom, dragging the
/// background pans, and boxes are dragged as they are.
class DiagramView : public QGraphicsView
{
public:
    // Dragging empty background scrolls the view. Anchoring under the mouse keeps the scene point
    // under the cursor fixed while the wheel zooms.
    explicit DiagramView(QGraphicsScene *scene, QWidget *parent)
        : QGraphicsView(scene, parent)
    {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setBackgroundBrush(QColor(0xfb, 0xfb, 0xfd));
        setFocusPolicy(Qt::StrongFocus);
    }

    // The current scale is read from m11 because zoomBy always scales both axes alike. The product
    // is clamped, and the view is scaled by the ratio. Example: at 3.5 a factor of 1.2 wants 4.2,
    // which is clamped to 4, so the view scales by 4/3.5 ≈ 1.143.
    void zoomBy(qreal factor)
    {
        const qreal now = transform().m11();
        const qreal wanted = std::clamp(now * factor, smallestScale, largestScale);
        scale(wanted / now, wanted / now);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (event->modifiers() & Qt::ControlModifier) {
            // One notch reports 120. Integer division turns a partial delta, such as 60, into zero
            // steps, so nothing zooms. The event is still accepted, so Ctrl+wheel never scrolls.
            // Example: 240 gives 2 steps and a factor of 1.2² = 1.44.
            const int steps = event->angleDelta().y() / 120;
            if (steps != 0)
                zoomBy(std::pow(zoomStep, steps));
            event->accept();
            return;
        }
        QGraphicsView::wheelEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->modifiers() & Qt::ControlModifier) {
            // A key press has no meaningful cursor point, so keys zoom about the view centre. The
            // previous anchor is restored afterwards so the wheel keeps zooming under the mouse.
            const QGraphicsView::ViewportAnchor anchor = transformationAnchor();
            setTransformationAnchor(QGraphicsView::AnchorViewCenter);
            bool handled = true;
            switch (event->key()) {
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                zoomBy(zoomStep);
                break;
            case Qt::Key_Minus:
                zoomBy(1 / zoomStep);
                break;
            default:
                handled = false;
                break;
            }
            setTransformationAnchor(anchor);
            if (handled) {
                event->accept();
                return;
            }
        }
        // Keys without Ctrl, and Ctrl combinations other than plus, equal and minus, get the base
        // view's handling.
        QGraphicsView::keyPressEvent(event);
    }
};

/// Tells the picture when its page becomes visible, however it was chosen.
class PageWatcher : public QObject
{
public:
    // Parented to the page, so it is deleted with the page unless the diagram's destructor deletes
    // it first.
    PageWatcher(QWidget *page, SchemaDiagram *diagram)
        : QObject(page)
        , m_diagram(diagram)
    {
        page->installEventFilter(this);
    }

protected:
    // A Show event reaches the filter however the page became visible. The base result is
    // returned, so the event still goes on to the page.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_diagram->onPageShown();
        return QObject::eventFilter(watched, event);
    }

private:
    SchemaDiagram *m_diagram;
};

// Scene rectangle of a box, taking its position as the top-left corner. Used for union areas and
// for the area to bring into view.
QRectF boxRect(const DiagramBox *box)
{
    return QRectF(box->pos(), box->size());
}

} // namespace

// The widgets are built before the watcher exists, because a Show event leads to refresh, which
// needs the view, the scene and the list.
SchemaDiagram::SchemaDiagram(const SchemaDiagramControls &controls, SchemaBrowser &browser)
    : m_c(controls)
    , m_browser(browser)
{
    buildWidgets();
    m_pageWatcher = new PageWatcher(m_c.关系图页, this);
}

SchemaDiagram::~SchemaDiagram()
{
    // The page, with the scene and the watcher, outlives this object for a
    // moment: nothing of it may call back in here while it goes.
    delete m_pageWatcher.data();
    // The lists only hold pointers. The scene owns the items.
    m_boxes.clear();
    m_edges.clear();
    // The scene is parented to the page and may outlive this object. Cutting its connections stops
    // selectionChanged from running the handler that reads m_edges.
    if (m_scene)
        QObject::disconnect(m_scene.data(), nullptr, nullptr, nullptr);
}

void SchemaDiagram::buildWidgets()
{
    QWidget *page = m_c.关系图页;
    // The scene and view are children of the page, which owns them. m_scene is a QPointer, so it
    // reads null if the page has already deleted the scene.
    m_scene = new QGraphicsScene(page);
    m_view = new DiagramView(m_scene, page);
    m_view->setObjectName(QStringLiteral("图形框_关系图"));
    m_view->setAccessibleName(QStringLiteral("关系图"));
    m_view->setAccessibleDescription(
        QStringLiteral("数据库中的表和外键；拖动表框可移动，Ctrl+滚轮或 Ctrl+加号/减号缩放，双击表框打开该表"));
    // A relation stays marked while both its boxes stay selected.
    QObject::connect(m_scene, &QGraphicsScene::selectionChanged, m_view, [this] {
        for (DiagramEdge *edge : std::as_const(m_edges)) {
            if (edge->isHighlighted() && !(edge->from()->isSelected() && edge->to()->isSelected()))
                edge->setHighlighted(false);
        }
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_view, &QWidget::customContextMenuRequested, m_view, [this](const QPoint &at) { showMenu(at); });

    m_fitButton = new QPushButton(QStringLiteral("适合窗口"), page);
    m_fitButton->setObjectName(QStringLiteral("按钮_适合窗口"));
    // Every connection uses m_view as its context, so none can fire after the view is gone.
    QObject::connect(m_fitButton, &QPushButton::clicked, m_view, [this] { fitToWindow(); });
    m_relayoutButton = new QPushButton(QStringLiteral("重新排列"), page);
    m_relayoutButton->setObjectName(QStringLiteral("按钮_重新排列"));
    QObject::connect(m_relayoutButton, &QPushButton::clicked, m_view, [this] { relayout(); });

    m_listLabel = new QLabel(QStringLiteral("表之间的关系"), page);
    m_listLabel->setObjectName(QStringLiteral("标签_表之间的关系"));
    m_list = new QListWidget(page);
    m_list->setObjectName(QStringLiteral("列表框_表之间的关系"));
    m_list->setAccessibleName(QStringLiteral("表之间的关系"));
    m_list->setAccessibleDescription(QStringLiteral("每个外键一项；按回车在关系图中选中两张表"));
    m_listLabel->setBuddy(m_list);
    QObject::connect(m_list, &QListWidget::itemActivated, m_view,
                     [this](QListWidgetItem *item) { showRelation(m_list->row(item)); });
    placeWidgets();
}

void SchemaDiagram::placeWidgets()
{
    // The page covers the whole tab control, whose size is already set when
    // the size handler runs (the page follows at its next resize event).
    const QSize page = m_c.选择夹1->size();
    // The view's width is the page width minus the side column and 24 px of margins (8 left, 8
    // between, 8 right), with a floor of 100. Its height is the page height minus pageTop and 4,
    // with a floor of 80. Example: a 1000 px page gives a 706 px view and a side column starting
    // at x 722.
    const int viewWidth = std::max(100, page.width() - sideWidth - 24);
    const int height = std::max(80, page.height() - pageTop - 4);
    m_view->setGeometry(8, pageTop, viewWidth, height);
    const int side = 8 + viewWidth + 8;
    // The two buttons split the side column around a 6 px gap: (270 − 6) / 2 = 132 px each, the
    // second starting at side + 138.
    const int half = (sideWidth - 6) / 2;
    m_fitButton->setGeometry(side, pageTop, half, 24);
    m_relayoutButton->setGeometry(side + half + 6, pageTop, half, 24);
    m_listLabel->setGeometry(side, pageTop + 30, sideWidth, 20);
    // The list starts 52 px below the view's top. Its height is the view height less 52, so both
    // end at the same line, with a floor of 40.
    m_list->setGeometry(side, pageTop + 52, sideWidth, std::max(40, height - 52));
}

QString SchemaDiagram::databaseKey() const
{
    // Places are stored per database: the key is derived from the state's server mode and server
    // address.
    return DatabaseKey::ofPlaces(m_c.state->sqlServerMode, m_c.state->serverAddress);
}

// Linear search by exact name. Returns the first matching box, or null when none matches,
// including when no scene has been built yet.
DiagramBox *SchemaDiagram::box(const QString &table) const
{
    for (DiagramBox *box : m_boxes) {
        if (box->name() == table)
            return box;
    }
    return nullptr;
}

void SchemaDiagram::onPageShown()
{
    // m_loaded is false until the first refresh that gets past the busy check.
    if (!m_loaded || m_c.state->schemaMayHaveChanged)
        refresh();
}

void SchemaDiagram::refresh()
{
    // A statement still running (its busy bar lets the window work) holds the
    // connection: the picture stays as it is until the page is shown again.
    if (m_c.数据库连接->isBusy())
        return;
    QElapsedTimer clock;
    clock.start();
    ProgramState &state = *m_c.state;
    QString error;
    m_schema = DatabaseSchema::read(*m_c.数据库连接, {}, &error);
    // A read that failed is tried again when the page is next shown.
    state.schemaMayHaveChanged = !error.isEmpty();
    m_timings.readMs = double(clock.nsecsElapsed()) / 1e6;
    // Taken before m_loaded is set, so only the first completed refresh adjusts the zoom. Later
    // refreshes keep the user's view.
    const bool first = !m_loaded;
    m_loaded = true;

    clock.restart();
    buildScene();
    // true: stored places for this database are used. relayout is the only caller that passes
    // false.
    placeBoxes(true);
    m_timings.layoutMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();

    // This runs after placeBoxes, which has already set or cleared part 1 with the layout's
    // problem. A read error therefore replaces it.
    if (!error.isEmpty())
        setProblem(QStringLiteral(" 无法读取数据库的表和外键：") + error.simplified());
    m_list->clear();
    // One item per relation, in relation order, matching m_edges, which showRelation relies on.
    for (const SchemaRelation &relation : std::as_const(m_schema.relations))
        m_list->addItem(relation.text());
    m_c.状态条1->setPartText(
        0,
        QStringLiteral(" 关系图： %1 张表， %2 个外键列").arg(m_schema.tables.size()).arg(m_schema.relations.size()));
    if (first) {
        // The whole picture in view when it is larger than the view.
        const QRectF all = m_scene->itemsBoundingRect();
        const QSizeF room = m_view->viewport()->size();
        if (all.width() > room.width() || all.height() > room.height())
            fitToWindow();
        else
            m_view->centerOn(all.center());
    }
    m_timings.drawMs = double(clock.nsecsElapsed()) / 1e6;
}

void SchemaDiagram::buildScene()
{
    // The lists first: clearing a scene with selected items reports a change of selection.
    m_boxes.clear();
    m_edges.clear();
    // clear() deletes every item, which is why the lists are emptied first and then rebuilt
    // alongside the new items.
    m_scene->clear();
    const QFont font = m_view->font();
    // m_boxes[i] belongs to m_schema.tables[i], and m_edges[r] to m_schema.relations[r].
    // placeBoxes and showRelation index by these positions.
    for (const SchemaTable &table : std::as_const(m_schema.tables)) {
        auto *box = new DiagramBox(table, font);
        // The callbacks capture this. A drag saves every box's place; a double-click opens the
        // table through the browser.
        box->onDoubleClick = [this](DiagramBox *b) { openTable(b->name()); };
        box->onDragged = [this](DiagramBox *) { boxDragged(); };
        m_scene->addItem(box);
        m_boxes.append(box);
    }
    for (const SchemaRelation &relation : std::as_const(m_schema.relations)) {
        const int from = m_schema.tableIndex(relation.fromTable);
        const int to = m_schema.tableIndex(relation.toTable);
        // Each end carries the column's row index in its table, so the curve attaches to that
        // column's row.
        auto *edge =
            new DiagramEdge(m_boxes.at(from), m_schema.tables.at(from).columnIndex(relation.fromColumn), m_boxes.at(to),
                            m_schema.tables.at(to).columnIndex(relation.toColumn), relation.text());
        m_scene->addItem(edge);
        m_edges.append(edge);
    }
}

void SchemaDiagram::placeBoxes(bool useKept)
{
    // Curves follow dot's routes only where dot places both boxes below.
    for (DiagramEdge *edge : std::as_const(m_edges))
        edge->setRoute({});
    // With useKept false the stored places are ignored, so every box counts as unplaced.
    const QHash<QString, QPointF> kept = useKept ? m_positions.load(databaseKey()) : QHash<QString, QPointF>();
    // Shows any notice the positions store holds after loading.
    tellNotice();
    QList<int> unplaced;
    QRectF placed;
    // Boxes with a kept place go there, and placed grows to cover them. The others are collected
    // by index in m_boxes.
    for (int i = 0; i < m_boxes.size(); ++i) {
        DiagramBox *box = m_boxes.at(i);
        const auto at = kept.constFind(box->name());
        if (at == kept.constEnd()) {
            unplaced.append(i);
            continue;
        }
        box->setPos(*at);
        placed = placed.united(boxRect(box));
    }

    // The sizes go to DiagramLayout::gridPlaces in the given order. Its k-th place goes to the
    // k-th listed box.
    const auto placeInRow = [this](const QList<int> &boxes, QPointF origin) {
        QList<QSizeF> sizes;
        for (const int i : boxes)
            sizes.append(m_boxes.at(i)->size());
        const QList<QPointF> places = DiagramLayout::gridPlaces(sizes, origin);
        for (int k = 0; k < boxes.size(); ++k)
            m_boxes.at(boxes.at(k))->setPos(places.at(k));
    };

    // Once any kept place exists, the layout is not run. This keeps the arrangement the user made.
    if (!placed.isNull()) {
        // Kept places stay where the user put them; tables that are new since
        // go in rows below them, so nothing the user arranged moves.
        if (!unplaced.isEmpty())
            placeInRow(unplaced, QPointF(placed.left(), placed.bottom() + apartGap));
        // Clears a layout problem this page showed earlier, since no layout runs on this path.
        setProblem(QString());
        updateSceneRect();
        return;
    }

    // The practice tables by dot, the program's own tables apart below them.
    QList<int> practice;
    QList<int> program;
    for (const int i : std::as_const(unplaced))
        (m_schema.tables.at(i).programTable ? program : practice).append(i);
    QList<DiagramLayout::Node> nodes;
    QHash<int, int> node;
    for (const int i : std::as_const(practice)) {
        // node maps a table index to its position in nodes. nodes follows practice order, so
        // outcome.places[k] belongs to practice[k].
        node.insert(i, int(nodes.size()));
        const DiagramBox *box = m_boxes.at(i);
        // Each node gives the box size, the top of its first column row (centre minus half a row)
        // and the row height. The layout can then tie link ends to column rows.
        nodes.append(DiagramLayout::Node{box->size(), box->rowCentre(0) - box->rowHeight() / 2, box->rowHeight(),
                                         int(box->table().columns.size())});
    }
    // Every foreign-key column between boxes dot places; linked holds the
    // relation (and curve) of each.
    QList<DiagramLayout::Link> links;
    QList<int> linked;
    for (int r = 0; r < m_schema.relations.size(); ++r) {
        const SchemaRelation &relation = m_schema.relations.at(r);
        const int from = m_schema.tableIndex(relation.fromTable);
        const int to = m_schema.tableIndex(relation.toTable);
        // Relations with either end outside the laid-out tables get no link. linked[k] records the
        // relation index for links[k], so routes[k] reaches the right edge.
        if (!node.contains(from) || !node.contains(to))
            continue;
        links.append(DiagramLayout::Link{node.value(from), m_schema.tables.at(from).columnIndex(relation.fromColumn),
                                         node.value(to), m_schema.tables.at(to).columnIndex(relation.toColumn)});
        linked.append(r);
    }
    QRectF drawn;
    DiagramLayout::Outcome outcome;
    // When every unplaced table is a program table, no layout runs and any earlier problem is
    // cleared.
    if (!nodes.isEmpty()) {
        outcome = DiagramLayout::layOut(nodes, links);
        for (int k = 0; k < practice.size(); ++k) {
            DiagramBox *box = m_boxes.at(practice.at(k));
            // Whole pixels, as a drag keeps them: a drag moves no other box
            // (whose curves keep their routes, half a pixel off at most).
            const QPointF at = outcome.places.at(k);
            box->setPos(QPointF(std::round(at.x()), std::round(at.y())));
            drawn = drawn.united(boxRect(box));
        }
        // The layout's problem, or an empty text, which clears this page's earlier message.
        setProblem(outcome.problem);
    } else {
        setProblem(QString());
    }
    if (!program.isEmpty()) {
        // Program tables form one row starting 60 below the laid-out boxes, or at the scene origin
        // when none were laid out. Example: widths 200 and 150 from x 0 give x 0, 240 and 430.
        QPointF origin = drawn.isNull() ? QPointF() : QPointF(drawn.left(), drawn.bottom() + apartGap);
        for (const int i : std::as_const(program)) {
            m_boxes.at(i)->setPos(origin);
            origin.rx() += m_boxes.at(i)->size().width() + rowGap;
        }
    }
    // Every box is in place: the routes hold for these places.
    for (int k = 0; k < outcome.routes.size() && k < linked.size(); ++k) {
        if (!outcome.routes.at(k).isEmpty())
            m_edges.at(linked.at(k))->setRoute(outcome.routes.at(k));
    }
    updateSceneRect();
}

void SchemaDiagram::updateSceneRect()
{
    // The scene covers every item plus 40 on each side. fitToWindow fits exactly this rectangle.
    m_scene->setSceneRect(m_scene->itemsBoundingRect().adjusted(-sceneMargin, -sceneMargin, sceneMargin, sceneMargin));
}

// A non-empty problem always takes part 1. An empty one clears part 1 only while it still shows
// this page's last text. Example: another page's message written later stays.
void SchemaDiagram::setProblem(const QString &problem)
{
    StatusBar &status = *m_c.状态条1;
    if (!problem.isEmpty())
        status.setPartText(1, problem);
    else if (!m_shownProblem.isEmpty() && status.partText(1) == m_shownProblem)
        status.setPartText(1, QString());
    m_shownProblem = problem;
}

void SchemaDiagram::boxDragged()
{
    // Whole pixels, so the places kept are exactly the places shown.
    QHash<QString, QPointF> places;
    for (DiagramBox *box : std::as_const(m_boxes)) {
        // Every box is rounded and recorded, not just the dragged one. After any drag all boxes
        // have kept places, so the next refresh moves none of them.
        const QPointF at(std::round(box->pos().x()), std::round(box->pos().y()));
        if (at != box->pos())
            box->setPos(at);
        places.insert(box->name(), at);
    }
    m_positions.store(databaseKey(), places);
    tellNotice();
    // A drag can leave a box outside the old scene rectangle, so the rectangle is recomputed.
    updateSceneRect();
}

void SchemaDiagram::tellNotice()
{
    const QString notice = m_positions.takeNotice();
    if (!notice.isEmpty())
        MessageService::instance().show(notice, QStringLiteral("提示"), MessageService::Icon::Exclamation);
}

void SchemaDiagram::relayout()
{
    // Storing an empty set drops this database's kept places. Later refreshes also lay out afresh
    // until the next drag.
    m_positions.store(databaseKey(), {});
    tellNotice();
    placeBoxes(false);
    fitToWindow();
}

void SchemaDiagram::fitToWindow()
{
    // The scene's rectangle (the items and a margin): all of it fits, so no scroll bar is left.
    const QRectF all = m_scene->sceneRect();
    // Nothing is fitted when there are no boxes or the scene rectangle is empty.
    if (m_boxes.isEmpty() || all.isEmpty())
        return;
    m_view->fitInView(all, Qt::KeepAspectRatio);
    const qreal now = m_view->transform().m11();
    // Fitting never enlarges beyond 2×. Example: a lone small table that would fit at 5× is shown
    // at exactly 2×, centred.
    if (now > 2) {
        m_view->resetTransform();
        m_view->scale(2, 2);
        m_view->centerOn(all.center());
    }
}

void SchemaDiagram::showMenu(const QPoint &at)
{
    QMenu menu(m_view);
    // exec blocks until a choice is made or the menu closes, so the stack menu outlives its
    // actions' use.
    menu.addAction(QStringLiteral("导出为 PNG…"), [this] { exportPicture(DiagramExport::Format::Png); });
    menu.addAction(QStringLiteral("导出为 SVG…"), [this] { exportPicture(DiagramExport::Format::Svg); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("重新排列"), [this] { relayout(); });
    menu.addAction(QStringLiteral("适合窗口"), [this] { fitToWindow(); });
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

void SchemaDiagram::exportPicture(DiagramExport::Format format)
{
    const bool png = format == DiagramExport::Format::Png;
    const QString suffix = png ? QStringLiteral("png") : QStringLiteral("svg");
    MessageService &messages = MessageService::instance();
    QString path =
        messages.askSaveFileName(png ? QStringLiteral("导出为 PNG") : QStringLiteral("导出为 SVG"),
                                 QDir::home().filePath(QStringLiteral("关系图.") + suffix),
                                 png ? QStringLiteral("PNG 图片 (*.png)") : QStringLiteral("SVG 图片 (*.svg)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // A name typed without any extension gets the one of its kind.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    QString error;
    // write reports success; on failure it fills error, which is shown below with the path.
    if (DiagramExport::write(*m_scene, path, format, &error))
        return;
    messages.show(QStringLiteral("导出关系图失败，没有保存任何文件。\n文件：") + QDir::toNativeSeparators(path)
                      + QStringLiteral("\n原因：") + error,
                  QStringLiteral("提示"), MessageService::Icon::Error);
}

void SchemaDiagram::openTable(const QString &table)
{
    m_browser.showTable(table);
}

void SchemaDiagram::showRelation(int index)
{
    // Indexes come from list rows. Anything outside the relation list, such as −1, is ignored.
    if (index < 0 || index >= m_schema.relations.size())
        return;
    const SchemaRelation &relation = m_schema.relations.at(index);
    DiagramBox *from = box(relation.fromTable);
    DiagramBox *to = box(relation.toTable);
    // If either end's table has no box, the selection is left as it is.
    if (!from || !to)
        return;
    // Clearing fires selectionChanged, which unmarks the old relation. The new one is marked only
    // after both boxes are selected, so the handler leaves it marked.
    m_scene->clearSelection();
    from->setSelected(true);
    to->setSelected(true);
    // Edge indexes equal relation indexes. When several relations join the same two tables, only
    // the chosen one is marked.
    for (int i = 0; i < m_edges.size(); ++i)
        m_edges.at(i)->setHighlighted(i == index);
    // The two boxes with a 20 px margin, compared against the scene area the viewport currently
    // shows.
    const QRectF both = boxRect(from).united(boxRect(to)).adjusted(-20, -20, 20, 20);
    const QRectF seen = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    // Zoomed out only as far as needed to show both boxes whole.
    if (both.width() > seen.width() || both.height() > seen.height())
        m_view->fitInView(both, Qt::KeepAspectRatio);
    else
        m_view->ensureVisible(both, 0, 0);
}
