// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionKind.h"
#include "DatabaseError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class RecordTable;

/// A new value for one field of a record.
struct FieldEdit
{
    int column = -1;
    QByteArray bytes;
};

/// One live database session behind a DatabaseConnection. Failures are
/// false results; the reason is left in lastError.
struct ConnectionBackend
{
    ConnectionBackend();
    virtual ~ConnectionBackend();
    ConnectionBackend(const ConnectionBackend &) = delete;
    ConnectionBackend &operator=(const ConnectionBackend &) = delete;

    virtual ConnectionKind kind() const = 0;
    /// Runs every statement of the text, discarding rows.
    virtual bool execute(const QString &sql) = 0;
    /// Runs the text and reads every row of its first result into the (empty)
    /// table. A text that yields no result columns leaves the table without columns.
    virtual bool query(const QString &sql, RecordTable &table) = 0;
    virtual bool beginTransaction() = 0;
    virtual bool commitTransaction() = 0;
    virtual bool rollbackTransaction() = 0;
    /// Whether a transaction is open on the session, whoever began it: this
    /// layer's own, or one a statement's text began (a learner's BEGIN
    /// TRANSACTION). False when the session cannot tell.
    virtual bool readTransactionOpen(bool &open) = 0;
    /// Marks a point to roll back to inside the open transaction (on the local
    /// file, outside one it begins one that reads without locking for
    /// writes). While a mark of this layer stands, a failing statement never
    /// ends the transaction it stands in.
    virtual bool setSavepoint(const QString &name) = 0;
    /// Undoes everything since the mark and removes it; the transaction it
    /// stood in stays open (one the mark itself began ends).
    virtual bool undoToSavepoint(const QString &name) = 0;
    /// Writes the edited fields of one record of the table to the database
    /// row it came from, found by its key; on success the table holds the
    /// new values too. Exactly one row must change.
    virtual bool storeFields(RecordTable &table, int row, const std::vector<FieldEdit> &edits) = 0;
    /// True when the link to the server is broken for good (the server went
    /// away); such a session never works again. A local file is never lost.
    virtual bool isLost() const { return false; }

    /// What the statements of the last execute or query changed, in the
    /// order they ran: the rows of each INSERT, UPDATE or DELETE, -1 for one
    /// that changes no rows (a SELECT, a CREATE) or whose count the engine
    /// does not tell. On the local file one entry a statement, ending before
    /// the one that failed; through ODBC one a result the driver reports.
    std::vector<long long> statementRows;

    QString lastError;
    /// The same failure taken apart: message, error number, position.
    DatabaseError lastErrorDetail;
    /// When set, called now and then while execute or query runs, on the
    /// thread that called them; true stops the statement, which then fails
    /// with lastErrorDetail.cancelled set.
    std::function<bool()> progress;
    /// When set, called on the thread that runs query after every
    /// rowsReadEvery rows appended to its table, the table as read so far
    /// (computed columns without their settled type): the caller may show
    /// those rows while the rest is read. A backend that reads on another
    /// thread calls it on the calling thread as rows come over from there,
    /// in steps of its own.
    std::function<void(RecordTable &)> rowsRead;
    static constexpr int rowsReadEvery = 64;
    /// True while execute or query runs; the progress handler may let other
    /// code run meanwhile, which must not use this session (see DatabaseConnection).
    bool running = false;
    /// Distinguishes this session from any earlier one at the same address.
    const std::uint64_t serial;
};

/// Picks the result columns that identify a record's row in the base table
/// of the edited columns: the table's primary key when every key column is
/// in the result, else a column named 编号 or id, else every other column of
/// that table that can be compared (keyIsUnique is then false and the caller
/// must make sure only one row matches). Empty when the edited columns have
/// no single base table.
std::vector<int> chooseKeyColumns(const RecordTable &table, const std::vector<FieldEdit> &edits,
                                  const QStringList &primaryKey, bool &keyIsUnique);

/// The table a plain single-table SELECT reads: "SELECT * | col, ... FROM
/// name [WHERE ...] [ORDER BY ...]", the name bare, in brackets or in double
/// quotes, optionally with a schema in front. selectedColumns is empty for
/// "*". False for any other statement (joins, aliases, expressions, GROUP BY).
bool singleTableOf(const QString &sql, QString &schema, QString &table, QStringList &selectedColumns);

/// Gives the columns that have no base table the table of the statement, when
/// it is a plain single-table SELECT (see singleTableOf) and the column is one
/// of the table's columns as selected.
void fillBaseTablesFromStatement(const QString &sql, RecordTable &table);

/// True when every edit names a column of the table and all of them come
/// from the same base table.
bool editsShareBaseTable(const RecordTable &table, const std::vector<FieldEdit> &edits);
