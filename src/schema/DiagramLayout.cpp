// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagramLayout.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace {

constexpr qreal pointsPerInch = 72.0;
constexpr qreal gridGap = 40.0;
// dot lays a graph of a hundred boxes out in well under a second.
constexpr int dotTimeoutMs = 10000;

QString g_dotProgram;

QString inches(qreal points)
{
    return QString::number(points / pointsPerInch, 'f', 4);
}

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
        if (line.at(i) == '"') {
            ++i;
            while (i < line.size() && line.at(i) != '"') {
                if (line.at(i) == '\\' && i + 1 < line.size())
                    ++i;
                word += line.at(i++);
            }
            ++i;
        } else {
            while (i < line.size() && line.at(i) != ' ')
                word += line.at(i++);
        }
        out.append(word);
    }
    return out;
}

} // namespace

namespace DiagramLayout {

QByteArray dotText(const QList<QSizeF> &sizes, const QList<Edge> &edges)
{
    QString text = QStringLiteral("digraph schema {\n"
                                  "  graph [rankdir=LR, nodesep=0.5, ranksep=1.1];\n"
                                  "  node [shape=box, fixedsize=true, label=\"\"];\n");
    for (int i = 0; i < sizes.size(); ++i) {
        text += QStringLiteral("  n%1 [width=%2, height=%3];\n")
                    .arg(i)
                    .arg(inches(sizes.at(i).width()), inches(sizes.at(i).height()));
    }
    for (const Edge &edge : edges) {
        if (edge.first >= 0 && edge.first < sizes.size() && edge.second >= 0 && edge.second < sizes.size())
            text += QStringLiteral("  n%1 -> n%2;\n").arg(edge.first).arg(edge.second);
    }
    text += QStringLiteral("}\n");
    return text.toUtf8();
}

QList<QPointF> placesFromPlain(const QByteArray &plain, const QList<QSizeF> &sizes, QString *error)
{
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
        if (w.first() == "graph") {
            bool ok = w.size() >= 4;
            if (ok)
                height = w.at(3).toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("无法读取 dot 的输出"));
        } else if (w.first() == "node") {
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
    if (seen.contains(false))
        return fail(QStringLiteral("dot 的输出缺少部分表"));
    return places;
}

QList<QPointF> gridPlaces(const QList<QSizeF> &sizes, QPointF origin)
{
    QList<QPointF> places;
    if (sizes.isEmpty())
        return places;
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
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

Outcome layOut(const QList<QSizeF> &sizes, const QList<Edge> &edges)
{
    Outcome outcome;
    if (sizes.isEmpty())
        return outcome;
    const auto grid = [&outcome, &sizes](const QString &problem) {
        outcome.places = gridPlaces(sizes);
        outcome.problem = problem;
        return outcome;
    };
    const QString program = dotProgram();
    if (program.isEmpty())
        return grid(QStringLiteral(" 未找到 Graphviz 的 dot 程序（Debian 软件包 graphviz），关系图按网格排列"));

    QProcess dot;
    dot.start(program, {QStringLiteral("-Tplain")});
    if (!dot.waitForStarted(dotTimeoutMs))
        return grid(QStringLiteral(" dot 无法启动，关系图按网格排列"));
    dot.write(dotText(sizes, edges));
    dot.closeWriteChannel();
    if (!dot.waitForFinished(dotTimeoutMs)) {
        dot.kill();
        dot.waitForFinished();
        return grid(QStringLiteral(" dot 没有按时完成，关系图按网格排列"));
    }
    if (dot.exitStatus() != QProcess::NormalExit || dot.exitCode() != 0) {
        const QString said = QString::fromUtf8(dot.readAllStandardError()).simplified().left(120);
        return grid(QStringLiteral(" dot 排列失败（")
                    + (said.isEmpty() ? QStringLiteral("退出码 %1").arg(dot.exitCode()) : said)
                    + QStringLiteral("），关系图按网格排列"));
    }
    QString error;
    outcome.places = placesFromPlain(dot.readAllStandardOutput(), sizes, &error);
    if (outcome.places.isEmpty())
        return grid(QLatin1Char(' ') + error + QStringLiteral("，关系图按网格排列"));
    return outcome;
}

} // namespace DiagramLayout
