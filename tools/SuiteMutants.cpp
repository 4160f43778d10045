// SPDX-License-Identifier: GPL-3.0-or-later
// The one-change variants of an answer, made on its tokens as the program's
// own token reader cuts them: each is the answer with one piece replaced,
// the usual mistakes of a learner (a boundary, a lost condition, the wrong
// join, COUNT of a column, UNION ALL, ...).
#include "Suites.h"
#include "components/sql/SqlTokens.h"
#include "exercises/rules/ExerciseAttempt.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace Suites {

namespace {

using Kind = SqlTokens::Kind;

const QStringList comparisons = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                 QStringLiteral("<="), QStringLiteral(">"),  QStringLiteral(">=")};
const QStringList aggregates = {QStringLiteral("COUNT"), QStringLiteral("SUM"), QStringLiteral("AVG"),
                                QStringLiteral("MIN"), QStringLiteral("MAX")};
const QStringList setOperations = {QStringLiteral("UNION"), QStringLiteral("UNION ALL"), QStringLiteral("INTERSECT"),
                                   QStringLiteral("EXCEPT")};
const QStringList joinKinds = {QStringLiteral("JOIN"), QStringLiteral("LEFT JOIN"), QStringLiteral("RIGHT JOIN")};

// Words that end a condition or a list of the clause they stand in.
bool endsClause(const SqlTokens::Token &t)
{
    static const QSet<QString> words = {
        QStringLiteral("FROM"),   QStringLiteral("WHERE"),     QStringLiteral("GROUP"),     QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),  QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),    QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("JOIN"),      QStringLiteral("INNER"),
        QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),     QStringLiteral("FULL"),      QStringLiteral("CROSS"),
        QStringLiteral("ON"),     QStringLiteral("WINDOW"),    QStringLiteral("SELECT"),    QStringLiteral("FETCH"),
        QStringLiteral("ROWS"),   QStringLiteral("RANGE"),     QStringLiteral("PARTITION"),
    };
    return t.kind == Kind::Semicolon || (t.kind == Kind::Keyword && words.contains(t.word));
}

class Maker
{
public:
    Maker(const QString &query, SqlDialect dialect, const Schema &schema)
        : m_query(query)
        , m_tokens(m_query, dialect)
        , m_schema(schema)
    {
        for (const QString &name : ExerciseRules::tablesRead(m_query, dialect)) {
            const int t = schema.indexOf(name);
            if (t >= 0)
                m_tables.append(t);
        }
    }

    QList<Mutant> all()
    {
        const int n = m_tokens.size();
        for (int i = 0; i < n; ++i) {
            const SqlTokens::Token &t = m_tokens[i];
            comparison(i, t);
            constant(i, t);
            andOr(i, t);
            notWord(i, t);
            join(i, t);
            distinct(i, t);
            aggregate(i, t);
            like(i, t);
            setOperation(i, t);
            column(i, t);
            conditions(i, t);
            lists(i, t);
        }
        return m_made;
    }

private:
    const SqlTokens::Token &at(int i) const { return m_tokens.at(i); }

    // One variant: the text from..to (QString positions) replaced.
    void add(const QString &op, int from, int to, const QString &replacement)
    {
        QString text = m_query.left(from) + replacement + m_query.mid(to);
        if (text == m_query)
            return;
        const QString base = op + QLatin1Char('|') + m_query.mid(from, to - from).simplified() + QStringLiteral("|")
            + replacement.simplified();
        const int occurrence = m_occurrences[base]++;
        if (m_texts.contains(text))
            return;
        m_texts.insert(text);
        m_made.append({op, base + QLatin1Char('|') + QString::number(occurrence), text});
    }

