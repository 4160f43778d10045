// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagramItems.h"

#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

constexpr qreal padding = 6;
// Room kept before the column name for the key and link marks. The link mark drawn 14 along ends
// at 25.5, which still fits inside 28.
constexpr qreal markWidth = 28;
constexpr qreal typeGap = 14;
constexpr qreal minimumWidth = 110;
// The curve stops arrowLength short of the box side, and the arrowhead fills that gap. The
// arrowhead is a triangle 10 long and 9 wide.
constexpr qreal arrowLength = 10;
constexpr qreal arrowHalfWidth = 4.5;

// The colours of one box. paletteFor gives the program's own tables a muted set.
struct Palette
{
    QColor border;
    QColor title;
    QColor body;
    QColor text;
    QColor type;
};

Palette paletteFor(bool programTable)
{
    if (programTable)
        return {QColor(0xa0, 0xa0, 0xa0), QColor(0xe4, 0xe4, 0xe4), QColor(0xf6, 0xf6, 0xf6), QColor(0x80, 0x80, 0x80),
                QColor(0xa0, 0xa0, 0xa0)};
    return {QColor(0x45, 0x66, 0x88), QColor(0xd8, 0xe6, 0xf5), Qt::white, QColor(0x20, 0x20, 0x20),
            QColor(0x70, 0x70, 0x70)};
}

// The constructor and measure both use this bold copy, so the title width that is measured is the
// width that gets painted.
QFont titleFontOf(const QFont &font)
{
    QFont title = font;
    title.setBold(true);
    return title;
}

/// A small key: a ring for the bow, a shaft with one tooth.
void drawKey(QPainter *painter, QPointF at, const QColor &colour)
{
    painter->save();
    painter->setPen(QPen(colour, 1.6));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(at + QPointF(3, 0), 2.6, 2.6);
    painter->drawLine(at + QPointF(5.6, 0), at + QPointF(11.5, 0));
    painter->drawLine(at + QPointF(9.5, 0), at + QPointF(9.5, 2.8));
    painter->drawLine(at + QPointF(11.5, 0), at + QPointF(11.5, 2.2));
    painter->restore();
}

/// A small link: two rings of a chain.
void drawLink(QPainter *painter, QPointF at, const QColor &colour)
{
    painter->save();
    painter->setPen(QPen(colour, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(at + QPointF(0, -2.2), QSizeF(7, 4.4)), 2.2, 2.2);
    painter->drawRoundedRect(QRectF(at + QPointF(4.5, -2.2), QSizeF(7, 4.4)), 2.2, 2.2);
    painter->restore();
}

} // namespace

DiagramBox::DiagramBox(const SchemaTable &table, const QFont &font)
    : m_table(table)
    , m_font(font)
    , m_titleFont(titleFontOf(font))
    , m_size(measure(table, font))
{
    const QFontMetricsF metrics(m_font);
    // These sums (+8 and +4) must match the ones in measure. If they differ, rows are drawn
    // outside the measured box and curves end off their rows.
    m_titleHeight = QFontMetricsF(m_titleFont).height() + 8;
    m_rowHeight = metrics.height() + 4;
    // ItemSendsGeometryChanges is what makes itemChange receive ItemPositionHasChanged. Without
    // it, edges would not follow a dragged box.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setCursor(Qt::OpenHandCursor);
    setToolTip(table.name);
    // Boxes sit at z 1, above ordinary edges at 0. A highlighted edge is raised to 2, above the
    // boxes.
    setZValue(1);
}

