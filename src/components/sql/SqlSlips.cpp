// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlSlips.h"

#include "SqlText.h"
#include "SqlTokens.h"

#include <algorithm>

namespace SqlSlips {

namespace {

class Reader
{
public:
    explicit Reader(const SqlTokens &tokens)
        : m_tokens(tokens)
    {
    }

    QList<SqlSlip> find(bool localFile)
    {
        fullWidth();
        nullComparisons();
        doubleQuoted();
        if (localFile)
            notGrouped();
        std::stable_sort(m_slips.begin(), m_slips.end(),
                         [](const SqlSlip &a, const SqlSlip &b) { return a.start < b.start; });
        return m_slips;
    }

private:
    qsizetype size() const { return m_tokens.size(); }
    const SqlTokens::Token &at(qsizetype i) const { return m_tokens.at(int(i)); }
    bool isWord(qsizetype i, QStringView word) const
    {
        return at(i).kind == SqlTokens::Kind::Keyword && at(i).word == word;
    }
    bool isMark(qsizetype i, QStringView mark) const { return at(i).is(mark); }
    bool isName(qsizetype i) const { return at(i).isName(); }
    // The index of the ")" that closes the "(" at i, or the end.
    qsizetype closing(qsizetype i) const
    {
        const int depth = at(i).depth;
        for (qsizetype j = i + 1; j < size(); ++j) {
            if (at(j).depth == depth && isMark(j, u")"))
                return j;
            if (at(j).depth < depth)
                return j;
        }
        return size();
    }

