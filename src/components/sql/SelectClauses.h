// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// Cuts one SELECT statement into its clauses, at the top level only
/// (brackets counted), on the shared SQL lexer's tokens. Nothing is
/// evaluated: the clauses are places in the text, which the step view pastes
/// unchanged into queries of its own.
namespace SelectClauses {

/// A place in the text: [start, end) of the whole clause (its keyword
/// included, for selecting it in the editor) and where its content starts.
struct Span
{
    int start = -1;
    int end = -1;
    int contentStart = -1;

    bool present() const { return start >= 0; }
    QString text(QStringView sql) const { return present() ? sql.mid(start, end - start).toString() : QString(); }
    QString content(QStringView sql) const
    {
        return present() ? sql.mid(contentStart, end - contentStart).toString() : QString();
    }
};

enum class JoinKind { First, Comma, Inner, Left, Right, Full, Cross, Natural };

/// One table of FROM: the first, one after a comma, or the right side of a JOIN.
struct Source
{
    JoinKind join = JoinKind::First;
    /// The join words as written ("LEFT JOIN"), empty for First and Comma.
    QString joinWords;
    /// The table, view or bracketed subquery with its alias.
    Span table;
    /// The ON condition (content: the condition), or USING's bracket.
    Span on;
    Span usingColumns;
    /// From the join words (or the table for First and Comma) to the end of ON/USING.
    Span whole;
    /// The name the table is reached by: its alias, else its own name.
    QString alias;
    /// True when the table is a bracketed subquery.
    bool derived = false;
};

/// One SELECT ... [FROM ... WHERE ... GROUP BY ... HAVING ...].
struct Core
{
    Span select; ///< SELECT through the end of its column list; content: the column list
    Span list;   ///< the column list alone
    bool distinct = false;
    Span distinctWord;
    Span top; ///< T-SQL's TOP n [PERCENT] [WITH TIES]; content: after TOP
    Span from;
    QList<Source> sources;
    Span where;
    Span groupBy;
    Span having;
    Span whole;
};

/// One named query of WITH: name [(columns)] AS (query).
struct NamedQuery
{
    /// The plain name, and the name as written (quotes and all).
    QString name;
    QString written;
    /// From the name to the closing bracket.
    Span whole;
    /// The query inside the brackets.
    Span query;
    /// It reads its own name: a recursive query, run over and over by the
    /// engine until it adds no rows.
    bool recursive = false;
};

struct Statement
{
    bool ok = false;
    /// Why the text cannot be stepped through, in Chinese, when not ok.
    QString error;
    /// WITH ... up to the main query (empty when there is none).
    Span with;
    /// The named queries of WITH in the order written (empty when WITH
    /// cannot be read this way; the database then says what is wrong).
    QList<NamedQuery> named;
    QList<Core> branches;
    /// UNION, UNION ALL, EXCEPT, INTERSECT between the branches, as written.
    QStringList setOperators;
    QList<Span> setOperatorSpans;
    Span orderBy;
    /// LIMIT/OFFSET, or OFFSET ... FETCH: what keeps only some rows after ORDER BY.
    Span limit;
    /// The whole statement without a closing semicolon.
    Span body;
};

/// Cuts sql (one statement, an optional closing semicolon) into clauses.
Statement cut(QStringView sql, SqlDialect dialect);

/// Splits a clause's content at its top-level commas (a column list, a
/// GROUP BY list), each part trimmed.
QStringList splitTopLevel(QStringView content, SqlDialect dialect);

/// The bare and quoted names a clause mentions, without quotes and without
/// a table prefix (p.姓名 → 姓名), for telling which columns it reads.
QStringList namesIn(QStringView content, SqlDialect dialect);

/// True when the content is a bracketed subquery or holds one (a SELECT
/// inside brackets).
bool hasSubquery(QStringView content, SqlDialect dialect);

} // namespace SelectClauses
