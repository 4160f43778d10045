// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlLexer.h"

#include <QSet>
#include <QString>

namespace SqlLexer {

namespace {

// What a line leaves open at its end. A block comment carries its depth
// (T-SQL nests them): kCommentBase + depth.
enum State : int {
    kNormal = 0,
    kInString = 1,
    kInDoubleQuoted = 2,
    kInBracketed = 3,
    kInBackQuoted = 4,
    kCommentBase = 10,
};

const QSet<QString> &keywords()
{
    static const QSet<QString> words = [] {
        const char *list[] = {
            "ADD",
            "ALL",
            "ALTER",
            "AND",
            "ANY",
            "AS",
            "ASC",
            "AUTOINCREMENT",
            "AVG",
            "BEGIN",
            "BETWEEN",
            "BY",
            "CASCADE",
            "CASE",
            "CAST",
            "CHECK",
            "COLLATE",
            "COLUMN",
            "COMMIT",
            "CONSTRAINT",
            "COUNT",
            "CREATE",
            "CROSS",
            "CURRENT",
            "DATABASE",
            "DECLARE",
            "DEFAULT",
            "DELETE",
            "DESC",
            "DISTINCT",
            "DROP",
            "ELSE",
            "END",
            "ESCAPE",
            "EXCEPT",
            "EXEC",
            "EXECUTE",
            "EXISTS",
            "FOREIGN",
            "FROM",
            "FULL",
            "GO",
            "GRANT",
            "GROUP",
            "HAVING",
            "IDENTITY",
            "IF",
            "IN",
            "INDEX",
            "INNER",
            "INSERT",
            "INTERSECT",
            "INTO",
            "IS",
            "JOIN",
            "KEY",
            "LEFT",
            "LIKE",
            "LIMIT",
            "MAX",
            "MIN",
            "MODIFY",
            "NAME",
            "NOT",
            "NULL",
            "OFFSET",
            "ON",
            "OR",
            "ORDER",
            "OUTER",
            "PRIMARY",
            "PROCEDURE",
            "RECURSIVE",
            "REFERENCES",
            "RENAME",
            "REPLACE",
            "RETURNING",
            "RIGHT",
            "ROLLBACK",
            "SELECT",
            "SET",
            "SUM",
            "TABLE",
            "THEN",
            "TOP",
            "TRANSACTION",
            "TRIGGER",
            "TRUNCATE",
            "UNION",
            "UNIQUE",
            "UPDATE",
            "USE",
            "VALUES",
            "VIEW",
            "WHEN",
            "WHERE",
            "WITH",
            // Types that course statements declare.
            "BIGINT",
            "BIT",
            "BLOB",
            "CHAR",
            "DATETIME",
            "DECIMAL",
            "FLOAT",
            "IMAGE",
            "INT",
            "INTEGER",
            "MONEY",
            "NCHAR",
            "NTEXT",
            "NUMERIC",
            "NVARCHAR",
            "REAL",
            "SMALLINT",
            "TEXT",
            "VARBINARY",
            "VARCHAR",
        };
        QSet<QString> set;
        for (const char *w : list)
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

bool isFullWidth(char16_t u)
{
    switch (u) {
    case u'，':
    case u'（':
    case u'）':
    case u'；':
    case u'＝':
    case u'＜':
    case u'＞':
    case u'‘':
    case u'’':
    case u'“':
    case u'”':
        return true;
    default:
        return false;
    }
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiDigit(c) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

class Lexer
{
public:
    Lexer(QStringView text, SqlDialect dialect)
        : m_text(text)
        , m_n(int(text.size()))
        , m_dialect(dialect)
    {
    }

    QList<SqlToken> run(int state, int *endState)
    {
        QList<SqlToken> out;
        m_out = &out;
        const int end = scan(state);
        if (endState)
            *endState = end;
        return out;
    }

    // Reads the text from the state and gives the state at its end; the
    // tokens go to m_out when there is one.
    int scan(int state)
    {
        m_state = kNormal;
        m_i = 0;
        resume(state);
        while (m_i < m_n)
            next();
        return m_state;
    }

private:
    // The number of QString units of the character at i: 2 for a whole
    // surrogate pair, else 1.
    int unitsAt(int i) const
    {
        if (i + 1 < m_n && m_text[i].isHighSurrogate() && m_text[i + 1].isLowSurrogate())
            return 2;
        return 1;
    }

    char32_t codeAt(int i) const
    {
        if (unitsAt(i) == 2)
            return QChar::surrogateToUcs4(m_text[i], m_text[i + 1]);
        return m_text[i].unicode();
    }

    // ASCII digits start numbers; other digits (full-width ones) start a
    // word, as they do for SQLite.
    static bool startsWord(char32_t c)
    {
        return QChar::isLetter(c) || (c > 0x7F && QChar::isNumber(c)) || c == U'_' || c == U'@' || c == U'#';
    }

    static bool continuesWord(char32_t c)
    {
        return QChar::isLetterOrNumber(c) || c == U'_' || c == U'@' || c == U'#' || c == U'$';
    }

    bool at(int i, char16_t c) const { return i < m_n && m_text[i].unicode() == c; }

    // An empty piece (a state carried into an empty line) is no token. With
    // no list to fill, only the state at the end is wanted.
    void add(SqlTokenKind kind, int start, int end, bool unterminated = false)
    {
        if (end > start && m_out)
            m_out->append(SqlToken{kind, start, end - start, unterminated});
    }

    // The end of a quoted piece whose content starts at from: the index after
    // its closing mark, or -1 when the text ends first. With doubled, two
    // closing marks in a row stay inside.
    int closeOf(int from, char16_t close, bool doubled) const
    {
        for (int j = from; j < m_n; ++j) {
            if (m_text[j].unicode() != close)
                continue;
            if (doubled && at(j + 1, close)) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return -1;
    }

    // A quoted piece from start whose content begins at from; sets the state
    // left open when the text ends inside it.
    void quoted(SqlTokenKind kind, int start, int from, char16_t close, int openState)
    {
        const bool doubled = close != u']' || m_dialect == SqlDialect::Tsql;
        const int end = closeOf(from, close, doubled);
        if (end < 0) {
            add(kind, start, m_n, true);
            m_state = openState;
            m_i = m_n;
            return;
        }
        add(kind, start, end);
        m_i = end;
    }

    // A block comment from start whose content begins at from, at a depth
    // of nesting already open.
    void blockComment(int start, int from, int depth)
    {
        const bool nests = m_dialect == SqlDialect::Tsql;
        int j = from;
        while (j < m_n) {
            if (m_text[j] == u'*' && at(j + 1, u'/')) {
                j += 2;
                if (--depth == 0) {
                    add(SqlTokenKind::Comment, start, j);
                    m_i = j;
                    return;
                }
            } else if (nests && m_text[j] == u'/' && at(j + 1, u'*')) {
                j += 2;
                ++depth;
            } else {
                ++j;
            }
        }
        add(SqlTokenKind::Comment, start, m_n, true);
        m_state = kCommentBase + depth;
        m_i = m_n;
    }

    void resume(int state)
    {
        switch (state) {
        case kInString:
            quoted(SqlTokenKind::String, 0, 0, u'\'', kInString);
            return;
        case kInDoubleQuoted:
            quoted(SqlTokenKind::QuotedName, 0, 0, u'"', kInDoubleQuoted);
            return;
        case kInBracketed:
            quoted(SqlTokenKind::QuotedName, 0, 0, u']', kInBracketed);
            return;
        case kInBackQuoted:
            quoted(SqlTokenKind::QuotedName, 0, 0, u'`', kInBackQuoted);
            return;
        default:
            if (state > kCommentBase)
                blockComment(0, 0, state - kCommentBase);
            return;
        }
    }

    // A number: digits, a fraction, an exponent; 0x and hex digits. Digits
    // running on into a word (1st, 2abc) make one Other token instead.
    void number()
    {
        const int start = m_i;
        int j = m_i;
        if (m_text[j] == u'0' && (at(j + 1, u'x') || at(j + 1, u'X')) && j + 2 < m_n && isHexDigit(m_text[j + 2])) {
            j += 2;
            while (j < m_n && isHexDigit(m_text[j]))
                ++j;
        } else {
            while (j < m_n && isAsciiDigit(m_text[j]))
                ++j;
            if (at(j, u'.')) {
                ++j;
                while (j < m_n && isAsciiDigit(m_text[j]))
                    ++j;
            }
            if (at(j, u'e') || at(j, u'E')) {
                int e = j + 1;
                if (at(e, u'+') || at(e, u'-'))
                    ++e;
                if (e < m_n && isAsciiDigit(m_text[e])) {
                    while (e < m_n && isAsciiDigit(m_text[e]))
                        ++e;
                    j = e;
                }
            }
        }
        if (j < m_n && continuesWord(codeAt(j))) {
            while (j < m_n && continuesWord(codeAt(j)))
                j += unitsAt(j);
            add(SqlTokenKind::Other, start, j);
        } else {
            add(SqlTokenKind::Number, start, j);
        }
        m_i = j;
    }

    void word()
    {
        const int start = m_i;
        int j = m_i + unitsAt(m_i);
        while (j < m_n && continuesWord(codeAt(j)))
            j += unitsAt(j);
        if (m_out)
            add(isKeyword(m_text.mid(start, j - start)) ? SqlTokenKind::Keyword : SqlTokenKind::Name, start, j);
        m_i = j;
    }

    // An operator of one or more characters at m_i; false when the
    // character is none.
    bool op()
    {
        static const char16_t *const longOnes[] = {
            u"->>", u"<>", u"<=", u">=", u"!=", u"==", u"||", u"::", u"<<", u">>", u"!<",
            u"!>",  u"+=", u"-=", u"*=", u"/=", u"%=", u"&=", u"|=", u"^=", u"->",
        };
        for (const char16_t *o : longOnes) {
            const QStringView s(o);
            if (m_text.mid(m_i).startsWith(s)) {
                if (s == u"==" && m_dialect != SqlDialect::Sqlite)
                    continue;
                add(SqlTokenKind::Operator, m_i, m_i + int(s.size()));
                m_i += int(s.size());
                return true;
            }
        }
        static const QStringView singles(u"+-*/%=<>!~&|^:?");
        if (!singles.contains(m_text[m_i]))
            return false;
        add(SqlTokenKind::Operator, m_i, m_i + 1);
        ++m_i;
        return true;
    }

    void next()
    {
        const QChar c = m_text[m_i];
        const char16_t u = c.unicode();
        const int start = m_i;
        if (c.isSpace()) {
            int j = m_i + 1;
            while (j < m_n && m_text[j].isSpace())
                ++j;
            add(SqlTokenKind::Whitespace, start, j);
            m_i = j;
        } else if (u == u'-' && at(m_i + 1, u'-')) {
            int j = m_i + 2;
            while (j < m_n && m_text[j] != u'\n')
                ++j;
            add(SqlTokenKind::Comment, start, j);
            m_i = j;
        } else if (u == u'/' && at(m_i + 1, u'*')) {
            blockComment(start, m_i + 2, 1);
        } else if (u == u'\'') {
            quoted(SqlTokenKind::String, start, m_i + 1, u'\'', kInString);
        } else if ((u == u'N' || u == u'n') && at(m_i + 1, u'\'')) {
            quoted(SqlTokenKind::String, start, m_i + 2, u'\'', kInString);
        } else if ((u == u'X' || u == u'x') && at(m_i + 1, u'\'') && m_dialect == SqlDialect::Sqlite) {
            quoted(SqlTokenKind::String, start, m_i + 2, u'\'', kInString);
        } else if (u == u'"') {
            quoted(SqlTokenKind::QuotedName, start, m_i + 1, u'"', kInDoubleQuoted);
        } else if (u == u'[') {
            quoted(SqlTokenKind::QuotedName, start, m_i + 1, u']', kInBracketed);
        } else if (u == u'`') {
            quoted(SqlTokenKind::QuotedName, start, m_i + 1, u'`', kInBackQuoted);
        } else if (isAsciiDigit(c) || (u == u'.' && m_i + 1 < m_n && isAsciiDigit(m_text[m_i + 1]))) {
            number();
        } else if (startsWord(codeAt(m_i))) {
            word();
        } else if (u == u',' || u == u'(' || u == u')' || u == u';' || u == u'.') {
            add(SqlTokenKind::Punctuation, start, start + 1);
            ++m_i;
        } else if (isFullWidth(u)) {
            add(SqlTokenKind::FullWidth, start, start + 1);
            ++m_i;
        } else if (!op()) {
            const int end = start + unitsAt(start);
            add(SqlTokenKind::Other, start, end);
            m_i = end;
        }
    }

    QStringView m_text;
    int m_n;
    SqlDialect m_dialect;
    QList<SqlToken> *m_out = nullptr;
    int m_state = kNormal;
    int m_i = 0;
};

} // namespace

QList<SqlToken> tokenize(QStringView text, SqlDialect dialect, int startState, int *endState)
{
    return Lexer(text, dialect).run(startState, endState);
}

int endState(QStringView text, SqlDialect dialect, int startState)
{
    return Lexer(text, dialect).scan(startState);
}

bool isKeyword(QStringView word)
{
    // Keywords are short ASCII words: anything else never is one, and is
    // told so without making a copy of it (a long text has many words).
    constexpr qsizetype longest = 16;
    if (word.isEmpty() || word.size() > longest)
        return false;
    char16_t upper[longest];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c > 0x7F)
            return false;
        upper[i] = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    }
    return keywords().contains(QString::fromRawData(reinterpret_cast<const QChar *>(upper), word.size()));
}

QList<SqlToken> significant(QStringView text, SqlDialect dialect)
{
    QList<SqlToken> out = tokenize(text, dialect);
    out.removeIf(
        [](const SqlToken &t) { return t.kind == SqlTokenKind::Whitespace || t.kind == SqlTokenKind::Comment; });
    return out;
}

QString unquoted(QStringView text, const SqlToken &token, SqlDialect dialect)
{
    const QStringView t = textOf(text, token);
    if (t.isEmpty())
        return {};
    char16_t open = t.front().unicode();
    qsizetype from = 1;
    if (token.kind == SqlTokenKind::String && open != u'\'') {
        open = u'\'';
        from = 2; // N'…', X'…'
    } else if (token.kind != SqlTokenKind::String && token.kind != SqlTokenKind::QuotedName) {
        return t.toString();
    }
    if (from > t.size())
        return {};
    const char16_t close = open == u'[' ? u']' : open;
    const bool doubled = close != u']' || dialect == SqlDialect::Tsql;
    QStringView inner = t.mid(from);
    if (!token.unterminated && !inner.isEmpty())
        inner.chop(1);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        out.append(inner[i]);
        if (doubled && inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close)
            ++i;
    }
    return out;
}

} // namespace SqlLexer
