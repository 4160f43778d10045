// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

class DatabaseConnection;
class RecordTable;
class SqlTokens;
struct RecordSetData;

/// A client-side, static record set: open() runs the query and reads every
/// row, so recordCount() is exact and moving is cheap. Fields are addressed
/// by 0-based index or by name, names matched without regard to case.
/// Nothing throws or shows a message: failures are false, an empty read or -1.
class RecordSet
{
public:
    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet &) = delete;
    RecordSet &operator=(const RecordSet &) = delete;

    /// Later opens run on this connection. The connection must outlive the binding.
    void bindConnection(DatabaseConnection *connection);
    DatabaseConnection *connection() const;

    /// How open() takes its text: as a command, the one kind there is.
    static constexpr int CommandText = 1;

    /// Closes the record set if open, then runs the text and positions on the
    /// first record. False when unbound, on an empty text, for options other
    /// than CommandText, or on a database error (the record set then stays
    /// closed). A text that runs without error but returns no columns (an
    /// UPDATE, a CREATE) opens with no fields and no records. Of several
    /// statements, the first that returns columns gives the rows.
    bool open(const QString &sql, int options = CommandText);
    /// The same, with rowsRead called now and then while the rows are read,
    /// the record set already open on the rows read so far (their count
    /// growing, computed columns typed by their values so far), so that a
    /// caller can show them before the last one is read (on SQL Server
    /// the rows are fetched on the connection's helper thread and come over
    /// in batches; rowsRead is still called on this thread). A cancel after
    /// some rows were read keeps them: the result is false, but the record
    /// set stays open on those rows (isOpen(), wasCut()); the rest of the
    /// result is dropped before the connection runs anything else.
    bool openStreaming(const QString &sql, const std::function<void(const RecordSet &)> &rowsRead);
    /// The record set holds only the rows read before a cancel (openStreaming).
    bool wasCut() const;
    /// Whether a server's query can be shown while its rows are read, judged
    /// by its text alone (a server gives no cheap plan), for a text already
    /// known to be a single read-only SELECT: a plain SELECT, with no
    /// ORDER BY, GROUP BY, HAVING, DISTINCT, aggregate, window, TOP …
    /// PERCENT, UNION, EXCEPT or INTERSECT anywhere in it (a subquery's
    /// counts too), nor a WITH, INTO or FOR XML. Such a server sends rows as
    /// it finds them; any of these makes it read the whole input first.
    static bool streamsByText(const SqlTokens &tokens);
    /// Drops a pending edit. Harmless when closed.
    void close();
    bool isOpen() const;
    /// The text the record set is open on (empty when closed).
    QString sql() const;

    /// Exact while open; -1 when closed or after a failed open.
    int recordCount() const;
    int fieldCount() const;
    /// 0-based position of the current record; recordCount() when past the end.
    int position() const;

    /// True past the last record, and for an empty or closed record set.
    bool isEof() const;
    bool moveFirst();
    bool moveNext();

    /// Field text of the current record by its type (NULL gives the empty text):
    /// integers in decimal, singles with 4 decimals, doubles and decimals with 8,
    /// currency in plain form, dates as "%Y-%m-%d %H:%M:%S", bits "TRUE"/"FALSE",
    /// long binary "[BLOB]", other kinds "UN_KNOW". No current record or no such
    /// field: target empty, false.
    bool readText(int field, QString &target) const;
    bool readText(QStringView field, QString &target) const;
    /// Integer fields only (codes 2, 3, 17, 20, 21); NULL and no current record
    /// give 0. Other fields, and a value beyond the range of int: target unchanged, false.
    bool readInt(int field, int &target) const;
    bool readInt(QStringView field, int &target) const;
    /// Target emptied, then filled from a binary or text field; NULL leaves it empty.
    bool readBytes(int field, QByteArray &target) const;
    bool readBytes(QStringView field, QByteArray &target) const;

    /// Replaces a field's value in the current record; update() stores the
    /// record through its table's key (on failure the edit is dropped, false).
    /// Exactly one row must match the key, and only through the connection
    /// session the rows were read from. Moving or closing drops an edit that
    /// was not stored; update() without an edit is true.
    bool writeBytes(QStringView field, const QByteArray &bytes);
    bool update();

    /// Criteria "field='text'" (quotes inside doubled) or "field=number";
    /// searches forward from the current record, which is included. Text
    /// criteria match readText exactly; NULL matches nothing. False, and past
    /// the end, when none matches or the criteria cannot be read.
    bool find(const QString &criteria, int options = 1);

    QString fieldName(int field) const;
    /// Every field's name in order; empty when nothing is open.
    QStringList fieldNames() const;
    /// ADO data type code (AdoType); 0 for no such field.
    int fieldType(int field) const;
    /// Defined size; 0 for no such field.
    int fieldSize(int field) const;
    /// Index of the named field, -1 when there is none.
    int fieldIndex(QStringView name) const;

    /// Direct reads for the renderer, by record and field, without moving.
    bool isNull(int record, int field) const;
    /// Same text readText gives for that record.
    QString textAt(int record, int field) const;
    /// The rows as read, for readers that turn whole columns into text
    /// (FieldText gives their texts); null when closed.
    const RecordTable *table() const;

private:
    DatabaseConnection *m_connection = nullptr;
    std::unique_ptr<RecordSetData> m_data;
};

/// The field of the current record as an integer, whatever type the
/// database gives it: an aggregate such as max(级别) may come back as an
/// integer, a decimal or a text. A decimal is rounded to the nearest
/// integer, a text gives the number it starts with; NULL, no current record
/// and a text without a number give 0. False, value unchanged, for no such
/// field and for a number beyond the range of int.
bool readAnyInt(const RecordSet &records, int field, int &value);
bool readAnyInt(const RecordSet &records, QStringView field, int &value);

/// Runs sql on records and reads the first field of its first row by
/// readAnyInt. False, value unchanged, also when the query fails or
/// returns no columns. records is closed afterwards.
bool readSingleInt(RecordSet &records, const QString &sql, int &value);
