// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagramLayout.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// dot's -Tplain coordinates are in inches, and one inch is taken as 72 scene units.
constexpr qreal pointsPerInch = 72.0;
constexpr qreal gridGap = 40.0;
// dot lays a graph of a hundred boxes out in well under a second.
constexpr int dotTimeoutMs = 10000;

// When this is empty, dotProgram searches PATH for dot.
QString g_dotProgram;

/// The words of one -Tplain line; quoted words keep their inner blanks.
QList<QByteArray> words(const QByteArray &line)
{
    QList<QByteArray> out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i) == ' ')
            ++i;
        if (i >= line.size())
            break;
        QByteArray word;
        // Inside quotes, a backslash keeps the next character literally. An unclosed quote takes
        // the rest of the line.
        if (line.at(i) == '"') {
            ++i;
            while (i < line.size() && line.at(i) != '"') {
                if (line.at(i) == '\\' && i + 1 < line.size())
                    ++i;
                word += line.at(i++);
            }
            ++i;
        } else {
            // A word like n0:"c1:e" does not start with a quote, so it stays one word, quotes
            // included. portWord strips them.
            while (i < line.size() && line.at(i) != ' ')
                word += line.at(i++);
        }
        out.append(word);
    }
    return out;
}

/// A table of one cell per row, exactly as high as the box's rows, so the
/// port of a column row sits where the box draws that row. HTML-like
/// labels size cells in whole points: row edges are rounded, never summed
/// rounded heights, so no row drifts by more than half a point.
QString portTable(const DiagramLayout::Node &node)
{
    // HTML-like cells take whole points. Each size is rounded and kept at least 1.
    const int width = std::max(1, int(std::lround(node.size.width())));
    const int height = std::max(1, int(std::lround(node.size.height())));
    const auto cell = [width](int cellHeight, const QString &port) {
        return QStringLiteral("<TR><TD%1 FIXEDSIZE=\"TRUE\" WIDTH=\"%2\" HEIGHT=\"%3\"></TD></TR>")
            .arg(port.isEmpty() ? QString() : QStringLiteral(" PORT=\"%1\"").arg(port))
            .arg(width)
            .arg(cellHeight);
    };
    QString table = QStringLiteral("<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\">");
    // Example: with firstRowTop 28.4 and rowHeight 21.6, the edges are 28, 50 and 72, so the cells
    // are 28, 22 and 22 high.
    const auto edge = [&node](int row) { return int(std::lround(node.firstRowTop + node.rowHeight * row)); };
    int top = 0;
    // A portless cell fills the title area above the first row, clipped to the box height.
    if (edge(0) > 0) {
        table += cell(std::min(edge(0), height), QString());
        top = std::min(edge(0), height);
    }
    for (int row = 0; row < node.rows; ++row) {
        // Every row is at least 1 high, even when rounding would collapse it.
        const int bottom = std::max(edge(row + 1), top + 1);
        table += cell(bottom - top, QStringLiteral("c%1").arg(row));
        top = bottom;
    }
    // A filler cell reaches the full box height, so the node is exactly the measured size.
    if (height > top)
        table += cell(height - top, QString());
    return table + QStringLiteral("</TABLE>");
}

bool validLink(const DiagramLayout::Link &link, const QList<DiagramLayout::Node> &nodes)
{
    // dotText skips links with an out-of-range box or row. Such a link therefore gets no edge, and
    // no route is ever matched to it.
    return link.from >= 0 && link.from < nodes.size() && link.to >= 0 && link.to < nodes.size() && link.fromRow >= 0
        && link.fromRow < nodes.at(link.from).rows && link.toRow >= 0 && link.toRow < nodes.at(link.to).rows;
}

// dot's edge runs from the referenced box (ranked first) to the referencing one.
QString tailPort(const DiagramLayout::Link &link)
{
    return QStringLiteral("n%1:c%2:e").arg(link.to).arg(link.toRow);
}

QString headPort(const DiagramLayout::Link &link)
{
    // A self-link enters on the east side as well, since both rows belong to one box.
    return QStringLiteral("n%1:c%2:%3")
        .arg(link.from)
        .arg(link.fromRow)
        .arg(QLatin1Char(link.from == link.to ? 'e' : 'w'));
}

/// A node and port as -Tplain-ext writes them (n0:"c1:e"), without the quotes.
QString portWord(const QByteArray &word)
{
    QByteArray bare = word;
    bare.replace('"', QByteArray());
    return QString::fromUtf8(bare);
}

} // namespace

