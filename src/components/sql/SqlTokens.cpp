// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlTokens.h"

#include <algorithm>

namespace {

SqlTokens::Kind kindOf(const SqlToken &token, QStringView text)
{
    switch (token.kind) {
    case SqlTokenKind::Keyword:
        return SqlTokens::Kind::Keyword;
    case SqlTokenKind::Name:
        return SqlTokens::Kind::Name;
    case SqlTokenKind::QuotedName:
        return SqlTokens::Kind::QuotedName;
    case SqlTokenKind::String:
        return SqlTokens::Kind::String;
    case SqlTokenKind::Number:
        return SqlTokens::Kind::Number;
    case SqlTokenKind::Punctuation:
        if (text == u"(")
            return SqlTokens::Kind::Open;
        if (text == u")")
            return SqlTokens::Kind::Close;
        if (text == u",")
            return SqlTokens::Kind::Comma;
        if (text == u";")
            return SqlTokens::Kind::Semicolon;
        return SqlTokens::Kind::Other;
    default:
        return SqlTokens::Kind::Other;
    }
}

// The plain text of a token: for a mark of one character one shared copy of
// it (a long list has as many commas as numbers), else SqlLexer's reading.
QString plainText(QStringView sql, const SqlToken &token, SqlTokens::Kind kind, SqlDialect dialect)
{
    static const QString open = QStringLiteral("("), close = QStringLiteral(")"), comma = QStringLiteral(","),
                         semicolon = QStringLiteral(";");
    switch (kind) {
    case SqlTokens::Kind::Open:
        return open;
    case SqlTokens::Kind::Close:
        return close;
    case SqlTokens::Kind::Comma:
        return comma;
    case SqlTokens::Kind::Semicolon:
        return semicolon;
    default:
        return SqlLexer::unquoted(sql, token, dialect);
    }
}

} // namespace

bool SqlTokens::Token::is(QStringView mark) const
{
    switch (kind) {
    case Kind::Open:
    case Kind::Close:
    case Kind::Comma:
    case Kind::Semicolon:
    case Kind::Other:
        return text == mark;
    default:
        return false;
    }
}

QString SqlTokens::Token::folded() const
{
    if (isWord())
        return word;
    if (kind == Kind::QuotedName)
        return name.toUpper();
    return text.toString();
}

SqlTokens::SqlTokens(QStringView sql, SqlDialect dialect)
    : m_sql(sql)
    , m_dialect(dialect)
{
    const QList<SqlToken> lexed = SqlLexer::tokenize(sql, dialect);
    m_tokens.reserve(lexed.size());
    int depth = 0;
    for (const SqlToken &t : lexed) {
        if (t.unterminated)
            m_complete = false;
        if (t.kind == SqlTokenKind::Whitespace || t.kind == SqlTokenKind::Comment)
            continue;
        // Made in its place in the list: a long text has a great many.
        const int index = int(m_tokens.size());
        Token &token = m_tokens.emplaceBack();
        token.lexed = t;
        token.text = SqlLexer::textOf(sql, t);
        token.kind = kindOf(t, token.text);
        if (token.isWord()) {
            token.word = token.text.toString().toUpper();
            // A word written in capitals shares its text with its name.
            token.name = token.word == token.text ? token.word : token.text.toString();
        } else {
            token.name = plainText(sql, t, token.kind, dialect);
        }
        if (token.kind == Kind::Close) {
            if (depth == 0 && m_unmatchedClose < 0)
                m_unmatchedClose = index;
            depth = std::max(0, depth - 1);
        }
        token.depth = depth;
        if (token.kind == Kind::Open)
            ++depth;
    }
    m_openAtEnd = depth;
    // A -- comment runs to the line's end, a block comment to its "*/".
    if (!lexed.isEmpty() && lexed.last().kind == SqlTokenKind::Comment) {
        const SqlToken &last = lexed.last();
        m_endsInComment = last.unterminated || SqlLexer::textOf(sql, last).startsWith(u"--");
    }
}

const SqlTokens::Token &SqlTokens::at(int i) const
{
    static const Token none;
    return i >= 0 && i < size() ? m_tokens[i] : none;
}
