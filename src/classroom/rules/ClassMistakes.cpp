// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassMistakes.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace ClassMistakes {

namespace {

/// The text upper-cased with its strings, bracketed names and comments
/// blanked, so a keyword inside a literal counts for nothing.
QString bare(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype end = sql.indexOf(close, i + 1);
            if (end < 0)
                end = sql.size() - 1;
            out += QLatin1String(" x ");
            i = end;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? sql.size() : end;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            out += QLatin1Char(' ');
        } else {
            out += c.toUpper();
        }
    }
    return out;
}

bool has(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern).match(text).hasMatch();
}

int countOf(const QString &text, const QString &pattern)
{
    int n = 0;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

/// The comparison signs of a text in order ("<", ">=", ...).
QStringList comparisons(const QString &text)
{
    QStringList out;
    static const QRegularExpression sign(QStringLiteral("(<=|>=|<>|!=|<|>|\\bBETWEEN\\b)"));
    auto it = sign.globalMatch(text);
    while (it.hasNext()) {
        const QString found = it.next().captured(1);
        // BETWEEN is a pair of bounds, both included.
        if (found == QLatin1String("BETWEEN"))
            out << QStringLiteral(">=") << QStringLiteral("<=");
        else
            out << found;
    }
    return out;
}

/// The aggregate calls of a text, as "COUNT(*)", "COUNT(X)" (any argument), "SUM"...
QStringList aggregates(const QString &text)
{
    QStringList out;
    static const QRegularExpression call(QStringLiteral("\\b(COUNT|SUM|AVG|MAX|MIN)\\s*\\(\\s*(\\*|DISTINCT)?"));
    auto it = call.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append(m.captured(1) + m.captured(2));
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The GROUP BY list, blanks squeezed; empty without one.
QString groupList(const QString &text)
{
    static const QRegularExpression groupBy(
        QStringLiteral("\\bGROUP\\s+BY\\b(.*?)(\\bHAVING\\b|\\bORDER\\b|\\bUNION\\b|\\)|;|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = groupBy.match(text);
    if (!m.hasMatch())
        return QString();
    QString list = m.captured(1);
    list.remove(QRegularExpression(QStringLiteral("\\s+")));
    return list.isEmpty() ? QStringLiteral("?") : list;
}

const QString outerJoin = QStringLiteral("\\b(LEFT|RIGHT|FULL)\\s+(OUTER\\s+)?JOIN\\b");
const QString nullTest =
    QStringLiteral("\\bIS\\s+(NOT\\s+)?NULL\\b|\\bISNULL\\s*\\(|\\bCOALESCE\\s*\\(|\\bIFNULL\\s*\\(");

} // namespace

QString differenceKind(const QString &difference)
{
    if (difference.startsWith(QStringLiteral("列数不同")))
        return QStringLiteral("列数不同");
    if (difference.startsWith(QStringLiteral("多了")))
        return QStringLiteral("多了行");
    if (difference.startsWith(QStringLiteral("少了")))
        return QStringLiteral("少了行");
    if (difference.contains(QStringLiteral("列的值不同")))
        return QStringLiteral("值不同");
    if (difference.contains(QStringLiteral("搭配")))
        return QStringLiteral("搭配不同");
    if (difference.startsWith(QStringLiteral("行的顺序不同")))
        return QStringLiteral("顺序不同");
    if (difference.contains(QStringLiteral("执行出错")))
        return QStringLiteral("执行出错");
    return QStringLiteral("其他");
}

QString clause(const QString &kind, const QString &statement, const QString &answer)
{
    const QString mine = bare(statement);
    const QString right = bare(answer);
    if (mine.trimmed().isEmpty() || right.trimmed().isEmpty())
        return QString();
    const bool moreRows = kind == QStringLiteral("多了行");
    const bool fewerRows = kind == QStringLiteral("少了行");
    if (kind == QStringLiteral("顺序不同"))
        return QStringLiteral("排序");
    if (kind == QStringLiteral("列数不同"))
        return QStringLiteral("列");
    if (moreRows && has(right, QStringLiteral("\\bDISTINCT\\b")) && !has(mine, QStringLiteral("\\bDISTINCT\\b")))
        return QStringLiteral("重复行");
    // "= NULL" is never true; a NULL test the answer makes and the statement lacks.
    if (has(mine, QStringLiteral("(=|<>|!=)\\s*NULL\\b")) || (has(right, nullTest) && !has(mine, nullTest)))
        return QStringLiteral("空值");
    if (has(right, outerJoin) != has(mine, outerJoin))
        return QStringLiteral("连接方式");
    if (groupList(right) != groupList(mine)
        || has(right, QStringLiteral("\\bHAVING\\b")) != has(mine, QStringLiteral("\\bHAVING\\b")))
        return QStringLiteral("分组");
    if (aggregates(right) != aggregates(mine))
        return QStringLiteral("聚合");
    const QStringList mySigns = comparisons(mine);
    const QStringList rightSigns = comparisons(right);
    if ((moreRows || fewerRows || kind == QStringLiteral("值不同")) && !mySigns.isEmpty()
        && mySigns.size() == rightSigns.size() && mySigns != rightSigns)
        return QStringLiteral("边界");
    const int myConditions = countOf(mine, QStringLiteral("\\b(WHERE|AND|ON)\\b"));
    const int rightConditions = countOf(right, QStringLiteral("\\b(WHERE|AND|ON)\\b"));
    if (moreRows && myConditions < rightConditions)
        return QStringLiteral("缺少条件");
    if (kind == QStringLiteral("值不同"))
        return QStringLiteral("列");
    return QString();
}

QString label(const QString &difference, const QString &statement, const QString &answer)
{
    const QString kind = differenceKind(difference);
    const QString found = clause(kind, statement, answer);
    return found.isEmpty() || found == kind ? kind : QStringLiteral("%1（%2）").arg(found, kind);
}

QList<Mistake> group(const QList<WrongAttempt> &attempts, const QString &answer)
{
    QList<Mistake> out;
    QHash<QString, int> at;
    for (const WrongAttempt &attempt : attempts) {
        const QString name = label(attempt.difference, attempt.statement, answer);
        auto found = at.constFind(name);
        if (found == at.cend()) {
            found = at.insert(name, int(out.size()));
            out.append(Mistake{name, 0, {}, attempt.statement, {}});
        }
        Mistake &mistake = out[*found];
        ++mistake.count;
        if (!mistake.logins.contains(attempt.login))
            mistake.logins.append(attempt.login);
        mistake.serials.append(attempt.serial);
    }
    std::stable_sort(out.begin(), out.end(), [](const Mistake &a, const Mistake &b) {
        return a.count != b.count ? a.count > b.count : a.label < b.label;
    });
    return out;
}

} // namespace ClassMistakes
