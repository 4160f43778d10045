// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionBackend.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

/// A session on a SQLite file through the SQLite C library.
class SqliteBackend final : public ConnectionBackend
{
public:
    /// Opens an existing SQLite database file; never creates one. Null on
    /// failure, with the reason in error.
    static std::unique_ptr<SqliteBackend> open(const QString &path, bool readOnly, QString &error);
    /// An empty database in memory, private to the connection; a file name
    /// given as a URI ("file:…?mode=ro") may be attached to it.
    static std::unique_ptr<SqliteBackend> openMemory(QString &error);
    ~SqliteBackend() override;

    ConnectionKind kind() const override { return ConnectionKind::Sqlite; }
    bool execute(const QString &sql) override;
    bool query(const QString &sql, RecordTable &table) override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    bool readTransactionOpen(bool &open) override;
    bool setSavepoint(const QString &name) override;
    bool undoToSavepoint(const QString &name) override;
    bool storeFields(RecordTable &table, int row, const std::vector<FieldEdit> &edits) override;

    /// ADO type code and defined size for a declared column type; false for
    /// no declared type (the column's values decide).
    static bool declaredType(const QByteArray &declared, int &type, int &size);

private:
    explicit SqliteBackend(sqlite3 *db);
    bool run(const QString &sql, RecordTable *table);
    bool runStatements(const QString &sql, RecordTable *table);
    /// The statement writes rows, and its count of them is worth telling.
    static bool changesRows(sqlite3_stmt *s);
    /// Records the connection's error; offsetBase is where the statement
    /// being prepared or run starts within the whole text (for the offset).
    bool fail(int offsetBase = 0);
    static int onProgress(void *self);
    QStringList primaryKey(const QString &database, const QString &table);

    sqlite3 *m_db;
    bool m_cancelled = false;
};
