// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringView>

class SqlTokens;

/// The kinds of slip a learner makes often; the failure explanation uses it
/// to tell which database errors a slip explains.
enum class SqlSlipKind {
    FullWidth,          ///< ，（）；＝＜＞, a full-width quote, letter or digit outside strings
    Invisible,          ///< a zero-width character (U+200B, U+200C, U+200D, U+2060, U+FEFF)
    NullComparison,     ///< = NULL, <> NULL, != NULL: always unknown
    DoubleQuotedString, ///< "张三" where a value is meant
    NotGrouped,         ///< a selected column neither grouped nor aggregated
};

/// A learner's slip in a statement: where it is (QString indices) and what
/// it is, in one Chinese line.
struct SqlSlip
{
    int start;
    int length;
    QString message;
    SqlSlipKind kind = SqlSlipKind::FullWidth;
};

namespace SqlSlips {

/// The slips in a statement, in the order of the text. The statement is
/// only read, never changed. localFile: the statement runs on the local
/// SQLite file, which accepts a column that is neither grouped nor
/// aggregated in a GROUP BY query (SQL Server refuses it, error 8120): only
/// there is that found.
QList<SqlSlip> find(QStringView sql, SqlDialect dialect, bool localFile);
/// The same, over a text already read into tokens (in their dialect).
QList<SqlSlip> find(const SqlTokens &tokens, bool localFile);

} // namespace SqlSlips
