// SPDX-License-Identifier: GPL-3.0-or-later
#include "CatalogueEdits.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"

#include <QRandomGenerator>

#include <chrono>
#include <thread>

namespace {

using Outcome = CatalogueEdits::Outcome;

QString number(qint64 value)
{
    return integerText(value);
}

// Between attempts: a random pause that grows with each attempt, so programs
// that collided do not meet again at the same moment.
void pauseBeforeAttempt(int attempt)
{
    const int ceiling = 20 << attempt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + QRandomGenerator::global()->bounded(ceiling)));
}

} // namespace

CatalogueEdits::CatalogueEdits(DatabaseConnection &db, RecordSet &records)
    : m_db(db)
    , m_records(records)
{
}

QString CatalogueEdits::lockHint() const
{
    return m_db.kind() == DatabaseConnection::Kind::Odbc ? QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)") : QString();
}

QString CatalogueEdits::table() const
{
    return ProgramTables::catalogue(&m_db);
}

CatalogueEdits::Result CatalogueEdits::run(const std::function<Outcome(Result &)> &steps, bool transaction)
{
    Result result;
    for (int attempt = 0;; ++attempt) {
        result = Result();
        result.retries = attempt;
        bool ranToCommit = false;
        if (!transaction) {
            const Outcome outcome = steps(result);
            m_records.close();
            if (outcome != Outcome::Failed) {
                result.outcome = outcome;
                return result;
            }
        } else if (m_db.beginTransaction()) {
            const Outcome outcome = steps(result);
            m_records.close();
            if (outcome == Outcome::Done) {
                ranToCommit = true;
                if (m_db.commitTransaction()) {
                    result.outcome = Outcome::Done;
                    return result;
                }
            } else if (outcome != Outcome::Failed) {
                // Refused before anything was written: nothing to try again.
                m_db.rollbackTransaction();
                result.outcome = outcome;
                return result;
            }
        }
        // Taken before the rollback, which has its own result. Drivers do not
        // all say a broken link the same way (FreeTDS may give only its note
        // "Unexpected EOF from the server"); the driver's own mark counts too.
        result.error = m_db.lastErrorDetail();
        const bool linkLost = result.error.isLinkFailure() || m_db.isLinkLost();
        if (transaction)
            m_db.rollbackTransaction();
        if (ranToCommit && linkLost) {
            // The commit may have reached the server before the link broke;
            // the result keeps what it would have stored.
            result.commitUnknown = true;
            result.outcome = Outcome::Failed;
            return result;
        }
        result.removed.clear();
        const bool conflict = result.error.isWriteConflict();
        if (!conflict && !linkLost) {
            result.outcome = Outcome::Failed;
            return result;
        }
        if (attempt + 1 >= kAttempts || result.error.isBusyAfterWaiting()) {
            result.outcome = conflict ? Outcome::Conflict : Outcome::Failed;
            return result;
        }
        pauseBeforeAttempt(attempt);
    }
}

bool CatalogueEdits::readInt(const QString &sql, int &value, bool *found)
{
    if (!m_records.open(sql, RecordSet::CommandText))
        return false;
    const bool any = m_records.recordCount() > 0;
    value = 0;
    if (any)
        readAnyInt(m_records, 0, value);
    m_records.close();
    if (found)
        *found = any;
    return true;
}

CatalogueEdits::Outcome CatalogueEdits::readItem(int id, int &parent, int &level, QString *name)
{
    if (!m_records.open(QStringLiteral("select 父编号, 级别, 事件 from ") + table() + lockHint()
                            + QStringLiteral(" WHERE 编号=") + number(id),
                        RecordSet::CommandText))
        return Outcome::Failed;
    const bool found = m_records.recordCount() > 0;
    if (found) {
        readAnyInt(m_records, u"父编号", parent);
        readAnyInt(m_records, u"级别", level);
        if (name)
            m_records.readText(u"事件", *name);
    }
    m_records.close();
    return found ? Outcome::Done : Outcome::Gone;
}

