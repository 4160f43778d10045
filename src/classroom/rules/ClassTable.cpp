// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassTable.h"

namespace ClassProgress {

QString timeText(const QString &stored)
{
    // "2026-12-13 18:00:05.123", "2026-12-13T18:00:05": to the second.
    QString text = stored.left(19);
    if (text.size() > 10 && text.at(10) == QLatin1Char('T'))
        text[10] = QLatin1Char(' ');
    return text;
}

QList<Learner> filtered(const QList<Learner> &learners, const QString &filter)
{
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return learners;
    QList<Learner> out;
    for (const Learner &learner : learners) {
        if (learner.login.contains(wanted, Qt::CaseInsensitive))
            out.append(learner);
    }
    return out;
}

QString cellText(const Cell &cell, const Chapter &chapter)
{
    if (cell.attempts == 0)
        return QString();
    return QStringLiteral("%1/%2（%3次）").arg(cell.solved).arg(chapter.exercises).arg(cell.attempts);
}

} // namespace ClassProgress
