// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultTabs.h"

#include "ResultRenderer.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridModel.h"

#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {

// The grid's top on its page when the strip is hidden, and the strip's height.
constexpr int gridTop = 27;
constexpr int stripHeight = 24;
// Characters of a statement a tab's title shows.
constexpr int titleLength = 24;

} // namespace

ResultTabs::ResultTabs(GridControl &mainGrid)
    : m_main(mainGrid)
{
    m_bar = new QTabBar(mainGrid.parentWidget());
    m_bar->setObjectName(QStringLiteral("结果选择夹"));
    m_bar->setAccessibleName(QStringLiteral("查询结果"));
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(true);
    m_bar->setDocumentMode(true);
    m_bar->hide();
    m_tabs.append(Tab{&m_main, QString(), false});
    m_bar->addTab(QString());
    QObject::connect(m_bar, &QTabBar::currentChanged, m_bar, [this](int index) {
        if (!m_rebuilding)
            showTab(index);
    });
}

ResultTabs::~ResultTabs() = default;

QString ResultTabs::pinActionText()
{
    return QStringLiteral("保留结果");
}

QString ResultTabs::titleOf(const QString &statement)
{
    const QString words = statement.simplified();
    if (words.size() <= titleLength)
        return words;
    // Whole words while they fit; a first word too long for a tab is cut.
    QString title;
    for (const QString &word : words.split(QLatin1Char(' '))) {
        if (title.size() + 1 + word.size() > titleLength)
            break;
        title += title.isEmpty() ? word : QLatin1Char(' ') + word;
    }
    if (title.isEmpty())
        title = words.left(titleLength);
    return title + QStringLiteral("…");
}

int ResultTabs::count() const
{
    return int(m_tabs.size());
}

int ResultTabs::pinnedCount() const
{
    return int(std::count_if(m_tabs.cbegin(), m_tabs.cend(), [](const Tab &tab) { return tab.pinned; }));
}

QWidget *ResultTabs::widget(int index) const
{
    return index >= 0 && index < count() ? m_tabs.at(index).widget : nullptr;
}

bool ResultTabs::isPinned(int index) const
{
    return index >= 0 && index < count() && m_tabs.at(index).pinned;
}

void ResultTabs::beginRun(const QString &text)
{
    QList<Tab> kept;
    for (const Tab &tab : std::as_const(m_tabs)) {
        if (tab.pinned)
            kept.append(tab);
        else if (tab.widget != &m_main)
            tab.widget->deleteLater();
    }
    m_mainIndex = int(kept.size());
    m_failure = nullptr;
    m_mainUsed = false;
    kept.append(Tab{&m_main, titleOf(text), false});
    m_tabs = kept;
    for (const Tab &tab : std::as_const(m_tabs)) {
        if (tab.widget != &m_main)
            tab.widget->hide();
    }
}

GridControl *ResultTabs::newGrid() const
{
    auto *grid = new GridControl({.rows = m_main.rowCount(),
                                  .columns = m_main.columnCount(),
                                  .fixedRows = m_main.fixedRowCount(),
                                  .fixedColumns = m_main.fixedColumnCount(),
                                  .rowHeight = m_main.designRowHeight(),
                                  .columnWidth = m_main.columnWidthSetting()},
                                 m_main.parentWidget());
    if (m_main.font() != grid->font())
        grid->setTextPoints(m_main.font().pointSize());
    grid->setGeometry(m_main.geometry());
    grid->hide();
    return grid;
}

void ResultTabs::takeMainGrid(const QString &statement)
{
    if (m_mainUsed) {
        GridControl *earlier = copyOfMainGrid();
        earlier->setObjectName(QStringLiteral("结果表格"));
        m_tabs.insert(m_mainIndex, Tab{earlier, m_tabs.at(m_mainIndex).title, false});
        ++m_mainIndex;
    }
    m_tabs[m_mainIndex].title = titleOf(statement);
    m_mainUsed = true;
}

void ResultTabs::addFailure(const QString &statement, const QString &message, bool afterMainGrid)
{
    auto *text = new QPlainTextEdit(message, m_main.parentWidget());
    text->setObjectName(QStringLiteral("结果错误"));
    text->setReadOnly(true);
    text->setGeometry(m_main.geometry());
    text->hide();
    const Tab tab{text, QStringLiteral("✖ ") + titleOf(statement), false};
    m_failure = text;
    if (afterMainGrid) {
        m_tabs.insert(m_mainIndex + 1, tab);
    } else {
        m_tabs.insert(m_mainIndex, tab);
        ++m_mainIndex;
    }
}

void ResultTabs::finishRun(bool mainGridHasResult)
{
    if (!mainGridHasResult && count() > 1 && m_tabs.at(m_mainIndex).widget == &m_main) {
        // Nothing in the main grid: its tab would show an empty grid beside
        // the run's other results. The grid stays the page's grid, hidden,
        // without a tab, until the next run.
        m_tabs.removeAt(m_mainIndex);
        m_main.hide();
        m_mainIndex = -1;
    }
    int current = m_mainIndex >= 0 ? m_mainIndex : count() - 1;
    for (int i = 0; i < count(); ++i) {
        if (m_failure && m_tabs.at(i).widget == m_failure)
            current = i;
    }
    rebuildBar(current);
    layout();
}

