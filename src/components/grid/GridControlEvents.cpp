// SPDX-License-Identifier: GPL-3.0-or-later
// What the user does with the grid besides moving about: copy (Ctrl+C and
// the context menu), select all, the cell tooltips, and the corner where
// the two heading strips meet.
#include "components/grid/GridControl.h"

#include "components/grid/GridCopy.h"
#include "components/grid/GridDelegate.h"
#include "components/grid/GridFitting.h"
#include "components/grid/GridHeading.h"
#include "components/grid/GridModel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <utility>

QString GridControl::selectionText(bool withHeadings) const
{
    return GridCopy::selectionText(*m_model, *selectionModel(), withHeadings);
}

void GridControl::copySelection(bool withHeadings)
{
    QGuiApplication::clipboard()->setText(selectionText(withHeadings));
}

void GridControl::setExportHandler(std::function<void()> handler)
{
    m_exportHandler = std::move(handler);
}

QMenu *GridControl::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("复制"), this, [this] { copySelection(false); });
    QAction *withHeadings = menu->addAction(QStringLiteral("复制（含列名）"), this, [this] { copySelection(true); });
    withHeadings->setEnabled(fixedRowCount() > 0);
    if (m_exportHandler) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("导出为 CSV…"), this, [this] {
            if (m_exportHandler)
                m_exportHandler();
        });
    }
    if (m_menuHook)
        m_menuHook(menu);
    return menu;
}

QString GridControl::tooltipText(const QString &text)
{
    if (text.size() <= tooltipLimit)
        return text;
    qsizetype cut = tooltipLimit;
    // Never split a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

void GridControl::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection(false);
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridControl::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool GridControl::showCellTooltip(const QPoint &globalPos, int row, int column, const QRect &cellRect, QWidget *over)
{
    const QString text = m_model->shownText(row, column);
    if (!GridFitting::textCutOff(*this, text, m_model->isFixed(row, column), cellRect.width())) {
        QToolTip::hideText();
        return false;
    }
    // Rich text wraps at the tooltip's width; the cell's own text is shown
    // as it is, line breaks included.
    const QString html =
        QStringLiteral("<p style='white-space:pre-wrap'>") + tooltipText(text).toHtmlEscaped() + QStringLiteral("</p>");
    QToolTip::showText(globalPos, html, over, cellRect);
    return true;
}

bool GridControl::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid())
            showCellTooltip(help->globalPos(), index.row(), index.column(), visualRect(index), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool GridControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        // The cells in both a fixed row and a fixed column, as headings.
        QPainter painter(m_corner);
        const int rows = std::min(m_model->fixedRows(), m_model->rows());
        const int columns = std::min(m_model->fixedColumns(), m_model->columns());
        int y = 0;
        for (int row = 0; row < rows; ++row) {
            int x = 0;
            for (int column = 0; column < columns; ++column) {
                paintHeadingCell(&painter, QRect(x, y, columnWidth(column), rowHeight(row)), *m_model, row, column,
                                 this);
                x += columnWidth(column);
            }
            y += rowHeight(row);
        }
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        for (QHeaderView *strip : {horizontalHeader(), verticalHeader()}) {
            if (watched != strip->viewport())
                continue;
            auto *help = static_cast<QHelpEvent *>(event);
            int row = -1;
            int column = -1;
            QRect rect;
            if (static_cast<GridHeading *>(strip)->cellAt(help->pos(), row, column, rect))
                showCellTooltip(help->globalPos(), row, column, rect, strip->viewport());
            else
                QToolTip::hideText();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}
