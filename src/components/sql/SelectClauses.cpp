// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectClauses.h"

#include "SqlTokens.h"

#include <QSet>

namespace SelectClauses {

namespace {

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
    Cutter(const SqlTokens &t, Statement &s)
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
        return i < m_end && t.at(i).depth == 0 && words.contains(t.at(i).word);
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
        sp.start = t.at(keyword).start();
        sp.contentStart = contentFirst < endToken ? t.at(contentFirst).start() : t.at(endToken - 1).end();
        sp.end = t.at(endToken - 1).end();
        return sp;
    }
    bool readCore(int &i, Core &core);
    /// The sources of FROM, tokens first to end: tables, commas and joins.
    bool readSources(int first, int end, Core &core);
    /// A table, view or bracketed subquery with its alias, from pos on.
    bool readTable(int &pos, int end, Source &src);
    /// The name the table from tableFirst to pos is reached by.
    QString aliasOf(int tableFirst, int pos, bool derived) const;
    /// ON condition or USING (columns) at pos, if there is one.
    bool readJoinCondition(int &pos, int end, Source &src);
    /// The join words at pos up to JOIN: the kind of join and its words.
    bool readJoinWords(int &pos, int end, JoinKind &join, QString &joinWords);
    bool isJoinStart(int i, int end) const;

    const SqlTokens &t;
    Statement &s;
    int m_end = 0;
};

bool Cutter::isJoinStart(int i, int end) const
{
    if (i >= end || t.at(i).depth != 0 || !joinStartWords().contains(t.at(i).word))
        return false;
    // LEFT(...) and RIGHT(...) are functions.
    return !t.at(i + 1).is(u"(");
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
        if (!readTable(pos, end, src) || !readJoinCondition(pos, end, src))
            return false;
        // SQLite runs a plain or INNER JOIN without ON as the product of
        // the two tables: it is cut as one, like CROSS JOIN.
        if (join == JoinKind::Inner && t.dialect() == SqlDialect::Sqlite && !src.on.present()
            && !src.usingColumns.present())
            src.join = JoinKind::Cross;
        else if ((join == JoinKind::Inner || join == JoinKind::Left || join == JoinKind::Right
                  || join == JoinKind::Full)
                 && !src.on.present() && !src.usingColumns.present())
            return fail(QStringLiteral("语句没有写完：%1 后面缺少 ON 连接条件。").arg(joinWords));
        src.whole.start = t.at(joinStart).start();
        src.whole.contentStart = src.table.start;
        src.whole.end = t.at(pos - 1).end();
        core.sources.append(src);
        if (pos >= end)
            break;
        if (t.at(pos).is(u",")) {
            ++pos;
            join = JoinKind::Comma;
            joinWords.clear();
            joinStart = pos;
            if (pos >= end)
                return fail(QStringLiteral("语句没有写完：逗号后面缺少表名。"));
            continue;
        }
        joinStart = pos;
        if (!readJoinWords(pos, end, join, joinWords))
            return false;
    }
    return true;
}

bool Cutter::readTable(int &pos, int end, Source &src)
{
    const int tableFirst = pos;
    while (
        pos < end
        && !(t.at(pos).depth == 0
             && (t.at(pos).is(u",") || t.at(pos).word == u"ON" || t.at(pos).word == u"USING" || isJoinStart(pos, end))))
        ++pos;
    if (pos == tableFirst)
        return fail(QStringLiteral("语句没有写完：FROM 里缺少表名。"));
    for (int k = tableFirst; k < pos; ++k)
        if (t.at(k).depth == 0 && (t.at(k).word == u"APPLY"))
            return fail(QStringLiteral("APPLY 不能分步执行。"));
    src.table.start = t.at(tableFirst).start();
    src.table.contentStart = src.table.start;
    src.table.end = t.at(pos - 1).end();
    src.derived = t.at(tableFirst).is(u"(");
    src.alias = aliasOf(tableFirst, pos, src.derived);
    return true;
}

