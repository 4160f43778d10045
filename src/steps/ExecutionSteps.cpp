// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExecutionSteps.h"

#include "components/data/DatabaseConnection.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridDelegate.h"
#include "components/grid/GridModel.h"
#include "components/widgets/StatementText.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"
#include "execution/RunWatcher.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Backgrounds as 0x00BBGGRR.
constexpr quint32 removedColour = 0xC8C8FF; // light red
constexpr quint32 unknownColour = 0x7FD7FF; // amber
constexpr quint32 addedColour = 0xFFE6D2;   // light blue: rows an outer join adds
constexpr quint32 plainColour = 0xFFFFFF;
// One shade per group, in turn.
constexpr quint32 groupShades[] = {0xE6F5FF, 0xE6FFE6, 0xFFEEE0, 0xF5E6FF, 0xE0FFFF, 0xEFEFEF};

/// Draws the cells of the columns a clause reads in bold.
class ReadColumnsDelegate : public GridDelegate
{
public:
    ReadColumnsDelegate(const GridModel *model, QObject *parent)
        : GridDelegate(model, parent)
        , m_model(model)
    {
    }

    QSet<int> boldColumns;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        GridDelegate::initStyleOption(option, index);
        if (boldColumns.contains(index.column()) && !m_model->isFixed(index.row(), index.column()))
            option->font.setBold(true);
    }

private:
    const GridModel *m_model;
};

QString markText(StepRowMark mark)
{
    switch (mark) {
    case StepRowMark::Kept:
        return QStringLiteral("保留");
    case StepRowMark::Removed:
        return QStringLiteral("去掉");
    case StepRowMark::Unknown:
        return QStringLiteral("未知 (NULL)");
    case StepRowMark::Added:
        return QStringLiteral("补上");
    case StepRowMark::Plain:
        break;
    }
    return {};
}

quint32 markColour(StepRowMark mark)
{
    switch (mark) {
    case StepRowMark::Removed:
        return removedColour;
    case StepRowMark::Unknown:
        return unknownColour;
    case StepRowMark::Added:
        return addedColour;
    default:
        return plainColour;
    }
}

} // namespace

ExecutionSteps::ExecutionSteps(const ExecutionStepsControls &controls, QObject *parent)
    : QObject(parent)
    , m_c(controls)
{
    auto *delegate = new ReadColumnsDelegate(m_c.步骤表格->gridModel(), m_c.步骤表格);
    m_c.步骤表格->setItemDelegate(delegate);
    m_c.步骤列表->setHeaderHidden(true);
    m_c.步骤列表->setColumnCount(1);
    m_c.步骤列表->setRootIsDecorated(true);
    m_c.步骤列表->setIndentation(14);
    m_c.步骤说明->setWordWrap(true);
    m_c.步骤说明->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_c.步骤说明->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_c.步骤列表, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            showStep(item->data(0, Qt::UserRole).toInt());
    });
    // Double-click or Return on an outer row of a correlated subquery.
    connect(m_c.步骤表格, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() > 0)
            pickOuterRow(index.row() - 1);
    });
}

int ExecutionSteps::pageIndex() const
{
    QTabBar *bar = m_c.选择夹1->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == pageTitle())
            return i;
    return -1;
}

void ExecutionSteps::addStepAction(QMenu *menu)
{
    menu->addSeparator();
    QAction *action = menu->addAction(actionText(), this, [this] { run(); });
    action->setShortcut(QKeySequence(Qt::Key_F6));
    action->setObjectName(QStringLiteral("分步执行"));
}

void ExecutionSteps::run()
{
    QPlainTextEdit &editor = *m_c.编辑框_执行语句;
    const QTextCursor cursor = editor.textCursor();
    QString text;
    // The selection a chosen step made is not the learner's: the steps are
    // those of the text stepped through before.
    const bool ours = cursor.hasSelection() && cursor.selectionStart() == m_selected.first
        && cursor.selectionEnd() == m_selected.second;
    if (ours && m_length >= 0) {
        text = editor.toPlainText().mid(m_offset, m_length);
    } else if (cursor.hasSelection() && !ours) {
        // The selection's paragraph separators become line ends: one
        // character each, so places in the text stay places in the editor.
        text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        m_offset = cursor.selectionStart();
        m_length = int(text.size());
    } else {
        text = editor.toPlainText();
        m_offset = 0;
        m_length = -1;
    }
    m_selected = {-1, -1};
    m_other.reset();
    m_tables = {};
    m_text = text;
    m_run = watched([&](const StepWatch &watch) { return QuerySteps::compute(*m_c.数据库连接, text, watch); });
    present();
}

