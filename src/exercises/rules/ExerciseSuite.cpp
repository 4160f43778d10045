// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseSuite.h"

#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"

#include <QFile>
#include <QMutex>

namespace {

QMutex folderLock;
QString suiteFolder = QStringLiteral(":/qorvex/suites");

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

/// One INSERT INTO t (c, …) VALUES (v, …) [;] of literals; false when the
/// line is anything else.
bool readInsert(const QString &line, QString &table, QStringList &columns, QList<ExerciseSuite::Value> &values)
{
    const SqlTokens tokens(line, SqlDialect::Sqlite);
    int i = 0;
    const auto word = [&](QStringView w) { return tokens.at(i).isWord() && tokens.at(i).word == w && ++i; };
    const auto mark = [&](QStringView m) { return tokens.at(i).is(m) && ++i; };
    if (!word(u"INSERT") || !word(u"INTO") || !tokens.at(i).isName())
        return false;
    table = tokens.at(i++).name;
    if (!mark(u"("))
        return false;
    do {
        if (!tokens.at(i).isName())
            return false;
        columns.append(tokens.at(i++).name);
    } while (mark(u","));
    if (!mark(u")") || !word(u"VALUES") || !mark(u"("))
        return false;
    do {
        ExerciseSuite::Value value;
        const bool negative = mark(u"-");
        const SqlTokens::Token &token = tokens.at(i);
        if (token.kind == SqlTokens::Kind::Number) {
            value.kind = ExerciseSuite::Value::Kind::Number;
            value.text = (negative ? QStringLiteral("-") : QString()) + token.text.toString();
        } else if (!negative && token.kind == SqlTokens::Kind::String && token.text.startsWith(u'\'')) {
            value.kind = ExerciseSuite::Value::Kind::Text;
            value.text = token.name;
        } else if (!negative && token.isWord() && token.word == u"NULL") {
            value.kind = ExerciseSuite::Value::Kind::Null;
        } else {
            return false;
        }
        ++i;
        values.append(value);
    } while (mark(u","));
    if (!mark(u")"))
        return false;
    mark(u";");
    return i == tokens.size() && values.size() == columns.size();
}

} // namespace

QString ExerciseSuite::Value::literal(SqlDialect dialect) const
{
    switch (kind) {
    case Kind::Null:
        return QStringLiteral("NULL");
    case Kind::Number:
        return text;
    case Kind::Text:
        break;
    }
    return SqlText::nationalText(dialect, text);
}

int ExerciseSuite::Database::rowCount() const
{
    int n = 0;
    for (const TableRows &table : tables)
        n += int(table.rows.size());
    return n;
}

QString ExerciseSuite::Database::insertsFor(SqlDialect dialect,
                                            const std::function<QString(const QString &)> &rename) const
{
    QString out;
    for (const TableRows &table : tables) {
        QStringList columns;
        for (const QString &column : table.columns)
            columns.append(SqlText::name(dialect, column));
        QStringList rows;
        for (const QList<Value> &row : table.rows) {
            QStringList values;
            for (const Value &value : row)
                values.append(value.literal(dialect));
            rows.append(QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        if (!rows.isEmpty())
            out += QStringLiteral("INSERT INTO %1 (%2) VALUES %3;\n")
                       .arg(rename ? rename(table.table) : SqlText::name(dialect, table.table),
                            columns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
    }
    return out;
}

bool ExerciseSuite::parse(const QString &text, ExerciseSuite &suite, QString *error)
{
    suite.databases.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QString heading = QStringLiteral("-- 数据库 ");
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("第 %1 行：%2").arg(n + 1).arg(why);
            suite.databases.clear();
            return false;
        };
        if (line.startsWith(heading)) {
            bool ok = false;
            const int number = line.mid(heading.size()).trimmed().toInt(&ok);
            if (!ok)
                return fail(QStringLiteral("数据库的编号不是整数"));
            suite.databases.append({number, {}, {}});
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        if (suite.databases.isEmpty())
            return fail(QStringLiteral("INSERT 之前没有“-- 数据库 N”"));
        QString table;
        QStringList columns;
        QList<Value> values;
        if (!readInsert(line, table, columns, values))
            return fail(QStringLiteral("不是一条列出列名、只含常量的 INSERT"));
        Database &database = suite.databases.last();
        database.inserts += line + QLatin1Char('\n');
        TableRows *rows = nullptr;
        for (TableRows &t : database.tables)
            if (t.table == table && t.columns == columns)
                rows = &t;
        if (!rows) {
            database.tables.append({table, columns, {}});
            rows = &database.tables.last();
        }
        rows->rows.append(values);
    }
    if (error)
        error->clear();
    return true;
}

void ExerciseSuite::setFolder(const QString &folder)
{
    QMutexLocker lock(&folderLock);
    suiteFolder = folder;
}

QString ExerciseSuite::folder()
{
    QMutexLocker lock(&folderLock);
    return suiteFolder;
}

ExerciseSuite ExerciseSuite::load(int itemId)
{
    ExerciseSuite suite;
    if (itemId <= 0)
        return suite;
    const QString text = readText(folder() + QStringLiteral("/%1.sql").arg(itemId, 3, 10, QLatin1Char('0')));
    if (text.isEmpty() || !parse(text, suite))
        return {};
    return suite;
}

QString ExerciseSuite::schema()
{
    return readText(folder() + QStringLiteral("/schema.sql"));
}

bool ExerciseSuite::readsOnlyTables(QStringView sql, SqlDialect dialect)
{
    static const QStringList catalogue = {
        QStringLiteral("SYS"),           QStringLiteral("INFORMATION_SCHEMA"), QStringLiteral("SYSOBJECTS"),
        QStringLiteral("SYSCOLUMNS"),    QStringLiteral("SYSINDEXES"),         QStringLiteral("OBJECT_ID"),
        QStringLiteral("OBJECT_NAME"),   QStringLiteral("SCHEMA_NAME"),        QStringLiteral("DB_NAME"),
        QStringLiteral("USER_NAME"),     QStringLiteral("SUSER_SNAME"),        QStringLiteral("COL_NAME"),
        QStringLiteral("OBJECTPROPERTY")};
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect)) {
        if (token.text.startsWith(u"@@"))
            return false;
        if (!token.isName() && !token.isWord())
            continue;
        const QString name = token.name.toUpper();
        if (name.startsWith(QLatin1String("SQLITE_")) || name.startsWith(QLatin1String("PRAGMA_"))
            || catalogue.contains(name))
            return false;
    }
    return true;
}
