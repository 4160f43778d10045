// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/data/DatabaseError.h"
#include "components/sql/SqlLexer.h"
#include "components/sql/SqlSlips.h"

#include <QString>

/// Turns what the database said about a failed statement into feedback for
/// a learner: which common mistake it is, a short explanation with a hint,
/// and where in the statement to look.
namespace ErrorExplainer {

enum class Mistake {
    Unknown,
    NoSuchTable,
    NoSuchColumn,
    SyntaxError,
    IncompleteInput,
    AmbiguousColumn,
    AggregateMisuse,
    NotInGroupBy,
    NoSuchFunction,
    WrongArgumentCount,
    UniqueViolated,
    NotNullViolated,
    CheckViolated,
    ForeignKeyViolated,
    TableExists,
    DatatypeMismatch,
    DivideByZero,
    /// A learner of a class changed or dropped one of dbo's shared tables:
    /// refused by rights (229 on a dbo object) or by the class's DDL
    /// trigger (its message, then 3609).
    SharedTableGuarded,
    /// DROP or ALTER of a table that is missing or that the login may not
    /// change: the server does not say which (on SQL Server the usual
    /// refusal of dbo's table to a learner who may only read it).
    MissingOrNotYours,
    /// A learner reading or changing a table in another learner's schema
    /// (229 on it), or naming a schema that is missing or not theirs (2760).
    OthersTable,
    /// A learner creating an object in dbo, the class's shared schema (2760
    /// naming dbo).
    SharedSchema,
    /// A learner changing one of the program's own tables (the catalogue,
    /// the exercises): they are the teacher's (229 on one of them).
    CatalogueIsTeachers,
    Cancelled,
};

/// The mistake behind an error: by SQLite's message and result code, by
/// SQL Server's native error number (the wording does not matter, so a
/// server that answers in Chinese is understood too), else by the SQLSTATE.
Mistake classify(const DatabaseError &error);

/// The Chinese explanation with a hint; empty for Unknown.
QString explanation(Mistake mistake);

/// What a message box shows below its own text: the database's message and,
/// for a known mistake, its explanation; "已取消" for a cancelled statement.
QString details(const DatabaseError &error);

/// The dialect of the engine that reported the error (SQLite for the local
/// file and when none is known).
SqlDialect dialect(const DatabaseError &error);

/// The index of the first slip in the text that ran (SqlSlips::find) that
/// explains its failure, -1 when none does: a full-width mark, letter or
/// digit, or an invisible character, for a syntax error or a missing name
/// that holds it; a double-quoted value for a missing column of its name;
/// a column neither grouped nor aggregated for the server's grouping
/// error. A NULL compared with = explains no error.
int explainingSlip(const DatabaseError &error, const QString &text, const QList<SqlSlip> &slips);

/// What a message box shows below its own text when a slip explains the
/// failure: the database's message, then the slip in place of the general
/// explanation.
QString details(const DatabaseError &error, const SqlSlip &slip);

/// A range of characters in a text.
struct Range
{
    int start = -1;
    int length = 0;
    bool isValid() const { return start >= 0; }
};

/// Where the error is in the text that ran: the token at the database's
/// byte offset (UTF-8 bytes, as SQLite counts them), else the token the
/// message names within the line the server names, else that whole line,
/// else the first place the text holds the token the message names.
/// Invalid when nothing points anywhere.
Range locate(const DatabaseError &error, const QString &text);

/// The token at a character index, as SqlLexer cuts the text: from the
/// index to the token's end (a quoted name or string up to its closing
/// quote, a word, an operator), a single character of white space. Length
/// 0 at the end.
Range tokenAt(const QString &text, int index, SqlDialect dialect);

} // namespace ErrorExplainer
