// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseRules.h"

#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"
#include "components/text/CellText.h"

#include <QHash>

#include <algorithm>

namespace ExerciseRules {

namespace {

using Token = SqlTokens::Token;
using Kind = SqlTokens::Kind;

bool isWord(const Token &t, QStringView word)
{
    return t.word == word;
}

// A token that may name a table or a column: a bare word or a quoted name.
bool isNameLike(const Token &t)
{
    return t.isWord() || t.kind == Kind::QuotedName;
}

bool sameValue(const QString &a, const QString &b)
{
    return a.isNull() == b.isNull() && a == b;
}

// Two rows, or two sorted columns: the same values in the same order.
bool sameValues(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameValue(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

QStringList sortedColumn(const QList<QStringList> &rows, int column)
{
    QStringList values;
    values.reserve(rows.size());
    for (const QStringList &row : rows)
        values.append(row.value(column));
    std::sort(values.begin(), values.end(), [](const QString &x, const QString &y) {
        if (x.isNull() != y.isNull())
            return x.isNull();
        return x < y;
    });
    return values;
}

// Two rows at the same place of ordered results agree: on every value, or,
// when the answer orders by plain columns, on those (rows that tie on them
// may come in any order).
bool samePlace(const QStringList &mine, const QStringList &answer, const QList<int> &sortColumns)
{
    if (sortColumns.isEmpty())
        return sameValues(mine, answer);
    for (int c : sortColumns) {
        if (!sameValue(mine.value(c), answer.value(c)))
            return false;
    }
    return true;
}

} // namespace

QString solvedText()
{
    return QStringLiteral("练习完成！");
}

QString displayedValue(int adoType, const QString &raw, bool isNull)
{
    if (isNull)
        return {};
    const QString shown = CellText::displayText(adoType, raw);
    // An empty text is a value, never a NULL.
    return shown.isNull() ? QStringLiteral("") : shown;
}

QString columnCountSentence(int myColumns, int answerColumns)
{
    return QStringLiteral("列数不同：你的 %1 列，答案 %2 列").arg(myColumns).arg(answerColumns);
}

QString rowCountSentence(int myRows, int answerRows)
{
    if (myRows > answerRows)
        return QStringLiteral("多了 %1 行").arg(myRows - answerRows);
    return QStringLiteral("少了 %1 行").arg(answerRows - myRows);
}

QString ResultDifference::sentence() const
{
    switch (kind) {
    case Kind::Same:
        return solvedText();
    case Kind::ColumnCount:
        return columnCountSentence(myColumns, answerColumns);
    case Kind::Rows:
        return rowCountSentence(myRows, answerRows);
    case Kind::Values:
        return QStringLiteral("第 %1 列的值不同").arg(firstColumn + 1);
    case Kind::Pairing:
        return QStringLiteral("每列的值都对，但行里的值搭配不同");
    case Kind::Order:
        return QStringLiteral("行的顺序不同（从第 %1 行起）").arg(firstRow + 1);
    }
    return {};
}

ResultDifference shapeDifference(int myColumns, int myRows, int answerColumns, int answerRows)
{
    ResultDifference d;
    d.myColumns = myColumns;
    d.answerColumns = answerColumns;
    d.myRows = myRows;
    d.answerRows = answerRows;
    if (myColumns != answerColumns) {
        d.kind = ResultDifference::Kind::ColumnCount;
    } else if (myRows != answerRows) {
        d.kind = ResultDifference::Kind::Rows;
        d.missing = std::max(0, answerRows - myRows);
        d.extra = std::max(0, myRows - answerRows);
    }
    return d;
}

ResultDifference resultDifference(const Result &mine, const Result &answer, bool ordered, const QList<int> &sortColumns)
{
    if (mine.columns != answer.columns)
        return shapeDifference(mine.columns, int(mine.rows.size()), answer.columns, int(answer.rows.size()));
    return resultDifference(mine, answer, difference(mine, answer, ordered, sortColumns));
}

ResultDifference resultDifference(const Result &mine, const Result &answer, const Difference &rows)
{
    ResultDifference d = shapeDifference(mine.columns, int(mine.rows.size()), answer.columns, int(answer.rows.size()));
    if (d.kind == ResultDifference::Kind::ColumnCount)
        return d;
    d.missing = int(rows.missing.size());
    d.extra = int(rows.extra.size());
    if (d.kind == ResultDifference::Kind::Rows)
        return d;
    if (d.missing > 0 || d.extra > 0) {
        // Name the first column whose values differ; when each column holds
        // the right values, they are paired wrongly across the rows.
        d.kind = ResultDifference::Kind::Pairing;
        for (int c = 0; c < mine.columns; ++c) {
            if (!sameValues(sortedColumn(mine.rows, c), sortedColumn(answer.rows, c))) {
                d.kind = ResultDifference::Kind::Values;
                d.firstColumn = c;
                break;
            }
        }
        return d;
    }
    if (!rows.misplaced.isEmpty()) {
        d.kind = ResultDifference::Kind::Order;
        d.firstRow = rows.misplaced.first();
    }
    return d;
}

Verdict compare(const Result &mine, const Result &answer, bool ordered, const QList<int> &sortColumns)
{
    const ResultDifference d = resultDifference(mine, answer, ordered, sortColumns);
    return {d.same(), d.sentence(), d};
}

Difference difference(const Result &mine, const Result &answer, bool ordered, const QList<int> &sortColumns)
{
    Difference d;
    // Rows matched by value, each answer row at most once: NULL equals only
    // NULL, as in compare.
    const auto key = [](const QStringList &row) {
        QStringList k;
        k.reserve(row.size());
        for (const QString &cell : row)
            k.append(cell.isNull() ? QStringLiteral("\x01N") : QStringLiteral("\x01V") + cell);
        return k.join(QChar(0));
    };
    // The places of the rows that find no equal row left on the other side:
    // a multiset difference, duplicates counted.
    const auto unmatched = [&key](const auto &rows, const auto &others) {
        QHash<QString, int> left;
        for (const QStringList &row : others)
            ++left[key(row)];
        QList<int> places;
        for (int i = 0; i < rows.size(); ++i) {
            auto it = left.find(key(rows.at(i)));
            if (it != left.end() && it.value() > 0)
                --it.value();
            else
                places.append(i);
        }
        return places;
    };
    d.extra = unmatched(mine.rows, answer.rows);
    d.missing = unmatched(answer.rows, mine.rows);
    if (ordered && d.missing.isEmpty() && d.extra.isEmpty()) {
        for (int i = 0; i < mine.rows.size(); ++i) {
            if (!samePlace(mine.rows.at(i), answer.rows.at(i), sortColumns))
                d.misplaced.append(i);
        }
    }
    return d;
}

AnswerReading readAnswer(QStringView sql, SqlDialect dialect)
{
    static const QStringList ends = {QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                     QStringLiteral("FOR"), QStringLiteral("OPTION")};
    static const QStringList directions = {QStringLiteral("ASC"), QStringLiteral("DESC"), QStringLiteral("NULLS"),
                                           QStringLiteral("FIRST"), QStringLiteral("LAST")};
    AnswerReading reading;
    const SqlTokens list(sql, dialect);

    reading.readOnly = StatementKind::isSingleReadOnlySelect(list);

    int start = -1;
    for (int i = 0; i + 1 < list.size(); ++i) {
        if (list[i].depth == 0 && isWord(list[i], u"ORDER") && isWord(list[i + 1], u"BY"))
            start = i + 2; // the last one at the top level is the statement's own
    }
    reading.ordered = start >= 0;
    if (!reading.ordered)
        return reading;
    QList<QList<const Token *>> items(1);
    for (int i = start; i < list.size(); ++i) {
        const Token &t = list[i];
        if (t.depth == 0 && (t.kind == Kind::Semicolon || ends.contains(t.word)))
            break;
        if (t.depth == 0 && t.kind == Kind::Comma)
            items.append(QList<const Token *>());
        else
            items.last().append(&t);
    }
    for (QList<const Token *> item : items) {
        while (!item.isEmpty() && directions.contains(item.last()->word))
            item.removeLast();
        // A name, or table.name: the name is the last part.
        if (item.size() == 3 && item.at(1)->is(u".") && isNameLike(*item.at(0)))
            item.remove(0, 2);
        if (item.size() != 1 || !(isNameLike(*item.first()) || item.first()->kind == Kind::Number)) {
            reading.sortItems.clear();
            return reading; // an expression: no column to judge the order on
        }
        reading.sortItems.append(item.first()->name);
    }
    return reading;
}

bool hasOrderBy(QStringView sql, SqlDialect dialect)
{
    return readAnswer(sql, dialect).ordered;
}

bool sortColumns(const AnswerReading &answer, const QStringList &columnNames, QList<int> &columns)
{
    columns.clear();
    for (const QString &item : answer.sortItems) {
        bool isNumber = false;
        const int number = item.toInt(&isNumber);
        int column = -1;
        if (isNumber) {
            column = number >= 1 && number <= columnNames.size() ? number - 1 : -1;
        } else {
            for (int c = 0; c < columnNames.size() && column < 0; ++c) {
                if (columnNames.at(c).compare(item, Qt::CaseInsensitive) == 0)
                    column = c;
            }
        }
        if (column < 0) {
            columns.clear();
            return false;
        }
        columns.append(column);
    }
    return !columns.isEmpty();
}

bool sortColumns(QStringView sql, SqlDialect dialect, const QStringList &columnNames, QList<int> &columns)
{
    return sortColumns(readAnswer(sql, dialect), columnNames, columns);
}

QString hintFromAnswer(QStringView answer, SqlDialect dialect)
{
    const SqlTokens list(answer, dialect);
    QStringList tables;
    QStringList clauses;
    auto addClause = [&clauses](const QString &c) {
        if (!clauses.contains(c))
            clauses.append(c);
    };
    auto tableAt = [&](int i) {
        if (isNameLike(list.at(i)) && !tables.contains(list.at(i).name))
            tables.append(list.at(i).name);
    };
    for (int i = 0; i < list.size(); ++i) {
        const Token &t = list.at(i);
        if (!t.isWord())
            continue;
        const bool next = i + 1 < list.size();
        if (t.word == QLatin1String("FROM") || t.word == QLatin1String("JOIN")) {
            tableAt(i + 1);
            // FROM a, b: the tables after commas at the same depth
            if (t.word == QLatin1String("FROM")) {
                for (int j = i + 1; j < list.size() && list.at(j).depth >= t.depth; ++j) {
                    const Token &u = list.at(j);
                    if (u.depth == t.depth && u.isWord()
                        && QStringList{QStringLiteral("WHERE"), QStringLiteral("GROUP"), QStringLiteral("ORDER"),
                                       QStringLiteral("JOIN"), QStringLiteral("UNION"), QStringLiteral("HAVING"),
                                       QStringLiteral("LIMIT"), QStringLiteral("ON"), QStringLiteral("INNER"),
                                       QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("CROSS"),
                                       QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT")}
                               .contains(u.word))
                        break;
                    if (u.depth == t.depth && u.kind == Kind::Comma)
                        tableAt(j + 1);
                }
            }
        }
        if (t.word == QLatin1String("JOIN")) {
            QString kind = QStringLiteral("JOIN");
            if (list.at(i - 1).isWord()) {
                const QString &before = list.at(i - 1).word;
                if (before == QLatin1String("OUTER") && i > 1)
                    kind = list.at(i - 2).folded() + QStringLiteral(" JOIN");
                else if (before != QLatin1String("INNER"))
                    kind = before + QStringLiteral(" JOIN");
            }
            if (kind == QLatin1String("INNER JOIN"))
                kind = QStringLiteral("JOIN");
            addClause(kind);
        } else if (t.word == QLatin1String("SELECT") && t.depth > 0) {
            addClause(QStringLiteral("子查询"));
        } else if ((t.word == QLatin1String("GROUP") || t.word == QLatin1String("ORDER")) && next
                   && isWord(list.at(i + 1), u"BY")) {
            if (!(t.word == QLatin1String("ORDER") && t.depth > 0 && i > 0 && list.at(i - 1).kind == Kind::Open))
                addClause(t.word + QStringLiteral(" BY"));
        } else if (QStringList{QStringLiteral("WHERE"), QStringLiteral("HAVING"), QStringLiteral("DISTINCT"),
                               QStringLiteral("UNION"), QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"),
                               QStringLiteral("EXISTS"), QStringLiteral("CASE"), QStringLiteral("LIKE"),
                               QStringLiteral("BETWEEN"), QStringLiteral("IN"), QStringLiteral("OVER"),
                               QStringLiteral("LIMIT"), QStringLiteral("TOP"), QStringLiteral("NULL")}
                       .contains(t.word)) {
            addClause(t.word == QLatin1String("NULL") ? QStringLiteral("IS NULL / NULL") : t.word);
        } else if (next && list.at(i + 1).kind == Kind::Open
                   && QStringList{QStringLiteral("COUNT"), QStringLiteral("SUM"), QStringLiteral("AVG"),
                                  QStringLiteral("MAX"), QStringLiteral("MIN")}
                          .contains(t.word)) {
            addClause(t.word + QStringLiteral("()"));
        }
    }
    QString hint;
    if (!tables.isEmpty())
        hint = QStringLiteral("用到的表：") + tables.join(QStringLiteral("、"));
    if (!clauses.isEmpty()) {
        if (!hint.isEmpty())
            hint += QStringLiteral("\n");
        hint += QStringLiteral("用到的写法：") + clauses.join(QStringLiteral("、"));
    }
    return hint;
}

} // namespace ExerciseRules