    // A message stays one line whatever names it quotes.
    void add(int start, int end, QString message, SqlSlipKind kind)
    {
        for (QChar &c : message) {
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        m_slips.append(SqlSlip{start, end - start, message, kind});
    }
    void add(qsizetype i, const QString &message, SqlSlipKind kind) { add(at(i).start(), at(i).end(), message, kind); }

    // Marks, letters and digits an input method left in full width, and
    // characters that cannot be seen. Strings, quoted names and comments
    // may hold them; the reader's tokens leave those out or whole.
    void fullWidth()
    {
        for (qsizetype i = 0; i < size(); ++i) {
            const SqlTokens::Token &t = at(i);
            if (t.lexed.kind == SqlTokenKind::FullWidth) {
                const QString message = fullWidthMessage(t.text.front());
                if (!message.isEmpty())
                    add(i, message, SqlSlipKind::FullWidth);
            } else if (t.isWord()) {
                fullWidthLetters(t);
            } else if (t.kind == SqlTokens::Kind::Other && t.length() == 1) {
                const QChar c = t.text.front();
                const QString invisible = invisibleName(c);
                if (!invisible.isEmpty())
                    add(i,
                        QStringLiteral("这里夹着一个看不见的字符（%1 U+%2），SQL 不认它：把它删掉")
                            .arg(invisible, QString::number(c.unicode(), 16).toUpper()),
                        SqlSlipKind::Invisible);
                else if (isFullWidthAscii(c))
                    add(i, QStringLiteral("你用了全角符号“%1”，SQL 只认半角符号“%2”").arg(c, halfWidth(c)),
                        SqlSlipKind::FullWidth);
            }
        }
    }

    // A bare word takes full-width letters and digits in (SQLite reads them
    // as part of a name): each run of them is one slip.
    void fullWidthLetters(const SqlTokens::Token &t)
    {
        const QStringView text = t.text;
        for (qsizetype j = 0; j < text.size();) {
            if (!isFullWidthLetterOrDigit(text[j])) {
                ++j;
                continue;
            }
            qsizetype end = j;
            bool letters = false;
            bool digits = false;
            QString half;
            for (; end < text.size() && isFullWidthLetterOrDigit(text[end]); ++end) {
                (text[end].unicode() <= 0xFF19 ? digits : letters) = true;
                half.append(halfWidth(text[end]));
            }
            const QString what = letters && digits ? QStringLiteral("字母和数字")
                : letters                          ? QStringLiteral("字母")
                                                   : QStringLiteral("数字");
            add(t.start() + int(j), t.start() + int(end),
                QStringLiteral("你用了全角%1“%2”，SQL 只认半角%1“%3”").arg(what, text.mid(j, end - j), half),
                SqlSlipKind::FullWidth);
            j = end;
        }
    }

    // ！ to ～: the full-width forms of the printable ASCII characters.
    static bool isFullWidthAscii(QChar c) { return c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E; }
    static QChar halfWidth(QChar c) { return QChar(char16_t(c.unicode() - 0xFEE0)); }
    static bool isFullWidthLetterOrDigit(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
    }

    // The name of a zero-width character, empty for any other. U+3000, the
    // full-width space, is white space to the lexer and no slip.
    static QString invisibleName(QChar c)
    {
        switch (c.unicode()) {
        case 0x200B:
            return QStringLiteral("零宽空格");
        case 0x200C:
            return QStringLiteral("零宽不连字");
        case 0x200D:
            return QStringLiteral("零宽连字");
        case 0x2060:
            return QStringLiteral("零宽不换行字符");
        case 0xFEFF:
            return QStringLiteral("字节顺序标记");
        default:
            return {};
        }
    }

    static QString fullWidthMessage(QChar c)
    {
        struct Mark
        {
            char16_t fullWidth;
            const char16_t *name;
            const char16_t *halfWidth;
        };
        static const Mark marks[] = {
            {u'，', u"逗号", u","}, {u'（', u"左括号", u"("}, {u'）', u"右括号", u")"}, {u'；', u"分号", u";"},
            {u'＝', u"等号", u"="}, {u'＜', u"小于号", u"<"}, {u'＞', u"大于号", u">"},
        };
        for (const Mark &m : marks) {
            if (c == QChar(m.fullWidth))
                return QStringLiteral("你用了全角%1“%2”，SQL 只认半角%1“%3”")
                    .arg(QStringView(m.name), QString(c), QStringView(m.halfWidth));
        }
        if (c == QChar(u'‘') || c == QChar(u'’'))
            return QStringLiteral("你用了全角单引号“%1”，SQL 的文字只认半角单引号“'”").arg(c);
        if (c == QChar(u'“') || c == QChar(u'”'))
            return QStringLiteral("你用了全角双引号 %1 ，SQL 的文字只认半角单引号“'”").arg(c);
        return {};
    }

    // The nearest word before i at the same depth that begins a clause.
    QString clauseOf(qsizetype i) const
    {
        static const QStringList clauses = {
            QStringLiteral("SET"),  QStringLiteral("DECLARE"), QStringLiteral("WHERE"),  QStringLiteral("ON"),
            QStringLiteral("WHEN"), QStringLiteral("HAVING"),  QStringLiteral("SELECT"), QStringLiteral("VALUES"),
            QStringLiteral("AND"),  QStringLiteral("OR"),      QStringLiteral("THEN"),   QStringLiteral("ELSE"),
        };
        const int depth = at(i).depth;
        for (qsizetype j = i - 1; j >= 0 && at(j).depth >= depth; --j) {
            if (at(j).depth == depth && at(j).kind == SqlTokens::Kind::Keyword && clauses.contains(at(j).word))
                return at(j).word;
            if (at(j).depth == depth && isMark(j, u";"))
                break;
        }
        return {};
    }

    // x = NULL, x <> NULL, x != NULL: never true. An assignment (SET a =
    // NULL, DECLARE @v INT = NULL, SELECT @v = NULL) is none.
    void nullComparisons()
    {
        for (qsizetype i = 0; i + 1 < size(); ++i) {
            if (at(i).lexed.kind != SqlTokenKind::Operator || !isWord(i + 1, u"NULL"))
                continue;
            const QStringView op = at(i).text;
            const bool equal = op == u"=" || op == u"==";
            if (!equal && op != u"<>" && op != u"!=")
                continue;
            if (equal) {
                const QString clause = clauseOf(i);
                if (clause == u"SET" || clause == u"DECLARE")
                    continue;
                if (isName(i - 1) && at(i - 1).text.startsWith(QLatin1Char('@')))
                    continue;
            }
            const QString message = equal
                ? QStringLiteral("“%1 NULL”永远不成立，什么也选不出：判断空值要写 IS NULL").arg(op)
                : QStringLiteral("“%1 NULL”永远不成立，什么也选不出：判断非空要写 IS NOT NULL").arg(op);
            add(at(i).start(), at(i + 1).end(), message, SqlSlipKind::NullComparison);
        }
    }

    bool isDoubleQuoted(qsizetype i) const
    {
        // One cut off at the end is no value yet.
        return at(i).kind == SqlTokens::Kind::QuotedName && !at(i).lexed.unterminated
            && at(i).text.startsWith(QLatin1Char('"')) && !isMark(i + 1, u".") && !isMark(i - 1, u".");
    }

    void addDoubleQuoted(qsizetype i)
    {
        add(i,
            QStringLiteral("双引号括起的 %1 是名字（列名、表名），不是文字：文字要用单引号，写成 %2")
                .arg(at(i).text, quoteSqlText(at(i).name)),
            SqlSlipKind::DoubleQuotedString);
    }

    // A double-quoted name where a value is meant: compared with something,
    // in a LIKE or IN (…), or in the rows of VALUES.
    void doubleQuoted()
    {
        static const QStringList comparisons = {
            QStringLiteral("="), QStringLiteral("=="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
            QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("!<"), QStringLiteral("!>"),
        };
        QList<bool> marked(size(), false);
        auto mark = [&](qsizetype i) {
            if (isDoubleQuoted(i) && !marked[i]) {
                marked[i] = true;
                addDoubleQuoted(i);
            }
        };
        for (qsizetype i = 0; i < size(); ++i) {
            const SqlTokens::Token &t = at(i);
            if (t.lexed.kind == SqlTokenKind::Operator && comparisons.contains(t.text)) {
                mark(i + 1);
            } else if (isWord(i, u"LIKE")) {
                mark(i + 1);
            } else if (isWord(i, u"IN") && isMark(i + 1, u"(")) {
                const qsizetype end = closing(i + 1);
                for (qsizetype j = i + 2; j < end; ++j) {
                    if (at(j).depth == t.depth + 1 && (isMark(j - 1, u"(") || isMark(j - 1, u",")))
                        mark(j);
                }
            } else if (isWord(i, u"VALUES")) {
                qsizetype j = i + 1;
                for (; j < size(); ++j) {
                    if (at(j).depth == t.depth && !isMark(j, u"(") && !isMark(j, u")") && !isMark(j, u","))
                        break;
                    if (at(j).depth == t.depth + 1 && (isMark(j - 1, u"(") || isMark(j - 1, u",")))
                        mark(j);
                }
                i = j - 1;
            }
        }
    }

    static bool isAggregate(const QString &upper)
    {
        static const QStringList names = {
            QStringLiteral("COUNT"),
            QStringLiteral("SUM"),
            QStringLiteral("AVG"),
            QStringLiteral("MIN"),
            QStringLiteral("MAX"),
            QStringLiteral("TOTAL"),
            QStringLiteral("GROUP_CONCAT"),
            QStringLiteral("STRING_AGG"),
            QStringLiteral("COUNT_BIG"),
            QStringLiteral("STDEV"),
            QStringLiteral("STDEVP"),
            QStringLiteral("VAR"),
            QStringLiteral("VARP"),
            QStringLiteral("CHECKSUM_AGG"),
            QStringLiteral("GROUPING"),
            QStringLiteral("JSON_GROUP_ARRAY"),
            QStringLiteral("JSON_GROUP_OBJECT"),
        };
        return names.contains(upper);
    }

    // The items of a list between from and to, split at commas of the depth.
    QList<QList<qsizetype>> items(qsizetype from, qsizetype to, int depth) const
    {
        QList<QList<qsizetype>> out(1);
        for (qsizetype j = from; j < to; ++j) {
            if (at(j).depth == depth && isMark(j, u","))
                out.append(QList<qsizetype>());
            else
                out.last().append(j);
        }
        out.removeIf([](const QList<qsizetype> &item) { return item.isEmpty(); });
        return out;
    }

    QString normalized(const QList<qsizetype> &item) const
    {
        QStringList parts;
        for (qsizetype j : item)
            parts.append(at(j).folded());
        return parts.join(QLatin1Char(' '));
    }

    // The column names an expression reads: names that are neither a
    // function's nor a qualifier; with the aggregates, subqueries and window
    // clauses left out. star is set for a "*" that stands for columns.
    QList<qsizetype> columnsRead(const QList<qsizetype> &item, bool *star) const
    {
        QList<qsizetype> out;
        *star = false;
        const qsizetype last = item.isEmpty() ? -1 : item.last();
        for (qsizetype k = 0; k < item.size(); ++k) {
            const qsizetype j = item.at(k);
            const SqlTokens::Token &t = at(j);
            const bool call = isMark(j + 1, u"(") && j + 1 <= last;
            if (call && t.isWord()) {
                if (isAggregate(t.word) || t.word == u"OVER") {
                    const qsizetype end = closing(j + 1);
                    while (k + 1 < item.size() && item.at(k + 1) <= end)
                        ++k;
                }
                continue;
            }
            if (isMark(j, u"(") && isWord(j + 1, u"SELECT")) {
                const qsizetype end = closing(j);
                while (k + 1 < item.size() && item.at(k + 1) <= end)
                    ++k;
                continue;
            }
            if (isMark(j, u"*") && (item.size() == 1 || (k > 0 && isMark(item.at(k - 1), u".")))) {
                *star = true;
                out.append(j);
                continue;
            }
            if (isName(j) && !isMark(j + 1, u".") && !t.text.startsWith(QLatin1Char('@')))
                out.append(j);
        }
        return out;
    }

    // In a GROUP BY query, a selected column that is neither grouped nor
    // inside an aggregate.
    void notGrouped()
    {
        static const QStringList queryEnds = {QStringLiteral("UNION"), QStringLiteral("EXCEPT"),
                                              QStringLiteral("INTERSECT")};
        static const QStringList groupEnds = {QStringLiteral("HAVING"), QStringLiteral("ORDER"),
                                              QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),
                                              QStringLiteral("WINDOW"), QStringLiteral("WITH")};
        for (qsizetype s = 0; s < size(); ++s) {
            if (!isWord(s, u"SELECT"))
                continue;
            const int depth = at(s).depth;
            qsizetype end = s + 1;
            while (end < size() && at(end).depth >= depth
                   && !(at(end).depth == depth
                        && (isMark(end, u";")
                            || (at(end).kind == SqlTokens::Kind::Keyword && queryEnds.contains(at(end).word)))))
                ++end;
            qsizetype from = -1;
            qsizetype group = -1;
            for (qsizetype j = s + 1; j < end; ++j) {
                if (at(j).depth != depth)
                    continue;
                if (from < 0 && isWord(j, u"FROM"))
                    from = j;
                if (isWord(j, u"GROUP") && isWord(j + 1, u"BY"))
                    group = j;
            }
            if (group < 0)
                continue;
            qsizetype groupEnd = group + 2;
            while (groupEnd < end
                   && !(at(groupEnd).depth == depth && at(groupEnd).kind == SqlTokens::Kind::Keyword
                        && groupEnds.contains(at(groupEnd).word)))
                ++groupEnd;
            checkGrouping(s, from < 0 ? group : from, group + 2, groupEnd, depth);
        }
    }

    void checkGrouping(qsizetype select, qsizetype listEnd, qsizetype groupFrom, qsizetype groupTo, int depth)
    {
        const QList<QList<qsizetype>> grouped = items(groupFrom, groupTo, depth);
        QStringList groupedTexts;
        QStringList groupedNames;
        QList<int> groupedNumbers;
        for (const QList<qsizetype> &g : grouped) {
            groupedTexts.append(normalized(g));
            if (g.size() == 1 && at(g.first()).kind == SqlTokens::Kind::Number)
                groupedNumbers.append(at(g.first()).text.toInt());
            bool star = false;
            for (qsizetype j : columnsRead(g, &star))
                groupedNames.append(at(j).folded());
        }
        qsizetype from = select + 1;
        while (from < listEnd && (isWord(from, u"DISTINCT") || isWord(from, u"ALL")))
            ++from;
        if (isWord(from, u"TOP")) {
            ++from;
            if (isMark(from, u"("))
                from = closing(from) + 1;
            else
                ++from;
            while (from < listEnd && at(from).kind == SqlTokens::Kind::Name
                   && (at(from).word == u"PERCENT" || at(from).word == u"TIES"))
                ++from;
            if (isWord(from, u"WITH") && from + 1 < listEnd && at(from + 1).word == u"TIES")
                from += 2;
        }
        const QList<QList<qsizetype>> selected = items(from, listEnd, depth);
        for (qsizetype n = 0; n < selected.size(); ++n) {
            QList<qsizetype> expr = selected.at(n);
            QString alias;
            if (expr.size() >= 3 && isWord(expr.at(expr.size() - 2), u"AS") && isName(expr.last())) {
                alias = at(expr.last()).folded();
                expr.resize(expr.size() - 2);
            } else if (expr.size() >= 2 && isName(expr.last())) {
                const qsizetype before = expr.at(expr.size() - 2);
                const SqlTokens::Kind k = at(before).kind;
                if (k == SqlTokens::Kind::Name || k == SqlTokens::Kind::QuotedName || k == SqlTokens::Kind::Number
                    || k == SqlTokens::Kind::String || isMark(before, u")")) {
                    alias = at(expr.last()).folded();
                    expr.removeLast();
                }
            }
            if (groupedNumbers.contains(int(n) + 1) || groupedTexts.contains(normalized(expr))
                || (!alias.isEmpty() && groupedNames.contains(alias)))
                continue;
            bool star = false;
            for (qsizetype j : columnsRead(expr, &star)) {
                if (!star && groupedNames.contains(at(j).folded()))
                    continue;
                add(j,
                    QStringLiteral("“%1”既不在 GROUP BY 里，也不在聚合函数里：SQL Server 会拒绝（错误 8120）")
                        .arg(star ? at(j).text.toString() : at(j).name),
                    SqlSlipKind::NotGrouped);
                break;
            }
        }
    }

    const SqlTokens &m_tokens;
    QList<SqlSlip> m_slips;
};

} // namespace

QList<SqlSlip> find(QStringView sql, SqlDialect dialect, bool localFile)
{
    return find(SqlTokens(sql, dialect), localFile);
}

QList<SqlSlip> find(const SqlTokens &tokens, bool localFile)
{
    return Reader(tokens).find(localFile);
}

} // namespace SqlSlips
