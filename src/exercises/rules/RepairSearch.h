// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringList>

/// Small edits of a learner's query that may make it right: each changes
/// one piece of the text as read by the program's tokens in the
/// connection's dialect (a comparison operator, a constant, AND/OR, NOT,
/// IN/NOT IN, the kind of a join, DISTINCT, an aggregate, ASC/DESC,
/// UNION/UNION ALL, a column, a conjunct dropped or one of the answer's
/// added). Nothing here runs a query: the runner (RepairRunner) keeps only
/// an edit whose query agrees with the answer. The learner's text is never
/// changed; an edit says what to change in it.
namespace RepairSearch {

struct Edit
{
    /// The span of the learner's text it replaces (length 0: an insertion).
    int start = 0;
    int length = 0;
    QString replacement;
    /// What kind of mistake it mends: 边界 (> with >=, < with <=, a bound one
    /// off), 比较 (another comparison), 取值 (another constant), 空值 (NULL),
    /// 缺少条件, 多余条件, 取反 (NOT), 逻辑 (AND with OR), 连接方式, 重复行
    /// (DISTINCT, UNION ALL), 聚合, 分组, 排序 or 列.
    QString kind;
    /// The clause it changes: SELECT, FROM, JOIN, WHERE, GROUP BY, HAVING,
    /// ORDER BY, LIMIT or UNION.
    QString clause;
    /// What to do, in words: "把 `>` 改成 `>=`".
    QString text;

    int end() const { return start + length; }
    bool overlaps(const Edit &other) const;
};

/// The single edits of mine worth trying, the likelier first. columns are
/// the names of the columns of the tables mine reads (a column may be
/// swapped for another of them); the answer lends its constants, its
/// conjuncts and its grouping.
QList<Edit> singleEdits(const QString &mine, const QString &answer, SqlDialect dialect,
                        const QStringList &columns = {});

/// mine with the edits made (they must not overlap).
QString applied(const QString &mine, QList<Edit> edits);

/// The first hint of a repair: the clause and the kind of mistake of each
/// edit, never the place: "问题在 WHERE：边界条件（大于还是大于等于）"; two
/// edits are both named, in the order of the text. Empty for none.
QString direction(QList<Edit> edits);

/// The clause the text at position is in, in the words of Edit::clause.
QString clauseAt(const QString &sql, int position, SqlDialect dialect);

} // namespace RepairSearch
