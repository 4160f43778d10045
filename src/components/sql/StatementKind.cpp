// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementKind.h"

#include <QStringList>

namespace StatementKind {

bool isSingleReadOnlySelect(QStringView sql, SqlDialect dialect)
{
    return isSingleReadOnlySelect(SqlTokens(sql, dialect));
}

bool isSingleReadOnlySelect(const SqlTokens &tokens)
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
    if (!tokens.complete() || tokens.isEmpty())
        return false; // a text left open does not say where its statement ends
    const QString &first = tokens[0].word;
    if (first != u"SELECT" && first != u"WITH")
        return false;
    bool ended = false;
    for (int i = 1; i < tokens.size(); ++i) {
        const SqlTokens::Token &t = tokens[i];
        if (t.kind == SqlTokens::Kind::Semicolon)
            ended = true;
        else if (ended || writers.contains(t.word))
            return false; // a second statement, or one that writes
    }
    return true;
}

int statementCount(QStringView sql, SqlDialect dialect)
{
    return statementCount(SqlTokens(sql, dialect));
}

int statementCount(const SqlTokens &tokens)
{
    int count = 0;
    bool inStatement = false;
    for (const SqlTokens::Token &t : tokens) {
        if (t.kind == SqlTokens::Kind::Semicolon) {
            inStatement = false;
        } else if (!inStatement) {
            inStatement = true;
            ++count;
        }
    }
    return count;
}

bool mayChangeSchema(QStringView sql, SqlDialect dialect)
{
    return mayChangeSchema(SqlTokens(sql, dialect));
}

bool mayChangeSchema(const SqlTokens &tokens)
{
    bool select = false;
    for (const SqlTokens::Token &t : tokens) {
        if (t.kind != SqlTokens::Kind::Keyword)
            continue;
        if (t.word == u"CREATE" || t.word == u"ALTER" || t.word == u"DROP")
            return true;
        if (t.word == u"SELECT")
            select = true;
        else if (t.word == u"INTO" && select)
            return true;
        else if (t.word == u"INSERT")
            select = false;
    }
    return false;
}

} // namespace StatementKind
