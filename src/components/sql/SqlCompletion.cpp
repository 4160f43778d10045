// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlCompletion.h"

#include "PinyinInitials.h"
#include "SqlTokens.h"

#include <QSet>

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
        || c == QLatin1Char('$');
}

const QStringList commonKeywords = {
    QStringLiteral("SELECT"),      QStringLiteral("FROM"),       QStringLiteral("WHERE"),
    QStringLiteral("GROUP BY"),    QStringLiteral("ORDER BY"),   QStringLiteral("HAVING"),
    QStringLiteral("DISTINCT"),    QStringLiteral("AS"),         QStringLiteral("AND"),
    QStringLiteral("OR"),          QStringLiteral("NOT"),        QStringLiteral("NULL"),
    QStringLiteral("IS"),          QStringLiteral("IN"),         QStringLiteral("LIKE"),
    QStringLiteral("BETWEEN"),     QStringLiteral("EXISTS"),     QStringLiteral("JOIN"),
    QStringLiteral("INNER"),       QStringLiteral("LEFT"),       QStringLiteral("RIGHT"),
    QStringLiteral("OUTER"),       QStringLiteral("CROSS"),      QStringLiteral("ON"),
    QStringLiteral("UNION"),       QStringLiteral("ALL"),        QStringLiteral("CASE"),
    QStringLiteral("WHEN"),        QStringLiteral("THEN"),       QStringLiteral("ELSE"),
    QStringLiteral("END"),         QStringLiteral("ASC"),        QStringLiteral("DESC"),
    QStringLiteral("INSERT"),      QStringLiteral("INTO"),       QStringLiteral("VALUES"),
    QStringLiteral("UPDATE"),      QStringLiteral("SET"),        QStringLiteral("DELETE"),
    QStringLiteral("CREATE"),      QStringLiteral("TABLE"),      QStringLiteral("VIEW"),
    QStringLiteral("INDEX"),       QStringLiteral("DROP"),       QStringLiteral("ALTER"),
    QStringLiteral("ADD"),         QStringLiteral("COLUMN"),     QStringLiteral("PRIMARY KEY"),
    QStringLiteral("FOREIGN KEY"), QStringLiteral("REFERENCES"), QStringLiteral("UNIQUE"),
    QStringLiteral("DEFAULT"),     QStringLiteral("CHECK"),      QStringLiteral("CONSTRAINT"),
    QStringLiteral("BEGIN"),       QStringLiteral("COMMIT"),     QStringLiteral("ROLLBACK"),
    QStringLiteral("TRANSACTION"), QStringLiteral("WITH"),       QStringLiteral("CAST"),
    QStringLiteral("INTEGER"),     QStringLiteral("VARCHAR"),    QStringLiteral("CHAR"),
    QStringLiteral("REAL"),        QStringLiteral("DECIMAL"),    QStringLiteral("DATETIME"),
};

} // namespace

void SqlCompletion::setDialect(SqlDialect dialect)
{
    if (dialect == m_dialect && !m_all.isEmpty())
        return;
    m_dialect = dialect;
    rebuild();
}

void SqlCompletion::setTables(const QList<CompletionTable> &tables)
{
    m_tables = tables;
    m_tableIndex.clear();
    m_columns.clear();
    for (int i = 0; i < m_tables.size(); ++i) {
        m_tableIndex.insert(m_tables.at(i).name.toLower(), i);
        m_columns.append(words(m_tables.at(i).columns));
    }
    rebuild();
}

QList<SqlCompletion::Word> SqlCompletion::words(const QStringList &texts)
{
    QList<Word> out;
    out.reserve(texts.size());
    for (const QString &text : texts)
        out.append({text, PinyinInitials::of(text)});
    return out;
}

void SqlCompletion::rebuild()
{
    // Tables first, then the columns (each name once), the functions and
    // the keywords.
    QStringList names;
    QSet<QString> seen;
    auto add = [&](const QString &name) {
        const QString key = name.toLower();
        if (!seen.contains(key)) {
            seen.insert(key);
            names.append(name);
        }
    };
    for (const CompletionTable &table : m_tables)
        add(table.name);
    for (const CompletionTable &table : m_tables) {
        for (const QString &column : table.columns)
            add(column);
    }
    for (const QString &f : functions(m_dialect))
        add(f);
    for (const QString &k : keywords(m_dialect))
        add(k);
    m_all = words(names);
}

QStringList SqlCompletion::keywords(SqlDialect dialect)
{
    QStringList out = commonKeywords;
    if (dialect == SqlDialect::Tsql)
        out << QStringLiteral("TOP") << QStringLiteral("NVARCHAR") << QStringLiteral("IDENTITY")
            << QStringLiteral("PERCENT");
    else
        out << QStringLiteral("LIMIT") << QStringLiteral("OFFSET") << QStringLiteral("AUTOINCREMENT")
            << QStringLiteral("TEXT");
    return out;
}

