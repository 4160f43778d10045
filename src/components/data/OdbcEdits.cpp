// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a record's changed fields back to its table on the server: the
// record is found by its key, made sure to be the only one the key names
// when the key is not known to be unique, and updated in one statement.
#include "OdbcBackend.h"

#include "FieldText.h"
#include "OdbcDiagnostics.h"
#include "OdbcParameters.h"
#include "OdbcSupport.h"
#include "RecordTable.h"
#include "components/sql/SqlText.h"
#include "components/text/Cp936.h"

#include <map>

using Odbc::diagnostics;
using Odbc::Parameters;
using Odbc::Statement;
using Odbc::terminated;
using Odbc::wide;

namespace {

/// The WHERE condition that names the record by its key, and the key
/// columns it binds as parameters (a NULL key cell is tested with IS NULL).
struct KeyCondition
{
    QString where;
    std::vector<int> boundKeys;
};

KeyCondition keyCondition(const RecordTable &table, int row, const std::vector<int> &key)
{
    KeyCondition condition;
    for (int col : key) {
        if (!condition.where.isEmpty())
            condition.where += QStringLiteral(" AND ");
        condition.where += SqlText::name(SqlDialect::Tsql, table.column(col).baseColumn);
        if (table.kind(row, col) == CellKind::Null) {
            condition.where += QStringLiteral(" IS NULL");
        } else {
            condition.where += QStringLiteral(" = ?");
            condition.boundKeys.push_back(col);
        }
    }
    return condition;
}

/// Binds the condition's key cells from parameter firstIndex on.
bool bindKeys(Parameters &params, SQLHSTMT h, SQLUSMALLINT firstIndex, const RecordTable &table, int row,
              const KeyCondition &condition)
{
    SQLUSMALLINT n = firstIndex;
    for (int col : condition.boundKeys) {
        if (!params.bindCell(h, n++, table, row, col))
            return false;
    }
    return true;
}

/// Whether the key names exactly one row; error says why not.
bool namesOneRow(SQLHDBC dbc, const QString &target, const KeyCondition &condition, const RecordTable &table, int row,
                 QString &error)
{
    Statement count(dbc);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + target + QStringLiteral(" WHERE ") + condition.where;
    Parameters params(condition.boundKeys.size());
    SQLBIGINT rows = 0;
    SQLLEN ind = 0;
    if (!count.valid() || !SQL_SUCCEEDED(SQLPrepareW(count.get(), wide(sql), static_cast<SQLINTEGER>(sql.size())))
        || !bindKeys(params, count.get(), 1, table, row, condition) || !SQL_SUCCEEDED(SQLExecute(count.get()))
        || !SQL_SUCCEEDED(SQLFetch(count.get()))
        || !SQL_SUCCEEDED(SQLGetData(count.get(), 1, SQL_C_SBIGINT, &rows, 0, &ind))) {
        error = count.valid() ? diagnostics(SQL_HANDLE_STMT, count.get()) : diagnostics(SQL_HANDLE_DBC, dbc);
        return false;
    }
    // Its result is closed before the UPDATE: a server without multiple
    // active result sets refuses a second statement while one is open.
    SQLFreeStmt(count.get(), SQL_CLOSE);
    if (rows != 1) {
        error = rows == 0 ? QStringLiteral("the record was not found")
                          : QStringLiteral("the record is not identified uniquely");
        return false;
    }
    return true;
}

QString updateStatement(const RecordTable &table, const std::vector<FieldEdit> &edits, const QString &target,
                        const KeyCondition &condition)
{
    QString sql = QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ");
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += SqlText::name(SqlDialect::Tsql, table.column(edits[i].column).baseColumn) + QStringLiteral(" = ?");
    }
    return sql + QStringLiteral(" WHERE ") + condition.where;
}

/// Binds the new values from parameter 1 on: a text column takes the bytes
/// as text (kept in texts), everything else as binary.
bool bindEdits(Parameters &params, SQLHSTMT h, const RecordTable &table, const std::vector<FieldEdit> &edits,
               std::vector<QString> &texts)
{
    SQLUSMALLINT n = 1;
    for (std::size_t i = 0; i < edits.size(); ++i, ++n) {
        const int type = table.column(edits[i].column).type;
        bool bound = false;
        if (FieldText::isTextType(type)) {
            texts[i] = Cp936::decodeUtf8OrCp936(edits[i].bytes);
            bound = params.bindText(h, n, texts[i], true);
        } else {
            bound = params.bindBinary(h, n, edits[i].bytes, true);
        }
        if (!bound)
            return false;
    }
    return true;
}

