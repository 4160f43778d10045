// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaBrowser.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/grid/GridControl.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SqlText.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MainLayout.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"
#include "execution/ResultRenderer.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// The page of 选择夹1 this browser sets up.
constexpr int tablesPage = 2;

const QString peopleQuery = QStringLiteral("SELECT * FROM 人员信息表");
/// Calls back when the watched page becomes visible, however it was chosen.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(QWidget *page, std::function<void()> shown)
        : QObject(page)
        , m_shown(std::move(shown))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_shown();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_shown;
};

} // namespace

SchemaBrowser::SchemaBrowser(const SchemaBrowserControls &controls)
    : m_c(controls)
{
    if (QWidget *page = m_c.选择夹1 ? m_c.选择夹1->page(tablesPage) : nullptr)
        m_pageWatcher = new ShowWatcher(page, [this] { m_pageFreshlyShown = true; });
}

SchemaBrowser::~SchemaBrowser()
{
    // The page outlives this object for a moment: its watcher may not call in here.
    delete m_pageWatcher.data();
}

QString SchemaBrowser::tableQuery(const QString &table) const
{
    return QStringLiteral("SELECT * FROM ") + SqlText::name(m_c.数据库连接->dialect(), table);
}

void SchemaBrowser::onPageClicked()
{
    switch (m_c.选择夹1->currentIndex()) {
    case 0:
        // The start-up view of the page, until the learner's own run shows
        // there: a page click never brings an older result back.
        if (!m_runShown)
            showPeopleTable();
        break;
    case tablesPage: {
        // A click on the page while it is in view only lists afresh; a click
        // that brings it into view also shows the highlighted table.
        const bool fresh = std::exchange(m_pageFreshlyShown, false);
        setUpTablesPage();
        const int current = m_c.高级选择夹2->currentIndex();
        if (fresh && current >= 0) {
            onTableTabClicked(current);
            // Entering the page keeps its usual word in part 0, the count of
            // tables; the highlighted table's own texts come with a tab click.
            sayTableCount();
        }
        break;
    }
    default:
        break;
    }
}

void SchemaBrowser::showPeopleTable()
{
    GridControl &grid = *m_c.高级表格1;
    grid.clear();
    grid.setRowCount(1);
    // A failed open is reported by the renderer, which tries once more.
    m_c.记录集->open(peopleQuery, 1);
    ResultRenderer::renderRecordSet(*m_c.记录集, peopleQuery, grid);
}

void SchemaBrowser::setUpTablesPage()
{
    QTabBar &strip = *m_c.高级选择夹2;
    // Last first, so the current tab falls back to tab 0 without skipping.
    for (int i = strip.count() - 1; i >= 1; --i)
        strip.removeTab(i);

    listUserTables();

    const int clientHeight = m_c.window->height();
    // Neither grid reaches past the bottom of its page.
    const QSize page = m_c.选择夹1->size();
    GridControl &columns = *m_c.高级表格3;
    columns.move(columns.x(), 51);
    columns.resizeWithin(columns.width(), MainLayout::tablePageGridHeight(clientHeight), page);
    columns.setColumnCount(3);
    GridControl &data = *m_c.高级表格4;
    data.resizeWithin(data.width(), MainLayout::tablePageGridHeight(clientHeight), page);

    strip.setShape(QTabBar::RoundedNorth);
    rebuildTableStrip();

    sayTableCount();
}

void SchemaBrowser::sayTableCount()
{
    m_c.状态条1->setPartText(
        0, QStringLiteral(" 数据库中表有： ") + QString::number(m_c.state->tableNames.size()) + QStringLiteral(" 个"));
}

void SchemaBrowser::rebuildTableStrip()
{
    QTabBar &strip = *m_c.高级选择夹2;
    const QStringList &names = m_c.state->tableNames;
    // No tables: no tab at all, so no earlier or made-up name can be picked.
    if (names.isEmpty()) {
        while (strip.count() > 0)
            strip.removeTab(strip.count() - 1);
        return;
    }
    if (strip.count() == 0)
        strip.addTab(names.first());
    else
        strip.setTabText(0, names.first());
    for (int j = 1; j < names.size(); ++j)
        strip.insertTab(j, names.at(j));
}

bool SchemaBrowser::showTable(const QString &table)
{
    m_c.选择夹1->setCurrentIndex(tablesPage);
    // The named table is the one shown, not the first.
    m_pageFreshlyShown = false;
    setUpTablesPage();
    QTabBar &strip = *m_c.高级选择夹2;
    for (int k = 0; k < strip.count(); ++k) {
        if (strip.tabText(k) == table) {
            // As a click: the handler first, then the tab becomes current.
            onTableTabClicked(k);
            strip.setCurrentIndex(k);
            return true;
        }
    }
    return false;
}

