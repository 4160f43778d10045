// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct ProgramState;
class DatabaseConnection;

/// What the command 重置练习数据 works with: the program's state (which
/// database), the two connections a statement may be running or holding a
/// transaction on.
struct PracticeResetControls
{
    ProgramState *state = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    DatabaseConnection *数据库连接1 = nullptr;
};

/// 重置练习数据: the learner's practice data back to the course's start,
/// after the learner agreed. On the local file the practice tables are made
/// again from the practice file built into the program and the tables and
/// views the course made are dropped; the catalogue, the reference answers,
/// the pages, the progress, the drafts and the history stay. On SQL Server
/// the learner's own schema is emptied; a login whose default schema is dbo
/// is refused. Refused while a statement runs or a transaction is open.
class PracticeReset
{
public:
    explicit PracticeReset(const PracticeResetControls &controls);

    /// The menu entry's text.
    static QString actionText() { return QStringLiteral("重置练习数据"); }
    /// What part 0 of 状态条1 says after a reset.
    static QString doneText() { return QStringLiteral(" 练习数据已重置"); }

    /// Asks, then resets. True when the data was reset: what shows tables is
    /// then to be read again.
    bool run();

private:
    bool refusedNow();
    /// schema: the learner's own on SQL Server, empty on the local file.
    bool confirmed(const QString &schema);
    void saySharedRefused();
    void sayFailure(const QString &why);

    PracticeResetControls m_c;
};
