// SPDX-License-Identifier: GPL-3.0-or-later
// The practice tables of a suite database: their schema read from the
// practice file, rows as SQLite stores them, their text, and the engine that
// loads one database at a time and runs queries on it the way the check does.
#include "CourseRun.h"
#include "Suites.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <atomic>

namespace Suites {

namespace {

QString textOf(sqlite3_stmt *stmt, int column)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt, column)) : QString();
}

Value valueOf(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return Value::ofInteger(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return Value::ofReal(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return Value::null();
    default:
        return Value::ofText(textOf(stmt, column));
    }
}

QString quoted(const QString &name)
{
    return SqlText::name(SqlDialect::Sqlite, name);
}

// A name as the suite files write it: bare when it reads as one plain name
// (the practice tables' Chinese names), quoted otherwise.
QString written(const QString &name)
{
    const QList<SqlToken> tokens = SqlLexer::tokenize(name, SqlDialect::Sqlite);
    if (tokens.size() == 1 && tokens.first().kind == SqlTokenKind::Name && !name.at(0).isDigit())
        return name;
    return quoted(name);
}

Column::Class classOf(const QString &word)
{
    if (word == QLatin1String("DATE") || word == QLatin1String("DATETIME"))
        return Column::Class::Date;
    if (word == QLatin1String("BIT") || word == QLatin1String("BOOLEAN"))
        return Column::Class::Flag;
    if (word.contains(QLatin1String("CHAR")) || word == QLatin1String("TEXT") || word == QLatin1String("MEMO"))
        return Column::Class::Text;
    return Column::Class::Number;
}

} // namespace

QString Value::literal() const
{
    switch (kind) {
    case Kind::Null:
        return QStringLiteral("NULL");
    case Kind::Integer:
        return QString::number(integer);
    case Kind::Real:
        // The shortest text that reads back as the same double, the same
        // on every system; the column's type makes a whole number real again.
        return QString::number(real, 'g', QLocale::FloatingPointShortest);
    case Kind::Text:
        return SqlText::text(text);
    }
    return {};
}

bool operator==(const Value &a, const Value &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Kind::Null:
        return true;
    case Value::Kind::Integer:
        return a.integer == b.integer;
    case Value::Kind::Real:
        return a.real == b.real;
    case Value::Kind::Text:
        return a.text == b.text;
    }
    return false;
}

