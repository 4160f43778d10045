// SPDX-License-Identifier: GPL-3.0-or-later
#include "OdbcParameters.h"

#include "RecordTable.h"

#include <algorithm>
#include <cstdint>

namespace Odbc {

Parameters::Parameters(std::size_t count)
{
    m_lengths.resize(count);
    m_integers.resize(count);
    m_reals.resize(count);
    m_texts.resize(count);
    m_bytes.resize(count);
}

bool Parameters::bindInteger(SQLHSTMT stmt, SQLUSMALLINT n, qint64 value)
{
    m_integers[n - 1] = value;
    m_lengths[n - 1] = 0;
    return SQL_SUCCEEDED(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &m_integers[n - 1],
                                          0, &m_lengths[n - 1]));
}

bool Parameters::bindReal(SQLHSTMT stmt, SQLUSMALLINT n, double value)
{
    m_reals[n - 1] = value;
    m_lengths[n - 1] = 0;
    return SQL_SUCCEEDED(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &m_reals[n - 1], 0,
                                          &m_lengths[n - 1]));
}

bool Parameters::bindText(SQLHSTMT stmt, SQLUSMALLINT n, const QString &value, bool longText)
{
    QString &text = m_texts[n - 1];
    text = value;
    text.detach();
    const auto bytes = static_cast<SQLLEN>(text.size() * static_cast<qsizetype>(sizeof(SQLWCHAR)));
    m_lengths[n - 1] = bytes;
    const auto columnSize = static_cast<SQLULEN>(std::max<qsizetype>(text.size(), 1));
    return SQL_SUCCEEDED(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                          longText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, columnSize, 0, wide(text), bytes,
                                          &m_lengths[n - 1]));
}

bool Parameters::bindBinary(SQLHSTMT stmt, SQLUSMALLINT n, const QByteArray &value, bool longBinary)
{
    static char empty = 0;
    QByteArray &bytes = m_bytes[n - 1];
    bytes = value;
    const auto size = static_cast<SQLLEN>(bytes.size());
    const auto columnSize = static_cast<SQLULEN>(std::max<SQLLEN>(size, 1));
    const SQLSMALLINT sqlType = longBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
    if (size > kChunkBytes) {
        m_lengths[n - 1] = SQL_LEN_DATA_AT_EXEC(size);
        return SQL_SUCCEEDED(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, sqlType, columnSize, 0,
                                              reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(n)), 0,
                                              &m_lengths[n - 1]));
    }
    m_lengths[n - 1] = size;
    void *data = size > 0 ? static_cast<void *>(bytes.data()) : static_cast<void *>(&empty);
    return SQL_SUCCEEDED(SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, sqlType, columnSize, 0, data, size,
                                          &m_lengths[n - 1]));
}

bool Parameters::bindNull(SQLHSTMT stmt, SQLUSMALLINT n)
{
    m_lengths[n - 1] = SQL_NULL_DATA;
    return SQL_SUCCEEDED(
        SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0, &m_lengths[n - 1]));
}

bool Parameters::bindCell(SQLHSTMT stmt, SQLUSMALLINT n, const RecordTable &table, int row, int col)
{
    switch (table.kind(row, col)) {
    case CellKind::Integer:
        return bindInteger(stmt, n, table.integer(row, col));
    case CellKind::Real:
        return bindReal(stmt, n, table.real(row, col));
    case CellKind::Text:
        return bindText(stmt, n, QString::fromUtf8(table.bytes(row, col)), false);
    case CellKind::Blob:
        return bindBinary(stmt, n, table.bytes(row, col).toByteArray(), false);
    case CellKind::Null:
        return bindNull(stmt, n);
    }
    return false;
}

SQLRETURN Parameters::sendPending(SQLHSTMT stmt, SQLRETURN rc)
{
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(stmt, &token);
        if (rc != SQL_NEED_DATA)
            break;
        const auto n = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(token));
        if (n < 1 || n > m_bytes.size())
            return SQL_ERROR;
        const QByteArray &bytes = m_bytes[n - 1];
        for (qsizetype offset = 0; offset < bytes.size(); offset += kChunkBytes) {
            const qsizetype piece = std::min<qsizetype>(kChunkBytes, bytes.size() - offset);
            auto *data = const_cast<char *>(bytes.constData() + offset);
            if (!SQL_SUCCEEDED(SQLPutData(stmt, data, static_cast<SQLLEN>(piece))))
                return SQL_ERROR;
        }
    }
    return rc;
}

} // namespace Odbc
