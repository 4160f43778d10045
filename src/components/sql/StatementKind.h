// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"
#include "components/sql/SqlTokens.h"

#include <QStringView>

/// What kind of statement a text is, read with the shared token reader
/// (strings, quoted names and comments never count): the one home of the
/// questions the program asks before it runs a text.
namespace StatementKind {

/// True for a single SELECT or WITH query that can change nothing: no
/// second statement, and none of the words that write (INSERT, UPDATE,
/// DELETE, INTO, CREATE ...) outside strings, quoted names and comments.
/// A string, quoted name or block comment left open makes it false.
bool isSingleReadOnlySelect(QStringView sql, SqlDialect dialect);
/// The same for a text read before.
bool isSingleReadOnlySelect(const SqlTokens &tokens);

/// How many statements the text holds: the pieces between semicolons that
/// hold a token (a closing ";", empty pieces and comments are none). A text
/// left open counts what it holds so far. Only a semicolon ends a statement
/// here, in T-SQL as well.
int statementCount(QStringView sql, SqlDialect dialect);
/// The same for a text read before.
int statementCount(const SqlTokens &tokens);

/// True when the text may create, alter or drop a table or view: CREATE,
/// ALTER or DROP as a keyword, or SELECT … INTO.
bool mayChangeSchema(QStringView sql, SqlDialect dialect);
/// The same for a text read before.
bool mayChangeSchema(const SqlTokens &tokens);

} // namespace StatementKind
