// SPDX-License-Identifier: GPL-3.0-or-later
#include "OdbcCells.h"

#include "RecordTable.h"

namespace Odbc {

// The buffer is zero-filled and its size is given in bytes. The result is empty when the call
// fails or the driver reports no bytes, and a longer text is cut at the buffer's last slot.
QString textAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field)
{
    SQLWCHAR buffer[512] = {};
    SQLSMALLINT bytes = 0;
    const SQLRETURN rc =
        SQLColAttributeW(stmt, col, field, buffer, static_cast<SQLSMALLINT>(sizeof buffer), &bytes, nullptr);
    if (!SQL_SUCCEEDED(rc) || bytes <= 0)
        return {};
    return terminated(buffer, static_cast<qsizetype>(std::size(buffer)) - 1);
}

// No buffer is passed, so the driver writes a numeric attribute to the last argument. The fallback
// covers only a failing call, not a driver that succeeds without writing a value.
SQLLEN numberAttribute(SQLHSTMT stmt, SQLUSMALLINT col, SQLUSMALLINT field, SQLLEN fallback)
{
    SQLLEN value = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, col, field, nullptr, 0, nullptr, &value)))
        return fallback;
    return value;
}

// Every integer kind, BIT included, is fetched as a 64-bit integer.
Reader readerFor(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
        return Reader::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Reader::Real;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Reader::Binary;
    default:
        // Decimals and dates come as text so that no digit is lost.
        return Reader::Text;
    }
}

// Fixed-size C types ignore the buffer length, which is why 0 is passed for integers and reals. A
// null indicator becomes a null cell.
bool CellReader::read(SQLHSTMT stmt, SQLUSMALLINT col, Reader reader, RecordTable &table, int index)
{
    SQLLEN ind = 0;
    switch (reader) {
    case Reader::Integer: {
        SQLBIGINT value = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_SBIGINT, &value, 0, &ind)))
            return false;
        if (ind == SQL_NULL_DATA)
            table.appendNull(index);
        else
            table.appendInteger(index, value);
        return true;
    }
    case Reader::Real: {
        double value = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_DOUBLE, &value, 0, &ind)))
            return false;
        if (ind == SQL_NULL_DATA)
            table.appendNull(index);
        else
            table.appendReal(index, value);
        return true;
    }
    case Reader::Text:
        return readText(stmt, col, table, index);
    case Reader::Binary:
        return readBinary(stmt, col, table, index);
    }
    // Reached only by a Reader value outside the four handled above.
    return false;
}

bool CellReader::readText(SQLHSTMT stmt, SQLUSMALLINT col, RecordTable &table, int index)
{
    // One slot of each chunk holds the driver's terminator, so room is the text a single call can
    // deliver.
    constexpr SQLLEN bufferBytes = 8192;
    const SQLLEN room = bufferBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR));
    m_text.clear();
    bool first = true;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, m_wideBuffer, bufferBytes, &ind);
        // SQL_NO_DATA after a chunk means the value is used up. On the first call it fails the
        // read.
        if (rc == SQL_NO_DATA && !first)
            break;
        if (!SQL_SUCCEEDED(rc))
            return false;
        if (ind == SQL_NULL_DATA) {
            table.appendNull(index);
            return true;
        }
        // More follows when the driver reports truncation, either with an unknown total or with
        // one larger than room. For example, 5000 characters are 10000 bytes: the first call gives
        // 4095 characters, and the second gives the remaining 905 with SQL_SUCCESS.
        const bool more = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > room);
        const SQLLEN bytes = more ? room : ind;
        const auto chars = static_cast<qsizetype>(bytes / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        // A value that fits in one chunk goes straight from the buffer to UTF-8 without being
        // gathered in m_text.
        if (first && !more) {
            const QByteArray utf8 = QStringView(reinterpret_cast<const char16_t *>(m_wideBuffer), chars).toUtf8();
            table.appendText(index, utf8.constData(), utf8.size());
            return true;
        }
        m_text.append(reinterpret_cast<const QChar *>(m_wideBuffer), chars);
        first = false;
        if (!more)
            break;
    }
    // Chunks are joined before conversion, so a character split between chunks still converts
    // whole.
    const QByteArray utf8 = m_text.toUtf8();
    table.appendText(index, utf8.constData(), utf8.size());
    return true;
}

bool CellReader::readBinary(SQLHSTMT stmt, SQLUSMALLINT col, RecordTable &table, int index)
{
    m_bytes.clear();
    bool first = true;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_BINARY, m_byteBuffer, kChunkBytes, &ind);
        if (rc == SQL_NO_DATA && !first)
            break;
        if (!SQL_SUCCEEDED(rc))
            return false;
        if (ind == SQL_NULL_DATA) {
            table.appendNull(index);
            return true;
        }
        // Binary data has no terminator, so each full chunk is used in its entirety.
        const bool more = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > kChunkBytes);
        const SQLLEN bytes = more ? kChunkBytes : ind;
        m_bytes.append(m_byteBuffer, static_cast<qsizetype>(bytes));
        first = false;
        if (!more)
            break;
    }
    table.appendBlob(index, m_bytes.constData(), m_bytes.size());
    return true;
}

} // namespace Odbc