void ResultTabs::rebuildBar(int current)
{
    m_rebuilding = true;
    while (m_bar->count() > 0)
        m_bar->removeTab(0);
    for (int i = 0; i < count(); ++i) {
        const Tab &tab = m_tabs.at(i);
        m_bar->addTab(tab.title);
        m_bar->setTabToolTip(i, tab.pinned ? QStringLiteral("保留的结果：") + tab.title : tab.title);
        if (tab.pinned) {
            auto *close = new QToolButton(m_bar);
            close->setText(QStringLiteral("×"));
            close->setAutoRaise(true);
            close->setToolTip(QStringLiteral("关闭这个保留的结果"));
            close->setAccessibleName(QStringLiteral("关闭"));
            QWidget *owner = tab.widget;
            QObject::connect(close, &QToolButton::clicked, m_bar, [this, owner] {
                for (int j = 0; j < count(); ++j) {
                    if (m_tabs.at(j).widget == owner) {
                        closeTab(j);
                        return;
                    }
                }
            });
            m_bar->setTabButton(i, QTabBar::RightSide, close);
        }
    }
    m_bar->setCurrentIndex(std::clamp(current, 0, std::max(0, count() - 1)));
    m_rebuilding = false;
    showTab(m_bar->currentIndex());
}

void ResultTabs::showTab(int index)
{
    if (index < 0 || index >= m_bar->count())
        return;
    for (int i = 0; i < count(); ++i) {
        QWidget *widget = m_tabs.at(i).widget;
        if (i != index && widget != m_tabs.at(index).widget)
            widget->hide();
    }
    m_tabs.at(index).widget->show();
    m_tabs.at(index).widget->raise();
}

GridControl *ResultTabs::copyOfMainGrid() const
{
    GridControl *copy = newGrid();
    const int rows = m_main.rowCount();
    const int columns = m_main.columnCount();
    copy->fillAllCells(rows, columns, [&](GridFill &cells) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (m_main.isNull(row, column))
                    cells.setNull(row, column);
                else
                    cells.setText(row, column, m_main.getCell(row, column));
            }
        }
    });
    copy->setFixedRowCount(m_main.fixedRowCount());
    copy->setFixedColumnCount(m_main.fixedColumnCount());
    for (int column = 0; column < columns; ++column)
        copy->setColumnWidth(column, m_main.columnWidth(column));
    ResultRenderer::stripeRows(*copy);
    return copy;
}

bool ResultTabs::pinCurrent()
{
    const int index = m_bar->currentIndex();
    if (index < 0 || index >= count())
        return false;
    Tab &tab = m_tabs[index];
    if (tab.pinned)
        return true;
    if (tab.widget == &m_main) {
        // A result with no rows or columns, or the empty grid of a failure, is nothing to keep.
        if (m_main.columnCount() == 0 || m_main.isHidden())
            return false;
        GridControl *copy = copyOfMainGrid();
        copy->setObjectName(QStringLiteral("保留的结果"));
        tab.widget = copy;
        tab.pinned = true;
        // The copy stands for the result; the main grid waits for the next
        // run behind it, without a tab of its own.
        m_main.hide();
    } else {
        tab.pinned = true;
    }
    // Kept results come first, in the order they were kept.
    Tab pinned = m_tabs.takeAt(index);
    int place = 0;
    while (place < count() && m_tabs.at(place).pinned)
        ++place;
    m_tabs.insert(place, pinned);
    while (pinnedCount() > maxPinned) {
        m_tabs.at(0).widget->hide();
        m_tabs.at(0).widget->deleteLater();
        m_tabs.removeAt(0);
        --place;
    }
    m_mainIndex = -1;
    for (int i = 0; i < count(); ++i) {
        if (m_tabs.at(i).widget == &m_main)
            m_mainIndex = i;
    }
    rebuildBar(place);
    layout();
    return true;
}

void ResultTabs::closeTab(int index)
{
    if (!isPinned(index))
        return;
    const Tab tab = m_tabs.takeAt(index);
    tab.widget->hide();
    tab.widget->deleteLater();
    if (index < m_mainIndex)
        --m_mainIndex;
    const int current = m_bar->currentIndex();
    rebuildBar(current > index ? current - 1 : std::min(current, count() - 1));
    layout();
}

void ResultTabs::layout()
{
    // A kept result always shows its tab, with the button that closes it.
    const bool strip = m_bar->count() > 1 || pinnedCount() > 0;
    m_bar->setVisible(strip);
    QRect place = m_main.geometry();
    // The strip takes the top of the result's place, above the grids.
    if (strip && place.top() == gridTop)
        place.adjust(0, stripHeight, 0, 0);
    else if (!strip && place.top() == gridTop + stripHeight)
        place.adjust(0, -stripHeight, 0, 0);
    if (place != m_main.geometry())
        m_main.setGeometry(place);
    m_bar->setGeometry(place.left(), gridTop, place.width(), stripHeight);
    for (const Tab &tab : std::as_const(m_tabs)) {
        if (tab.widget != &m_main)
            tab.widget->setGeometry(place);
    }
    if (strip)
        m_bar->raise();
}
