// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class DatabaseConnection;

/// The whole class back to the course's start, from the teacher's page:
/// every learner's own schema emptied as that learner (EXECUTE AS USER, then
/// SchemaReset, as 重置练习数据 does for one learner), and the records of
/// attempts of a chosen period deleted. dbo's shared tables stay.
namespace ClassReset {

enum class Period { None, Today, Week, All };

/// "今天", "最近 7 天", "全部"; empty for None.
QString periodText(Period period);

/// The question the teacher answers before anything is removed: which
/// learners' tables and views go (each "login（name）"), which records of
/// attempts and how many, and that it cannot be undone.
QString confirmation(const QStringList &learners, Period period, int records);

/// How many records the period holds; -1 when the server could not tell.
int countRecords(DatabaseConnection &connection, Period period, const QDate &today);

struct Result
{
    /// The learners whose schema was emptied, and those that failed with the reason.
    QStringList reset;
    QStringList failed;
    int deleted = 0;
    /// Why deleting the records failed; empty otherwise.
    QString error;
};

/// Empties each login's schema as that login, then deletes the period's records.
Result run(DatabaseConnection &connection, const QStringList &logins, Period period, const QDate &today);

} // namespace ClassReset