CatalogueEdits::Outcome CatalogueEdits::insertLast(int parent, const QString &namePrefix, Result &result)
{
    const QString hint = lockHint();
    int largestId = 0;
    if (!readInt(QStringLiteral("select max(编号) from ") + table() + hint, largestId))
        return Outcome::Failed;
    if (parent != 0) {
        // The directory must still be one: a statement under a deleted
        // directory would hang below nothing.
        int grandParent = 0;
        int level = 0;
        const Outcome directory = readItem(parent, grandParent, level);
        if (directory != Outcome::Done)
            return directory == Outcome::Gone ? Outcome::NotDirectory : directory;
        if (grandParent != 0)
            return Outcome::NotDirectory;
    }
    int largestLevel = 0;
    if (!readInt(QStringLiteral("select max(级别) from ") + table() + hint + QStringLiteral(" WHERE 父编号=")
                     + number(parent),
                 largestLevel))
        return Outcome::Failed;
    result.id = largestId + 1;
    result.level = largestLevel + 1;
    result.name = namePrefix + number(result.level);
    if (!m_db.executeSql(QStringLiteral("INSERT INTO ") + table() + QStringLiteral(" (编号,事件,父编号,级别) VALUES (")
                         + number(result.id) + QStringLiteral(",'") + result.name + QStringLiteral("',")
                         + number(parent) + QStringLiteral(",") + number(result.level) + QStringLiteral(")")))
        return Outcome::Failed;
    return Outcome::Done;
}

CatalogueEdits::Result CatalogueEdits::insertDirectory()
{
    return run([&](Result &result) { return insertLast(0, QStringLiteral("新目录"), result); });
}

CatalogueEdits::Result CatalogueEdits::insertStatement(int directoryId)
{
    if (directoryId <= 0) {
        Result result;
        result.outcome = Outcome::NotDirectory;
        return result;
    }
    return run([&](Result &result) { return insertLast(directoryId, QStringLiteral("新事件"), result); });
}

CatalogueEdits::Result CatalogueEdits::deleteItem(const Shown &item)
{
    return run([&](Result &result) {
        int parent = 0;
        int level = 0;
        const Outcome found = readItem(item.id, parent, level, &result.name);
        if (found != Outcome::Done)
            return found;
        if (parent != item.parent || level != item.level)
            return Outcome::Moved;
        const QString id = number(item.id);
        if (parent == 0) {
            // The statements go with their directory; their 编号 are read
            // under the lock so the result names exactly what went.
            if (!m_records.open(QStringLiteral("select 编号 from ") + table() + lockHint()
                                    + QStringLiteral(" WHERE 父编号=") + id,
                                RecordSet::CommandText))
                return Outcome::Failed;
            for (bool more = !m_records.isEof(); more; more = m_records.moveNext() && !m_records.isEof()) {
                int child = 0;
                readAnyInt(m_records, 0, child);
                result.removed.append(child);
            }
            m_records.close();
            if (!m_db.executeSql(QStringLiteral("DELETE FROM ") + table() + QStringLiteral(" WHERE 父编号=") + id))
                return Outcome::Failed;
        }
        if (!m_db.executeSql(QStringLiteral("DELETE FROM ") + table() + QStringLiteral(" WHERE 编号=") + id))
            return Outcome::Failed;
        result.removed.append(item.id);
        // The later siblings move up one place. A unique index on (父编号,
        // 级别) may be checked row by row (SQLite, PostgreSQL): shifting in
        // place could meet the next sibling still at the target, so they go
        // to negative places first (unique as their 级别 are), then to their
        // new ones.
        const QString siblings = QStringLiteral(" WHERE 父编号=") + number(parent);
        if (!m_db.executeSql(QStringLiteral("update ") + table() + QStringLiteral(" set 级别=-级别") + siblings
                             + QStringLiteral(" and 级别>") + number(level))
            || !m_db.executeSql(QStringLiteral("update ") + table() + QStringLiteral(" set 级别=-级别-1") + siblings
                                + QStringLiteral(" and 级别<0")))
            return Outcome::Failed;
        return Outcome::Done;
    });
}