void ExecutionSteps::showStatementOn(std::shared_ptr<DatabaseConnection> connection, const QString &sql,
                                     const QString &note, const StepTables &tables)
{
    if (!connection)
        return;
    m_other = std::move(connection);
    m_tables = tables;
    m_selected = {-1, -1};
    m_offset = 0;
    m_length = -1;
    m_text = sql;
    m_run = onOther([&](DatabaseConnection &db, const StepWatch &watch) {
        return QuerySteps::compute(db, sql, watch, m_tables.carry);
    });
    present();
    // A cancelled run keeps the word that it was cancelled.
    if (!note.isEmpty() && m_c.状态条1 && !m_run.cancelled)
        m_c.状态条1->setPartText(0, note);
}

void ExecutionSteps::present()
{
    const int page = pageIndex();
    if (page >= 0)
        m_c.选择夹1->setCurrentIndex(page);
    fillList(-1);
    tellCancelled(m_run.cancelled);
    if (!m_run.ok || m_run.steps.isEmpty()) {
        showNote(m_run.cancelled ? m_run.error
                     : m_run.ok  ? QStringLiteral("这条查询没有可以分步显示的子句。")
                                 : QStringLiteral("没有执行：") + m_run.error);
        return;
    }
    m_c.步骤表格->show();
    layout(m_page);
    m_c.步骤列表->setCurrentItem(m_c.步骤列表->topLevelItem(0));
    m_c.步骤列表->setFocus();
}

void ExecutionSteps::showStepOf(const QString &sql, int index)
{
    const QPlainTextEdit &editor = *m_c.编辑框_执行语句;
    // Where the statement is in the editor; -1: not there, nothing to select.
    // It ran with CR LF line ends, which the editor holds as line feeds.
    m_text = sql;
    m_offset = StatementText::find(editor, sql);
    const int length = StatementText::editorPosition(sql, 0, int(sql.size()));
    m_length = m_offset == 0 && length == editor.document()->characterCount() - 1 ? -1 : length;
    m_selected = {-1, -1};
    m_other.reset();
    m_tables = {};
    m_run = watched([&](const StepWatch &watch) { return QuerySteps::compute(*m_c.数据库连接, sql, watch); });

    const int page = pageIndex();
    if (page >= 0)
        m_c.选择夹1->setCurrentIndex(page);
    fillList(-1);
    tellCancelled(m_run.cancelled);
    if (!m_run.ok || m_run.steps.isEmpty()) {
        showNote(m_run.cancelled ? m_run.error : QStringLiteral("没有执行：") + m_run.error);
        return;
    }
    m_c.步骤表格->show();
    layout(m_page);
    QTreeWidgetItem *chosen = nullptr;
    for (QTreeWidgetItemIterator it(m_c.步骤列表); *it && !chosen; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == std::clamp(index, 0, int(m_run.steps.size()) - 1))
            chosen = *it;
    m_c.步骤列表->setCurrentItem(chosen);
    m_c.步骤列表->scrollToItem(chosen);
    m_c.步骤列表->setFocus();
}

StepRun ExecutionSteps::watched(const std::function<StepRun(const StepWatch &)> &compute)
{
    if (!m_c.进度条1 || !m_c.状态条1)
        return compute({});
    RunWatcher watcher(RunWatcherControls{m_c.进度条1, m_c.状态条1}, *m_c.数据库连接);
    return compute(StepWatch{
        .cancelled = [&watcher] { return watcher.cancelRequested(); },
        .queriesOver = [&watcher] { watcher.releaseConnection(); },
    });
}

StepRun ExecutionSteps::onOther(const std::function<StepRun(DatabaseConnection &, const StepWatch &)> &compute)
{
    if (m_tables.make) {
        StepRun run;
        run.error = m_tables.make();
        if (!run.error.isEmpty())
            return run;
    }
    // Few rows of a connection nobody else uses: nothing to watch. The
    // learner's own connection is watched as F6's runs are.
    DatabaseConnection &db = *m_other;
    const StepRun run =
        &db == m_c.数据库连接 ? watched([&](const StepWatch &watch) { return compute(db, watch); }) : compute(db, {});
    if (m_tables.remove)
        m_tables.remove();
    return run;
}