// The width is the largest of two things: the title plus padding on both sides, and each row's
// padding + mark room + name + gap + type + padding. For example, a title advance of 60 gives 72,
// while a row with name 40 and type 30 gives 6+28+40+14+30+6 = 124, so the width is 124.
QSizeF DiagramBox::measure(const SchemaTable &table, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const QFontMetricsF titleMetrics(titleFontOf(font));
    qreal width = titleMetrics.horizontalAdvance(table.name) + 2 * padding;
    for (const SchemaColumn &column : table.columns) {
        width = std::max(width,
                         padding + markWidth + metrics.horizontalAdvance(column.name) + typeGap
                             + metrics.horizontalAdvance(column.type) + padding);
    }
    // Title band (+8), each row (+4), then 4 more at the bottom. This is the same layout that
    // rowCentre assumes.
    const qreal height = titleMetrics.height() + 8 + (metrics.height() + 4) * table.columns.size() + 4;
    // Both sides are rounded up so fractional advances never clip. The width never drops below
    // 110, even for short names.
    return {std::ceil(std::max(width, minimumWidth)), std::ceil(height)};
}

qreal DiagramBox::rowCentre(int column) const
{
    // The first row starts 2 below the title line. For example, with a title height of 24 and a
    // row height of 20, column 1's centre is at 24 + 2 + 30 = 56.
    return m_titleHeight + 2 + m_rowHeight * (column + 0.5);
}

QRectF DiagramBox::boundingRect() const
{
    // A 2-unit margin on each side covers half of the 2.5-wide selection pen, which is centred on
    // the frame edge.
    return QRectF(QPointF(0, 0), m_size).adjusted(-2, -2, 2, 2);
}

void DiagramBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const Palette palette = paletteFor(m_table.programTable);
    const QRectF frame(QPointF(0, 0), m_size);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    painter->setPen(Qt::NoPen);
    painter->setBrush(palette.body);
    // The whole body is filled first. The title band is then clipped to the same rounded outline,
    // so its top corners stay rounded.
    painter->drawRoundedRect(frame, 4, 4);
    QPainterPath title;
    title.addRoundedRect(frame, 4, 4);
    QPainterPath band;
    band.addRect(QRectF(0, 0, m_size.width(), m_titleHeight));
    painter->setBrush(palette.title);
    painter->drawPath(title.intersected(band));

    painter->setFont(m_titleFont);
    painter->setPen(palette.text);
    painter->drawText(QRectF(padding, 0, m_size.width() - 2 * padding, m_titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      m_table.name);
    painter->setPen(QPen(palette.border, 1));
    painter->drawLine(QPointF(0, m_titleHeight), QPointF(m_size.width(), m_titleHeight));

    painter->setFont(m_font);
    // Only non-program tables give the marks their own colours; program tables draw them in the
    // grey type colour.
    const QColor keyColour = m_table.programTable ? palette.type : QColor(0xb0, 0x80, 0x10);
    const QColor linkColour = m_table.programTable ? palette.type : QColor(0x25, 0x6a, 0xb8);
    for (int i = 0; i < m_table.columns.size(); ++i) {
        const SchemaColumn &column = m_table.columns.at(i);
        const qreal middle = rowCentre(i);
        const QRectF row(padding, middle - m_rowHeight / 2, m_size.width() - 2 * padding, m_rowHeight);
        if (column.primaryKey)
            drawKey(painter, QPointF(padding, middle), keyColour);
        if (column.foreignKey)
            drawLink(painter, QPointF(padding + (column.primaryKey ? 14 : 0), middle), linkColour);
        painter->setPen(palette.text);
        painter->drawText(row.adjusted(markWidth, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, column.name);
        painter->setPen(palette.type);
        // The type is right-aligned in the same row rectangle the name starts in. measure's width
        // keeps the two apart.
        painter->drawText(row, Qt::AlignVCenter | Qt::AlignRight, column.type);
    }

    const bool selected = isSelected();
    painter->setBrush(Qt::NoBrush);
    // The border is drawn last, over both fills. A selected box gets a thicker pen.
    painter->setPen(selected ? QPen(QColor(0x1e, 0x64, 0xd2), 2.5) : QPen(palette.border, 1.2));
    painter->drawRoundedRect(frame, 4, 4);
}

QVariant DiagramBox::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Only after the move has been applied do edges read the new pos(). Every attached edge is
    // recomputed on each step of a drag.
    if (change == ItemPositionHasChanged) {
        for (DiagramEdge *edge : std::as_const(m_edges))
            edge->adjust();
    }
    return QGraphicsItem::itemChange(change, value);
}

