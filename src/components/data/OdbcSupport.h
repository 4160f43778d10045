// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The basics every part of the ODBC backend shares: texts through the wide
// API and the statement handle. Internal to the data layer.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QString>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the ODBC wide API must use UTF-16");

namespace Odbc {

// Long values travel in pieces of this size, both ways.
constexpr SQLLEN kChunkBytes = 64 * 1024;

inline SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(text.utf16())));
}

// Names and messages are read up to their terminating zero: with a driver
// that has only the narrow API, the driver manager converts to UTF-16 but
// reports the length of the narrow (UTF-8) text.
inline QString terminated(const SQLWCHAR *text, qsizetype capacity)
{
    qsizetype n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), n);
}

/// A statement handle of a connection, freed with it.
class Statement
{
public:
    explicit Statement(SQLHDBC dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt)))
            m_stmt = SQL_NULL_HSTMT;
    }
    ~Statement()
    {
        if (m_stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    SQLHSTMT get() const { return m_stmt; }
    bool valid() const { return m_stmt != SQL_NULL_HSTMT; }

private:
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

} // namespace Odbc
