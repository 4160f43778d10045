// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/rules/AttemptOutbox.h"
#include "exercises/VerdictRecorder.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

struct ProgramState;
class DatabaseConnection;

/// The table of attempts on SQL Server, dbo.练习记录 (ProgramTables'
/// attemptsTable, with its view ownAttemptsView), as data/mstest.sql
/// makes it: 序号 (identity), 登录名 (default SUSER_SNAME(), a check keeps
/// it the inserting login's own), 编号, 时间, 完成 (0 or 1), 差异, 语句, 提示
/// (the levels of "下一条提示" shown after that verdict, "方向、数据", written
/// through the procedure dbo.记录提示 (@编号, @提示) onto the login's last
/// record of the item; a database made before it has neither).
/// Learners belong to the role 练习学员: they write records only through the
/// procedure dbo.记录练习 (@编号, @完成, @差异, @语句), which stamps the
/// login (SUSER_SNAME()) and the server's time (GETDATE()) itself, and read
/// their own through the view dbo.我的练习记录 (filtered on SUSER_SNAME());
/// the table itself is denied to them for inserting, reading, changing and
/// deleting. A login that may read the table (the teacher) sees the whole
/// class; the teacher's page counts a record as solved only after running
/// its statement again as the learner (ClassProgress).
namespace AttemptTable {
/// The procedure that writes a record, in schema dbo.
inline const QString procedure = QStringLiteral("记录练习");
/// The procedure that writes the hints shown beside the last record.
inline const QString hintsProcedure = QStringLiteral("记录提示");
/// The longest list of hints a record keeps.
constexpr int hintsLength = 100;
/// The longest statement and difference a record keeps (the columns' lengths).
constexpr int statementLength = 4000;
constexpr int differenceLength = 400;
} // namespace AttemptTable

/// What the record of attempts works with: the connection mode, server and
/// login in the program state, and the learner's connection it writes on.
struct AttemptLogControls
{
    ProgramState *state = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
};

/// Writes every exercise verdict given in SQL Server mode to dbo.练习记录
/// with the learner's own login; the local file keeps no such record.
///
/// A record goes through the workspace's outbox (AttemptOutbox): it is
/// written there first and taken away once the server has it (its time is
/// the server's at arrival: a record that waited is stamped when it got
/// there, never with a time the learner's machine claims), so one that
/// cannot be written (no table, no right, a lost link) waits there and is
/// sent, oldest first, at the next record or the next run that finds the
/// server again. The learner's transaction is never touched: while one is
/// open (or the server cannot say) nothing is written, since an insert
/// inside it would be rolled back with it, and a failed one could end it.
class AttemptLog : public VerdictRecorder
{
public:
    AttemptLog(const AttemptLogControls &controls, const QString &outboxPath);

    /// In SQL Server mode only.
    bool active() const;
    /// True when the login may read every record (the teacher, on the
    /// table's rights): its own verdicts are no learner's attempts and are
    /// not recorded. Asked once per connection's login; false while the
    /// server cannot tell.
    bool readsAll();

    enum class Sending {
        /// Nothing waits any more.
        Sent,
        /// A transaction is open: the records wait for its end.
        Waiting,
        /// The server refused or was out of reach: the records wait.
        Failed,
    };

    /// Records the verdict on the item: solved or differs (none and "not
    /// checked" are no attempt at the exercise); difference is what differed.
    /// Returns what the learner should be told on the status bar: once per
    /// login that the attempts are recorded for the teacher, once after
    /// records began to wait because of a failure; else empty.
    QString record(int itemId, ExerciseVerdict::Kind kind, const QString &difference,
                   const QString &statement) override;
    /// Adds the level to those shown since the item's last record and
    /// writes them all beside that record (through the outbox, in order
    /// with the records); nothing on a database without dbo.记录提示.
    void recordHint(int itemId, const QString &level) override;
    /// Sends what waits, if anything does.
    void afterRun() override;
    /// Sends the records that wait for this server and login.
    Sending flush();
    /// True when records of this server and login wait in the outbox.
    bool hasPending() const;

    /// The 编号 of the items this login solved, from the server's view of
    /// its own records; false when the server could not tell (local mode,
    /// no view, no right, no link).
    bool readSolved(QSet<int> &itemIds) override;

    AttemptOutbox &outbox() { return m_outbox; }

    /// The statement's text cut to at most length characters, never between
    /// the halves of a surrogate pair.
    static QString cut(const QString &text, int length);
    /// The call (T-SQL) of dbo.记录练习 that writes one record as the login
    /// running it, at the server's time of its arrival.
    static QString procedureCall(const PendingAttempt &attempt);
    /// The INSERT that does the same on a database made before the procedure
    /// (where learners were given INSERT on the table).
    static QString insertStatement(const PendingAttempt &attempt);
    /// The call of dbo.记录提示 that puts an entry's hints beside the login's
    /// last record of its item.
    static QString hintsCall(const PendingAttempt &attempt);

    /// SQL Server's error number for a procedure that does not exist.
    static constexpr int missingProcedureError = 2812;

private:
    QString server() const;
    QString login() const;
    /// Writes one record: through the procedure, or by INSERT once this
    /// server and login were found without the procedure.
    bool send(DatabaseConnection &connection, const PendingAttempt &attempt);

    AttemptLogControls m_c;
    AttemptOutbox m_outbox;
    /// The failure was told since the last record that went through.
    bool m_failureTold = false;
    /// "server\nlogin" whose right to read every record was asked, and the answer.
    QString m_askedFor;
    bool m_readsAll = false;
    /// "server\nlogin" whose database has no procedure dbo.记录练习.
    QString m_withoutProcedure;
    /// "server\nlogin" whose database has no procedure dbo.记录提示.
    QString m_withoutHints;
    /// The levels shown since each item's last record, in order.
    QHash<int, QStringList> m_hintsShown;
};
