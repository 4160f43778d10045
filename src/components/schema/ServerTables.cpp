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

QString visibleTablesQuery(bool views, const QString &condition)
{
    QString query =
        QStringLiteral("SELECT t.TABLE_NAME, t.TABLE_SCHEMA, CASE WHEN t.TABLE_SCHEMA = SCHEMA_NAME() THEN 0 ELSE 1 "
                       "END, t.TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES AS t WHERE ")
        + (views ? QStringLiteral("t.TABLE_TYPE IN ('BASE TABLE', 'VIEW')")
                 : QStringLiteral("t.TABLE_TYPE = 'BASE TABLE'"))
        + QStringLiteral(" AND ") + ServerTables::visibleSchema(QStringLiteral("t"));
    if (!condition.isEmpty())
        query += QStringLiteral(" AND ") + condition;
    return query;
}

} // namespace

namespace ServerTables {

QString visibleSchema(const QString &alias)
{
    const QString a = alias + QLatin1Char('.');
    return QStringLiteral("(%1TABLE_SCHEMA = SCHEMA_NAME() OR (%1TABLE_SCHEMA = N'dbo' AND NOT EXISTS "
                          "(SELECT 1 FROM INFORMATION_SCHEMA.TABLES AS own WHERE own.TABLE_SCHEMA = SCHEMA_NAME() "
                          "AND own.TABLE_NAME = %1TABLE_NAME)))")
        .arg(a);
}

bool list(RecordSet &records, QList<Entry> &entries, bool views, const QString &condition)
{
    if (!records.open(serverOrderQuery, RecordSet::CommandText))
        return false;
    QHash<QString, int> serverPlace;
    for (int i = 0; i < records.recordCount(); ++i) {
        if (!serverPlace.contains(records.textAt(i, 0)))
            serverPlace.insert(records.textAt(i, 0), i);
    }

    if (!records.open(visibleTablesQuery(views, condition), RecordSet::CommandText)) {
        // A server without the information schema: its listing as it is, each
        // name once (a condition there cannot be asked).
        if (!condition.isEmpty() || !records.open(serverOrderQuery, RecordSet::CommandText))
            return false;
        QList<Entry> listed;
        QStringList names;
        for (int i = 0; i < records.recordCount(); ++i) {
            if (!names.contains(records.textAt(i, 0))) {
                names.append(records.textAt(i, 0));
                listed.append(Entry{records.textAt(i, 0), QString(), false});
            }
        }
        records.close();
        entries = listed;
        return true;
    }

    struct Row
    {
        Entry entry;
        int own;
        int place;
        int row;
    };
    std::vector<Row> rows;
    QHash<QString, int> seen;
    for (int i = 0; i < records.recordCount(); ++i) {
        const QString name = records.textAt(i, 0);
        const int own = records.textAt(i, 2).toInt();
        const bool view = records.textAt(i, 3).trimmed().compare(QStringLiteral("VIEW"), Qt::CaseInsensitive) == 0;
        auto found = seen.constFind(name);
        if (found != seen.constEnd()) {
            // Listed once: the default schema's table is the one a plain name finds.
            Row &earlier = rows[size_t(*found)];
            if (own < earlier.own) {
                earlier.own = own;
                earlier.entry.schema = records.textAt(i, 1);
                earlier.entry.view = view;
            }
            continue;
        }
        seen.insert(name, int(rows.size()));
        const int place = view ? INT_MAX : serverPlace.value(name, INT_MAX - 1);
        rows.push_back(Row{Entry{name, records.textAt(i, 1), view}, own, place, i});
    }
    records.close();
    std::stable_sort(rows.begin(), rows.end(), [](const Row &x, const Row &y) {
        return std::tie(x.own, x.place, x.row) < std::tie(y.own, y.place, y.row);
    });
    entries.clear();
    for (const Row &r : rows)
        entries.append(r.entry);
    return true;
}

} // namespace ServerTables