CatalogueEdits::Result CatalogueEdits::move(const Shown &item, int step)
{
    return run([&](Result &result) {
        int parent = 0;
        int level = 0;
        const Outcome found = readItem(item.id, parent, level);
        if (found != Outcome::Done)
            return found;
        if (parent != item.parent || level != item.level)
            return Outcome::Moved;
        const qint64 target = qint64(level) + step;
        int neighbour = 0;
        bool hasNeighbour = false;
        if (!readInt(QStringLiteral("select 编号 from ") + table() + lockHint() + QStringLiteral(" WHERE 父编号=")
                         + number(parent) + QStringLiteral(" AND 级别=") + number(target),
                     neighbour, &hasNeighbour))
            return Outcome::Failed;
        if (!hasNeighbour)
            return Outcome::NoNeighbour;
        // A swap through a free place: the unique index on (父编号, 级别)
        // never sees two siblings at one place, even checked row by row.
        const QString update = QStringLiteral("update ") + table() + QStringLiteral(" set 级别=");
        if (!m_db.executeSql(update + number(-qint64(level)) + QStringLiteral(" WHERE 编号=") + number(item.id))
            || !m_db.executeSql(update + number(level) + QStringLiteral(" WHERE 编号=") + number(neighbour))
            || !m_db.executeSql(update + number(target) + QStringLiteral(" WHERE 编号=") + number(item.id)))
            return Outcome::Failed;
        result.level = int(target);
        return Outcome::Done;
    });
}

CatalogueEdits::Result CatalogueEdits::rename(int id, const QString &name)
{
    return run([&](Result &result) {
        int parent = 0;
        int level = 0;
        const Outcome found = readItem(id, parent, level, &result.name);
        if (found != Outcome::Done)
            return found;
        if (!m_db.executeSql(QStringLiteral("update ") + table() + QStringLiteral(" set 事件=") + quoteSqlText(name)
                             + QStringLiteral(" WHERE 编号=") + number(id)))
            return Outcome::Failed;
        return Outcome::Done;
    });
}

CatalogueEdits::Result CatalogueEdits::saveField(int id, const QString &column, const QString &text)
{
    return run([&](Result &) {
        // An UPDATE of a row that is gone succeeds without touching
        // anything: the read tells that case apart.
        int parent = 0;
        int level = 0;
        const Outcome found = readItem(id, parent, level);
        if (found != Outcome::Done)
            return found;
        if (!m_db.executeSql(QStringLiteral("update ") + table() + QStringLiteral(" set ") + column
                             + QStringLiteral("=") + quoteSqlText(text) + QStringLiteral(" WHERE 编号=") + number(id)))
            return Outcome::Failed;
        return Outcome::Done;
    });
}

CatalogueEdits::Result CatalogueEdits::saveSql(int id, const QString &sql)
{
    return saveField(id, QStringLiteral("SQL语句"), sql);
}

CatalogueEdits::Result CatalogueEdits::saveMode(int id, const QString &mode)
{
    return saveField(id, QStringLiteral("执行方式"), mode);
}

CatalogueEdits::Result CatalogueEdits::saveSheet(int id, const QByteArray &bytes)
{
    // One statement, the UPDATE of the row by its key with the bytes as a
    // parameter, which is atomic by itself: it needs no transaction around
    // it. A row deleted after the read is not found by the UPDATE (exactly
    // one row must change), and that is told as Gone.
    return run(
        [&](Result &) {
            if (!m_records.open(QStringLiteral("select * from ") + table() + QStringLiteral("  WHERE 编号=")
                                    + number(id),
                                RecordSet::CommandText))
                return Outcome::Failed;
            if (m_records.recordCount() <= 0)
                return Outcome::Gone;
            if (!m_records.writeBytes(u"数据集", bytes))
                return Outcome::Failed;
            if (!m_records.update()) {
                // Gone only when the row is really no longer there: a write
                // the file refused is a failure, error text or not.
                // The error is left for the retry to read.
                int rows = 0;
                if (!m_db.lastErrorDetail().isEmpty() || m_db.isLinkLost()
                    || !readInt(QStringLiteral("select count(*) from ") + table() + QStringLiteral(" WHERE 编号=")
                                    + number(id),
                                rows))
                    return Outcome::Failed;
                return rows == 0 ? Outcome::Gone : Outcome::Failed;
            }
            return Outcome::Done;
        },
        false);
}

bool CatalogueEdits::mayEdit(DatabaseConnection &connection)
{
    if (connection.kind() != DatabaseConnection::Kind::Odbc)
        return true;
    RecordSet rs;
    rs.bindConnection(&connection);
    if (!rs.open(QStringLiteral("SELECT HAS_PERMS_BY_NAME(%1, 'OBJECT', 'UPDATE')")
                     .arg(SqlText::nationalText(connection.dialect(), ProgramTables::catalogue(&connection))),
                 1))
        return true;
    const bool may = rs.recordCount() != 1 || rs.isNull(0, 0) || rs.textAt(0, 0).toInt() == 1;
    rs.close();
    return may;
}