QString Cutter::aliasOf(int tableFirst, int pos, bool derived) const
{
    // The alias: the name after the table (AS optional), else the table's
    // own last name part. A table hint WITH (...) is skipped.
    int last = pos - 1;
    for (int k = tableFirst; k < pos; ++k)
        if (t.at(k).depth == 0 && t.at(k).word == u"WITH") {
            last = k - 1;
            break;
        }
    if (derived) {
        if (last > tableFirst && t.at(last).isName() && t.at(last).depth == 0 && !t.at(last - 1).is(u"."))
            return t.at(last).name;
        return QString();
    }
    int k = tableFirst;
    while (k + 2 <= last && t.at(k + 1).is(u"."))
        k += 2;
    const QString own = t.at(k).name;
    int next = k + 1;
    if (next <= last && t.at(next).word == u"AS")
        ++next;
    return next <= last && t.at(next).isName() ? t.at(next).name : own;
}

bool Cutter::readJoinCondition(int &pos, int end, Source &src)
{
    if (pos >= end || (t.at(pos).word != u"ON" && t.at(pos).word != u"USING"))
        return true;
    const bool on = t.at(pos).word == u"ON";
    const int word = pos++;
    const int condFirst = pos;
    while (pos < end && !(t.at(pos).depth == 0 && (t.at(pos).is(u",") || isJoinStart(pos, end))))
        ++pos;
    if (pos == condFirst)
        return fail(on ? QStringLiteral("语句没有写完：ON 后面缺少连接条件。")
                       : QStringLiteral("语句没有写完：USING 后面缺少列名。"));
    (on ? src.on : src.usingColumns) = span(word, condFirst, pos);
    return true;
}

