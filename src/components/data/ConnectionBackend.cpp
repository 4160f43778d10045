// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionBackend.h"

#include "FieldText.h"
#include "RecordTable.h"
#include "components/text/AdoType.h"

#include <QRegularExpression>

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_nextSerial{1};

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool sameBase(const RecordTable::Column &a, const RecordTable::Column &b)
{
    return sameName(a.baseTable, b.baseTable) && sameName(a.baseSchema, b.baseSchema)
        && sameName(a.baseCatalog, b.baseCatalog);
}

bool isEdited(const std::vector<FieldEdit> &edits, int col)
{
    for (const FieldEdit &e : edits) {
        if (e.column == col)
            return true;
    }
    return false;
}

// Reads one identifier at pos (bare, [bracketed] or "quoted"); pos moves past it.
bool readIdentifier(const QString &text, qsizetype &pos, QString &name)
{
    name.clear();
    if (pos >= text.size())
        return false;
    const QChar first = text.at(pos);
    if (first == QLatin1Char('[') || first == QLatin1Char('"')) {
        const QChar close = first == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
        for (++pos; pos < text.size(); ++pos) {
            if (text.at(pos) == close) {
                if (pos + 1 < text.size() && text.at(pos + 1) == close) {
                    name += close;
                    ++pos;
                    continue;
                }
                ++pos;
                return !name.isEmpty();
            }
            name += text.at(pos);
        }
        return false;
    }
    while (pos < text.size()
           && (text.at(pos).isLetterOrNumber() || text.at(pos) == QLatin1Char('_') || text.at(pos) == QLatin1Char('#')
               || text.at(pos) == QLatin1Char('@') || text.at(pos) == QLatin1Char('$')))
        name += text.at(pos++);
    return !name.isEmpty() && !name.at(0).isDigit();
}

void skipBlanks(const QString &text, qsizetype &pos)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
}

bool isKeyword(const QString &word)
{
    static const QStringList keywords{QStringLiteral("select"),   QStringLiteral("from"),  QStringLiteral("where"),
                                      QStringLiteral("distinct"), QStringLiteral("top"),   QStringLiteral("all"),
                                      QStringLiteral("as"),       QStringLiteral("order"), QStringLiteral("group")};
    return keywords.contains(word, Qt::CaseInsensitive);
}

} // namespace

bool singleTableOf(const QString &sql, QString &schema, QString &table, QStringList &selectedColumns)
{
    schema.clear();
    table.clear();
    selectedColumns.clear();
    static const QRegularExpression head(QStringLiteral("^\\s*select\\s+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return false;
    qsizetype pos = m.capturedEnd();
    if (pos < sql.size() && sql.at(pos) == QLatin1Char('*')) {
        ++pos;
    } else {
        for (;;) {
            QString column;
            const qsizetype start = pos;
            if (!readIdentifier(sql, pos, column)
                || (sql.at(start) != QLatin1Char('[') && sql.at(start) != QLatin1Char('"') && isKeyword(column)))
                return false;
            selectedColumns.append(column);
            skipBlanks(sql, pos);
            if (pos < sql.size() && sql.at(pos) == QLatin1Char(',')) {
                ++pos;
                skipBlanks(sql, pos);
                continue;
            }
            break;
        }
    }
    static const QRegularExpression from(QStringLiteral("\\G\\s*from\\s+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch f = from.match(sql, pos);
    if (!f.hasMatch())
        return false;
    pos = f.capturedEnd();
    QString name;
    if (!readIdentifier(sql, pos, name))
        return false;
    if (pos < sql.size() && sql.at(pos) == QLatin1Char('.')) {
        ++pos;
        schema = name;
        if (!readIdentifier(sql, pos, name))
            return false;
    }
    // What follows the table: nothing, a filter or an order; never a join,
    // a second table, an alias or a grouping.
    static const QRegularExpression tail(QStringLiteral("\\G(\\s*;?\\s*$|\\s+where\\b|\\s+order\\s+by\\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!tail.match(sql, pos).hasMatch()) {
        schema.clear();
        selectedColumns.clear();
        return false;
    }
    static const QRegularExpression grouped(QStringLiteral("\\b(group\\s+by|union|join)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (grouped.match(sql, pos).hasMatch()) {
        schema.clear();
        selectedColumns.clear();
        return false;
    }
    table = name;
    return true;
}

void fillBaseTablesFromStatement(const QString &sql, RecordTable &table)
{
    bool missing = false;
    for (int i = 0; i < table.columnCount() && !missing; ++i)
        missing = table.column(i).baseTable.isEmpty();
    if (!missing)
        return;
    QString schema;
    QString name;
    QStringList selected;
    if (!singleTableOf(sql, schema, name, selected))
        return;
    for (int i = 0; i < table.columnCount(); ++i) {
        RecordTable::Column &c = table.column(i);
        if (!c.baseTable.isEmpty())
            continue;
        if (!selected.isEmpty() && !selected.contains(c.name, Qt::CaseInsensitive))
            continue;
        c.baseTable = name;
        c.baseSchema = schema;
        c.baseCatalog.clear();
        c.baseColumn = c.name;
    }
}

ConnectionBackend::ConnectionBackend()
    : serial(g_nextSerial.fetch_add(1))
{
}

ConnectionBackend::~ConnectionBackend() = default;

bool editsShareBaseTable(const RecordTable &table, const std::vector<FieldEdit> &edits)
{
    if (edits.empty())
        return false;
    for (const FieldEdit &e : edits) {
        if (e.column < 0 || e.column >= table.columnCount())
            return false;
        const RecordTable::Column &c = table.column(e.column);
        if (c.baseTable.isEmpty() || c.baseColumn.isEmpty())
            return false;
        if (!sameBase(c, table.column(edits.front().column)))
            return false;
    }
    return true;
}

std::vector<int> chooseKeyColumns(const RecordTable &table, const std::vector<FieldEdit> &edits,
                                  const QStringList &primaryKey, bool &keyIsUnique)
{
    keyIsUnique = false;
    if (!editsShareBaseTable(table, edits))
        return {};
    const RecordTable::Column &target = table.column(edits.front().column);

    std::vector<int> sameTable;
    for (int i = 0; i < table.columnCount(); ++i) {
        const RecordTable::Column &c = table.column(i);
        if (!c.baseColumn.isEmpty() && sameBase(c, target))
            sameTable.push_back(i);
    }
    auto findColumn = [&](const QString &name) {
        for (int i : sameTable) {
            if (sameName(table.column(i).baseColumn, name))
                return i;
        }
        return -1;
    };

    if (!primaryKey.isEmpty()) {
        std::vector<int> key;
        for (const QString &name : primaryKey) {
            const int i = findColumn(name);
            if (i < 0)
                break;
            key.push_back(i);
        }
        if (key.size() == static_cast<std::size_t>(primaryKey.size())) {
            keyIsUnique = true;
            return key;
        }
    }
    for (const QString &name : {QStringLiteral("编号"), QStringLiteral("id")}) {
        const int i = findColumn(name);
        if (i >= 0)
            return {i};
    }
    // Long texts and binary values cannot be compared by every database.
    std::vector<int> key;
    for (int i : sameTable) {
        const int type = table.column(i).type;
        if (isEdited(edits, i) || FieldText::isBinaryType(type) || type == AdoType::LongVarChar
            || type == AdoType::LongVarWChar)
            continue;
        key.push_back(i);
    }
    return key;
}
