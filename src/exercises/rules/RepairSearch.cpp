// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairSearch.h"

#include "components/sql/SelectClauses.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"

#include <QSet>

#include <algorithm>

namespace RepairSearch {

bool Edit::overlaps(const Edit &other) const
{
    if (length == 0 && other.length == 0)
        return start == other.start;
    return start < other.end() + (other.length == 0 ? 1 : 0) && other.start < end() + (length == 0 ? 1 : 0);
}

QString applied(const QString &mine, QList<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.start > b.start; });
    QString out = mine;
    for (const Edit &edit : edits)
        out.replace(edit.start, edit.length, edit.replacement);
    return out;
}

namespace {

using Token = SqlTokens::Token;
using Kind = SqlTokens::Kind;

const QStringList comparisons = {QStringLiteral(">="), QStringLiteral(">"), QStringLiteral("<="),
                                 QStringLiteral("<"),  QStringLiteral("="), QStringLiteral("<>")};
const QStringList aggregates = {QStringLiteral("COUNT"), QStringLiteral("SUM"), QStringLiteral("AVG"),
                                QStringLiteral("MIN"), QStringLiteral("MAX")};

/// The clause of the statement a token is in: the nearest clause word
/// outside every bracket before it (a subquery belongs to the clause it
/// stands in).
QString clauseOf(const SqlTokens &t, int index)
{
    static const QSet<QString> joinWords = {QStringLiteral("JOIN"),   QStringLiteral("ON"),    QStringLiteral("USING"),
                                            QStringLiteral("LEFT"),   QStringLiteral("RIGHT"), QStringLiteral("INNER"),
                                            QStringLiteral("FULL"),   QStringLiteral("CROSS"), QStringLiteral("OUTER"),
                                            QStringLiteral("NATURAL")};
    for (int i = index; i >= 0; --i) {
        const Token &token = t.at(i);
        if (token.depth > 0 || token.kind == Kind::Open)
            continue;
        const QString &w = token.word;
        if (w == u"SELECT" || w == u"DISTINCT")
            return QStringLiteral("SELECT");
        if (w == u"FROM")
            return QStringLiteral("FROM");
        if (joinWords.contains(w) && !t.at(i + 1).is(u"("))
            return QStringLiteral("JOIN");
        if (w == u"WHERE")
            return QStringLiteral("WHERE");
        if (w == u"GROUP")
            return QStringLiteral("GROUP BY");
        if (w == u"HAVING")
            return QStringLiteral("HAVING");
        if (w == u"ORDER" && t.at(i + 1).word == u"BY")
            return QStringLiteral("ORDER BY");
        if (w == u"LIMIT" || w == u"TOP" || w == u"OFFSET")
            return QStringLiteral("LIMIT");
        if (w == u"UNION" || w == u"EXCEPT" || w == u"INTERSECT")
            return QStringLiteral("UNION");
    }
    return QStringLiteral("SELECT");
}

QString quoted(QStringView text)
{
    return QStringLiteral("`") + text.toString().simplified() + QStringLiteral("`");
}

class Maker
{
public:
    Maker(const QString &mine, const QString &answer, SqlDialect dialect, const QStringList &columns)
        : m_mine(mine)
        , m_answer(answer)
        , m_dialect(dialect)
        , t(mine, dialect)
        , a(answer, dialect)
        , m_columns(columns)
    {
    }

    QList<Edit> make()
    {
        operators();
        constants();
        distinct();
        answerConditions();
        nots();
        aggregateEdits();
        columnEdits();
        andOr();
        joins();
        unions();
        dropConjuncts();
        directions();
        return m_out;
    }

private:
    void add(int start, int length, const QString &replacement, const QString &kind, const QString &clause,
             const QString &text)
    {
        const QString key =
            QString::number(start) + QLatin1Char(':') + QString::number(length) + QLatin1Char(':') + replacement;
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_out.append({start, length, replacement, kind, clause, text});
    }
    void replace(int i, const QString &by, const QString &kind)
    {
        const Token &token = t.at(i);
        add(token.start(), token.length(), by, kind, clauseOf(t, i),
            QStringLiteral("把 %1 改成 %2").arg(quoted(token.text), quoted(by)));
    }
    /// Removes token i and the space after it.
    void remove(int i, const QString &kind)
    {
        const Token &token = t.at(i);
        const int end = i + 1 < t.size() ? t.at(i + 1).start() : token.end();
        add(token.start(), end - token.start(), QString(), kind, clauseOf(t, i),
            QStringLiteral("去掉 %1").arg(quoted(token.text)));
    }
    /// Puts words before token i.
    void insertBefore(int i, const QString &words, const QString &kind)
    {
        const Token &token = t.at(i);
        add(token.start(), 0, words + QLatin1Char(' '), kind, clauseOf(t, i),
            QStringLiteral("在 %1 前面加上 %2").arg(quoted(token.text), quoted(words)));
    }
    void insertAfter(int i, const QString &words, const QString &kind)
    {
        const Token &token = t.at(i);
        add(token.end(), 0, QLatin1Char(' ') + words, kind, clauseOf(t, i),
            QStringLiteral("在 %1 后面加上 %2").arg(quoted(token.text), quoted(words)));
    }