bool Cutter::readJoinWords(int &pos, int end, JoinKind &join, QString &joinWords)
{
    // [NATURAL] [INNER | CROSS | LEFT|RIGHT|FULL [OUTER]] JOIN
    const int joinStart = pos;
    bool natural = false;
    join = JoinKind::Inner;
    if (t.at(pos).word == u"NATURAL") {
        natural = true;
        ++pos;
    }
    const QString w = t.at(pos).word;
    if (w == u"INNER") {
        ++pos;
    } else if (w == u"CROSS") {
        join = JoinKind::Cross;
        ++pos;
    } else if (w == u"LEFT" || w == u"RIGHT" || w == u"FULL") {
        join = w == u"LEFT" ? JoinKind::Left : w == u"RIGHT" ? JoinKind::Right : JoinKind::Full;
        ++pos;
        if (t.at(pos).word == u"OUTER")
            ++pos;
    }
    if (t.at(pos).word != u"JOIN")
        return fail(QStringLiteral("看不懂“%1”附近的写法。").arg(t.at(joinStart).text.toString()));
    if (natural)
        join = JoinKind::Natural;
    joinWords = t.sql().mid(t.at(joinStart).start(), t.at(pos).end() - t.at(joinStart).start()).toString().simplified();
    ++pos;
    if (pos >= end)
        return fail(QStringLiteral("语句没有写完：%1 后面缺少表名。").arg(joinWords));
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
    core.whole.start = t.at(selectWord).start();
    core.whole.contentStart = core.whole.start;
    const QString q = t.at(i).word;
    if (q == u"DISTINCT" || q == u"ALL") {
        core.distinct = q == u"DISTINCT";
        core.distinctWord = span(i, i + 1, i + 1);
        ++i;
    }
    if (t.at(i).word == u"TOP") {
        const int topWord = i++;
        if (t.at(i).is(u"(")) {
            while (i < m_end && !(t.at(i).depth == 0 && t.at(i).is(u")")))
                ++i;
            ++i;
        } else if (i < m_end && t.at(i).kind == SqlTokens::Kind::Number) {
            ++i;
        } else {
            return fail(QStringLiteral("语句没有写完：TOP 后面缺少行数。"));
        }
        if (t.at(i).word == u"PERCENT")
            ++i;
        if (t.at(i).word == u"WITH" && t.at(i + 1).word == u"TIES")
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
        if (t.at(i).word != u"BY")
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
        return fail(QStringLiteral("%1 子句不能分步执行。").arg(t.at(i).word));
    core.whole.end = t.at(i - 1).end();
    return true;
}

bool Cutter::run(int first, int end)
{
    m_end = end;
    int i = first;
    while (true) {
        Core core;
        if (t.at(i).word != u"SELECT") {
            if (t.at(i).is(u"("))
                return fail(QStringLiteral("括号里的 UNION 分支不能分步执行。"));
            return fail(i < end ? QStringLiteral("看不懂“%1”附近的写法。").arg(t.at(i).text.toString())
                                : QStringLiteral("语句没有写完：缺少 SELECT。"));
        }
        if (!readCore(i, core))
            return false;
        s.branches.append(core);
        const QString w = t.at(i).word;
        if (i < end && (w == u"UNION" || w == u"EXCEPT" || w == u"INTERSECT")) {
            const int opFirst = i++;
            if (w == u"UNION" && (t.at(i).word == u"ALL" || t.at(i).word == u"DISTINCT"))
                ++i;
            Span op;
            op.start = t.at(opFirst).start();
            op.contentStart = op.start;
            op.end = t.at(i - 1).end();
            s.setOperatorSpans.append(op);
            s.setOperators.append(op.text(t.sql()).simplified().toUpper());
            if (i >= end)
                return fail(QStringLiteral("语句没有写完：%1 后面缺少查询。").arg(s.setOperators.last()));
            continue;
        }
        break;
    }
    static const QSet<QString> limitWords{QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH")};
    if (atWord(i, {QStringLiteral("ORDER")})) {
        const int word = i++;
        if (t.at(i).word != u"BY")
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
            return fail(QStringLiteral("语句没有写完：%1 后面缺少行数。").arg(t.at(word).word));
        s.limit = span(word, first, end);
    }
    if (i < end)
        return fail(QStringLiteral("看不懂“%1”附近的写法。").arg(t.at(i).text.toString()));
    return true;
}

/// The named queries of "WITH [RECURSIVE] name [(columns)] AS [[NOT]
/// MATERIALIZED] (query), …" before the main query at token main; empty
/// when the text is not of that form.
QList<NamedQuery> namedQueries(const SqlTokens &t, int main)
{
    QList<NamedQuery> named;
    // The bracket closing the one at open (same depth), or -1.
    const auto closing = [&](int open) {
        for (int k = open + 1; k < main; ++k)
            if (t.at(k).depth == t.at(open).depth && t.at(k).is(u")"))
                return k;
        return -1;
    };
    int i = 1;
    if (t.at(i).word == u"RECURSIVE")
        ++i;
    while (i < main) {
        NamedQuery query;
        if (!t.at(i).isName() && !t.at(i).isWord())
            return {};
        const int nameToken = i++;
        query.name = t.at(nameToken).name;
        query.written = t.at(nameToken).text.toString();
        if (t.at(i).is(u"(")) {
            i = closing(i);
            if (i < 0)
                return {};
            ++i;
        }
        if (t.at(i).word != u"AS")
            return {};
        ++i;
        if (t.at(i).word == u"NOT")
            ++i;
        if (t.at(i).word == u"MATERIALIZED")
            ++i;
        if (!t.at(i).is(u"("))
            return {};
        const int open = i;
        const int close = closing(open);
        if (close < 0 || close == open + 1)
            return {};
        query.whole.start = t.at(nameToken).start();
        query.whole.contentStart = query.whole.start;
        query.whole.end = t.at(close).end();
        query.query.start = t.at(open + 1).start();
        query.query.contentStart = query.query.start;
        query.query.end = t.at(close - 1).end();
        const QString folded = t.at(nameToken).folded();
        for (int k = open + 1; k < close && !query.recursive; ++k)
            query.recursive = t.at(k).isName() && t.at(k).folded() == folded && !t.at(k + 1).is(u"(");
        named.append(query);
        i = close + 1;
        if (i == main)
            break;
        if (!t.at(i).is(u","))
            return {};
        ++i;
    }
    return named;
}

} // namespace

Statement cut(QStringView sql, SqlDialect dialect)
{
    Statement s;
    const SqlTokens t(sql, dialect);
    if (t.size() == 0) {
        s.error = QStringLiteral("编辑框里没有语句。");
        return s;
    }
    // A block comment left open hides the rest of the text: the reader
    // leaves comments out, so it tells.
    if (!t.complete()) {
        s.error = QStringLiteral("语句没有写完：有没有结束的字符串、名字或注释。");
        return s;
    }
    // Brackets first: a bracket left open or closed twice is what the
    // learner must mend, whatever else the text holds (a semicolon inside
    // brackets ends the statement there for the database, its bracket open).
    int end = t.size();
    for (int i = 0; i < t.size(); ++i) {
        const SqlTokens::Token &token = t[i];
        if (token.lexed.kind == SqlTokenKind::FullWidth) {
            s.error = QStringLiteral("语句里有全角符号“%1”，请改成半角的。").arg(token.text);
            return s;
        }
        if (i == t.unmatchedClose()) {
            s.error = QStringLiteral("括号不成对：多了一个右括号“)”。");
            return s;
        }
        if (token.kind == SqlTokens::Kind::Semicolon && token.depth > 0) {
            s.error = QStringLiteral("括号不成对：分号前缺少右括号“)”。");
            return s;
        }
    }
    if (t.openAtEnd() != 0) {
        s.error = QStringLiteral("括号不成对：缺少右括号“)”。");
        return s;
    }
    for (int i = 0; i < t.size(); ++i) {
        if (t[i].kind != SqlTokens::Kind::Semicolon)
            continue;
        for (int k = i + 1; k < t.size(); ++k)
            if (t[k].kind != SqlTokens::Kind::Semicolon) {
                s.error = QStringLiteral("只能分步执行一条语句：分号后面还有别的语句。");
                return s;
            }
        end = i;
        break;
    }
    if (end == 0) {
        s.error = QStringLiteral("编辑框里没有语句。");
        return s;
    }
    static const QSet<QString> writes{QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
                                      QStringLiteral("MERGE"),   QStringLiteral("CREATE"),  QStringLiteral("DROP"),
                                      QStringLiteral("ALTER"),   QStringLiteral("REPLACE"), QStringLiteral("EXEC"),
                                      QStringLiteral("EXECUTE"), QStringLiteral("TRUNCATE")};
    const QString first = t.at(0).word;
    if (first != u"SELECT" && first != u"WITH") {
        s.error = QStringLiteral("只能分步执行一条 SELECT 查询（可以以 WITH 开头）。");
        return s;
    }
    for (int i = 0; i < end; ++i)
        if (t.at(i).kind == SqlTokens::Kind::Keyword && writes.contains(t.at(i).word) && !t.at(i + 1).is(u"(")) {
            s.error = QStringLiteral("只能分步执行只读的 SELECT 查询。");
            return s;
        }
    int main = 0;
    if (first == u"WITH") {
        main = -1;
        for (int i = 1; i < end; ++i)
            if (t.at(i).depth == 0 && t.at(i).word == u"SELECT") {
                main = i;
                break;
            }
        if (main < 0) {
            s.error = QStringLiteral("语句没有写完：WITH 后面缺少查询。");
            return s;
        }
        s.with.start = t.at(0).start();
        s.with.contentStart = s.with.start;
        s.with.end = t.at(main - 1).end();
        s.named = namedQueries(t, main);
    }
    s.body.start = t.at(main).start();
    s.body.contentStart = s.body.start;
    s.body.end = t.at(end - 1).end();
    s.ok = true;
    Cutter cutter(t, s);
    if (!cutter.run(main, end))
        s.branches.clear();
    return s;
}

QStringList splitTopLevel(QStringView content, SqlDialect dialect)
{
    const SqlTokens t(content, dialect);
    QStringList parts;
    int first = 0;
    for (int i = 0; i <= t.size(); ++i) {
        if (i == t.size() || (t.at(i).depth == 0 && t.at(i).is(u","))) {
            if (i > first)
                parts.append(content.mid(t.at(first).start(), t.at(i - 1).end() - t.at(first).start()).toString());
            first = i + 1;
        }
    }
    return parts;
}

QStringList namesIn(QStringView content, SqlDialect dialect)
{
    const SqlTokens t(content, dialect);
    QStringList names;
    for (int i = 0; i < t.size(); ++i) {
        if (!t.at(i).isName() || t.at(i + 1).is(u"("))
            continue;
        const QString name = t.at(i).name;
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

bool hasSubquery(QStringView content, SqlDialect dialect)
{
    const SqlTokens t(content, dialect);
    for (int i = 0; i < t.size(); ++i)
        if (t.at(i).depth > 0 && t.at(i).word == u"SELECT")
            return true;
    return false;
}

} // namespace SelectClauses
