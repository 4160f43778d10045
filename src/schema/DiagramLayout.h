// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

/// Where the boxes of the relationship picture go, and the curves between
/// them. Graphviz's dot lays them out, run as a program (never linked) with
/// -Tplain-ext; where dot is missing or fails, a plain grid does. Sizes and
/// places are in scene units (pixels); dot's inches are 72 of them, and its y
/// axis points up, so y is flipped.
namespace DiagramLayout {

/// A box as dot sees it: its size, and its column rows (each rowHeight high,
/// the first starting firstRowTop below the box's top), which are the ports
/// the curves start and end at.
struct Node
{
    QSizeF size;
    qreal firstRowTop = 0;
    qreal rowHeight = 0;
    int rows = 0;
};

/// A foreign-key column: from row fromRow of box from (the referencing
/// column) to row toRow of box to (the referenced column). dot ranks the
/// referenced box before the referencing one.
struct Link
{
    int from = 0;
    int fromRow = 0;
    int to = 0;
    int toRow = 0;
};

/// The graph dot reads: boxes n0, n1, ... of exactly the given sizes, with a
/// port per column row; each link leaves the referenced row on the right
/// side and enters the referencing row on the left (a link within one box
/// joins two right sides), with no arrowhead, so the curve reaches the row.
QByteArray dotText(const QList<Node> &nodes, const QList<Link> &links);

/// The top-left corners of boxes n0 .. n(count - 1) of the given sizes, from
/// dot's -Tplain output; dot's y axis is flipped so the top of the graph is
/// y 0. Empty, with error set, when the text is not such output or misses a box.
QList<QPointF> placesFromPlain(const QByteArray &plain, const QList<QSizeF> &sizes, QString *error = nullptr);

/// The curve dot routed for each link, from dot's -Tplain-ext output: the
/// control points of cubic Bézier pieces (1 + 3k points), in the scene
/// units of placesFromPlain, running from the referencing row to the
/// referenced row. Empty for a link without a readable curve.
QList<QList<QPointF>> routesFromPlain(const QByteArray &plain, const QList<Link> &links);

/// Rows of boxes, left to right, about as many columns as rows, starting at origin.
QList<QPointF> gridPlaces(const QList<QSizeF> &sizes, QPointF origin = {});

/// The dot program to run: a path, or empty for "dot" from PATH.
void setDotProgram(const QString &program);
/// The dot program that would run, as an executable path; empty when there is none.
QString dotProgram();

struct Outcome
{
    QList<QPointF> places;
    /// One per link: dot's curve for it, empty where there is none (always on the grid).
    QList<QList<QPointF>> routes;
    /// Empty when dot laid the boxes out; else why the grid did, for the status line.
    QString problem;
};

/// Lays the boxes out with dot, or on a grid when dot is missing or fails.
Outcome layOut(const QList<Node> &nodes, const QList<Link> &links);

} // namespace DiagramLayout