    void operators()
    {
        for (int i = 0; i < t.size(); ++i) {
            const Token &token = t.at(i);
            if (token.kind != Kind::Other)
                continue;
            QString op = token.text.toString();
            if (op == u"!=")
                op = QStringLiteral("<>");
            if (!comparisons.contains(op))
                continue;
            // The boundary first: > with >=, < with <=.
            QStringList order;
            if (op == u">" || op == u">=")
                order = {op == u">" ? QStringLiteral(">=") : QStringLiteral(">"), QStringLiteral("<"),
                         QStringLiteral("<="), QStringLiteral("="), QStringLiteral("<>")};
            else if (op == u"<" || op == u"<=")
                order = {op == u"<" ? QStringLiteral("<=") : QStringLiteral("<"), QStringLiteral(">"),
                         QStringLiteral(">="), QStringLiteral("="), QStringLiteral("<>")};
            else
                order = {op == u"=" ? QStringLiteral("<>") : QStringLiteral("="), QStringLiteral(">="),
                         QStringLiteral("<="), QStringLiteral(">"), QStringLiteral("<")};
            // Only > with >= and < with <= move the boundary; any other
            // swap is another comparison.
            for (const QString &other : order)
                if (other != op)
                    replace(i, other,
                            other == order.first() && op != u"=" && op != u"<>" ? QStringLiteral("边界")
                                                                                : QStringLiteral("比较"));
            // = NULL never holds: IS NULL.
            if ((op == u"=" || op == u"<>") && t.at(i + 1).word == u"NULL")
                replace(i, op == u"=" ? QStringLiteral("IS") : QStringLiteral("IS NOT"), QStringLiteral("空值"));
        }
    }

    void constants()
    {
        QStringList numbers;
        QStringList strings;
        for (const Token &token : a) {
            if (token.kind == Kind::Number && !numbers.contains(token.text.toString()))
                numbers.append(token.text.toString());
            if (token.kind == Kind::String && !strings.contains(token.text.toString()))
                strings.append(token.text.toString());
        }
        for (int i = 0; i < t.size(); ++i) {
            const Token &token = t.at(i);
            // LIMIT's and TOP's counts are constants too; a column number
            // in ORDER BY is not.
            if (token.kind == Kind::Number && clauseOf(t, i) != u"ORDER BY") {
                const QString text = token.text.toString();
                bool integer = false;
                const qlonglong value = text.toLongLong(&integer);
                if (integer) {
                    replace(i, QString::number(value + 1), QStringLiteral("边界"));
                    replace(i, QString::number(value - 1), QStringLiteral("边界"));
                } else {
                    bool ok = false;
                    const double real = text.toDouble(&ok);
                    if (ok) {
                        replace(i, QString::number(real + 1), QStringLiteral("边界"));
                        replace(i, QString::number(real - 1), QStringLiteral("边界"));
                    }
                }
                for (const QString &number : numbers)
                    if (number != text)
                        replace(i, number, QStringLiteral("取值"));
            } else if (token.kind == Kind::String) {
                for (const QString &string : strings)
                    if (string != token.text)
                        replace(i, string, QStringLiteral("取值"));
            }
        }
    }

