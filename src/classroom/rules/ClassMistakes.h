// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The class's mistakes on one exercise: the wrong attempts grouped by the
/// kind of mistake, each with its count, its learners and one statement.
namespace ClassMistakes {

/// The kind of a difference as its sentence (ResultDifference::sentence,
/// kept in a record's 差异) says it: "列数不同", "多了行", "少了行",
/// "值不同", "搭配不同", "顺序不同"; a failed statement (the re-check's
/// "语句执行出错：…") as "执行出错"; anything else "其他".
QString differenceKind(const QString &difference);

/// The clause the wrong statement most likely gets wrong, read from the
/// statement beside the exercise's answer and the kind of the difference:
/// "排序", "重复行", "空值", "连接方式", "分组", "聚合", "边界", "缺少条件",
/// "列"; empty when none stands out. A cheap reading of the texts (keywords
/// and comparison signs outside strings and comments), not a proof.
QString clause(const QString &kind, const QString &statement, const QString &answer);

/// The mistake's label on the page: "clause（kind）", or the kind alone.
QString label(const QString &difference, const QString &statement, const QString &answer);

/// One wrong attempt, as the page reads it.
struct WrongAttempt
{
    QString login;
    QString difference;
    QString statement;
    int serial = 0;
};

struct Mistake
{
    QString label;
    int count = 0;
    /// The learners who made it, by login, each once.
    QStringList logins;
    /// One statement that made it (the first listed).
    QString example;
    /// The attempts' 序号, in the order given.
    QList<int> serials;
};

/// The wrong attempts grouped by label, the commonest first (then by label).
QList<Mistake> group(const QList<WrongAttempt> &attempts, const QString &answer);

} // namespace ClassMistakes
