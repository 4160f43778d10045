// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerTables.h"

#include "components/data/RecordSet.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>

namespace {

// The server's own order of the user tables, every schema's.
const QString serverOrderQuery = QStringLiteral("select Name from sysobjects where xtype='u' and status>=0");

// Base tables with a second column: 0 when in the login's default schema, otherwise 1.
// visibleSchema restricts the rows to the schema a plain name resolves to.
QString visibleTablesQuery()
{
    return QStringLiteral("SELECT t.TABLE_NAME, CASE WHEN t.TABLE_SCHEMA = SCHEMA_NAME() THEN 0 ELSE 1 END "
                          "FROM INFORMATION_SCHEMA.TABLES AS t WHERE t.TABLE_TYPE = 'BASE TABLE' AND ")
        + ServerTables::visibleSchema(QStringLiteral("t"));
}

} // namespace

namespace ServerTables {

QString visibleSchema(const QString &alias)
{
    // alias plus a dot fills every %1. Example: "t" yields t.TABLE_SCHEMA and t.TABLE_NAME. A dbo
    // row qualifies only when the default schema has no table of that name.
    const QString a = alias + QLatin1Char('.');
    return QStringLiteral("(%1TABLE_SCHEMA = SCHEMA_NAME() OR (%1TABLE_SCHEMA = N'dbo' AND NOT EXISTS "
                          "(SELECT 1 FROM INFORMATION_SCHEMA.TABLES AS own WHERE own.TABLE_SCHEMA = SCHEMA_NAME() "
                          "AND own.TABLE_NAME = %1TABLE_NAME)))")
        .arg(a);
}

bool list(RecordSet &records, QStringList &names)
{
    // First pass: the sysobjects order. Each name keeps the row index of its first occurrence.
    if (!records.open(serverOrderQuery, RecordSet::CommandText))
        return false;
    QHash<QString, int> serverPlace;
    for (int i = 0; i < records.recordCount(); ++i) {
        if (!serverPlace.contains(records.textAt(i, 0)))
            serverPlace.insert(records.textAt(i, 0), i);
    }

    // When the information-schema query fails, the server order is listed alone. The result has no
    // own-first ordering and no schema filtering.
    if (!records.open(visibleTablesQuery(), RecordSet::CommandText)) {
        // A server without the information schema: its listing as it is, each name once.
        if (!records.open(serverOrderQuery, RecordSet::CommandText))
            return false;
        names.clear();
        for (int i = 0; i < records.recordCount(); ++i) {
            if (!names.contains(records.textAt(i, 0)))
                names.append(records.textAt(i, 0));
        }
        records.close();
        return true;
    }

    struct Entry
    {
        QString name;
        int own;
        int place;
        int row;
    };
    std::vector<Entry> entries;
    QHash<QString, int> seen;
    for (int i = 0; i < records.recordCount(); ++i) {
        const QString name = records.textAt(i, 0);
        // 0 for the default schema, 1 otherwise.
        const int own = records.textAt(i, 1).toInt();
        auto found = seen.constFind(name);
        if (found != seen.constEnd()) {
            // Shown once: the default schema's table is the one a plain name finds.
            Entry &earlier = entries[size_t(*found)];
            // A repeated name keeps its first entry. own drops to 0 if any copy is in the default
            // schema.
            earlier.own = std::min(earlier.own, own);
            continue;
        }
        seen.insert(name, int(entries.size()));
        // Names absent from sysobjects get INT_MAX, so they go after all known ones. row settles
        // ties.
        entries.push_back(Entry{name, own, serverPlace.value(name, INT_MAX), i});
    }
    records.close();
    // Own tables first, then sysobjects order, then the query's row order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
        return std::tie(x.own, x.place, x.row) < std::tie(y.own, y.place, y.row);
    });
    names.clear();
    for (const Entry &e : entries)
        names.append(e.name);
    return true;
}

} // namespace ServerTables
