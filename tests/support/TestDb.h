// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// Direct access to a SQLite file, for setting up and checking tests.
namespace TestDb {
bool exec(const QString &path, const QString &sql);
/// Every row of a query as texts (NULL as the empty text).
QList<QStringList> rows(const QString &path, const QString &sql);
/// The first column of the first row, or the empty text.
QString value(const QString &path, const QString &sql);
/// Binary value of the first column of the first row.
QByteArray blob(const QString &path, const QString &sql);
} // namespace TestDb