void SchemaBrowser::listUserTables()
{
    ProgramState &state = *m_c.state;
    if (state.sqlServerMode == 1) {
        // A failed listing keeps the names of the last one.
        DatabaseSchema::tableNames(*m_c.数据库连接, state.tableNames);
    } else if (state.accessMode == 1) {
        listLocalTables();
    } else {
        state.tableNames.clear();
    }
}

void SchemaBrowser::listLocalTables()
{
    QStringList &names = m_c.state->tableNames;
    names.clear();
    // A connection of its own, read-only, that lives for this listing only:
    // the program's connection and its record sets stay as they are.
    DatabaseConnection file;
    if (!file.connectSqliteReadOnly(AppPaths::databaseFile()))
        return;
    DatabaseSchema::tableNames(file, names);
    file.close();
}

void SchemaBrowser::onTableTabClicked(int k)
{
    const QSize page = m_c.选择夹1->size();
    const int pageHeight = page.height();
    GridControl &columns = *m_c.高级表格3;
    columns.resizeWithin(190, pageHeight - MainLayout::gridMargin(2), page);
    GridControl &data = *m_c.高级表格4;
    data.resizeWithin(data.width(), pageHeight - MainLayout::gridMargin(2), page);

    QTabBar &strip = *m_c.高级选择夹2;
    if (strip.tabText(0).isEmpty())
        return;

    ProgramState &state = *m_c.state;
    state.currentTableName = strip.tabText(k);
    m_c.状态条1->setPartText(0, QStringLiteral(" 现在数据表为： ") + state.currentTableName);

    listTableColumns();
    fillColumnGrid();

    data.show();
    const QString query = tableQuery(state.currentTableName);
    state.lastQuerySql = query;
    RecordSet &records = *m_c.记录集;
    if (!records.open(query, 1)) {
        sayTableNotOpened(state.currentTableName);
        return;
    }
    ResultRenderer::renderRecordSet(records, query, data);
    m_c.状态条1->setPartText(
        1, QStringLiteral(" 共有： ") + QString::number(records.recordCount()) + QStringLiteral("条记录！"));
}

void SchemaBrowser::sayTableNotOpened(const QString &table)
{
    const QString error = m_c.数据库连接->lastErrorDetail().message;
    // Both grids empty: no column list or rows of another table stay.
    for (GridControl *grid : {m_c.高级表格3, m_c.高级表格4}) {
        grid->clear();
        grid->setRowCount(1);
    }
    // The list as the database has it now: a table another learner dropped
    // leaves the strip.
    setUpTablesPage();
    const bool gone = !m_c.state->tableNames.contains(table);
    m_c.状态条1->setPartText(1,
                             gone ? QStringLiteral(" 数据表 ") + table + QStringLiteral(" 已不存在")
                                  : QStringLiteral(" 数据表 ") + table + QStringLiteral(" 打不开"));
    const QString text = gone
        ? QStringLiteral("数据表“") + table + QStringLiteral("”已不存在，可能已被删除。表的列表已刷新，请选择其他表。")
        : QStringLiteral("数据表“") + table + QStringLiteral("”打不开，请稍后再试：") + error;
    MessageService::instance().show(text, MessageService::defaultCaption(), MessageService::Icon::Exclamation);
}

void SchemaBrowser::listTableColumns()
{
    ProgramState &state = *m_c.state;
    state.columnNames.clear();
    state.columnTypes.clear();
    state.columnLengths.clear();
    if (state.sqlServerMode == 0 && state.accessMode == 0)
        return;
    // The columns of the table the plain name finds, with the type and the
    // length this page lists.
    for (const SchemaColumn &column : DatabaseSchema::columns(*m_c.数据库连接, state.currentTableName)) {
        state.columnNames.append(column.name);
        state.columnTypes.append(column.typeName);
        state.columnLengths.append(column.length);
    }
}

void SchemaBrowser::fillColumnGrid()
{
    GridControl &grid = *m_c.高级表格3;
    grid.clear();
    grid.setRowCount(2);
    grid.setColumnCount(3);
    grid.setCursor(1, 0);
    grid.setCell(0, 0, QStringLiteral("字段名"));
    grid.setCell(0, 1, QStringLiteral("字段类型"));
    grid.setCell(0, 2, QStringLiteral("字段长度"));
    grid.setRowCount(1);
    const ProgramState &state = *m_c.state;
    for (int i = 0; i < state.columnNames.size(); ++i) {
        grid.insertRow();
        grid.setCell(i + 1, 0, state.columnNames.at(i));
        grid.setCell(i + 1, 1, state.columnTypes.at(i));
        grid.setCell(i + 1, 2, QString::number(state.columnLengths.at(i)));
    }
}