QStringList SqlCompletion::functions(SqlDialect dialect)
{
    QStringList out = {QStringLiteral("COUNT"),    QStringLiteral("SUM"),   QStringLiteral("AVG"),
                       QStringLiteral("MAX"),      QStringLiteral("MIN"),   QStringLiteral("ABS"),
                       QStringLiteral("ROUND"),    QStringLiteral("UPPER"), QStringLiteral("LOWER"),
                       QStringLiteral("LTRIM"),    QStringLiteral("RTRIM"), QStringLiteral("REPLACE"),
                       QStringLiteral("COALESCE"), QStringLiteral("NULLIF")};
    if (dialect == SqlDialect::Tsql)
        out << QStringLiteral("LEN") << QStringLiteral("SUBSTRING") << QStringLiteral("CHARINDEX")
            << QStringLiteral("ISNULL") << QStringLiteral("CONVERT") << QStringLiteral("GETDATE")
            << QStringLiteral("DATEADD") << QStringLiteral("DATEDIFF") << QStringLiteral("DATEPART")
            << QStringLiteral("DATENAME") << QStringLiteral("YEAR") << QStringLiteral("MONTH") << QStringLiteral("DAY")
            << QStringLiteral("CEILING") << QStringLiteral("FLOOR") << QStringLiteral("STR") << QStringLiteral("STUFF")
            << QStringLiteral("REPLICATE") << QStringLiteral("NEWID") << QStringLiteral("ROW_NUMBER")
            << QStringLiteral("IIF");
    else
        out << QStringLiteral("LENGTH") << QStringLiteral("SUBSTR") << QStringLiteral("INSTR")
            << QStringLiteral("IFNULL") << QStringLiteral("IIF") << QStringLiteral("TRIM") << QStringLiteral("DATE")
            << QStringLiteral("TIME") << QStringLiteral("STRFTIME") << QStringLiteral("JULIANDAY")
            << QStringLiteral("GROUP_CONCAT") << QStringLiteral("TOTAL") << QStringLiteral("TYPEOF")
            << QStringLiteral("PRINTF") << QStringLiteral("RANDOM") << QStringLiteral("HEX") << QStringLiteral("QUOTE");
    return out;
}

SqlCompletion::Result SqlCompletion::at(QStringView text, int position) const
{
    Result result;
    position = std::clamp(position, 0, int(text.size()));
    const QStringView before = text.left(position);
    const SqlTokens tokens(before, m_dialect);
    if (!tokens.complete() || tokens.endsInComment())
        return result; // inside a string, a comment or a quoted name
    int start = position;
    while (start > 0 && isNameCharacter(before.at(start - 1)))
        --start;
    result.wordStart = start;
    result.typed = before.mid(start).toString();
    if (!result.typed.isEmpty() && result.typed.at(0).isDigit())
        return result;
    result.allowed = true;

    if (start > 0 && before.at(start - 1) == QLatin1Char('.')) {
        // The name before the dot: a table or an alias of this statement.
        result.qualified = true;
        QString qualifier;
        for (int i = tokens.size() - 1; i >= 0; --i) {
            const SqlTokens::Token &t = tokens[i];
            if (t.end() == start - 1) {
                if (t.isWord() || t.isName())
                    qualifier = t.name;
                break;
            }
            if (t.start() < start - 1)
                break;
        }
        if (qualifier.isEmpty())
            return result;
        const QHash<QString, QString> aliases = tableAliases(text, m_dialect);
        const QString table = aliases.value(qualifier.toLower(), qualifier);
        const int index = m_tableIndex.value(table.toLower(), -1);
        if (index < 0)
            return result;
        for (const Word &w : m_columns.at(index)) {
            if (PinyinInitials::matches(w.text, w.initials, result.typed))
                result.entries.append(w.text);
        }
        return result;
    }

    // Names that start with the typed text come before those whose initials do.
    QStringList byInitials;
    for (const Word &w : m_all) {
        if (PinyinInitials::matches(w.text, QStringView(), result.typed))
            result.entries.append(w.text);
        else if (PinyinInitials::matches(QStringView(), w.initials, result.typed))
            byInitials.append(w.text);
    }
    result.entries += byInitials;
    return result;
}

QHash<QString, QString> SqlCompletion::tableAliases(QStringView text, SqlDialect dialect)
{
    QHash<QString, QString> out;
    const SqlTokens tokens(text, dialect);
    auto isWord = [&](int i, QStringView word) {
        return tokens.at(i).kind == SqlTokens::Kind::Keyword && tokens.at(i).word == word;
    };
    for (int i = 0; i < tokens.size(); ++i) {
        if (!(isWord(i, u"FROM") || isWord(i, u"JOIN") || isWord(i, u"UPDATE") || isWord(i, u"INTO")))
            continue;
        const bool list = isWord(i, u"FROM");
        int j = i + 1;
        while (tokens.at(j).isName()) {
            // schema.table: the last part names the table.
            while (tokens.at(j + 1).is(u".") && tokens.at(j + 2).isName())
                j += 2;
            const QString table = tokens.at(j).name;
            out.insert(table.toLower(), table);
            ++j;
            if (isWord(j, u"AS"))
                ++j;
            if (tokens.at(j).isName()) {
                out.insert(tokens.at(j).name.toLower(), table);
                ++j;
            }
            if (!list || tokens.at(j).kind != SqlTokens::Kind::Comma)
                break;
            ++j;
        }
    }
    return out;
}
