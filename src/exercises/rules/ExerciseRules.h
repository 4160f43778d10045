// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/StatementKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// How a learner's result is judged against an exercise's reference answer.
/// Texts only: the caller turns both results into the texts the grid shows
/// (displayedValue).
namespace ExerciseRules {

/// A query's result as the grid shows it: one list of cell texts per row,
/// a NULL as a null QString (it equals only another NULL, never "" or 0).
struct Result
{
    int columns = 0;
    QList<QStringList> rows;
};

/// How a raw value becomes the text two results are compared by: the text
/// the grid shows (CellText's display rule for the field's ADO type code),
/// a NULL as a null QString. 2 and 2.0 in a number column both show "2".
QString displayedValue(int adoType, const QString &raw, bool isNull);

/// What differs between a learner's result and the answer's, as the
/// verdict judges it, typed: every window that tells a difference takes
/// its sentence from here, and nobody reads a sentence back.
struct ResultDifference
{
    enum class Kind {
        /// The same result: the exercise is solved.
        Same,
        /// The column counts differ (myColumns, answerColumns).
        ColumnCount,
        /// The row counts differ (myRows, answerRows).
        Rows,
        /// As many rows, other values: firstColumn (0-based) is the first
        /// column whose values, taken as a multiset, differ.
        Values,
        /// Each column holds the answer's values, paired wrongly in rows.
        Pairing,
        /// The same rows in another order: firstRow (0-based) is the first
        /// place whose row differs.
        Order,
    };
    Kind kind = Kind::Same;
    int myColumns = 0;
    int answerColumns = 0;
    int myRows = 0;
    int answerRows = 0;
    /// Rows of the answer the learner's result lacks, and the learner's rows
    /// the answer lacks, counted as multisets (duplicates counted). When
    /// only the sizes were compared, the difference of the row counts.
    int missing = 0;
    int extra = 0;
    int firstRow = -1;
    int firstColumn = -1;

    bool same() const { return kind == Kind::Same; }
    /// "练习完成！" for Same, else what differs: "列数不同：你的 2 列，答案 6 列",
    /// "多了 3 行", "少了 1 行", "第 2 列的值不同", "每列的值都对，但行里的值搭配
    /// 不同", "行的顺序不同（从第 4 行起）".
    QString sentence() const;

    friend bool operator==(const ResultDifference &, const ResultDifference &) = default;
};

/// The sentence of two column counts that differ, as every window says it.
QString columnCountSentence(int myColumns, int answerColumns);
/// The sentence of two row counts that differ: "多了 3 行" or "少了 1 行".
QString rowCountSentence(int myRows, int answerRows);

/// Same number of columns, then the same row count, then the same rows as a
/// multiset; in the same order too when ordered is set. With sortColumns
/// (0-based) the order is judged on those columns only, so rows that tie on
/// them may come in any order; without, on whole rows. Column names are not
/// compared.
ResultDifference resultDifference(const Result &mine, const Result &answer, bool ordered,
                                  const QList<int> &sortColumns = {});
/// The difference of two results told apart by their shapes alone (column
/// and row counts), when reading their cells is not needed.
ResultDifference shapeDifference(int myColumns, int myRows, int answerColumns, int answerRows);

struct Verdict
{
    bool solved = false;
    /// "练习完成！" or what differs, e.g. "多了 3 行", "第 2 列的值不同":
    /// difference.sentence().
    QString text;
    ResultDifference difference;
};

QString solvedText();

/// resultDifference as a verdict.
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
/// resultDifference from the rows' difference of the two already found
/// (difference with the same ordered and sortColumns): rows matched once.
ResultDifference resultDifference(const Result &mine, const Result &answer, const Difference &rows);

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
AnswerReading readAnswer(QStringView sql, SqlDialect dialect);

/// sortColumns for an answer read before.
bool sortColumns(const AnswerReading &answer, const QStringList &columnNames, QList<int> &columns);

/// The result columns the statement's own ORDER BY sorts on (0-based), read
/// from its items: a column's name or alias (a table prefix allowed) among
/// columnNames, or a column number. False when an item is an expression or
/// names no result column, and when there is no ORDER BY.
bool sortColumns(QStringView sql, SqlDialect dialect, const QStringList &columnNames, QList<int> &columns);

/// True when the statement ends in an ORDER BY of its own: one outside
/// brackets (a window's ORDER BY does not count), strings and comments.
bool hasOrderBy(QStringView sql, SqlDialect dialect);

/// A hint made from a reference answer when its author wrote none: the
/// tables it reads and the clauses it uses.
QString hintFromAnswer(QStringView answer, SqlDialect dialect);

} // namespace ExerciseRules
