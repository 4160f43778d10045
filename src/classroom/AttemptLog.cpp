// SPDX-License-Identifier: GPL-3.0-or-later
#include "AttemptLog.h"

#include "classroom/ClassProgress.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"
#include "components/state/ProgramState.h"

namespace {

// A Unicode literal (the statement may hold any character, whatever the
// server's code page); a null text is an empty one, never NULL.
QString unicodeText(const QString &text)
{
    return SqlText::nationalText(SqlDialect::Tsql, text.isNull() ? QStringLiteral("") : text);
}

} // namespace

AttemptLog::AttemptLog(const AttemptLogControls &controls, const QString &outboxPath)
    : m_c(controls)
    , m_outbox(outboxPath)
{
}

bool AttemptLog::active() const
{
    return m_c.state && m_c.state->sqlServerMode == 1 && m_c.数据库连接;
}

QString AttemptLog::server() const
{
    return m_c.state->serverAddress;
}

QString AttemptLog::login() const
{
    return m_c.state->serverUser;
}

QString AttemptLog::cut(const QString &text, int length)
{
    if (text.size() <= length)
        return text;
    int end = length;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString AttemptLog::procedureCall(const PendingAttempt &attempt)
{
    // The procedure stamps the login and the server's time itself.
    return QStringLiteral("EXEC %1 @编号 = %2, @完成 = %3, @差异 = %4, @语句 = %5")
        .arg(SqlText::qualifiedName(SqlDialect::Tsql, QStringLiteral("dbo"), AttemptTable::procedure),
             integerText(attempt.itemId), attempt.solved ? QStringLiteral("1") : QStringLiteral("0"),
             attempt.difference.isEmpty() ? QStringLiteral("NULL") : unicodeText(attempt.difference),
             unicodeText(attempt.statement));
}

QString AttemptLog::insertStatement(const PendingAttempt &attempt)
{
    // A database made before the procedure: the defaults give the login and
    // the server's time, as the procedure does.
    return QStringLiteral("INSERT INTO %1 (编号, 完成, 差异, 语句) VALUES (%2, %3, %4, %5)")
        .arg(ProgramTables::named(ConnectionKind::Odbc, ProgramTables::attemptsTable), integerText(attempt.itemId),
             attempt.solved ? QStringLiteral("1") : QStringLiteral("0"),
             attempt.difference.isEmpty() ? QStringLiteral("NULL") : unicodeText(attempt.difference),
             unicodeText(attempt.statement));
}

QString AttemptLog::hintsCall(const PendingAttempt &attempt)
{
    return QStringLiteral("EXEC %1 @编号 = %2, @提示 = %3")
        .arg(SqlText::qualifiedName(SqlDialect::Tsql, QStringLiteral("dbo"), AttemptTable::hintsProcedure),
             integerText(attempt.itemId), unicodeText(attempt.hints));
}

bool AttemptLog::send(DatabaseConnection &connection, const PendingAttempt &attempt)
{
    const QString who = server() + QLatin1Char('\n') + login();
    if (attempt.hintsOnly) {
        // A database made before the column keeps no hints: they are dropped.
        if (m_withoutHints == who)
            return true;
        if (connection.executeSql(hintsCall(attempt)))
            return true;
        if (connection.lastErrorDetail().code != missingProcedureError)
            return false;
        m_withoutHints = who;
        return true;
    }
    if (m_withoutProcedure != who) {
        if (connection.executeSql(procedureCall(attempt)))
            return true;
        // SQL Server's 2812: no such procedure. Any other failure (no right,
        // a lost link) leaves the record waiting.
        if (connection.lastErrorDetail().code != missingProcedureError)
            return false;
        m_withoutProcedure = who;
    }
    return connection.executeSql(insertStatement(attempt));
}

bool AttemptLog::hasPending() const
{
    return active() && !m_outbox.pending(server(), login()).isEmpty();
}

QString AttemptLog::record(int itemId, ExerciseVerdict::Kind kind, const QString &difference, const QString &statement)
{
    // Only a check is an attempt: "not checked" says the text was no single
    // read-only query (BEGIN TRANSACTION, an UPDATE) or the answer failed.
    if (!active() || itemId <= 0 || (kind != ExerciseVerdict::Kind::Solved && kind != ExerciseVerdict::Kind::Differs)
        || readsAll())
        return {};
    PendingAttempt attempt;
    attempt.server = server();
    attempt.login = login();
    attempt.itemId = itemId;
    attempt.time = QDateTime::currentDateTime();
    attempt.solved = kind == ExerciseVerdict::Kind::Solved;
    attempt.difference = attempt.solved ? QString() : cut(difference, AttemptTable::differenceLength);
    attempt.statement = cut(statement, AttemptTable::statementLength);
    // The hints shown from now on are this record's.
    m_hintsShown.remove(itemId);
    QStringList notes;
    if (!m_outbox.wasTold(attempt.server, attempt.login)) {
        m_outbox.markTold(attempt.server, attempt.login);
        notes.append(
            QStringLiteral("练习的判定和执行的语句会以登录名 %1 记录在服务器上，老师可以看到。").arg(attempt.login));
    }
    m_outbox.add(attempt);
    switch (flush()) {
    case Sending::Sent:
        m_failureTold = false;
        break;
    case Sending::Waiting:
        break;
    case Sending::Failed:
        if (!m_failureTold) {
            m_failureTold = true;
            notes.append(QStringLiteral("练习记录暂时写不到服务器，已保存在本机，之后会自动补交。"));
        }
        break;
    }
    return notes.join(QStringLiteral("  "));
}

void AttemptLog::recordHint(int itemId, const QString &level)
{
    if (!active() || itemId <= 0 || level.isEmpty() || readsAll())
        return;
    QStringList &shown = m_hintsShown[itemId];
    if (shown.contains(level))
        return;
    shown.append(level);
    PendingAttempt entry;
    entry.server = server();
    entry.login = login();
    entry.itemId = itemId;
    entry.time = QDateTime::currentDateTime();
    entry.hintsOnly = true;
    entry.hints = cut(shown.join(QStringLiteral("、")), AttemptTable::hintsLength);
    m_outbox.add(entry);
    flush();
}

void AttemptLog::afterRun()
{
    if (hasPending())
        flush();
}

AttemptLog::Sending AttemptLog::flush()
{
    if (!active())
        return Sending::Sent;
    const QList<PendingAttempt> waiting = m_outbox.pending(server(), login());
    if (waiting.isEmpty())
        return Sending::Sent;
    DatabaseConnection &connection = *m_c.数据库连接;
    bool open = false;
    if (!connection.readTransactionOpen(open))
        return Sending::Failed;
    if (open)
        return Sending::Waiting;
    // Records made while the server could not say whether this login is the
    // teacher's: a teacher's are no attempts and go unsent.
    if (readsAll()) {
        m_outbox.removeSent(server(), login(), int(waiting.size()));
        return Sending::Sent;
    }
    int sent = 0;
    for (const PendingAttempt &attempt : waiting) {
        if (!send(connection, attempt))
            break;
        ++sent;
    }
    m_outbox.removeSent(server(), login(), sent);
    if (sent < waiting.size())
        return Sending::Failed;
    m_failureTold = false;
    return Sending::Sent;
}

bool AttemptLog::readsAll()
{
    const QString who = server() + QLatin1Char('\n') + login();
    if (who == m_askedFor)
        return m_readsAll;
    // A question that failed is asked again next time.
    if (!ClassProgress::askMayReadAll(*m_c.数据库连接, m_readsAll))
        return false;
    m_askedFor = who;
    return m_readsAll;
}

bool AttemptLog::readSolved(QSet<int> &itemIds)
{
    if (!active())
        return false;
    RecordSet rs;
    // A read-only scope: inside a transaction the learner left open a
    // failure (no view) never ends it.
    if (!ReadOnlyRun::openOnce(*m_c.数据库连接,
                               QStringLiteral("SELECT DISTINCT 编号 FROM %1 WHERE 完成 = 1")
                                   .arg(ProgramTables::ownAttempts(m_c.数据库连接)),
                               rs))
        return false;
    itemIds.clear();
    for (int row = 0; row < rs.recordCount(); ++row) {
        bool ok = false;
        const int id = rs.textAt(row, 0).toInt(&ok);
        if (ok)
            itemIds.insert(id);
    }
    rs.close();
    return true;
}