int Schema::indexOf(const QString &name) const
{
    for (int i = 0; i < tables.size(); ++i) {
        if (tables.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool readSchema(sqlite3 *db, Schema &schema, QStringList &errors)
{
    struct Found
    {
        Table table;
        QList<std::pair<QString, std::pair<QString, QString>>> keys; // from -> (table, to)
    };
    QList<Found> found;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                       "ESCAPE '\\' ORDER BY rowid",
                       -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        Found f;
        f.table.name = textOf(stmt, 0);
        f.table.createSql = textOf(stmt, 1);
        if (!ProgramTables::isProgramTable(f.table.name))
            found.append(f);
    }
    sqlite3_finalize(stmt);

    for (Found &f : found) {
        const QByteArray info = (QStringLiteral("PRAGMA table_info(") + quoted(f.table.name) + ')').toUtf8();
        sqlite3_prepare_v2(db, info.constData(), -1, &stmt, nullptr);
        int keyColumns = 0;
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            Column c;
            c.name = textOf(stmt, 1);
            c.type = textOf(stmt, 2);
            c.typeWord = c.type.toUpper().section(QLatin1Char('('), 0, 0).trimmed();
            c.notNull = sqlite3_column_int(stmt, 3) != 0;
            c.rowKey = sqlite3_column_int(stmt, 5) == 1 && c.typeWord == QLatin1String("INTEGER");
            if (sqlite3_column_int(stmt, 5) > 0)
                ++keyColumns;
            c.valueClass = classOf(c.typeWord);
            f.table.columns.append(c);
        }
        sqlite3_finalize(stmt);
        for (Column &c : f.table.columns) {
            // Only a key of one INTEGER column is the row's id (never NULL).
            if (keyColumns != 1)
                c.rowKey = false;
            if (c.rowKey)
                c.notNull = true;
        }
        const QByteArray keys = (QStringLiteral("PRAGMA foreign_key_list(") + quoted(f.table.name) + ')').toUtf8();
        sqlite3_prepare_v2(db, keys.constData(), -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            f.keys.append({textOf(stmt, 3), {textOf(stmt, 2), textOf(stmt, 4)}});
        sqlite3_finalize(stmt);
    }

    // Parents before children, otherwise in the order the file made them.
    QList<Found> ordered;
    while (!found.isEmpty()) {
        int pick = -1;
        for (int i = 0; i < found.size() && pick < 0; ++i) {
            bool ready = true;
            for (const auto &k : found.at(i).keys) {
                const QString &parent = k.second.first;
                if (parent.compare(found.at(i).table.name, Qt::CaseInsensitive) == 0)
                    continue;
                for (const Found &other : found) {
                    if (other.table.name.compare(parent, Qt::CaseInsensitive) == 0)
                        ready = false;
                }
            }
            if (ready)
                pick = i;
        }
        if (pick < 0) {
            errors.append(QStringLiteral("练习表的外键成环，无法排出先后"));
            return false;
        }
        ordered.append(found.takeAt(pick));
    }
    schema.tables.clear();
    for (const Found &f : ordered)
        schema.tables.append(f.table);
    for (int t = 0; t < ordered.size(); ++t) {
        for (const auto &k : ordered.at(t).keys) {
            Table &table = schema.tables[t];
            const int parent = schema.indexOf(k.second.first);
            if (parent < 0) {
                errors.append(QStringLiteral("%1 的外键指向不存在的表 %2").arg(table.name, k.second.first));
                return false;
            }
            for (Column &c : table.columns) {
                if (c.name.compare(k.first, Qt::CaseInsensitive) != 0)
                    continue;
                c.parentTable = parent;
                const QList<Column> &pc = schema.tables.at(parent).columns;
                for (int i = 0; i < pc.size(); ++i) {
                    if (pc.at(i).name.compare(k.second.second, Qt::CaseInsensitive) == 0)
                        c.parentColumn = i;
                }
            }
        }
    }
    if (schema.tables.isEmpty())
        errors.append(QStringLiteral("练习库里没有练习表"));
    return !schema.tables.isEmpty();
}

Database readRows(sqlite3 *db, const Schema &schema)
{
    Database rows;
    for (int t = 0; t < schema.tables.size(); ++t) {
        const Table &table = schema.tables.at(t);
        QStringList names;
        for (const Column &c : table.columns)
            names.append(quoted(c.name));
        const QByteArray sql = (QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                + quoted(table.name) + QStringLiteral(" ORDER BY rowid"))
                                   .toUtf8();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            row.table = t;
            for (int c = 0; c < table.columns.size(); ++c)
                row.values.append(valueOf(stmt, c));
            rows.append(row);
        }
        sqlite3_finalize(stmt);
    }
    return rows;
}

QString insertText(const Schema &schema, const Database &database)
{
    QString text;
    for (int t = 0; t < schema.tables.size(); ++t) {
        const Table &table = schema.tables.at(t);
        QStringList names;
        for (const Column &c : table.columns)
            names.append(written(c.name));
        const QString head = QStringLiteral("INSERT INTO ") + written(table.name) + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");
        for (const Row &row : database) {
            if (row.table != t)
                continue;
            QStringList values;
            for (const Value &v : row.values)
                values.append(v.literal());
            text += head + values.join(QStringLiteral(", ")) + QStringLiteral(");\n");
        }
    }
    return text;
}

QString schemaText(const Schema &schema)
{
    QString text = QStringLiteral("-- 检验数据的练习表：由 qorvex_makesuites 按练习库生成，请勿手改。\n");
    for (const Table &t : schema.tables)
        text += t.createSql + QStringLiteral(";\n");
    return text;
}

QList<QString> databaseTexts(const QString &suiteText)
{
    QList<QString> databases;
    static const QRegularExpression heading(QStringLiteral("^-- 数据库 \\d+$"));
    const QStringList lines = suiteText.split(QLatin1Char('\n'));
    bool inDatabase = false;
    for (const QString &line : lines) {
        if (heading.match(line).hasMatch()) {
            databases.append(QString());
            inDatabase = true;
            continue;
        }
        if (inDatabase && !line.startsWith(QStringLiteral("--")) && !line.isEmpty())
            databases.last() += line + QLatin1Char('\n');
    }
    return databases;
}

sqlite3 *practiceDatabase(const QStringList &sqlFiles, QStringList &errors)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    for (const QString &path : sqlFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            errors.append(QStringLiteral("%1: 无法读取").arg(path));
            continue;
        }
        QString error;
        if (!CourseRun::exec(db, QString::fromUtf8(file.readAll()), error))
            errors.append(QStringLiteral("%1: %2").arg(path, error));
    }
    return db;
}

std::uint64_t Random::next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Random::below(int bound)
{
    return bound <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(bound));
}

