// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/rules/Assignments.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class DatabaseConnection;

/// The class's marks per assignment for a spreadsheet ("导出成绩" on 班级进度):
/// one row per learner, and per item three numbers (solved, late, attempts)
/// with their totals, read from dbo.练习记录 in one grouped query. Only
/// records from the opening time on count; a solution after the closing
/// time with none before it counts as solved and late.
namespace Gradebook {

struct Score
{
    int solved = 0;
    int late = 0;
    int attempts = 0;
};

struct Sheet
{
    Assignments::Assignment assignment;
    /// The items' names in the catalogue, in the assignment's order.
    QStringList itemNames;
    /// Every learner with a record, by login; each a score per item.
    QStringList logins;
    QHash<QString, QList<Score>> scores;
};

/// Every assignment's sheet; false, error set, when the server refuses.
bool read(DatabaseConnection &connection, QList<Sheet> &out, QString *error = nullptr);

/// The sheets as CSV lines: per assignment its name, the heading
/// (登录名, then 完成/迟交/次数 per item, then the totals), one row per
/// learner, and an empty line.
QStringList csvLines(const QList<Sheet> &sheets);

/// Writes csvLines to path in UTF-8 with a byte order mark, lines ended by
/// CR LF; the file is replaced only once complete.
bool write(const QString &path, const QList<Sheet> &sheets, QString *error = nullptr);

} // namespace Gradebook
