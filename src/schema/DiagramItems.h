// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/schema/DatabaseSchema.h"

#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QPolygonF>

#include <functional>

class DiagramEdge;

/// One table of the relationship picture: the table's name as the title, one
/// row per column with its type, a key mark on primary-key columns and a link
/// mark on foreign-key columns. The program's own tables are greyed. Sized by
/// the font's own metrics, so any name fits. The user drags it; a
/// double-click opens the table.
class DiagramBox : public QGraphicsItem
{
public:
    DiagramBox(const SchemaTable &table, const QFont &font);

    /// The size a box of this table takes with this font.
    static QSizeF measure(const SchemaTable &table, const QFont &font);

    const SchemaTable &table() const { return m_table; }
    QString name() const { return m_table.name; }
    QSizeF size() const { return m_size; }
    /// The middle of a column's row, in the box's own coordinates.
    qreal rowCentre(int column) const;
    /// The height of one column row.
    qreal rowHeight() const { return m_rowHeight; }
    void addEdge(DiagramEdge *edge) { m_edges.append(edge); }

    /// Called after a double-click on the box.
    std::function<void(DiagramBox *)> onDoubleClick;
    /// Called when a drag of the box ended somewhere else.
    std::function<void(DiagramBox *)> onDragged;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    SchemaTable m_table;
    QFont m_font;
    QFont m_titleFont;
    QSizeF m_size;
    qreal m_titleHeight = 0;
    qreal m_rowHeight = 0;
    QList<DiagramEdge *> m_edges;
    QPointF m_pressedAt;
};

/// One foreign-key column: a curve from the referencing column's row to the
/// referenced column's row, with an arrow at the referenced end. Drawn along
/// the route dot gave it, around the other boxes, while both boxes stay
/// where dot put them; once either moves, a direct curve that follows them.
class DiagramEdge : public QGraphicsPathItem
{
public:
    DiagramEdge(DiagramBox *from, int fromColumn, DiagramBox *to, int toColumn, const QString &text);

    DiagramBox *from() const { return m_from; }
    DiagramBox *to() const { return m_to; }
    int fromColumn() const { return m_fromColumn; }
    int toColumn() const { return m_toColumn; }
    /// The route to draw while the boxes stay where they are now: control
    /// points of cubic pieces (1 + 3k, scene coordinates) from the
    /// referencing row to the referenced row. Empty: the direct curve.
    void setRoute(const QList<QPointF> &points);
    /// Drawn along a route (not the direct curve).
    bool isRouted() const { return !m_route.isEmpty(); }
    /// Where the curve starts and ends, in scene coordinates.
    QPointF start() const { return m_start; }
    QPointF end() const { return m_end; }
    /// Recomputes the curve from the boxes' places.
    void adjust();
    /// Drawn stronger while its relation is chosen in the list.
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void followRoute(const QRectF &source, const QRectF &target, qreal startY, qreal endY);

    DiagramBox *m_from;
    DiagramBox *m_to;
    int m_fromColumn;
    int m_toColumn;
    QList<QPointF> m_route;
    /// Where the boxes stood when the route was given.
    QPointF m_routedFrom;
    QPointF m_routedTo;
    QPointF m_start;
    QPointF m_end;
    QPolygonF m_arrow;
    bool m_highlighted = false;
};
