// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseAttempt.h"

#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"

namespace ExerciseRules {

namespace {

using Token = SqlTokens::Token;
using Kind = SqlTokens::Kind;

// The words that end a FROM list at its own depth.
bool endsFromList(const Token &t)
{
    static const QStringList words{QStringLiteral("WHERE"),     QStringLiteral("GROUP"),  QStringLiteral("HAVING"),
                                   QStringLiteral("ORDER"),     QStringLiteral("UNION"),  QStringLiteral("EXCEPT"),
                                   QStringLiteral("INTERSECT"), QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),
                                   QStringLiteral("FETCH"),     QStringLiteral("WINDOW"), QStringLiteral("FOR"),
                                   QStringLiteral("OPTION"),    QStringLiteral("SELECT"), QStringLiteral("INTO")};
    return t.kind == Kind::Semicolon || (t.isWord() && words.contains(t.word));
}

// The table named from i on (schema.table or database.schema.table): its
// own name folded, or empty when no name stands there (a bracketed
// subquery, a function of the engine).
QString tableAt(const SqlTokens &tokens, int i)
{
    const Token *last = nullptr;
    while (true) {
        const Token &t = tokens.at(i);
        if (!(t.kind == Kind::Name || t.kind == Kind::QuotedName || (t.kind == Kind::Keyword && last == nullptr)))
            break;
        last = &t;
        if (!tokens.at(i + 1).is(u"."))
            break;
        i += 2;
    }
    if (!last || tokens.at(i + 1).kind == Kind::Open)
        return {};
    return last->folded();
}

} // namespace

QStringList tablesRead(QStringView sql, SqlDialect dialect)
{
    const SqlTokens tokens(sql, dialect);
    QStringList tables;
    auto add = [&tables](const QString &table) {
        if (!table.isEmpty() && !tables.contains(table))
            tables.append(table);
    };
    // Whether a FROM list is being read at each depth: its commas name
    // tables until a word of the next clause.
    QList<bool> inFromList(1, false);
    for (int i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        while (inFromList.size() <= t.depth + 1)
            inFromList.append(false);
        if (t.word == QLatin1String("FROM")) {
            inFromList[t.depth] = true;
            add(tableAt(tokens, i + 1));
        } else if (t.word == QLatin1String("JOIN")) {
            add(tableAt(tokens, i + 1));
        } else if (t.kind == Kind::Comma && inFromList.at(t.depth)) {
            add(tableAt(tokens, i + 1));
        } else if (t.kind == Kind::Open) {
            inFromList[t.depth + 1] = false;
        } else if (endsFromList(t)) {
            inFromList[t.depth] = false;
        }
    }
    return tables;
}

bool isAttempt(QStringView statement, QStringView answer, SqlDialect dialect)
{
    const SqlTokens mine(statement, dialect);
    if (!StatementKind::isSingleReadOnlySelect(mine))
        return false;
    const QStringList answerTables = tablesRead(answer, dialect);
    if (answerTables.isEmpty())
        return true;
    const QStringList mineTables = tablesRead(statement, dialect);
    for (const QString &table : mineTables) {
        if (answerTables.contains(table))
            return true;
    }
    return false;
}

} // namespace ExerciseRules
