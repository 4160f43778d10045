// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridDelegate.h"

#include "components/grid/GridModel.h"
#include "components/grid/GridShades.h"

#include <QApplication>
#include <QBrush>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

void paintHeadingCell(QPainter *painter, const QRect &rect, const GridModel &model, int row, int column,
                      const QWidget *widget)
{
    if (!rect.isValid() || !model.contains(row, column))
        return;
    QStyle *style = widget ? widget->style() : QApplication::style();

    QStyleOptionHeader heading;
    if (widget)
        heading.initFrom(widget);
    heading.rect = rect;
    heading.state = QStyle::State_Enabled | QStyle::State_Raised;
    heading.orientation = Qt::Horizontal;
    heading.position = QStyleOptionHeader::Middle;
    heading.text = model.shownText(row, column);
    const QModelIndex index = model.index(row, column);
    heading.textAlignment = Qt::Alignment(model.data(index, Qt::TextAlignmentRole).toInt());
    const QVariant background = model.data(index, Qt::BackgroundRole);
    if (background.isValid())
        heading.palette.setBrush(QPalette::Button,
                                 GridShades::background(background.value<QBrush>().color(), heading.palette));

    painter->save();
    QFont font = widget ? widget->font() : QApplication::font();
    font.setBold(true);
    if (model.isNull(row, column)) {
        // A NULL in a fixed column (a table's first field) looks as it does in the cells.
        font.setItalic(true);
        heading.palette.setColor(QPalette::ButtonText, GridShades::nullText(heading.palette));
    }
    painter->setFont(font);
    heading.fontMetrics = QFontMetrics(font);
    // A heading never spills into its neighbour: long texts are cut with "…".
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, &heading, widget);
    heading.text = heading.fontMetrics.elidedText(heading.text, Qt::ElideRight, rect.width() - 2 * margin);
    painter->setClipRect(rect, Qt::IntersectClip);
    style->drawControl(QStyle::CE_Header, &heading, painter, widget);
    painter->restore();
}

GridDelegate::GridDelegate(const GridModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_model->isFixed(index.row(), index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    paintHeadingCell(painter, option.rect, *m_model, index.row(), index.column(), option.widget);
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->backgroundBrush.style() != Qt::NoBrush)
        option->backgroundBrush = GridShades::background(option->backgroundBrush.color(), option->palette);
    if (m_model->isNull(index.row(), index.column()))
        option->palette.setColor(QPalette::Text, GridShades::nullText(option->palette));
}
