// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <utility>

/// Where the boxes of the relationship picture go. Graphviz's dot lays them
/// out, run as a program (never linked) with -Tplain; where dot is missing or
/// fails, a plain grid does. Sizes and places are in scene units (pixels);
/// dot's inches are 72 of them, and its y axis points up, so y is flipped.
namespace DiagramLayout {

/// An edge from box first to box second (dot ranks second after first).
using Edge = std::pair<int, int>;

/// The graph dot reads: boxes n0, n1, ... of exactly the given sizes.
QByteArray dotText(const QList<QSizeF> &sizes, const QList<Edge> &edges);

/// The top-left corners of boxes n0 .. n(count - 1) of the given sizes, from
/// dot's -Tplain output; dot's y axis is flipped so the top of the graph is
/// y 0. Empty, with error set, when the text is not such output or misses a box.
QList<QPointF> placesFromPlain(const QByteArray &plain, const QList<QSizeF> &sizes, QString *error = nullptr);

/// Rows of boxes, left to right, about as many columns as rows, starting at origin.
QList<QPointF> gridPlaces(const QList<QSizeF> &sizes, QPointF origin = {});

/// The dot program to run: a path, or empty for "dot" from PATH.
void setDotProgram(const QString &program);
/// The dot program that would run, as an executable path; empty when there is none.
QString dotProgram();

struct Outcome
{
    QList<QPointF> places;
    /// Empty when dot laid the boxes out; else why the grid did, for the status line.
    QString problem;
};

/// Lays the boxes out with dot, or on a grid when dot is missing or fails.
Outcome layOut(const QList<QSizeF> &sizes, const QList<Edge> &edges);

} // namespace DiagramLayout
