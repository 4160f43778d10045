// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestDb.h"

#include <sqlite3.h>

namespace TestDb {

namespace {
sqlite3 *openDb(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    return db;
}
} // namespace

bool exec(const QString &path, const QString &sql)
{
    sqlite3 *db = openDb(path);
    if (!db)
        return false;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QList<QStringList> rows(const QString &path, const QString &sql)
{
    QList<QStringList> result;
    sqlite3 *db = openDb(path);
    if (!db)
        return result;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                row.append(text ? QString::fromUtf8(text) : QString());
            }
            result.append(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

QString value(const QString &path, const QString &sql)
{
    const QList<QStringList> all = rows(path, sql);
    return all.isEmpty() || all.first().isEmpty() ? QString() : all.first().first();
}

QByteArray blob(const QString &path, const QString &sql)
{
    QByteArray bytes;
    sqlite3 *db = openDb(path);
    if (!db)
        return bytes;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        const void *data = sqlite3_column_blob(stmt, 0);
        bytes = QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bytes;
}

} // namespace TestDb
