// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

/// The SQL dialect a text is read in. They differ in a few details: T-SQL
/// nests block comments and doubles `]` inside a bracketed name; SQLite does
/// neither, and knows X'…' blobs and `==`.
enum class SqlDialect { Sqlite, Tsql };

enum class SqlTokenKind {
    Whitespace,
    Comment,     ///< -- to the line's end, /* … */ over lines
    Keyword,     ///< a bare word that SqlLexer::isKeyword knows
    Name,        ///< any other bare word: letters (Chinese ones too), digits, _ @ # $
    QuotedName,  ///< "…", […], `…`
    Number,      ///< 12, 1.5, .5, 1e-3, 0x1F
    String,      ///< '…' with '' inside, N'…' (and X'…' in SQLite)
    Operator,    ///< + - * / % = < > ! ~ & | ^ : ? and <> <= >= != == || :: << >> …
    Punctuation, ///< , ( ) ; .
    FullWidth,   ///< ，（）；＝＜＞ ‘’“” left by an input method
    Other,       ///< anything else, one character (a surrogate pair stays whole)
};

struct SqlToken
{
    SqlTokenKind kind;
    int start;                 ///< QString index into the lexed text
    int length;                ///< in QString units
    bool unterminated = false; ///< string, quoted name or block comment cut off at the end
};

namespace SqlLexer {

/// Cuts a text into tokens. Every character belongs to exactly one token;
/// the tokens are contiguous and, put together, give the input back.
/// startState is 0 at the start of a statement; a non-zero state is what
/// endState reported for the previous line: a block comment, string or
/// quoted name left open there goes on at this line's start (the block
/// state of a QSyntaxHighlighter).
QList<SqlToken> tokenize(QStringView text, SqlDialect dialect, int startState = 0, int *endState = nullptr);

/// The state tokenize would report at the end of the text, read without
/// keeping its tokens (a line too long to colour still carries its state).
int endState(QStringView text, SqlDialect dialect, int startState = 0);

/// True for a word that is a keyword (any case).
bool isKeyword(QStringView word);

/// The tokens without whitespace and comments: what a reader of the
/// statement's structure wants.
QList<SqlToken> significant(QStringView text, SqlDialect dialect);

/// The text of a token.
inline QStringView textOf(QStringView text, const SqlToken &token)
{
    return text.mid(token.start, token.length);
}

/// The value of a string token ('it''s' → it's, N'x' → x), or the name a
/// quoted name stands for ("a""b" → a"b, [x]]y] → x]y in T-SQL); a bare
/// word as it is. For a token that begins with its opening mark (not one
/// that goes on from a previous line's state).
QString unquoted(QStringView text, const SqlToken &token, SqlDialect dialect);

} // namespace SqlLexer