    // The token that ends the piece beginning at first, at its depth: the
    // last token before a clause word, a closing bracket or a comma there
    // (when stopAtComma), or the text's end.
    int pieceEnd(int first, bool stopAtComma, bool stopAtAnd = false) const
    {
        const int depth = at(first).depth;
        int i = first;
        bool inBetween = false;
        for (; i < m_tokens.size(); ++i) {
            const SqlTokens::Token &t = at(i);
            if (t.kind == Kind::Close && t.depth < depth)
                break;
            if (t.depth != depth)
                continue;
            if (i > first && endsClause(t))
                break;
            if (stopAtComma && t.kind == Kind::Comma)
                break;
            if (t.word == QLatin1String("BETWEEN"))
                inBetween = true;
            else if (t.word == QLatin1String("AND") && inBetween)
                inBetween = false;
            else if (stopAtAnd && i > first && t.word == QLatin1String("AND"))
                break;
        }
        return i - 1;
    }

    void comparison(int, const SqlTokens::Token &t)
    {
        if (t.kind != Kind::Other || t.lexed.kind != SqlTokenKind::Operator)
            return;
        const QString op = t.text == QLatin1String("!=") ? QStringLiteral("<>") : t.text.toString();
        if (!comparisons.contains(op))
            return;
        for (const QString &other : comparisons) {
            if (other != op)
                add(QStringLiteral("comparison"), t.start(), t.end(), other);
        }
    }

    void constant(int i, const SqlTokens::Token &t)
    {
        if (t.kind == Kind::Number) {
            const QString s = t.text.toString();
            if (s.contains(QLatin1Char('x'), Qt::CaseInsensitive) || s.contains(QLatin1Char('e'), Qt::CaseInsensitive))
                return;
            const int dot = s.indexOf(QLatin1Char('.'));
            const int decimals = dot < 0 ? 0 : int(s.size()) - dot - 1;
            bool ok = false;
            const double v = s.toDouble(&ok);
            if (!ok)
                return;
            for (const double d : {-1.0, 1.0}) {
                QString changed =
                    decimals == 0 ? QString::number(qint64(v + d)) : QString::number(v + d, 'f', decimals);
                // In brackets, so a minus after a minus never starts a comment.
                if (v + d < 0)
                    changed = QLatin1Char('(') + changed + QLatin1Char(')');
                add(QStringLiteral("constant"), t.start(), t.end(), changed);
            }
            return;
        }
        if (t.kind != Kind::String || at(i - 1).word == QLatin1String("LIKE"))
            return;
        const QString value = t.name;
        const QString prefix =
            t.text.startsWith(QLatin1Char('N'), Qt::CaseInsensitive) ? QStringLiteral("N") : QString();
        const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        const QDate compact = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
        if (date.isValid() || compact.isValid()) {
            const QDate d = date.isValid() ? date : compact;
            const QString format = date.isValid() ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd");
            for (const int days : {-1, 1})
                add(QStringLiteral("constant"), t.start(), t.end(),
                    prefix + QLatin1Char('\'') + d.addDays(days).toString(format) + QLatin1Char('\''));
            return;
        }
        if (value.isEmpty() || value.contains(QLatin1Char('%')) || value.contains(QLatin1Char('_')))
            return;
        // A text one step away: its last character moved on by one.
        QString changed = value;
        changed[changed.size() - 1] = QChar(changed.at(changed.size() - 1).unicode() + 1);
        changed.replace(QLatin1Char('\''), QLatin1String("''"));
        add(QStringLiteral("constant"), t.start(), t.end(), prefix + QLatin1Char('\'') + changed + QLatin1Char('\''));
    }

    bool betweenAnd(int i) const
    {
        const int depth = at(i).depth;
        for (int j = i - 1; j >= 0; --j) {
            const SqlTokens::Token &t = at(j);
            if (t.depth < depth)
                return false;
            if (t.depth != depth)
                continue;
            if (t.word == QLatin1String("BETWEEN"))
                return true;
            if (t.word == QLatin1String("AND") || t.word == QLatin1String("OR") || endsClause(t))
                return false;
        }
        return false;
    }

    void andOr(int i, const SqlTokens::Token &t)
    {
        if (t.word == QLatin1String("AND") && !betweenAnd(i))
            add(QStringLiteral("and-or"), t.start(), t.end(), QStringLiteral("OR"));
        else if (t.word == QLatin1String("OR"))
            add(QStringLiteral("and-or"), t.start(), t.end(), QStringLiteral("AND"));
    }