void DiagramBox::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The position at press is remembered so that release can tell a drag from a plain click.
    m_pressedAt = pos();
    setCursor(Qt::ClosedHandCursor);
    QGraphicsItem::mousePressEvent(event);
}

void DiagramBox::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class runs first, so the move has ended before the positions are compared.
    QGraphicsItem::mouseReleaseEvent(event);
    setCursor(Qt::OpenHandCursor);
    // onDragged fires only when the box really moved and a callback is set.
    if (pos() != m_pressedAt && onDragged)
        onDragged(this);
}

void DiagramBox::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // A left double-click is consumed only when a callback is set. Any other double-click goes to
    // the default handling.
    if (event->button() == Qt::LeftButton && onDoubleClick) {
        event->accept();
        onDoubleClick(this);
        return;
    }
    QGraphicsItem::mouseDoubleClickEvent(event);
}

DiagramEdge::DiagramEdge(DiagramBox *from, int fromColumn, DiagramBox *to, int toColumn, const QString &text)
    : m_from(from)
    , m_to(to)
    , m_fromColumn(fromColumn)
    , m_toColumn(toColumn)
{
    setToolTip(text);
    setZValue(0);
    // The edge registers with both boxes so that moving either one adjusts it. A self-link
    // registers once, so it is not adjusted twice per move.
    from->addEdge(this);
    if (to != from)
        to->addEdge(this);
    // Running adjust here gives the edge a path and an arrow before it is first painted.
    adjust();
}

void DiagramEdge::setRoute(const QList<QPointF> &points)
{
    // Only 1 + 3k points with k ≥ 1 (4, 7, 10 ...) are kept. Any other count becomes empty, which
    // means the direct curve.
    m_route = points.size() >= 4 && (points.size() - 1) % 3 == 0 ? points : QList<QPointF>();
    // The box positions are recorded here. adjust drops the route as soon as either box stands
    // elsewhere.
    m_routedFrom = m_from->pos();
    m_routedTo = m_to->pos();
    adjust();
}

void DiagramEdge::adjust()
{
    // prepareGeometryChange must come before the path and arrow change, because boundingRect
    // includes m_arrow.
    prepareGeometryChange();
    const QRectF source(m_from->pos(), m_from->size());
    const QRectF target(m_to->pos(), m_to->size());
    const qreal startY = source.top() + m_from->rowCentre(m_fromColumn);
    const qreal endY = target.top() + m_to->rowCentre(m_toColumn);

    // A box moved since dot routed the curve: the route may cross it now.
    if (!m_route.isEmpty() && (m_from->pos() != m_routedFrom || m_to->pos() != m_routedTo))
        m_route.clear();
    if (!m_route.isEmpty()) {
        followRoute(source, target, startY, endY);
        return;
    }

    // Leave and enter on the sides that face each other; boxes above one
    // another (or the same box) are joined on their right sides.
    qreal startX, endX, startOut, endOut;
    // Example: if the source's right side is at 200 and the target's left side is at 300, the
    // curve leaves on the right and enters on the left. Boxes that overlap horizontally, or a
    // self-link, fall to the last case.
    if (m_from != m_to && target.left() >= source.right()) {
        startX = source.right(), startOut = 1, endX = target.left(), endOut = -1;
    } else if (m_from != m_to && target.right() <= source.left()) {
        startX = source.left(), startOut = -1, endX = target.right(), endOut = 1;
    } else {
        startX = source.right(), startOut = 1, endX = target.right(), endOut = 1;
    }
    m_start = QPointF(startX, startY);
    // The curve ends arrowLength outside the box side. A straight piece then runs to the tip, and
    // the arrow's base lies on that outer point.
    m_end = QPointF(endX + endOut * arrowLength, endY);
    const QPointF tip(endX, endY);

    // reach is the control-point distance: half the horizontal span, but at least 40. For example,
    // a start at 200 and an end at 290 give 45.
    qreal reach = std::max(40.0, std::abs(m_end.x() - m_start.x()) / 2);
    if (startOut == endOut)
        reach = std::max(reach, std::abs(startX - endX) + 40);
    QPainterPath path(m_start);
    path.cubicTo(m_start + QPointF(startOut * reach, 0), m_end + QPointF(endOut * reach, 0), m_end);
    path.lineTo(tip);
    setPath(path);
    m_arrow = QPolygonF({tip, QPointF(m_end.x(), endY - arrowHalfWidth), QPointF(m_end.x(), endY + arrowHalfWidth)});
    // end() reports the point on the box side, not the curve's outer end.
    m_end = tip;
}

