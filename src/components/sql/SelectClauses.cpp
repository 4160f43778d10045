// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectClauses.h"

#include <QSet>

namespace SelectClauses {

namespace {

/// The significant tokens of a text with the bracket depth before each.
struct Tokens
{
    QStringView sql;
    QList<SqlToken> list;
    QList<int> depth;

    int size() const { return int(list.size()); }
    QStringView text(int i) const { return sql.mid(list[i].start, list[i].length); }
    int startOf(int i) const { return list[i].start; }
    int endOf(int i) const { return list[i].start + list[i].length; }
    /// The upper-case word of a bare token (keyword or name), else empty.
    QString word(int i) const
    {
        if (i < 0 || i >= size())
            return {};
        const SqlTokenKind kind = list[i].kind;
        if (kind != SqlTokenKind::Keyword && kind != SqlTokenKind::Name)
            return {};
        return text(i).toString().toUpper();
    }
    bool is(int i, QLatin1StringView punctuation) const
    {
        return i >= 0 && i < size() && list[i].kind != SqlTokenKind::String && list[i].kind != SqlTokenKind::QuotedName
            && text(i) == punctuation;
    }
};

Tokens tokensOf(QStringView sql, SqlDialect dialect)
{
    Tokens t;
    t.sql = sql;
    t.list = SqlLexer::significant(sql, dialect);
    int depth = 0;
    t.depth.reserve(t.list.size());
    for (int i = 0; i < t.size(); ++i) {
        if (t.is(i, QLatin1StringView(")")))
            --depth;
        t.depth.append(depth);
        if (t.is(i, QLatin1StringView("(")))
            ++depth;
    }
    return t;
}

QString unquoted(QStringView name)
{
    if (name.size() >= 2) {
        const QChar first = name.front();
        const QChar last = name.back();
        if ((first == u'[' && last == u']') || (first == u'"' && last == u'"') || (first == u'`' && last == u'`'))
            return name.mid(1, name.size() - 2).toString();
    }
    return name.toString();
}

bool isNameToken(const Tokens &t, int i)
{
    return i >= 0 && i < t.size()
        && (t.list[i].kind == SqlTokenKind::Name || t.list[i].kind == SqlTokenKind::QuotedName);
}

const QSet<QString> &joinStartWords()
{
    static const QSet<QString> words{QStringLiteral("JOIN"),   QStringLiteral("INNER"), QStringLiteral("LEFT"),
                                     QStringLiteral("RIGHT"),  QStringLiteral("FULL"),  QStringLiteral("CROSS"),
                                     QStringLiteral("NATURAL")};
    return words;
}

/// The parser of one statement's tokens; fails with a Chinese message.
class Cutter
{
public:
    Cutter(const Tokens &t, Statement &s)
        : t(t)
        , s(s)
    {
    }

    bool run(int first, int end);

private:
    bool fail(const QString &message)
    {
        s.ok = false;
        s.error = message;
        return false;
    }
    bool atWord(int i, const QSet<QString> &words) const
    {
        return i < m_end && t.depth[i] == 0 && words.contains(t.word(i));
    }
    /// The first top-level token from i on whose word is one of words (m_end when none).
    int until(int i, const QSet<QString> &words) const
    {
        while (i < m_end && !atWord(i, words))
            ++i;
        return i;
    }
    Span span(int keyword, int contentFirst, int endToken) const
    {
        Span sp;
        sp.start = t.startOf(keyword);
        sp.contentStart = contentFirst < endToken ? t.startOf(contentFirst) : t.endOf(endToken - 1);
        sp.end = t.endOf(endToken - 1);
        return sp;
    }
    bool readCore(int &i, Core &core);
    bool readSources(int first, int end, Core &core);
    bool isJoinStart(int i, int end) const;