    void notWord(int i, const SqlTokens::Token &t)
    {
        if (t.word == QLatin1String("NOT")) {
            add(QStringLiteral("not"), t.start(), at(i + 1).start(), QString());
            return;
        }
        // IN, EXISTS, LIKE, BETWEEN and IS NULL turned round.
        if ((t.word == QLatin1String("IN") || t.word == QLatin1String("EXISTS") || t.word == QLatin1String("LIKE")
             || t.word == QLatin1String("BETWEEN"))
            && at(i - 1).word != QLatin1String("NOT"))
            add(t.word == QLatin1String("IN") ? QStringLiteral("in") : QStringLiteral("not"), t.start(), t.start(),
                QStringLiteral("NOT "));
        if (t.word == QLatin1String("IS") && at(i + 1).word == QLatin1String("NULL"))
            add(QStringLiteral("not"), t.end(), t.end(), QStringLiteral(" NOT"));
    }

    void join(int i, const SqlTokens::Token &t)
    {
        if (t.word != QLatin1String("JOIN"))
            return;
        int first = i;
        while (first > 0
               && (at(first - 1).word == QLatin1String("INNER") || at(first - 1).word == QLatin1String("LEFT")
                   || at(first - 1).word == QLatin1String("RIGHT") || at(first - 1).word == QLatin1String("OUTER")
                   || at(first - 1).word == QLatin1String("FULL")))
            --first;
        if (at(first - 1).word == QLatin1String("CROSS") || at(first - 1).word == QLatin1String("NATURAL"))
            return;
        // Another kind of join, not the same kind written otherwise.
        QString current = joinKinds.at(0);
        for (int k = first; k < i; ++k) {
            if (at(k).word == QLatin1String("LEFT"))
                current = joinKinds.at(1);
            else if (at(k).word == QLatin1String("RIGHT"))
                current = joinKinds.at(2);
            else if (at(k).word == QLatin1String("FULL"))
                current.clear();
        }
        for (const QString &kind : joinKinds) {
            if (kind != current)
                add(QStringLiteral("join"), at(first).start(), t.end(), kind);
        }
    }

    void distinct(int i, const SqlTokens::Token &t)
    {
        if (t.word == QLatin1String("SELECT")) {
            if (at(i + 1).word == QLatin1String("DISTINCT"))
                add(QStringLiteral("distinct"), t.end(), at(i + 1).end(), QString());
            else if (at(i + 1).word != QLatin1String("ALL"))
                add(QStringLiteral("distinct"), t.end(), t.end(), QStringLiteral(" DISTINCT"));
        } else if (t.word == QLatin1String("DISTINCT") && at(i - 1).kind == Kind::Open) {
            add(QStringLiteral("distinct"), t.start(), at(i + 1).start(), QString());
        }
    }

    void aggregate(int i, const SqlTokens::Token &t)
    {
        if (!t.isWord() || !aggregates.contains(t.word) || at(i + 1).kind != Kind::Open)
            return;
        // A window function (… OVER) stays: its kind is its exercise.
        const int close = closing(i + 1);
        if (at(close + 1).word == QLatin1String("OVER"))
            return;
        for (const QString &other : aggregates) {
            if (other != t.word)
                add(QStringLiteral("aggregate"), t.start(), t.end(), other);
        }
        if (t.word != QLatin1String("COUNT"))
            return;
        if (at(i + 2).is(u"*") && at(i + 3).kind == Kind::Close) {
            // COUNT(*) for COUNT of a column that may be NULL.
            for (const int table : m_tables) {
                for (const Column &c : m_schema.tables.at(table).columns) {
                    if (!c.notNull)
                        add(QStringLiteral("count"), at(i + 2).start(), at(i + 2).end(), c.name);
                }
            }
        } else if (close > i + 2) {
            add(QStringLiteral("count"), at(i + 2).start(), at(close - 1).end(), QStringLiteral("*"));
        }
    }

    int closing(int open) const
    {
        const int depth = at(open).depth;
        for (int j = open + 1; j < m_tokens.size(); ++j) {
            if (at(j).kind == Kind::Close && at(j).depth == depth)
                return j;
        }
        return m_tokens.size() - 1;
    }

