// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/StatementKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// How a learner's result is judged against an exercise's reference answer.
/// Texts only: the caller turns both results into the texts the grid shows.
namespace ExerciseRules {

/// A query's result as the grid shows it: one list of cell texts per row,
/// a NULL as a null QString (it equals only another NULL, never "" or 0).
struct Result
{
    int columns = 0;
    QList<QStringList> rows;
};

struct Verdict
{
    bool solved = false;
    /// "练习完成！" or what differs, e.g. "多了 3 行", "第 2 列的值不同".
    QString text;
};

QString solvedText();

/// Same number of columns, then the same rows as a multiset; in the same
/// order too when ordered is set. With sortColumns (0-based) the order is
/// judged on those columns only, so rows that tie on them may come in any
/// order; without, on whole rows. Column names are not compared.
Verdict compare(const Result &mine, const Result &answer, bool ordered, const QList<int> &sortColumns = {});

/// Which rows two results of the same column count differ in, as compare
/// judges them: as a multiset, then (ordered) by place.
struct Difference
{
    /// Rows (0-based) of the answer that the learner's result lacks.
    QList<int> missing;
    /// Rows (0-based) of the learner's result that the answer lacks.
    QList<int> extra;
    /// Ordered, same multiset: rows (0-based, in both) whose places differ.
    QList<int> misplaced;
};
Difference difference(const Result &mine, const Result &answer, bool ordered, const QList<int> &sortColumns = {});

/// What the check needs of a reference answer, read from one pass over its
/// text, so an answer checked again and again is lexed once.
struct AnswerReading
{
    /// StatementKind::isSingleReadOnlySelect of the text.
    bool readOnly = false;
    /// hasOrderBy of the text.
    bool ordered = false;
    /// The items of its own ORDER BY as written (a column's name or alias
    /// without its table prefix, or a column number), directions left off;
    /// empty when there is no ORDER BY or an item is an expression.
    QStringList sortItems;
};
AnswerReading readAnswer(QStringView sql);

/// sortColumns for an answer read before.
bool sortColumns(const AnswerReading &answer, const QStringList &columnNames, QList<int> &columns);

/// The result columns the statement's own ORDER BY sorts on (0-based), read
/// from its items: a column's name or alias (a table prefix allowed) among
/// columnNames, or a column number. False when an item is an expression or
/// names no result column, and when there is no ORDER BY.
bool sortColumns(QStringView sql, const QStringList &columnNames, QList<int> &columns);

/// True when the statement ends in an ORDER BY of its own: one outside
/// brackets (a window's ORDER BY does not count), strings and comments.
bool hasOrderBy(QStringView sql);

/// A hint made from a reference answer when its author wrote none: the
/// tables it reads and the clauses it uses.
QString hintFromAnswer(QStringView answer);

} // namespace ExerciseRules