    void distinct()
    {
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).word != u"SELECT")
                continue;
            if (t.at(i + 1).word == u"DISTINCT")
                remove(i + 1, QStringLiteral("重复行"));
            else if (t.at(i + 1).word != u"ALL")
                insertAfter(i, QStringLiteral("DISTINCT"), QStringLiteral("重复行"));
        }
    }

    /// The top-level conjuncts of a condition, as spans of the text.
    static QList<QPair<int, int>> conjuncts(const SqlTokens &tokens, int from, int to)
    {
        QList<QPair<int, int>> out;
        int depth = -1;
        int first = -1;
        bool between = false;
        int last = -1;
        for (int i = 0; i < tokens.size(); ++i) {
            const Token &token = tokens.at(i);
            if (token.start() < from || token.end() > to)
                continue;
            if (depth < 0)
                depth = token.depth;
            if (first < 0)
                first = i;
            if (token.depth == depth && token.word == u"BETWEEN")
                between = true;
            if (token.depth == depth && token.word == u"AND" && token.kind == Kind::Keyword) {
                if (between) {
                    between = false;
                } else {
                    out.append({tokens.at(first).start(), tokens.at(last).end()});
                    first = -1;
                }
            }
            if (first >= 0)
                last = i;
        }
        if (first >= 0 && last >= first)
            out.append({tokens.at(first).start(), tokens.at(last).end()});
        return out;
    }
    static bool hasTopLevelOr(const SqlTokens &tokens, int from, int to)
    {
        int depth = -1;
        for (const Token &token : tokens) {
            if (token.start() < from || token.end() > to)
                continue;
            if (depth < 0)
                depth = token.depth;
            if (token.depth == depth && token.word == u"OR")
                return true;
        }
        return false;
    }
    static QString folded(QStringView text, SqlDialect dialect)
    {
        QStringList words;
        for (const Token &token : SqlTokens(text, dialect))
            words.append(token.folded());
        return words.join(QLatin1Char(' '));
    }

    /// Adds each of the answer's conditions (WHERE, HAVING) the learner
    /// lacks, and the answer's grouping where the learner's differs.
    void answerConditions()
    {
        const SelectClauses::Statement mine = SelectClauses::cut(m_mine, m_dialect);
        const SelectClauses::Statement answer = SelectClauses::cut(m_answer, m_dialect);
        if (!mine.ok || !answer.ok || mine.branches.size() != 1 || answer.branches.size() != 1)
            return;
        const SelectClauses::Core &my = mine.branches.first();
        const SelectClauses::Core &their = answer.branches.first();
        addConditions(my.where, their.where, my.from.end, QStringLiteral("WHERE"));
        if (their.groupBy.present()) {
            const QString group = their.groupBy.content(m_answer).trimmed();
            if (!my.groupBy.present()) {
                const int at = my.where.present() ? my.where.end : my.from.end;
                add(at, 0, QStringLiteral(" GROUP BY ") + group, QStringLiteral("分组"), QStringLiteral("GROUP BY"),
                    QStringLiteral("加上 %1").arg(quoted(QStringLiteral("GROUP BY ") + group)));
            } else if (folded(my.groupBy.content(m_mine), m_dialect) != folded(group, m_dialect)) {
                add(my.groupBy.contentStart, my.groupBy.end - my.groupBy.contentStart, group, QStringLiteral("分组"),
                    QStringLiteral("GROUP BY"),
                    QStringLiteral("把 %1 改成 %2").arg(quoted(my.groupBy.content(m_mine)), quoted(group)));
            }
        }
        if (my.groupBy.present() || their.groupBy.present())
            addConditions(my.having, their.having,
                          my.groupBy.present() ? my.groupBy.end : (my.where.present() ? my.where.end : my.from.end),
                          QStringLiteral("HAVING"));
    }
    void addConditions(const SelectClauses::Span &mine, const SelectClauses::Span &answer, int insertAt,
                       const QString &clause)
    {
        if (!answer.present())
            return;
        QSet<QString> have;
        if (mine.present())
            for (const auto &[from, to] : conjuncts(t, mine.contentStart, mine.end))
                have.insert(folded(QStringView(m_mine).mid(from, to - from), m_dialect));
        const bool wrap = mine.present() && hasTopLevelOr(t, mine.contentStart, mine.end);
        for (const auto &[from, to] : conjuncts(a, answer.contentStart, answer.end)) {
            const QString condition = m_answer.mid(from, to - from);
            if (have.contains(folded(condition, m_dialect)))
                continue;
            const QString kind = QStringLiteral("缺少条件");
            const QString text = QStringLiteral("在 %1 里加上条件 %2").arg(clause, quoted(condition));
            if (!mine.present()) {
                add(insertAt, 0, QLatin1Char(' ') + clause + QLatin1Char(' ') + condition, kind, clause,
                    QStringLiteral("加上 %1").arg(quoted(clause + QLatin1Char(' ') + condition)));
            } else if (wrap) {
                const QString content = m_mine.mid(mine.contentStart, mine.end - mine.contentStart);
                add(mine.contentStart, mine.end - mine.contentStart,
                    QLatin1Char('(') + content + QStringLiteral(") AND ") + condition, kind, clause, text);
            } else {
                add(mine.end, 0, QStringLiteral(" AND ") + condition, kind, clause, text);
            }
        }
    }

    void nots()
    {
        for (int i = 0; i < t.size(); ++i) {
            const Token &token = t.at(i);
            if (token.word == u"NOT") {
                remove(i, t.at(i - 1).word == u"IS" ? QStringLiteral("空值") : QStringLiteral("取反"));
            } else if (token.word == u"IS" && t.at(i + 1).word != u"NOT") {
                insertBefore(i + 1, QStringLiteral("NOT"), QStringLiteral("空值"));
            } else if ((token.word == u"IN" || token.word == u"LIKE" || token.word == u"BETWEEN"
                        || token.word == u"EXISTS")
                       && t.at(i - 1).word != u"NOT") {
                insertBefore(i, QStringLiteral("NOT"), QStringLiteral("取反"));
            }
        }
    }

    void aggregateEdits()
    {
        for (int i = 0; i < t.size(); ++i) {
            const QString word = t.at(i).word;
            if (!aggregates.contains(word) || !t.at(i + 1).is(u"("))
                continue;
            for (const QString &other : aggregates)
                if (other != word)
                    replace(i, other, QStringLiteral("聚合"));
            // COUNT(列) leaves out NULLs, COUNT(*) counts every row.
            int close = i + 2;
            while (close < t.size() && !(t.at(close).kind == Kind::Close && t.at(close).depth == t.at(i + 1).depth))
                ++close;
            if (word == u"COUNT" && !t.at(i + 2).is(u"*") && close < t.size()) {
                const int from = t.at(i + 2).start();
                const int to = t.at(close).start();
                add(from, to - from, QStringLiteral("*"), QStringLiteral("空值"), clauseOf(t, i),
                    QStringLiteral("把 %1 改成 %2")
                        .arg(quoted(QStringView(m_mine).mid(t.at(i).start(), t.at(close).end() - t.at(i).start())),
                             quoted(QStringLiteral("COUNT(*)"))));
            }
            if (t.at(i + 2).word == u"DISTINCT")
                remove(i + 2, QStringLiteral("聚合"));
            else if (!t.at(i + 2).is(u"*"))
                insertBefore(i + 2, QStringLiteral("DISTINCT"), QStringLiteral("聚合"));
        }
    }

    void columnEdits()
    {
        if (m_columns.isEmpty())
            return;
        QSet<QString> known;
        for (const QString &column : m_columns)
            known.insert(column.toUpper());
        for (int i = 0; i < t.size(); ++i) {
            const Token &token = t.at(i);
            if (!token.isName() || t.at(i + 1).is(u"(") || t.at(i + 1).is(u".") || !known.contains(token.folded()))
                continue;
            const QString clause = clauseOf(t, i);
            const QString kind = clause == u"GROUP BY" ? QStringLiteral("分组")
                : clause == u"ORDER BY"                ? QStringLiteral("排序")
                                                       : QStringLiteral("列");
            for (const QString &column : m_columns)
                if (column.toUpper() != token.folded())
                    replace(i, written(column), kind);
        }
    }

    /// A column's name as the learner would write it: bare when it reads
    /// back as that one name, else quoted in the dialect.
    QString written(const QString &column) const
    {
        const SqlTokens bare(column, m_dialect);
        if (bare.size() == 1 && bare.at(0).kind == Kind::Name && bare.at(0).text == column)
            return column;
        return SqlText::name(m_dialect, column);
    }

    void andOr()
    {
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).word == u"OR")
                replace(i, QStringLiteral("AND"), QStringLiteral("逻辑"));
            else if (t.at(i).word == u"AND" && !conjunctOfBetween(i))
                replace(i, QStringLiteral("OR"), QStringLiteral("逻辑"));
        }
    }
    bool conjunctOfBetween(int i) const
    {
        for (int k = i - 1; k >= 0; --k) {
            if (t.at(k).depth < t.at(i).depth)
                return false;
            if (t.at(k).depth > t.at(i).depth)
                continue;
            if (t.at(k).word == u"BETWEEN")
                return true;
            if (t.at(k).word == u"AND" || t.at(k).word == u"OR" || t.at(k).word == u"WHERE" || t.at(k).word == u"ON"
                || t.at(k).word == u"HAVING")
                return false;
        }
        return false;
    }

    void joins()
    {
        static const QStringList kinds = {QStringLiteral("LEFT JOIN"), QStringLiteral("JOIN"),
                                          QStringLiteral("RIGHT JOIN"), QStringLiteral("FULL JOIN")};
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).word != u"JOIN")
                continue;
            int first = i;
            while (first > 0
                   && QStringList({QStringLiteral("INNER"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
                                   QStringLiteral("FULL"), QStringLiteral("OUTER"), QStringLiteral("CROSS")})
                          .contains(t.at(first - 1).word))
                --first;
            if (first > 0 && t.at(first - 1).word == u"NATURAL")
                continue;
            const int from = t.at(first).start();
            const QString written = m_mine.mid(from, t.at(i).end() - from);
            QString now = t.at(first).word;
            if (now == u"INNER")
                now = QStringLiteral("JOIN");
            else if (now != u"JOIN")
                now += QStringLiteral(" JOIN");
            for (const QString &kind : kinds)
                if (kind != now)
                    add(from, t.at(i).end() - from, kind, QStringLiteral("连接方式"), QStringLiteral("JOIN"),
                        QStringLiteral("把 %1 改成 %2").arg(quoted(written), quoted(kind)));
        }
    }

    void unions()
    {
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).word != u"UNION")
                continue;
            if (t.at(i + 1).word == u"ALL")
                add(t.at(i).start(), t.at(i + 1).end() - t.at(i).start(), QStringLiteral("UNION"),
                    QStringLiteral("重复行"), QStringLiteral("UNION"), QStringLiteral("把 `UNION ALL` 改成 `UNION`"));
            else
                add(t.at(i).start(), t.at(i).length(), QStringLiteral("UNION ALL"), QStringLiteral("重复行"),
                    QStringLiteral("UNION"), QStringLiteral("把 `UNION` 改成 `UNION ALL`"));
        }
    }

    void dropConjuncts()
    {
        for (int i = 0; i < t.size(); ++i) {
            const QString &w = t.at(i).word;
            if (w != u"WHERE" && w != u"HAVING" && w != u"ON")
                continue;
            // The condition runs to the next clause word at its depth.
            const int depth = t.at(i).depth;
            int end = i + 1;
            static const QSet<QString> stops = {
                QStringLiteral("GROUP"),     QStringLiteral("HAVING"), QStringLiteral("ORDER"),
                QStringLiteral("LIMIT"),     QStringLiteral("UNION"),  QStringLiteral("EXCEPT"),
                QStringLiteral("INTERSECT"), QStringLiteral("JOIN"),   QStringLiteral("LEFT"),
                QStringLiteral("RIGHT"),     QStringLiteral("INNER"),  QStringLiteral("FULL"),
                QStringLiteral("CROSS"),     QStringLiteral("WHERE"),  QStringLiteral("OFFSET"),
                QStringLiteral("WINDOW")};
            while (end < t.size() && t.at(end).depth >= depth
                   && !(t.at(end).depth == depth
                        && (stops.contains(t.at(end).word) || t.at(end).kind == Kind::Semicolon
                            || t.at(end).kind == Kind::Close || t.at(end).kind == Kind::Comma)))
                ++end;
            if (end <= i + 1)
                continue;
            const QList<QPair<int, int>> parts = conjuncts(t, t.at(i + 1).start(), t.at(end - 1).end());
            if (parts.size() < 2)
                continue;
            const QString clause = clauseOf(t, i);
            for (int k = 0; k < parts.size(); ++k) {
                const int from = k + 1 < parts.size() ? parts[k].first : parts[k - 1].second;
                const int to = k + 1 < parts.size() ? parts[k + 1].first : parts[k].second;
                add(from, to - from, QString(), QStringLiteral("多余条件"), clause,
                    QStringLiteral("去掉条件 %1")
                        .arg(quoted(QStringView(m_mine).mid(parts[k].first, parts[k].second - parts[k].first))));
            }
        }
    }

    void directions()
    {
        for (int i = 0; i < t.size(); ++i) {
            const Token &token = t.at(i);
            if (token.word == u"ASC")
                replace(i, QStringLiteral("DESC"), QStringLiteral("排序"));
            else if (token.word == u"DESC")
                remove(i, QStringLiteral("排序"));
            if (token.word != u"ORDER" || t.at(i + 1).word != u"BY")
                continue;
            // Each item without a direction may want DESC.
            const int depth = token.depth;
            for (int k = i + 2; k < t.size() && t.at(k).depth >= depth; ++k) {
                const Token &at = t.at(k);
                const Token &next = t.at(k + 1);
                if (at.depth != depth)
                    continue;
                const bool itemEnds = next.kind == Kind::None || next.kind == Kind::Comma
                    || next.kind == Kind::Semicolon || (next.kind == Kind::Close && next.depth < depth)
                    || next.word == u"LIMIT" || next.word == u"OFFSET" || next.word == u"FETCH" || next.word == u"ASC"
                    || next.word == u"DESC";
                if (itemEnds && at.word != u"ASC" && at.word != u"DESC" && next.word != u"ASC" && next.word != u"DESC")
                    insertAfter(k, QStringLiteral("DESC"), QStringLiteral("排序"));
                if (next.word == u"LIMIT" || next.word == u"OFFSET" || next.word == u"FETCH")
                    break;
            }
        }
    }

    const QString &m_mine;
    const QString &m_answer;
    SqlDialect m_dialect;
    const SqlTokens t;
    const SqlTokens a;
    QStringList m_columns;
    QList<Edit> m_out;
    QSet<QString> m_seen;
};

} // namespace