void ExecutionSteps::tellCancelled(bool cancelled)
{
    if (!m_c.状态条1)
        return;
    if (cancelled)
        m_c.状态条1->setPartText(0, cancelledStatusText());
    else if (m_c.状态条1->partText(0) == cancelledStatusText())
        m_c.状态条1->setPartText(0, QString());
}

void ExecutionSteps::showNote(const QString &text)
{
    // The note takes the grid's place, at the top where it is read.
    m_c.步骤表格->clear();
    m_c.步骤表格->setRowCount(1);
    m_c.步骤表格->setColumnCount(1);
    m_c.步骤表格->hide();
    m_c.步骤说明->setGeometry(m_c.步骤表格->x(), m_c.步骤表格->y(), m_c.步骤表格->width(), 60);
    m_c.步骤说明->setText(text);
}

void ExecutionSteps::fillList(int current)
{
    QTreeWidget &list = *m_c.步骤列表;
    list.blockSignals(true);
    list.clear();
    QTreeWidgetItem *chosen = nullptr;
    QList<QTreeWidgetItem *> parents;
    for (int i = 0; i < m_run.steps.size(); ++i) {
        const QueryStep &step = m_run.steps[i];
        QTreeWidgetItem *parent = nullptr;
        while (parents.size() > step.depth)
            parents.removeLast();
        if (!parents.isEmpty())
            parent = parents.last();
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&list);
        item->setText(0, step.title);
        item->setToolTip(0, step.title);
        item->setData(0, Qt::UserRole, i);
        if (i == current)
            chosen = item;
        // The next deeper steps (a subquery's) hang under this one.
        if (i + 1 < m_run.steps.size() && m_run.steps[i + 1].depth > step.depth)
            parents.append(item);
    }
    list.expandAll();
    fitLabels();
    list.blockSignals(false);
    if (chosen) {
        list.setCurrentItem(chosen);
        list.scrollToItem(chosen);
    }
}

void ExecutionSteps::fitLabels()
{
    QTreeWidget &list = *m_c.步骤列表;
    const QFontMetrics metrics(list.font());
    // The room for a label: the list less its frame, a scroll bar that may
    // show, the item's margins and the indentation of its level.
    const int room = list.width() - 2 * list.frameWidth() - list.style()->pixelMetric(QStyle::PM_ScrollBarExtent)
        - 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) - 4;
    for (QTreeWidgetItemIterator it(&list); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index < 0 || index >= m_run.steps.size())
            continue;
        const QueryStep &step = m_run.steps[index];
        const int width = room - list.indentation() * (step.depth + 1);
        QString label = step.title;
        if (step.countsFrom > 0 && metrics.horizontalAdvance(label) > width) {
            // "words：counts": the words cut at their end, the colon and the counts kept.
            const QString counts = label.mid(step.countsFrom - 1);
            const QString words = label.left(step.countsFrom - 1);
            label = metrics.elidedText(words, Qt::ElideRight, std::max(0, width - metrics.horizontalAdvance(counts)))
                + counts;
        }
        item->setText(0, label);
    }
}

void ExecutionSteps::pickOuterRow(int row)
{
    if (m_current < 0 || m_current >= m_run.steps.size() || !m_run.steps[m_current].correlated)
        return;
    const int head = m_current;
    const StepRun picked = m_other
        ? onOther([&](DatabaseConnection &db, const StepWatch &watch) {
              return QuerySteps::computeForOuterRow(db, m_run.steps[head], row, watch, m_tables.carry);
          })
        : watched([&](const StepWatch &watch) {
              return QuerySteps::computeForOuterRow(*m_c.数据库连接, m_run.steps[head], row, watch);
          });
    if (picked.cancelled) {
        // The steps shown stay; this row's are not added.
        m_c.步骤说明->setText(QStringLiteral("已取消：外层这一行的子查询步骤没有显示。"));
        return;
    }
    if (!picked.ok) {
        m_c.步骤说明->setText(QStringLiteral("没有执行：") + picked.error);
        return;
    }
    // An earlier row's steps make way for this row's.
    const int depth = m_run.steps[head].depth;
    int end = head + 1;
    while (end < m_run.steps.size() && m_run.steps[end].depth > depth)
        ++end;
    m_run.steps.remove(head + 1, end - head - 1);
    for (int i = 0; i < picked.steps.size(); ++i)
        m_run.steps.insert(head + 1 + i, picked.steps[i]);
    fillList(head + 1);
    m_c.步骤列表->setFocus();
}

