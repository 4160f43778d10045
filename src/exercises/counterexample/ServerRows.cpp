// SPDX-License-Identifier: GPL-3.0-or-later
// The rows a server search found, copied again for the steps of a query on
// them: into the same session-private # tables the search used, on the
// learner's own session, so that the learner's uncommitted rows read as the
// search read them and nothing shared is written. Rows found in a suite
// database are taken from its rows again, as the search took them.
#include "SearchBase.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "exercises/ExerciseChecker.h"

namespace Counterexample {

ServerRows::ServerRows(DatabaseConnection &connection, const Found &found, const ExerciseSuite::Database *start)
    : m_db(connection)
    , m_tables(found.tables)
    , m_sources(found.sources)
{
    if (start)
        m_start = *start;
}

QString ServerRows::copy(int t)
{
    const ServerSource source = m_sources.value(t);
    QString from = source.table;
    if (m_start) {
        from = startTable(t);
        if (!suiteRowsInto(m_db, from, source.table, m_tables[t].name, *m_start))
            return m_db.lastError();
    }
    // One statement makes the table with its rows (an identity column
    // copied with its values as they are).
    const QString where =
        source.keys.isEmpty() ? QStringLiteral("1 = 0") : rowsByKey(m_db.dialect(), source.keyColumns, source.keys);
    const QString temp = tempTable(t);
    QString error;
    if (!m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp))
        || !m_db.executeSql(QStringLiteral("SELECT * INTO %1 FROM %2 WHERE %3").arg(temp, from, where)))
        error = m_db.lastError();
    if (m_start)
        m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(from));
    return error;
}

QString ServerRows::make()
{
    const SqlDialect dialect = m_db.dialect();
    for (int t = 0; t < m_tables.size(); ++t) {
        const Table &table = m_tables[t];
        if (m_sources.value(t).table.isEmpty()) {
            drop();
            return QStringLiteral("无法准备这些数据");
        }
        const QString error = copy(t);
        if (!error.isEmpty()) {
            drop();
            return error;
        }
        // The rows as the window shows them, read as the search read them.
        RecordSet rows;
        rows.bindConnection(&m_db);
        const bool same = rows.open(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                        .arg(nameList(dialect, table.columns), tempTable(t),
                                             nameList(dialect, m_sources.value(t).keyColumns)))
            && ExerciseChecker::shown(rows).rows == table.rows;
        rows.close();
        if (!same) {
            drop();
            return QStringLiteral("表 %1 里这些行在查找之后改变了，请重新查找最小反例").arg(table.name);
        }
    }
    return {};
}

void ServerRows::drop()
{
    for (int t = 0; t < m_tables.size(); ++t)
        m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(tempTable(t)));
}

QString ServerRows::carried(const QString &sql) const
{
    return onTables(sql, m_db.dialect(), [this](const QString &name) {
        for (int t = 0; t < m_tables.size(); ++t)
            if (m_tables[t].name.compare(name, Qt::CaseInsensitive) == 0)
                return tempTable(t);
        return QString();
    });
}

} // namespace Counterexample
