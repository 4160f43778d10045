// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SqlLexer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// A table of the connected database with its columns, in their order.
struct CompletionTable
{
    QString name;
    QStringList columns;
};

/// What the completion list offers at a place of a statement: keywords,
/// the engine's functions, the schema's tables and columns; after
/// "别名." or "表名." only that table's columns. A name matches by its
/// leading characters or by the pinyin initials of its characters.
class SqlCompletion
{
public:
    struct Result
    {
        /// False inside a string, a comment or a quoted name, and in a number.
        bool allowed = false;
        int wordStart = 0;
        QString typed;
        /// True right after "name.": the list is that table's columns.
        bool qualified = false;
        QStringList entries;
    };

    void setDialect(SqlDialect dialect);
    SqlDialect dialect() const { return m_dialect; }
    /// The live schema; names are looked up without regard to case.
    void setTables(const QList<CompletionTable> &tables);
    const QList<CompletionTable> &tables() const { return m_tables; }

    /// The entries for the cursor at the position of the text.
    Result at(QStringView text, int position) const;

    /// The tables a statement names after FROM, JOIN, UPDATE and INTO, by
    /// the name a column may be qualified with: its alias and its own name
    /// (keys in lower case).
    static QHash<QString, QString> tableAliases(QStringView text, SqlDialect dialect);
    /// The keywords the list offers.
    static QStringList keywords(SqlDialect dialect);
    /// The built-in functions of the engine.
    static QStringList functions(SqlDialect dialect);

private:
    struct Word
    {
        QString text;
        QString initials;
    };
    static QList<Word> words(const QStringList &texts);
    void rebuild();

    SqlDialect m_dialect = SqlDialect::Sqlite;
    QList<CompletionTable> m_tables;
    /// Lower-case table name -> index into m_tables.
    QHash<QString, int> m_tableIndex;
    /// Each table's columns with their initials.
    QList<QList<Word>> m_columns;
    /// Everything an unqualified word may become, in the order offered.
    QList<Word> m_all;
};
