// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaCatalogue.h"

#include "components/data/ProgramTables.h"

#include <QSet>

namespace SchemaCatalogue {

void Reader::failed()
{
    if (!m_error || !m_error->isEmpty())
        return;
    if (!m_connection.isOpen())
        *m_error = QStringLiteral("数据库没有连接");
    else
        *m_error = m_connection.lastError().isEmpty() ? QStringLiteral("查询失败") : m_connection.lastError();
}

bool isProgramTable(const QString &table)
{
    return table == ProgramTables::catalogueTable || table == ProgramTables::answersTable;
}

void addRelation(DatabaseSchema &schema, const QString &fromTable, const QString &fromColumn, const QString &toTable,
                 const QString &toColumn, int key)
{
    const int from = schema.tableIndex(fromTable);
    const int to = schema.tableIndex(toTable);
    if (from < 0 || to < 0)
        return;
    SchemaTable &referencing = schema.tables[from];
    const SchemaTable &referenced = schema.tables.at(to);
    const int fromAt = referencing.columnIndex(fromColumn);
    const int toAt = referenced.columnIndex(toColumn);
    if (fromAt < 0 || toAt < 0)
        return;
    referencing.columns[fromAt].foreignKey = true;
    const SchemaRelation relation{referencing.name, referencing.columns.at(fromAt).name, referenced.name,
                                  referenced.columns.at(toAt).name, key};
    if (!schema.relations.contains(relation))
        schema.relations.append(relation);
}

void keepWanted(DatabaseSchema &schema, const QStringList *names)
{
    if (!names)
        return;
    QList<SchemaTable> kept;
    QSet<QString> taken;
    for (const QString &name : *names) {
        const int at = schema.tableIndex(name);
        if (at >= 0 && !taken.contains(folded(name))) {
            taken.insert(folded(name));
            kept.append(schema.tables.at(at));
        }
    }
    schema.tables = kept;
}

} // namespace SchemaCatalogue