    void like(int i, const SqlTokens::Token &t)
    {
        if (t.kind != Kind::String || at(i - 1).word != QLatin1String("LIKE"))
            return;
        const QString p = t.name;
        const QString prefix =
            t.text.startsWith(QLatin1Char('N'), Qt::CaseInsensitive) ? QStringLiteral("N") : QString();
        QStringList patterns;
        if (!p.startsWith(QLatin1Char('%')))
            patterns.append(QLatin1Char('%') + p);
        if (!p.endsWith(QLatin1Char('%')))
            patterns.append(p + QLatin1Char('%'));
        for (int k = 0; k < p.size(); ++k) {
            if (p.at(k) == QLatin1Char('%'))
                patterns.append(p.left(k) + p.mid(k + 1));
            else if (p.at(k) == QLatin1Char('_'))
                patterns.append(p.left(k) + QLatin1Char('%') + p.mid(k + 1));
        }
        for (QString q : patterns) {
            q.replace(QLatin1Char('\''), QLatin1String("''"));
            add(QStringLiteral("like"), t.start(), t.end(), prefix + QLatin1Char('\'') + q + QLatin1Char('\''));
        }
    }

    void setOperation(int i, const SqlTokens::Token &t)
    {
        if (t.word != QLatin1String("UNION") && t.word != QLatin1String("INTERSECT")
            && t.word != QLatin1String("EXCEPT"))
            return;
        const int last = at(i + 1).word == QLatin1String("ALL") ? i + 1 : i;
        for (const QString &other : setOperations)
            add(QStringLiteral("set-operation"), t.start(), at(last).end(), other);
    }

    void column(int i, const SqlTokens::Token &t)
    {
        if (!t.isName() || at(i + 1).kind == Kind::Open || at(i - 1).word == QLatin1String("AS") || at(i + 1).is(u"."))
            return;
        QSet<QString> done;
        for (const int table : m_tables) {
            const QList<Column> &columns = m_schema.tables.at(table).columns;
            const Column *own = nullptr;
            for (const Column &c : columns) {
                if (c.name.toUpper() == t.folded())
                    own = &c;
            }
            if (!own)
                continue;
            for (const Column &c : columns) {
                if (&c == own || c.typeWord != own->typeWord || done.contains(c.name))
                    continue;
                done.insert(c.name);
                add(QStringLiteral("column"), t.start(), t.end(), c.name);
            }
        }
    }

    // WHERE, HAVING and ON: a conjunct dropped (the whole clause when it is
    // the only one), the condition negated.
    void conditions(int i, const SqlTokens::Token &t)
    {
        if (t.word != QLatin1String("WHERE") && t.word != QLatin1String("HAVING") && t.word != QLatin1String("ON"))
            return;
        const int first = i + 1;
        const int last = pieceEnd(first, false);
        if (last < first)
            return;
        const int depth = at(first).depth;
        bool hasOr = false;
        for (int j = first; j <= last; ++j) {
            if (at(j).depth == depth && at(j).word == QLatin1String("OR"))
                hasOr = true;
        }
        QList<std::pair<int, int>> conjuncts;
        for (int j = first; j <= last;) {
            const int end = hasOr ? last : std::min(last, pieceEnd(j, false, true));
            conjuncts.append({j, end});
            j = end + 2; // past the AND
        }
        const QString op = QStringLiteral("conjunct");
        if (conjuncts.size() == 1) {
            add(op, t.start(), at(last).end(), QString());
        } else {
            for (int k = 0; k < conjuncts.size(); ++k) {
                if (k + 1 < conjuncts.size())
                    add(op, at(conjuncts.at(k).first).start(), at(conjuncts.at(k + 1).first).start(), QString());
                else
                    add(op, at(conjuncts.at(k - 1).second).end(), at(conjuncts.at(k).second).end(), QString());
            }
        }
        if (t.word != QLatin1String("ON"))
            add(QStringLiteral("not"), at(first).start(), at(last).end(),
                QStringLiteral("NOT (") + m_query.mid(at(first).start(), at(last).end() - at(first).start()) + ')');
    }