namespace DiagramLayout {

QByteArray dotText(const QList<Node> &nodes, const QList<Link> &links)
{
    // rankdir=LR puts referenced boxes left of the referencing ones. shape=plain makes the node
    // exactly its label table.
    QString text = QStringLiteral("digraph schema {\n"
                                  "  graph [rankdir=LR, nodesep=0.5, ranksep=1.1];\n"
                                  "  node [shape=plain];\n"
                                  "  edge [dir=none];\n");
    for (int i = 0; i < nodes.size(); ++i)
        text += QStringLiteral("  n%1 [label=<%2>];\n").arg(i).arg(portTable(nodes.at(i)));
    for (const Link &link : links) {
        if (!validLink(link, nodes))
            continue;
        text += QStringLiteral("  %1 -> %2;\n").arg(tailPort(link), headPort(link));
    }
    text += QStringLiteral("}\n");
    return text.toUtf8();
}

QList<QPointF> placesFromPlain(const QByteArray &plain, const QList<QSizeF> &sizes, QString *error)
{
    // On failure, error is set (when given) and the result is empty. layOut reads an empty result
    // as failure.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QList<QPointF>();
    };
    qreal height = -1;
    QList<QPointF> places(sizes.size());
    QList<bool> seen(sizes.size(), false);
    for (QByteArray line : plain.split('\n')) {
        line = line.trimmed();
        const QList<QByteArray> w = words(line);
        if (w.isEmpty())
            continue;
        // The graph line is "graph scale width height". Its height is needed to flip every y that
        // follows.
        if (w.first() == "graph") {
            bool ok = w.size() >= 4;
            if (ok)
                height = w.at(3).toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("无法读取 dot 的输出"));
        } else if (w.first() == "node") {
            // A node line before the graph line is rejected, since its y cannot be flipped.
            if (height < 0 || w.size() < 4 || !w.at(1).startsWith('n'))
                return fail(QStringLiteral("无法读取 dot 的输出"));
            bool okIndex = false, okX = false, okY = false;
            const int index = w.at(1).mid(1).toInt(&okIndex);
            const qreal x = w.at(2).toDouble(&okX);
            const qreal y = w.at(3).toDouble(&okY);
            if (!okIndex || !okX || !okY || index < 0 || index >= sizes.size())
                return fail(QStringLiteral("无法读取 dot 的输出"));
            // dot gives the centre, in inches, with y up from the bottom.
            const QPointF centre(x * pointsPerInch, (height - y) * pointsPerInch);
            const QSizeF size = sizes.at(index);
            places[index] = centre - QPointF(size.width() / 2, size.height() / 2);
            seen[index] = true;
        } else if (w.first() == "stop") {
            break;
        }
    }
    if (height < 0)
        return fail(QStringLiteral("无法读取 dot 的输出"));
    // The layout is rejected if dot left out any box.
    if (seen.contains(false))
        return fail(QStringLiteral("dot 的输出缺少部分表"));
    return places;
}

QList<QList<QPointF>> routesFromPlain(const QByteArray &plain, const QList<Link> &links)
{
    // There is one slot per link, and it stays empty unless a curve is matched.
    QList<QList<QPointF>> routes(links.size());
    QList<bool> taken(links.size(), false);
    qreal height = -1;
    for (QByteArray line : plain.split('\n')) {
        line = line.trimmed();
        const QList<QByteArray> w = words(line);
        if (w.isEmpty())
            continue;
        if (w.first() == "graph" && w.size() >= 4) {
            bool ok = false;
            height = w.at(3).toDouble(&ok);
            if (!ok)
                return QList<QList<QPointF>>(links.size());
            continue;
        }
        if (w.first() == "stop")
            break;
        if (w.first() != "edge" || height < 0 || w.size() < 4)
            continue;
        bool ok = false;
        // An edge line is "edge tail head n x1 y1 ... xn yn". The count is its fourth word.
        const int count = w.at(3).toInt(&ok);
        // Cubic pieces: 1 + 3k points, each two numbers.
        if (!ok || count < 4 || (count - 1) % 3 != 0 || w.size() < 4 + 2 * count)
            continue;
        QList<QPointF> points;
        for (int i = 0; i < count && ok; ++i) {
            bool okX = false, okY = false;
            const qreal x = w.at(4 + 2 * i).toDouble(&okX);
            const qreal y = w.at(5 + 2 * i).toDouble(&okY);
            ok = okX && okY;
            points.append(QPointF(x * pointsPerInch, (height - y) * pointsPerInch));
        }
        if (!ok)
            continue;
        const QString tail = portWord(w.at(1));
        const QString head = portWord(w.at(2));
        for (int k = 0; k < links.size(); ++k) {
            // The first untaken link with the same tail and head ports gets the curve. Identical
            // links therefore each receive one curve, in order.
            if (!taken.at(k) && tailPort(links.at(k)) == tail && headPort(links.at(k)) == head) {
                // dot's curve runs from the referenced row; the picture's from the referencing one.
                std::reverse(points.begin(), points.end());
                routes[k] = points;
                taken[k] = true;
                break;
            }
        }
    }
    return routes;
}