Engine::Engine(const Schema &schema)
    : m_schema(schema)
    , m_reader(std::make_unique<DatabaseConnection>())
{
    // The writer and the reader share one database in memory: the writer
    // stores rows through prepared statements and is told each refused
    // row; the reader is the program's own connection and record set, so
    // the results carry the types the grid shows them by.
    static std::atomic<int> serial{0};
    const QByteArray uri = QStringLiteral("file:/qorvex-suite-%1-%2?vfs=memdb")
                               .arg(QCoreApplication::applicationPid())
                               .arg(++serial)
                               .toUtf8();
    if (sqlite3_open_v2(uri.constData(), &m_writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr)
        != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_writer));
        return;
    }
    QString error;
    if (!CourseRun::exec(m_writer, QStringLiteral("PRAGMA foreign_keys = ON"), error)
        || !CourseRun::exec(m_writer, schemaText(schema), error)) {
        m_error = error;
        return;
    }
    for (const Table &table : schema.tables) {
        QStringList marks;
        for (int i = 0; i < table.columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        const QByteArray sql = (QStringLiteral("INSERT INTO ") + quoted(table.name) + QStringLiteral(" VALUES (")
                                + marks.join(QStringLiteral(", ")) + ')')
                                   .toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_writer, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_writer));
            return;
        }
        m_inserts.append(stmt);
    }
    // mode=rw: without it the attached name would inherit the reader's
    // "in memory" flag and open a private empty database of its own.
    if (!m_reader->connectMemory()
        || !m_reader->executeSql(QStringLiteral("ATTACH '%1&mode=rw' AS suite").arg(QString::fromUtf8(uri)))) {
        m_error = m_reader->lastError();
        return;
    }
    m_ok = true;
}

Engine::~Engine()
{
    m_reader.reset();
    for (sqlite3_stmt *s : m_inserts)
        sqlite3_finalize(s);
    sqlite3_close(m_writer);
}

QString Engine::lastError() const
{
    return m_reader->lastError();
}

void Engine::clear()
{
    QString error;
    QString sql;
    for (qsizetype t = m_schema.tables.size() - 1; t >= 0; --t)
        sql += QStringLiteral("DELETE FROM ") + quoted(m_schema.tables.at(t).name) + QStringLiteral(";");
    CourseRun::exec(m_writer, sql, error);
}

bool Engine::insert(const Row &row)
{
    sqlite3_stmt *stmt = m_inserts.at(row.table);
    for (int i = 0; i < row.values.size(); ++i) {
        const Value &v = row.values.at(i);
        switch (v.kind) {
        case Value::Kind::Null:
            sqlite3_bind_null(stmt, i + 1);
            break;
        case Value::Kind::Integer:
            sqlite3_bind_int64(stmt, i + 1, v.integer);
            break;
        case Value::Kind::Real:
            sqlite3_bind_double(stmt, i + 1, v.real);
            break;
        case Value::Kind::Text: {
            const QByteArray bytes = v.text.toUtf8();
            sqlite3_bind_text(stmt, i + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    const bool stored = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return stored;
}

bool Engine::load(const Database &database)
{
    clear();
    QString error;
    CourseRun::exec(m_writer, QStringLiteral("BEGIN"), error);
    bool all = true;
    for (const Row &row : database)
        all = insert(row) && all;
    CourseRun::exec(m_writer, QStringLiteral("COMMIT"), error);
    return all;
}

bool Engine::loadText(const QString &inserts)
{
    clear();
    QString error;
    if (CourseRun::exec(m_writer, inserts, error))
        return true;
    m_error = error;
    return false;
}

Database Engine::rows()
{
    return readRows(m_writer, m_schema);
}

Engine::Outcome Engine::run(const QString &sql)
{
    Outcome outcome;
    RecordSet records;
    records.bindConnection(m_reader.get());
    if (!records.open(sql))
        return outcome;
    outcome.ok = true;
    outcome.fieldCount = records.fieldCount();
    outcome.recordCount = records.recordCount();
    outcome.columnNames = records.fieldNames();
    // The check's reading of a result: each cell as the grid shows it.
    ExerciseRules::Result &r = outcome.shown;
    r.columns = outcome.fieldCount;
    for (int row = 0; row < outcome.recordCount; ++row) {
        QStringList cells;
        for (int field = 0; field < r.columns; ++field)
            cells.append(records.isNull(row, field) ? QString()
                                                    : ExerciseRules::displayedValue(records.fieldType(field),
                                                                                    records.textAt(row, field), false));
        r.rows.append(cells);
    }
    records.close();
    return outcome;
}

bool Engine::same(const Outcome &mine, const Outcome &answer, const ExerciseRules::AnswerReading &reading)
{
    if (mine.fieldCount != answer.fieldCount || mine.recordCount != answer.recordCount)
        return false;
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(reading, answer.columnNames, sortColumns))
        sortColumns.clear();
    return ExerciseRules::resultDifference(mine.shown, answer.shown, reading.ordered, sortColumns).same();
}

} // namespace Suites
