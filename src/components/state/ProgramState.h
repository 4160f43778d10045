// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// The program-wide record: the selected catalogue item, the connection
/// mode, the config.ini values and the work lists. Created before the first
/// window, released by the exit routine.
struct ProgramState
{
    QString currentItemId;
    QString currentItemName;
    /// Where the selected item stood when it was selected (its 父编号 and
    /// 级别): a move or delete acts only while the row still stands there.
    int currentItemParent = 0;
    int currentItemLevel = 0;
    QString currentSql;
    QString currentMode;
    QByteArray currentSheetBytes;
    int sqlServerMode = 0;
    QStringList sheetLines;
    QStringList sheetCells;
    QStringList tableNames;
    int accessMode = 0;
    QByteArray pendingSheetBytes;
    QString currentTableName;
    QString lastQuerySql;
    QStringList columnNames;
    QStringList columnTypes;
    QList<int> columnLengths;
    QString serverAddress;
    QString serverUser;
    QString serverPassword;
    /// The server's own name (@@SERVERNAME) and the database, read once on
    /// connecting; empty when they could not be read.
    QString serverName;
    QString serverDatabase;
    /// Set by a statement that may have changed the database's tables
    /// (CREATE, ALTER, DROP); the relationship picture reads the schema
    /// again when it is next shown, and clears it.
    bool schemaMayHaveChanged = false;

    /// The exit routine: releases every text, buffer and list.
    void release() { *this = ProgramState(); }
};
