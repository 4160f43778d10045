// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassTable.h"

#include <QStringList>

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
        if (learner.login.contains(wanted, Qt::CaseInsensitive) || learner.name.contains(wanted, Qt::CaseInsensitive))
            out.append(learner);
    }
    return out;
}

QString cellText(const Cell &cell, const Chapter &chapter)
{
    if (cell.attempts == 0)
        return QString();
    QString text = QStringLiteral("%1/%2（%3次）").arg(cell.solved).arg(chapter.exercises).arg(cell.attempts);
    if (cell.refused > 0)
        text += QStringLiteral(" %1 %2").arg(refusedText).arg(cell.refused);
    if (cell.unchecked > 0)
        text += QStringLiteral(" %1 %2").arg(uncheckedText).arg(cell.unchecked);
    return text;
}

QString ofLearnersText(int done, int learners)
{
    return QStringLiteral("%1/%2 人完成").arg(done).arg(learners);
}

int completedChapter(const QList<Learner> &learners, int chapter, const Chapter &chapterInfo)
{
    int done = 0;
    for (const Learner &learner : learners) {
        if (chapterInfo.exercises > 0 && chapter < learner.cells.size()
            && learner.cells.at(chapter).solved >= chapterInfo.exercises)
            ++done;
    }
    return done;
}

QList<QStringList> csvRows(const QList<Learner> &learners, const QList<Chapter> &chapters)
{
    QList<QStringList> rows;
    QStringList heading{QStringLiteral("登录名"), QStringLiteral("姓名")};
    for (const Chapter &chapter : chapters)
        heading << QStringLiteral("%1 完成（共%2题）").arg(chapter.name).arg(chapter.exercises)
                << QStringLiteral("%1 尝试次数").arg(chapter.name);
    heading << QStringLiteral("完成合计") << QStringLiteral("尝试次数") << QStringLiteral("最后活动");
    rows.append(heading);
    for (const Learner &learner : learners) {
        QStringList row{learner.login, learner.name};
        for (int c = 0; c < chapters.size(); ++c) {
            const Cell cell = learner.cells.value(c);
            row << QString::number(cell.solved) << QString::number(cell.attempts);
        }
        row << QString::number(learner.solved) << QString::number(learner.attempts) << learner.last;
        rows.append(row);
    }
    return rows;
}

QString cellToolTip(const Cell &cell, const QString &login)
{
    QStringList lines;
    if (cell.refused > 0)
        lines << QStringLiteral("%1 道题的完成记录%2：以 %3 的身份重新执行记录里的语句，结果与答案不同"
                                "（或记录里没有语句），不算完成。双击这一格查看每条记录。")
                     .arg(cell.refused)
                     .arg(refusedText, login);
    if (cell.unchecked > 0)
        lines << QStringLiteral("%1 道题的完成记录还没有复核，暂不算完成。").arg(cell.unchecked);
    if (cell.hinted > 0)
        lines << QStringLiteral("%1 次练习之后看了“下一条提示”。双击这一格查看看了哪几级。").arg(cell.hinted);
    return lines.join(QLatin1Char('\n'));
}

ClaimState claimState(const ClaimGroup &group, const Rechecks &rechecks)
{
    bool waiting = false;
    for (const Claim &claim : group.claims) {
        const auto found = rechecks.constFind(claim.serial);
        if (found == rechecks.cend())
            waiting = true;
        else if (found->passed)
            return ClaimState::Solved;
    }
    return waiting ? ClaimState::Unchecked : ClaimState::Refused;
}

int nextClaim(const ClaimGroup &group, const Rechecks &rechecks)
{
    for (const Claim &claim : group.claims) {
        const auto found = rechecks.constFind(claim.serial);
        if (found == rechecks.cend())
            return claim.serial;
        if (found->passed)
            return 0;
    }
    return 0;
}

void applyRechecks(Table &table, const Rechecks &rechecks)
{
    QHash<int, int> exerciseAt;
    for (int i = 0; i < table.exercises.size(); ++i) {
        table.exercises[i].solvedBy = 0;
        exerciseAt.insert(table.exercises.at(i).itemId, i);
    }
    QHash<QString, int> learnerAt;
    for (int i = 0; i < table.learners.size(); ++i) {
        Learner &learner = table.learners[i];
        learnerAt.insert(learner.login, i);
        learner.solved = learner.refused = learner.unchecked = 0;
        for (Cell &cell : learner.cells)
            cell.solved = cell.refused = cell.unchecked = 0;
    }
    for (const ClaimGroup &group : table.claims) {
        const auto at = learnerAt.constFind(group.login);
        if (at == learnerAt.cend() || group.chapter < 0 || group.chapter >= table.learners[*at].cells.size())
            continue;
        Learner &learner = table.learners[*at];
        Cell &cell = learner.cells[group.chapter];
        switch (claimState(group, rechecks)) {
        case ClaimState::Solved:
            ++cell.solved;
            ++learner.solved;
            if (const auto exercise = exerciseAt.constFind(group.itemId); exercise != exerciseAt.cend())
                ++table.exercises[*exercise].solvedBy;
            break;
        case ClaimState::Refused:
            ++cell.refused;
            ++learner.refused;
            break;
        case ClaimState::Unchecked:
            ++cell.unchecked;
            ++learner.unchecked;
            break;
        }
    }
}

} // namespace ClassProgress