    const Tokens &t;
    Statement &s;
    int m_end = 0;
};

bool Cutter::isJoinStart(int i, int end) const
{
    if (i >= end || t.depth[i] != 0 || !joinStartWords().contains(t.word(i)))
        return false;
    // LEFT(...) and RIGHT(...) are functions.
    return !t.is(i + 1, QLatin1StringView("("));
}

bool Cutter::readSources(int first, int end, Core &core)
{
    int pos = first;
    JoinKind join = JoinKind::First;
    QString joinWords;
    int joinStart = first;
    while (pos < end) {
        Source src;
        src.join = join;
        src.joinWords = joinWords;
        const int tableFirst = pos;
        while (pos < end
               && !(t.depth[pos] == 0
                    && (t.is(pos, QLatin1StringView(",")) || t.word(pos) == u"ON" || t.word(pos) == u"USING"
                        || isJoinStart(pos, end))))
            ++pos;
        if (pos == tableFirst)
            return fail(QStringLiteral("语句没有写完：FROM 里缺少表名。"));
        for (int k = tableFirst; k < pos; ++k)
            if (t.depth[k] == 0 && (t.word(k) == u"APPLY"))
                return fail(QStringLiteral("APPLY 不能分步执行。"));
        src.table.start = t.startOf(tableFirst);
        src.table.contentStart = src.table.start;
        src.table.end = t.endOf(pos - 1);
        src.derived = t.is(tableFirst, QLatin1StringView("("));
        // The alias: the name after the table (AS optional), else the
        // table's own last name part. A table hint WITH (...) is skipped.
        int last = pos - 1;
        for (int k = tableFirst; k < pos; ++k)
            if (t.depth[k] == 0 && t.word(k) == u"WITH") {
                last = k - 1;
                break;
            }
        if (src.derived) {
            if (last > tableFirst && isNameToken(t, last) && t.depth[last] == 0
                && !t.is(last - 1, QLatin1StringView(".")))
                src.alias = unquoted(t.text(last));
        } else {
            int k = tableFirst;
            while (k + 2 <= last && t.is(k + 1, QLatin1StringView(".")))
                k += 2;
            const QString own = unquoted(t.text(k));
            int next = k + 1;
            if (next <= last && t.word(next) == u"AS")
                ++next;
            src.alias = next <= last && isNameToken(t, next) ? unquoted(t.text(next)) : own;
        }
        if (pos < end && t.word(pos) == u"ON") {
            const int onWord = pos++;
            const int condFirst = pos;
            while (pos < end && !(t.depth[pos] == 0 && (t.is(pos, QLatin1StringView(",")) || isJoinStart(pos, end))))
                ++pos;
            if (pos == condFirst)
                return fail(QStringLiteral("语句没有写完：ON 后面缺少连接条件。"));
            src.on = span(onWord, condFirst, pos);
        } else if (pos < end && t.word(pos) == u"USING") {
            const int usingWord = pos++;
            const int condFirst = pos;
            while (pos < end && !(t.depth[pos] == 0 && (t.is(pos, QLatin1StringView(",")) || isJoinStart(pos, end))))
                ++pos;
            if (pos == condFirst)
                return fail(QStringLiteral("语句没有写完：USING 后面缺少列名。"));
            src.usingColumns = span(usingWord, condFirst, pos);
        }
        if ((join == JoinKind::Inner || join == JoinKind::Left || join == JoinKind::Right || join == JoinKind::Full)
            && !src.on.present() && !src.usingColumns.present())
            return fail(QStringLiteral("语句没有写完：%1 后面缺少 ON 连接条件。").arg(joinWords));
        src.whole.start = t.startOf(joinStart);
        src.whole.contentStart = src.table.start;
        src.whole.end = t.endOf(pos - 1);
        core.sources.append(src);
        if (pos >= end)
            break;
        if (t.is(pos, QLatin1StringView(","))) {
            ++pos;
            join = JoinKind::Comma;
            joinWords.clear();
            joinStart = pos;
            if (pos >= end)
                return fail(QStringLiteral("语句没有写完：逗号后面缺少表名。"));
            continue;
        }
        // Join words: [NATURAL] [INNER | CROSS | LEFT|RIGHT|FULL [OUTER]] JOIN
        joinStart = pos;
        bool natural = false;
        join = JoinKind::Inner;
        if (t.word(pos) == u"NATURAL") {
            natural = true;
            ++pos;
        }
        const QString w = t.word(pos);
        if (w == u"INNER") {
            ++pos;
        } else if (w == u"CROSS") {
            join = JoinKind::Cross;
            ++pos;
        } else if (w == u"LEFT" || w == u"RIGHT" || w == u"FULL") {
            join = w == u"LEFT" ? JoinKind::Left : w == u"RIGHT" ? JoinKind::Right : JoinKind::Full;
            ++pos;
            if (t.word(pos) == u"OUTER")
                ++pos;
        }
        if (t.word(pos) != u"JOIN")
            return fail(QStringLiteral("看不懂“%1”附近的写法。").arg(t.text(joinStart).toString()));
        if (natural)
            join = JoinKind::Natural;
        joinWords = t.sql.mid(t.startOf(joinStart), t.endOf(pos) - t.startOf(joinStart)).toString().simplified();
        ++pos;
        if (pos >= end)
            return fail(QStringLiteral("语句没有写完：%1 后面缺少表名。").arg(joinWords));
    }
    return true;
}

bool Cutter::readCore(int &i, Core &core)
{
    static const QSet<QString> afterList{
        QStringLiteral("FROM"),  QStringLiteral("WHERE"),  QStringLiteral("GROUP"),     QStringLiteral("HAVING"),
        QStringLiteral("ORDER"), QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),    QStringLiteral("FETCH"),
        QStringLiteral("UNION"), QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("WINDOW"),
        QStringLiteral("INTO"),  QStringLiteral("FOR"),    QStringLiteral("OPTION")};
    const int selectWord = i++;
    core.whole.start = t.startOf(selectWord);
    core.whole.contentStart = core.whole.start;
    const QString q = t.word(i);
    if (q == u"DISTINCT" || q == u"ALL") {
        core.distinct = q == u"DISTINCT";
        core.distinctWord = span(i, i + 1, i + 1);
        ++i;
    }
    if (t.word(i) == u"TOP") {
        const int topWord = i++;
        if (t.is(i, QLatin1StringView("("))) {
            while (i < m_end && !(t.depth[i] == 0 && t.is(i, QLatin1StringView(")"))))
                ++i;
            ++i;
        } else if (i < m_end && t.list[i].kind == SqlTokenKind::Number) {
            ++i;
        } else {
            return fail(QStringLiteral("语句没有写完：TOP 后面缺少行数。"));
        }
        if (t.word(i) == u"PERCENT")
            ++i;
        if (t.word(i) == u"WITH" && t.word(i + 1) == u"TIES")
            i += 2;
        core.top = span(topWord, topWord + 1, i);
    }
    const int listFirst = i;
    i = until(i, afterList);
    if (i == listFirst)
        return fail(QStringLiteral("语句没有写完：SELECT 后面缺少要查询的列。"));
    core.list = span(listFirst, listFirst, i);
    core.select = span(selectWord, listFirst, i);
    if (atWord(i, {QStringLiteral("INTO")}))
        return fail(QStringLiteral("SELECT … INTO 会写入数据库，不能分步执行。"));
    if (atWord(i, {QStringLiteral("FROM")})) {
        const int fromWord = i++;
        const int first = i;
        i = until(i, afterList);
        if (i == first)
            return fail(QStringLiteral("语句没有写完：FROM 后面缺少表名。"));
        core.from = span(fromWord, first, i);
        if (!readSources(first, i, core))
            return false;
    }
    if (atWord(i, {QStringLiteral("WHERE")})) {
        const int word = i++;
        const int first = i;
        i = until(i, afterList);
        if (i == first)
            return fail(QStringLiteral("语句没有写完：WHERE 后面缺少条件。"));
        core.where = span(word, first, i);
    }
    if (atWord(i, {QStringLiteral("GROUP")})) {
        const int word = i++;
        if (t.word(i) != u"BY")
            return fail(QStringLiteral("语句没有写完：GROUP 后面缺少 BY。"));
        const int first = ++i;
        i = until(i, afterList);
        if (i == first)
            return fail(QStringLiteral("语句没有写完：GROUP BY 后面缺少分组的列。"));
        core.groupBy = span(word, first, i);
    }
    if (atWord(i, {QStringLiteral("HAVING")})) {
        const int word = i++;
        const int first = i;
        i = until(i, afterList);
        if (i == first)
            return fail(QStringLiteral("语句没有写完：HAVING 后面缺少条件。"));
        core.having = span(word, first, i);
    }
    if (atWord(i, {QStringLiteral("WINDOW"), QStringLiteral("FOR"), QStringLiteral("OPTION")}))
        return fail(QStringLiteral("%1 子句不能分步执行。").arg(t.word(i)));
    core.whole.end = t.endOf(i - 1);
    return true;
}

bool Cutter::run(int first, int end)
{
    m_end = end;
    int i = first;
    while (true) {
        Core core;
        if (t.word(i) != u"SELECT") {
            if (t.is(i, QLatin1StringView("(")))
                return fail(QStringLiteral("括号里的 UNION 分支不能分步执行。"));
            return fail(i < end ? QStringLiteral("看不懂“%1”附近的写法。").arg(t.text(i).toString())
                                : QStringLiteral("语句没有写完：缺少 SELECT。"));
        }
        if (!readCore(i, core))
            return false;
        s.branches.append(core);
        const QString w = t.word(i);
        if (i < end && (w == u"UNION" || w == u"EXCEPT" || w == u"INTERSECT")) {
            const int opFirst = i++;
            if (w == u"UNION" && (t.word(i) == u"ALL" || t.word(i) == u"DISTINCT"))
                ++i;
            Span op;
            op.start = t.startOf(opFirst);
            op.contentStart = op.start;
            op.end = t.endOf(i - 1);
            s.setOperatorSpans.append(op);
            s.setOperators.append(op.text(t.sql).simplified().toUpper());
            if (i >= end)
                return fail(QStringLiteral("语句没有写完：%1 后面缺少查询。").arg(s.setOperators.last()));
            continue;
        }
        break;
    }
    static const QSet<QString> limitWords{QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH")};
    if (atWord(i, {QStringLiteral("ORDER")})) {
        const int word = i++;
        if (t.word(i) != u"BY")
            return fail(QStringLiteral("语句没有写完：ORDER 后面缺少 BY。"));
        const int first = ++i;
        i = until(i, limitWords);
        if (i == first)
            return fail(QStringLiteral("语句没有写完：ORDER BY 后面缺少排序的列。"));
        s.orderBy = span(word, first, i);
    }
    if (atWord(i, limitWords)) {
        const int word = i;
        const int first = i + 1;
        i = end;
        if (first >= end)
            return fail(QStringLiteral("语句没有写完：%1 后面缺少行数。").arg(t.word(word)));
        s.limit = span(word, first, end);
    }
    if (i < end)
        return fail(QStringLiteral("看不懂“%1”附近的写法。").arg(t.text(i).toString()));
    return true;
}

} // namespace

Statement cut(QStringView sql, SqlDialect dialect)
{
    Statement s;
    const Tokens t = tokensOf(sql, dialect);
    if (t.size() == 0) {
        s.error = QStringLiteral("编辑框里没有语句。");
        return s;
    }
    // A block comment left open hides the rest of the text: the significant
    // tokens leave comments out, so all of them are looked at.
    for (const SqlToken &token : SqlLexer::tokenize(sql, dialect))
        if (token.unterminated) {
            s.error = QStringLiteral("语句没有写完：有没有结束的字符串、名字或注释。");
            return s;
        }
    int end = t.size();
    for (int i = 0; i < t.size(); ++i) {
        const SqlToken &token = t.list[i];
        if (token.kind == SqlTokenKind::FullWidth) {
            s.error = QStringLiteral("语句里有全角符号“%1”，请改成半角的。").arg(t.text(i).toString());
            return s;
        }
        if (t.depth[i] < 0) {
            s.error = QStringLiteral("括号不配对：多了一个“)”。");
            return s;
        }
        if (t.depth[i] == 0 && t.is(i, QLatin1StringView(";"))) {
            for (int k = i + 1; k < t.size(); ++k)
                if (!t.is(k, QLatin1StringView(";"))) {
                    s.error = QStringLiteral("只能分步执行一条语句：分号后面还有别的语句。");
                    return s;
                }
            end = i;
            break;
        }
    }
    if (end == 0) {
        s.error = QStringLiteral("编辑框里没有语句。");
        return s;
    }
    const int lastDepth = t.depth[end - 1] + (t.is(end - 1, QLatin1StringView("(")) ? 1 : 0);
    if (lastDepth != 0) {
        s.error = QStringLiteral("括号不配对：缺少“)”。");
        return s;
    }
    static const QSet<QString> writes{QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
                                      QStringLiteral("MERGE"),   QStringLiteral("CREATE"),  QStringLiteral("DROP"),
                                      QStringLiteral("ALTER"),   QStringLiteral("REPLACE"), QStringLiteral("EXEC"),
                                      QStringLiteral("EXECUTE"), QStringLiteral("TRUNCATE")};
    const QString first = t.word(0);
    if (first != u"SELECT" && first != u"WITH") {
        s.error = QStringLiteral("只能分步执行一条 SELECT 查询（可以以 WITH 开头）。");
        return s;
    }
    for (int i = 0; i < end; ++i)
        if (t.list[i].kind == SqlTokenKind::Keyword && writes.contains(t.word(i))
            && !t.is(i + 1, QLatin1StringView("("))) {
            s.error = QStringLiteral("只能分步执行只读的 SELECT 查询。");
            return s;
        }
    int main = 0;
    if (first == u"WITH") {
        main = -1;
        for (int i = 1; i < end; ++i)
            if (t.depth[i] == 0 && t.word(i) == u"SELECT") {
                main = i;
                break;
            }
        if (main < 0) {
            s.error = QStringLiteral("语句没有写完：WITH 后面缺少查询。");
            return s;
        }
        s.with.start = t.startOf(0);
        s.with.contentStart = s.with.start;
        s.with.end = t.endOf(main - 1);
    }
    s.body.start = t.startOf(main);
    s.body.contentStart = s.body.start;
    s.body.end = t.endOf(end - 1);
    s.ok = true;
    Cutter cutter(t, s);
    if (!cutter.run(main, end))
        s.branches.clear();
    return s;
}

QStringList splitTopLevel(QStringView content, SqlDialect dialect)
{
    const Tokens t = tokensOf(content, dialect);
    QStringList parts;
    int first = 0;
    for (int i = 0; i <= t.size(); ++i) {
        if (i == t.size() || (t.depth[i] == 0 && t.is(i, QLatin1StringView(",")))) {
            if (i > first)
                parts.append(content.mid(t.startOf(first), t.endOf(i - 1) - t.startOf(first)).toString());
            first = i + 1;
        }
    }
    return parts;
}

QStringList namesIn(QStringView content, SqlDialect dialect)
{
    const Tokens t = tokensOf(content, dialect);
    QStringList names;
    for (int i = 0; i < t.size(); ++i) {
        if (!isNameToken(t, i) || t.is(i + 1, QLatin1StringView("(")))
            continue;
        const QString name = unquoted(t.text(i));
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

bool hasSubquery(QStringView content, SqlDialect dialect)
{
    const Tokens t = tokensOf(content, dialect);
    for (int i = 0; i < t.size(); ++i)
        if (t.depth[i] > 0 && t.word(i) == u"SELECT")
            return true;
    return false;
}

} // namespace SelectClauses