void ExecutionSteps::showStep(int index)
{
    if (index < 0 || index >= m_run.steps.size())
        return;
    m_current = index;
    const QueryStep &step = m_run.steps[index];
    fillGrid(step);
    QString note = step.scope;
    if (step.truncated)
        note += QStringLiteral("\n只显示前 %1 行。").arg(QuerySteps::rowCap);
    if (!step.error.isEmpty())
        note += QStringLiteral("\n这一步执行失败：") + step.error;
    m_c.步骤说明->setText(note.trimmed());
    // Steps of another statement than the editor's select nothing there.
    if (step.clauseStart >= 0 && m_offset >= 0 && !m_other) {
        QPlainTextEdit &editor = *m_c.编辑框_执行语句;
        const auto [start, end] =
            StatementText::editorRange(editor, m_text, m_offset, step.clauseStart, step.clauseEnd);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        m_selected = {cursor.selectionStart(), cursor.selectionEnd()};
    }
}

void ExecutionSteps::fillGrid(const QueryStep &step)
{
    GridControl &grid = *m_c.步骤表格;
    const bool lead = !step.marks.isEmpty() || !step.groups.isEmpty();
    const int first = lead ? 1 : 0;
    const int columns = std::max(1, int(step.columns.size()) + first);
    const int rows = int(step.rows.size()) + 1;
    grid.clear();
    grid.setRowCount(rows);
    grid.setColumnCount(columns);
    // The mark or group of a row stays in view beside the columns scrolled to.
    grid.setFixedColumnCount(lead ? 1 : 0);
    grid.batchChanges([&] {
        if (lead)
            grid.setCell(0, 0, step.groups.isEmpty() ? QStringLiteral("结果") : QStringLiteral("分组"));
        for (int c = 0; c < step.columns.size(); ++c)
            grid.setCell(0, c + first, step.columns[c]);
        for (int r = 0; r < step.rows.size(); ++r) {
            const QStringList &cells = step.rows[r];
            for (int c = 0; c < cells.size(); ++c) {
                // A null text is a NULL: shown apart from a text 'NULL'.
                if (cells[c].isNull())
                    grid.setNull(r + 1, c + first);
                else
                    grid.setCell(r + 1, c + first, cells[c]);
            }
            quint32 colour = plainColour;
            if (r < step.groups.size()) {
                const int g = step.groups[r];
                colour = groupShades[(std::max(g, 1) - 1) % std::size(groupShades)];
                grid.setCell(
                    r + 1, 0,
                    QStringLiteral("第%1组（%2 行）").arg(g).arg(r < step.groupSizes.size() ? step.groupSizes[r] : 0));
            } else if (r < step.marks.size()) {
                colour = markColour(step.marks[r]);
                grid.setCell(r + 1, 0, markText(step.marks[r]));
            }
            grid.setBackColour(r + 1, 0, r + 1, columns - 1, colour);
        }
    });
    auto *delegate = dynamic_cast<ReadColumnsDelegate *>(grid.itemDelegate());
    if (delegate) {
        delegate->boldColumns.clear();
        for (int c : step.readColumns)
            delegate->boldColumns.insert(c + first);
    }
    grid.fitColumns(200, std::max(120, grid.width() * 2 / 5));
    // The columns the clause reads are the ones to look at: the first is
    // scrolled into view when the table is wider than the grid.
    grid.horizontalScrollBar()->setValue(0);
    if (!step.readColumns.isEmpty() && rows > 1)
        grid.scrollTo(grid.model()->index(1, step.readColumns.first() + first), QAbstractItemView::EnsureVisible);
    grid.viewport()->update();
}

void ExecutionSteps::layout(const QSize &page)
{
    m_page = page;
    constexpr int top = 27;
    constexpr int listWidth = 360;
    constexpr int labelHeight = 44;
    const int height = std::max(60, page.height() - top - 8);
    m_c.步骤列表->setGeometry(8, top, listWidth, height);
    const int left = 8 + listWidth + 6;
    const int width = std::max(100, page.width() - left - 8);
    m_c.步骤表格->setGeometry(left, top, width, std::max(40, height - labelHeight - 4));
    if (m_c.步骤表格->isHidden())
        m_c.步骤说明->setGeometry(left, top, width, 60);
    else
        m_c.步骤说明->setGeometry(left, top + height - labelHeight, width, labelHeight);
    fitLabels();
}
