// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OdbcSupport.h"

#include <QByteArray>
#include <QString>

class RecordTable;

namespace Odbc {

/// A text attribute of a result column (SQLColAttribute), empty when the
/// driver has none.
QString textAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field);
/// A number attribute of a result column, or fallback when the driver has none.
SQLLEN numberAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field, SQLLEN fallback);

/// How a column's cells are fetched.
enum class Reader { Integer, Real, Text, Binary };

Reader readerFor(SQLSMALLINT sqlType);

/// Reads one column of the current row into the table. Its buffers are
/// large: make one per result, on the heap.
class CellReader
{
public:
    /// False on a driver error.
    bool read(SQLHSTMT stmt, SQLUSMALLINT col, Reader reader, RecordTable &table, int index);

private:
    bool readText(SQLHSTMT stmt, SQLUSMALLINT col, RecordTable &table, int index);
    bool readBinary(SQLHSTMT stmt, SQLUSMALLINT col, RecordTable &table, int index);

    SQLWCHAR m_wideBuffer[4096];
    char m_byteBuffer[kChunkBytes];
    QString m_text;
    QByteArray m_bytes;
};

} // namespace Odbc
