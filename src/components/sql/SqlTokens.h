// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringView>

/// The significant tokens of a text (white space and comments left out), as
/// every reader of a statement's structure wants them: what kind of piece
/// each is, its text, the word to compare, the plain name, and the brackets
/// around it. Read once over SqlLexer::tokenize in the caller's dialect.
///
/// The tokens' texts are views into the text read: it must outlive them.
class SqlTokens
{
public:
    enum class Kind {
        Keyword,    ///< a bare word SqlLexer::isKeyword knows
        Name,       ///< any other bare word
        QuotedName, ///< "…", […], `…`
        String,     ///< '…', N'…', X'…'
        Number,
        Open,      ///< (
        Close,     ///< )
        Comma,     ///< ,
        Semicolon, ///< ;
        Other,     ///< a dot, an operator, a full-width mark, anything else
        None,      ///< past either end of the text (at() out of range)
    };

    struct Token
    {
        Kind kind = Kind::None;
        /// The lexer's token: its finer kind (Operator, FullWidth, the dot's
        /// Punctuation), where it is and whether it was cut off.
        SqlToken lexed{SqlTokenKind::Other, 0, 0};
        /// As written.
        QStringView text;
        /// A bare word (keyword or name) upper-cased, for comparing with a
        /// keyword; empty for every other token.
        QString word;
        /// The plain text: a quoted name's name ("a""b" → a"b, T-SQL's
        /// [x]]y] → x]y), a string's value, anything else as written.
        QString name;
        /// The brackets open around the token; a bracket has the depth
        /// outside it. A ")" that closes nothing does not go below 0.
        int depth = 0;

        int start() const { return lexed.start; }
        int length() const { return lexed.length; }
        int end() const { return lexed.start + lexed.length; }
        /// A keyword or another bare word.
        bool isWord() const { return kind == Kind::Keyword || kind == Kind::Name; }
        /// A bare name or a quoted one (a keyword is no name).
        bool isName() const { return kind == Kind::Name || kind == Kind::QuotedName; }
        /// A mark (bracket, comma, semicolon, dot, operator ...) written as mark.
        bool is(QStringView mark) const;
        /// What two tokens compare by: a word or a quoted name by its name
        /// upper-cased ([姓名] and 姓名 alike), anything else as written.
        QString folded() const;
    };

    explicit SqlTokens(QStringView sql, SqlDialect dialect);

    QStringView sql() const { return m_sql; }
    SqlDialect dialect() const { return m_dialect; }
    int size() const { return int(m_tokens.size()); }
    bool isEmpty() const { return m_tokens.isEmpty(); }
    /// The token at i; one of kind None (no text, no word) when i is out of
    /// range, so a reader may look one past either end.
    const Token &at(int i) const;
    const Token &operator[](int i) const { return m_tokens[i]; }
    QList<Token>::const_iterator begin() const { return m_tokens.cbegin(); }
    QList<Token>::const_iterator end() const { return m_tokens.cend(); }

    /// False when a string, quoted name or block comment is left open at the
    /// end: such a text does not say where its statement ends.
    bool complete() const { return m_complete; }
    /// True when the text ends inside a comment: one -- running to its end,
    /// or a block comment left open.
    bool endsInComment() const { return m_endsInComment; }
    /// The index of the first ")" that closes no "(", or -1.
    int unmatchedClose() const { return m_unmatchedClose; }
    /// The brackets still open at the end of the text.
    int openAtEnd() const { return m_openAtEnd; }

private:
    QStringView m_sql;
    SqlDialect m_dialect;
    QList<Token> m_tokens;
    bool m_complete = true;
    bool m_endsInComment = false;
    int m_unmatchedClose = -1;
    int m_openAtEnd = 0;
};