void DiagramEdge::followRoute(const QRectF &source, const QRectF &target, qreal startY, qreal endY)
{
    // dot's ends lie on the rows' ports to within its rounding: put them
    // exactly on the side dot chose, at the row's middle, and move the next
    // control point along so the curve keeps its direction.
    QList<QPointF> p = m_route;
    const auto snap = [](const QRectF &box, qreal y, QPointF at) {
        // This snaps to whichever vertical side of the box is horizontally nearer to dot's end
        // point.
        const qreal side = std::abs(at.x() - box.left()) < std::abs(at.x() - box.right()) ? box.left() : box.right();
        return QPointF(side, y);
    };
    const qsizetype last = p.size() - 1;
    const QPointF startShift = snap(source, startY, p.first()) - p.first();
    p[0] += startShift;
    // The neighbouring control point moves by the same offset, so the tangent at the end is
    // unchanged.
    p[1] += startShift;
    const QPointF endShift = snap(target, endY, p.last()) - p.last();
    p[last] += endShift;
    p[last - 1] += endShift;

    QPainterPath path(p.first());
    // Each piece uses the next three points. With 7 points (last = 6), i takes the values 1 and 4.
    for (qsizetype i = 1; i + 2 <= last; i += 3)
        path.cubicTo(p.at(i), p.at(i + 1), p.at(i + 2));
    setPath(path);
    m_start = p.first();
    const QPointF tip = p.last();
    m_end = tip;

    // The arrow points the way the curve enters the row; straight into the
    // box when the last control point gives no direction.
    QPointF along = tip - p.at(last - 1);
    qreal length = std::hypot(along.x(), along.y());
    if (length < 1e-6) {
        // If the last control point coincides with the tip, a tip on the box's left half points
        // right, into the box, and a tip on the right half points left.
        along = QPointF(tip.x() <= target.center().x() ? 1 : -1, 0);
        length = 1;
    }
    along /= length;
    const QPointF across(-along.y(), along.x());
    // The base lies arrowLength back along the entry direction. across is perpendicular to it and
    // sets the 9-wide base.
    const QPointF base = tip - along * arrowLength;
    m_arrow = QPolygonF({tip, base + across * arrowHalfWidth, base - across * arrowHalfWidth});
}

void DiagramEdge::setHighlighted(bool on)
{
    m_highlighted = on;
    // A highlighted edge is raised to z 2, above the boxes at 1, so it is never hidden under them.
    setZValue(on ? 2 : 0);
    update();
}

QRectF DiagramEdge::boundingRect() const
{
    // A 3-unit margin covers the highlighted pen width of 2.4.
    return QGraphicsPathItem::boundingRect().united(m_arrow.boundingRect()).adjusted(-3, -3, 3, 3);
}

QPainterPath DiagramEdge::shape() const
{
    // A 6-wide stroke lets a hover or click on a thin curve hit it. The arrow polygon is added so
    // the head counts too.
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    QPainterPath outline = stroker.createStroke(path());
    outline.addPolygon(m_arrow);
    return outline;
}

void DiagramEdge::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QColor colour = m_highlighted ? QColor(0xd0, 0x50, 0x20) : QColor(0x40, 0x60, 0x80);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, m_highlighted ? 2.4 : 1.3));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(m_arrow);
}
