// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OdbcSupport.h"

#include <QByteArray>
#include <QString>

#include <vector>

class RecordTable;

namespace Odbc {

/// Binds statement parameters (numbered from 1) and keeps their values alive
/// until execution.
class Parameters
{
public:
    explicit Parameters(std::size_t count);

    bool bindInteger(SQLHSTMT stmt, SQLUSMALLINT n, qint64 value);
    bool bindReal(SQLHSTMT stmt, SQLUSMALLINT n, double value);
    bool bindText(SQLHSTMT stmt, SQLUSMALLINT n, const QString &value, bool longText);
    /// Large values are sent at execution, piece by piece (see sendPending).
    bool bindBinary(SQLHSTMT stmt, SQLUSMALLINT n, const QByteArray &value, bool longBinary);
    bool bindNull(SQLHSTMT stmt, SQLUSMALLINT n);
    /// Binds a stored cell by its kind.
    bool bindCell(SQLHSTMT stmt, SQLUSMALLINT n, const RecordTable &table, int row, int col);

    /// Answers SQL_NEED_DATA after SQLExecute by sending the pending values.
    SQLRETURN sendPending(SQLHSTMT stmt, SQLRETURN rc);

private:
    std::vector<SQLLEN> m_lengths;
    std::vector<qint64> m_integers;
    std::vector<double> m_reals;
    std::vector<QString> m_texts;
    std::vector<QByteArray> m_bytes;
};

} // namespace Odbc