    // GROUP BY and ORDER BY: an item dropped (the whole clause when it is
    // the only one); ORDER BY's directions turned round.
    void lists(int i, const SqlTokens::Token &t)
    {
        if ((t.word != QLatin1String("GROUP") && t.word != QLatin1String("ORDER"))
            || at(i + 1).word != QLatin1String("BY"))
            return;
        const bool order = t.word == QLatin1String("ORDER");
        const int first = i + 2;
        QList<std::pair<int, int>> items;
        for (int j = first; j < m_tokens.size();) {
            const int end = pieceEnd(j, true);
            if (end < j)
                break;
            items.append({j, end});
            if (at(end + 1).kind != Kind::Comma || at(end + 1).depth != at(j).depth)
                break;
            j = end + 2;
        }
        if (items.isEmpty())
            return;
        const QString op = order ? QStringLiteral("order-by") : QStringLiteral("group-by");
        if (items.size() == 1) {
            add(op, t.start(), at(items.first().second).end(), QString());
        } else {
            for (int k = 0; k < items.size(); ++k) {
                if (k + 1 < items.size())
                    add(op, at(items.at(k).first).start(), at(items.at(k + 1).first).start(), QString());
                else
                    add(op, at(items.at(k - 1).second).end(), at(items.at(k).second).end(), QString());
            }
        }
        if (!order)
            return;
        for (const auto &item : items) {
            const SqlTokens::Token &last = at(item.second);
            if (last.word == QLatin1String("DESC"))
                add(QStringLiteral("direction"), last.start(), last.end(), QStringLiteral("ASC"));
            else if (last.word == QLatin1String("ASC"))
                add(QStringLiteral("direction"), last.start(), last.end(), QStringLiteral("DESC"));
            else
                add(QStringLiteral("direction"), last.end(), last.end(), QStringLiteral(" DESC"));
        }
    }

    QString m_query;
    SqlTokens m_tokens;
    const Schema &m_schema;
    QList<int> m_tables;
    QList<Mutant> m_made;
    QSet<QString> m_texts;
    QHash<QString, int> m_occurrences;
};

} // namespace

QList<Mutant> mutants(const QString &query, SqlDialect dialect, const Schema &schema)
{
    return Maker(query, dialect, schema).all();
}

QString unsuitable(const QString &answer, SqlDialect dialect, const Schema &schema)
{
    const SqlTokens tokens(answer, dialect);
    static const QSet<QString> clock = {
        QStringLiteral("GETDATE"),
        QStringLiteral("SYSDATETIME"),
        QStringLiteral("CURRENT_DATE"),
        QStringLiteral("CURRENT_TIME"),
        QStringLiteral("CURRENT_TIMESTAMP"),
        QStringLiteral("GETUTCDATE"),
        QStringLiteral("RANDOM"),
        QStringLiteral("NEWID"),
        QStringLiteral("RAND"),
    };
    static const QSet<QString> catalogue = {QStringLiteral("SQLITE_MASTER"), QStringLiteral("SQLITE_SCHEMA"),
                                            QStringLiteral("INFORMATION_SCHEMA"), QStringLiteral("SYS"),
                                            QStringLiteral("PRAGMA_TABLE_INFO")};
    QSet<QString> named; // the names a WITH gives its queries
    for (int i = 0; i < tokens.size(); ++i) {
        const SqlTokens::Token &t = tokens.at(i);
        if (t.kind == SqlTokens::Kind::String && t.name.compare(QLatin1String("now"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("读当前时间");
        if (t.isWord() && clock.contains(t.word))
            return QStringLiteral("读当前时间或随机数");
        if (t.isName() && catalogue.contains(t.folded()))
            return QStringLiteral("读数据库的目录");
        if (t.isName() && tokens.at(i + 1).word == QLatin1String("AS")
            && tokens.at(i + 2).kind == SqlTokens::Kind::Open)
            named.insert(t.folded());
    }
    for (const QString &table : ExerciseRules::tablesRead(answer, dialect)) {
        if (schema.indexOf(table) < 0 && !named.contains(table.toUpper()))
            return QStringLiteral("读练习表以外的表 %1").arg(table);
    }
    return {};
}

} // namespace Suites