QList<Edit> singleEdits(const QString &mine, const QString &answer, SqlDialect dialect, const QStringList &columns)
{
    return Maker(mine, answer, dialect, columns).make();
}

namespace {

/// The kind of mistake an edit mends, in the words of the first hint.
QString kindWords(const Edit &edit)
{
    const QString &kind = edit.kind;
    const QString by = edit.replacement.trimmed();
    if (kind == u"边界") {
        if (edit.clause == u"LIMIT")
            return QStringLiteral("行数（取前几行）");
        if (by == u">" || by == u">=")
            return QStringLiteral("边界条件（大于还是大于等于）");
        if (by == u"<" || by == u"<=")
            return QStringLiteral("边界条件（小于还是小于等于）");
        return QStringLiteral("边界条件（边界上的值取多少）");
    }
    if (kind == u"比较")
        return QStringLiteral("比较运算符（该用哪一种比较）");
    if (kind == u"取值")
        return QStringLiteral("条件里的取值（比较的值写得不对）");
    if (kind == u"空值")
        return QStringLiteral("空值（NULL 的处理）");
    if (kind == u"缺少条件")
        return QStringLiteral("缺少条件（还有一个条件没有写）");
    if (kind == u"多余条件")
        return QStringLiteral("多余条件（有一个条件不该有）");
    if (kind == u"取反")
        return QStringLiteral("条件的否定（要不要 NOT）");
    if (kind == u"逻辑")
        return QStringLiteral("条件的组合（AND 还是 OR）");
    if (kind == u"连接方式")
        return QStringLiteral("连接方式（内连接还是外连接）");
    if (kind == u"重复行")
        return QStringLiteral("重复行（要不要去掉重复的行）");
    if (kind == u"聚合")
        return by.isEmpty() || by == u"DISTINCT" ? QStringLiteral("聚合（统计时要不要去掉重复）")
                                                 : QStringLiteral("聚合（该用哪个统计函数）");
    if (kind == u"分组")
        return QStringLiteral("分组（按哪些列分组）");
    if (kind == u"排序")
        return QStringLiteral("排序（按哪一列、升序还是降序）");
    if (kind == u"列")
        return QStringLiteral("列（取的列不对）");
    return kind;
}

} // namespace

QString direction(QList<Edit> edits)
{
    // In the order of the text.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.start < b.start; });
    QStringList parts;
    for (const Edit &edit : edits) {
        const QString part = edit.clause + QStringLiteral("：") + kindWords(edit);
        if (!parts.contains(part))
            parts.append(part);
    }
    return parts.isEmpty() ? QString() : QStringLiteral("问题在 ") + parts.join(QStringLiteral("；还有 "));
}

QString clauseAt(const QString &sql, int position, SqlDialect dialect)
{
    const SqlTokens t(sql, dialect);
    int index = -1;
    for (int i = 0; i < t.size() && t.at(i).start() <= position; ++i)
        index = i;
    return index < 0 ? QStringLiteral("SELECT") : clauseOf(t, index);
}

} // namespace RepairSearch
