// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionKind.h"

#include <QString>

class DatabaseConnection;
class RecordSet;

/// The program's own tables (the catalogue sql信息表, the reference answers
/// sql练习表, the class's record of attempts 练习记录 and the learner's view
/// of it 我的练习记录) as the statements the program runs by itself name them. On
/// SQL Server a learner logs in with a default schema of their own, where an
/// unqualified name finds the learner's table first: there the name carries
/// the schema dbo, so a learner's table of the same name never takes the
/// program's place. The local file has no schemas: the name stays bare.
namespace ProgramTables {

inline const QString catalogueTable = QStringLiteral("sql信息表");
inline const QString answersTable = QStringLiteral("sql练习表");
/// Every verdict of every learner, on SQL Server only.
inline const QString attemptsTable = QStringLiteral("练习记录");
/// The learner's own rows of 练习记录.
inline const QString ownAttemptsView = QStringLiteral("我的练习记录");
/// The class's roster on SQL Server (login and name), written by the class
/// script; the teacher's page reads the names from it.
inline const QString rosterTable = QStringLiteral("学员名单");

/// The teacher's assignments and their items, on SQL Server only.
inline const QString assignmentsTable = QStringLiteral("作业");
inline const QString assignmentItemsTable = QStringLiteral("作业题目");
/// The answers and hints as a learner may read them: an exam's items hidden while it runs.
inline const QString readableAnswersView = QStringLiteral("练习答案");
/// The procedure that sends an answer's rows without its text.
inline const QString answerRowsProcedure = QStringLiteral("答案结果");

/// What the guard of a class's shared tables on SQL Server (the DDL trigger
/// the class script installs) tells a learner who tries to change or drop
/// one; the failure box recognises it by this text.
inline const QString sharedTableGuardMessage = QStringLiteral("这是全班共用的表，不能修改。请在自己的练习表上练习。");

/// True for a table or view of the program's own, named bare.
bool isProgramTable(const QString &name);

/// The table's name as the program's statements write it on a connection of this kind.
QString named(ConnectionKind kind, const QString &table);

/// sql信息表 on the connection (a record set: on its bound connection).
QString catalogue(const DatabaseConnection *connection);
QString catalogue(const RecordSet &records);
/// sql练习表 on the connection.
QString answers(const DatabaseConnection *connection);
/// What the program reads answers and hints from: on SQL Server the view
/// dbo.练习答案 (a database set up before it has none: then answers()).
QString readableAnswers(const DatabaseConnection *connection);
/// 练习记录 and 我的练习记录 on the connection.
QString attempts(const DatabaseConnection *connection);
QString ownAttempts(const DatabaseConnection *connection);

} // namespace ProgramTables
