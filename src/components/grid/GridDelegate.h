// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

class GridModel;

/// Draws one fixed cell of a grid as a heading button, its text in bold;
/// shared by the cells, the heading strips and the corner of a grid.
void paintHeadingCell(QPainter *painter, const QRect &rect, const GridModel &model, int row, int column,
                      const QWidget *widget);

/// Draws the fixed rows and columns of a grid as heading buttons; ordinary
/// cells are drawn and edited the standard way (long texts cut with "…").
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    GridDelegate(const GridModel *model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    /// The cell's background and a NULL's text in the shades of the view's palette.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const GridModel *m_model;
};