/// The record set takes the values it wrote, as the server now holds them.
void writeBack(RecordTable &table, int row, const std::vector<FieldEdit> &edits, const std::vector<QString> &texts)
{
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (FieldText::isTextType(table.column(edits[i].column).type))
            table.setText(row, edits[i].column, texts[i].toUtf8());
        else
            table.setBlob(row, edits[i].column, edits[i].bytes);
    }
}

} // namespace

QString OdbcBackend::qualifiedTable(const RecordTable &table, int col) const
{
    const RecordTable::Column &c = table.column(col);
    return SqlText::qualifiedName(SqlDialect::Tsql, c.baseSchema, c.baseTable);
}

QStringList OdbcBackend::primaryKey(const RecordTable &table, int col)
{
    const RecordTable::Column &c = table.column(col);
    Statement stmt(m_dbc);
    if (!stmt.valid())
        return {};
    QString catalog = c.baseCatalog;
    QString schema = c.baseSchema;
    QString name = c.baseTable;
    const SQLRETURN rc =
        SQLPrimaryKeysW(stmt.get(), catalog.isEmpty() ? nullptr : wide(catalog),
                        static_cast<SQLSMALLINT>(catalog.size()), schema.isEmpty() ? nullptr : wide(schema),
                        static_cast<SQLSMALLINT>(schema.size()), wide(name), static_cast<SQLSMALLINT>(name.size()));
    if (!SQL_SUCCEEDED(rc))
        return {};
    // Result columns: 4 COLUMN_NAME, 5 KEY_SEQ.
    std::map<int, QString> byOrder;
    while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
        SQLWCHAR column[256] = {};
        SQLLEN columnLength = 0;
        SQLSMALLINT seq = 0;
        SQLLEN seqLength = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 4, SQL_C_WCHAR, column, sizeof column, &columnLength))
            || columnLength == SQL_NULL_DATA)
            continue;
        SQLGetData(stmt.get(), 5, SQL_C_SSHORT, &seq, 0, &seqLength);
        byOrder[seq] = terminated(column, static_cast<qsizetype>(std::size(column)) - 1);
    }
    QStringList names;
    for (const auto &entry : byOrder)
        names.append(entry.second);
    return names;
}

bool OdbcBackend::storeFields(RecordTable &table, int row, const std::vector<FieldEdit> &edits)
{
    lastErrorDetail = DatabaseError();
    if (row < 0 || row >= table.rowCount() || !editsShareBaseTable(table, edits)) {
        lastError = QStringLiteral("the field does not come from a table");
        return false;
    }
    const int first = edits.front().column;
    bool unique = false;
    const std::vector<int> key = chooseKeyColumns(table, edits, primaryKey(table, first), unique);
    if (key.empty()) {
        lastError = QStringLiteral("no key identifies the record");
        return false;
    }
    const QString target = qualifiedTable(table, first);
    const KeyCondition condition = keyCondition(table, row, key);
    // A key not known to be unique must name exactly one row.
    if (!unique && !namesOneRow(m_dbc, target, condition, table, row, lastError))
        return false;

    QString sql = updateStatement(table, edits, target, condition);
    Statement stmt(m_dbc);
    if (!stmt.valid()) {
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc);
        return false;
    }
    SQLHSTMT h = stmt.get();
    Parameters params(edits.size() + condition.boundKeys.size());
    std::vector<QString> texts(edits.size());
    if (!SQL_SUCCEEDED(SQLPrepareW(h, wide(sql), static_cast<SQLINTEGER>(sql.size())))
        || !bindEdits(params, h, table, edits, texts)
        || !bindKeys(params, h, static_cast<SQLUSMALLINT>(edits.size() + 1), table, row, condition)) {
        lastError = diagnostics(SQL_HANDLE_STMT, h);
        return false;
    }
    const SQLRETURN rc = params.sendPending(h, SQLExecute(h));
    if (rc == SQL_NO_DATA) {
        lastError = QStringLiteral("the record was not found");
        return false;
    }
    if (!SQL_SUCCEEDED(rc)) {
        // With the server's error number: a deadlock or a duplicate key is
        // worth another try to the caller.
        lastError = diagnostics(SQL_HANDLE_STMT, h, &lastErrorDetail);
        return false;
    }
    SQLLEN changed = -1;
    SQLRowCount(h, &changed);
    if (changed == 0) {
        lastError = QStringLiteral("the record was not found");
        return false;
    }
    writeBack(table, row, edits, texts);
    return true;
}
