// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QString>

/// What one finished run of the execute button did: reported once, after
/// the run has shown its result or its failure, the history has it and the
/// page has come to the front. Whatever follows a run (the exercise check,
/// the "与答案对比" offer, the verdict in the status bar, the completion's
/// names) reads this record.
struct RunOutcome
{
    /// The item's mode the text ran by ("记录集", "数据库连接", "创建",
    /// "数据库改名"; another text runs nothing).
    QString mode;
    /// The text that ran: the editor's selection or whole text, CR LF line
    /// ends; for "数据库改名" the stored script.
    QString text;
    /// False when the statement (or a line of the script) failed.
    bool succeeded = false;
    /// The facts of the text, read once when the run starts (one pass of
    /// the lexer, in the dialect of the engine it runs on); whoever follows
    /// the run reads them here instead of reading the text again.
    SqlDialect dialect = SqlDialect::Sqlite;
    /// StatementKind::statementCount of the text.
    int statementCount = 0;
    /// True when the text may create, alter or drop a table or view
    /// (StatementKind::mayChangeSchema).
    bool mayChangeSchema = false;
    /// True when the text is a single query that changes nothing
    /// (StatementKind::isSingleReadOnlySelect): only such a text is checked
    /// against an exercise's answer.
    bool singleReadOnlySelect = false;
    /// The records of a query that opened; -1 for a failed query and for
    /// the other modes.
    int recordCount = -1;
    /// Milliseconds a query that opened took to run and read its rows; -1
    /// otherwise.
    qint64 milliseconds = -1;
    /// What the run itself put in part 1 of 状态条1: the run time and the
    /// first of the statement's slips (" 用时： N 毫秒  注意：…") after a query
    /// that opened; null for every other run.
    QString statusText;

    static QString queryMode() { return QStringLiteral("记录集"); }
    /// True for a run of mode "记录集", whether it opened or not.
    bool isQuery() const { return mode == queryMode(); }
};
