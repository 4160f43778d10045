// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementKind.h"

#include <QStringList>

namespace StatementKind {

namespace {

QString upper(QStringView text, const SqlToken &token)
{
    return SqlLexer::textOf(text, token).toString().toUpper();
}

bool isWordToken(const SqlToken &token)
{
    return token.kind == SqlTokenKind::Keyword || token.kind == SqlTokenKind::Name;
}

} // namespace

bool isSingleReadOnlySelect(QStringView sql, SqlDialect dialect)
{
    static const QStringList writers = {
        QStringLiteral("INSERT"),     QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),      QStringLiteral("INTO"),    QStringLiteral("CREATE"),
        QStringLiteral("ALTER"),      QStringLiteral("DROP"),    QStringLiteral("TRUNCATE"),
        QStringLiteral("EXEC"),       QStringLiteral("EXECUTE"), QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"),     QStringLiteral("DENY"),    QStringLiteral("PRAGMA"),
        QStringLiteral("ATTACH"),     QStringLiteral("DETACH"),  QStringLiteral("VACUUM"),
        QStringLiteral("BEGIN"),      QStringLiteral("COMMIT"),  QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"),  QStringLiteral("BACKUP"),  QStringLiteral("RESTORE"),
        QStringLiteral("SHUTDOWN"),   QStringLiteral("KILL"),    QStringLiteral("DBCC"),
        QStringLiteral("OPENROWSET"),
    };
    const QList<SqlToken> tokens = SqlLexer::tokenize(sql, dialect);
    bool first = true;
    bool ended = false;
    for (const SqlToken &t : tokens) {
        if (t.unterminated)
            return false; // the text does not say where its statement ends
        if (t.kind == SqlTokenKind::Whitespace || t.kind == SqlTokenKind::Comment)
            continue;
        const QString word = isWordToken(t) ? upper(sql, t) : QString();
        if (first) {
            if (word != QLatin1String("SELECT") && word != QLatin1String("WITH"))
                return false;
            first = false;
            continue;
        }
        if (t.kind == SqlTokenKind::Punctuation && SqlLexer::textOf(sql, t) == u";") {
            ended = true;
            continue;
        }
        if (ended || (!word.isEmpty() && writers.contains(word)))
            return false; // a second statement, or one that writes
    }
    return !first;
}

bool mayChangeSchema(QStringView sql, SqlDialect dialect)
{
    bool select = false;
    for (const SqlToken &t : SqlLexer::significant(sql, dialect)) {
        if (t.kind != SqlTokenKind::Keyword)
            continue;
        const QString word = upper(sql, t);
        if (word == QLatin1String("CREATE") || word == QLatin1String("ALTER") || word == QLatin1String("DROP"))
            return true;
        if (word == QLatin1String("SELECT"))
            select = true;
        else if (word == QLatin1String("INTO") && select)
            return true;
        else if (word == QLatin1String("INSERT"))
            select = false;
    }
    return false;
}

} // namespace StatementKind