QList<QPointF> gridPlaces(const QList<QSizeF> &sizes, QPointF origin)
{
    QList<QPointF> places;
    if (sizes.isEmpty())
        return places;
    // Example: 10 boxes give 4 columns, in rows of 4, 4 and 2. Every column is as wide as the
    // widest box, so boxes never overlap.
    const int columns = int(std::ceil(std::sqrt(double(sizes.size()))));
    qreal widest = 0;
    for (const QSizeF &size : sizes)
        widest = std::max(widest, size.width());
    qreal top = origin.y();
    for (int start = 0; start < sizes.size(); start += columns) {
        qreal rowHeight = 0;
        for (int i = start; i < std::min(start + columns, int(sizes.size())); ++i) {
            places.append(QPointF(origin.x() + (i - start) * (widest + gridGap), top));
            rowHeight = std::max(rowHeight, sizes.at(i).height());
        }
        // Each row is as tall as its tallest box, plus the gap.
        top += rowHeight + gridGap;
    }
    return places;
}

void setDotProgram(const QString &program)
{
    g_dotProgram = program;
}

QString dotProgram()
{
    if (g_dotProgram.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("dot"));
    const QFileInfo file(g_dotProgram);
    // A configured path is used only if it is an executable file. Otherwise the result is empty
    // and layOut falls back to the grid.
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

Outcome layOut(const QList<Node> &nodes, const QList<Link> &links)
{
    Outcome outcome;
    // With no boxes, the outcome is empty and its problem is empty too.
    if (nodes.isEmpty())
        return outcome;
    QList<QSizeF> sizes;
    for (const Node &node : nodes)
        sizes.append(node.size);
    // The grid fallback still gives one empty route per link, so callers can index routes by link.
    const auto grid = [&outcome, &sizes, &links](const QString &problem) {
        outcome.places = gridPlaces(sizes);
        outcome.routes = QList<QList<QPointF>>(links.size());
        outcome.problem = problem;
        return outcome;
    };
    const QString program = dotProgram();
    if (program.isEmpty())
        return grid(QStringLiteral(" 未找到 Graphviz 的 dot 程序（Debian 软件包 graphviz），关系图按网格排列"));

    QProcess dot;
    // -Tplain-ext: -Tplain with the ports of each edge, which tell apart two
    // curves between the same boxes.
    dot.start(program, {QStringLiteral("-Tplain-ext")});
    if (!dot.waitForStarted(dotTimeoutMs))
        return grid(QStringLiteral(" dot 无法启动，关系图按网格排列"));
    dot.write(dotText(nodes, links));
    dot.closeWriteChannel();
    if (!dot.waitForFinished(dotTimeoutMs)) {
        // The killed process is waited for before the QProcess goes out of scope.
        dot.kill();
        dot.waitForFinished();
        return grid(QStringLiteral(" dot 没有按时完成，关系图按网格排列"));
    }
    if (dot.exitStatus() != QProcess::NormalExit || dot.exitCode() != 0) {
        // The message shows at most 120 characters of dot's stderr, or the exit code when stderr
        // is empty.
        const QString said = QString::fromUtf8(dot.readAllStandardError()).simplified().left(120);
        return grid(QStringLiteral(" dot 排列失败（")
                    + (said.isEmpty() ? QStringLiteral("退出码 %1").arg(dot.exitCode()) : said)
                    + QStringLiteral("），关系图按网格排列"));
    }
    QString error;
    const QByteArray plain = dot.readAllStandardOutput();
    outcome.places = placesFromPlain(plain, sizes, &error);
    // nodes is non-empty here, so empty places can only mean unreadable output.
    if (outcome.places.isEmpty())
        return grid(QLatin1Char(' ') + error + QStringLiteral("，关系图按网格排列"));
    // Routes come from the same output. A link with no readable curve keeps an empty route, and
    // its edge then draws the direct curve.
    outcome.routes = routesFromPlain(plain, links);
    return outcome;
}

} // namespace DiagramLayout
