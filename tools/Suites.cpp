// SPDX-License-Identifier: GPL-3.0-or-later
// Building the suites: for each checked exercise, the variants of its
// answer that the practice file cannot tell apart, random databases that
// keep every constraint of the practice tables, and the fewest of them
// (shrunk row by row) that tell every such variant apart.
#include "Suites.h"
#include "Catalogue.h"
#include "components/sql/SqlTokens.h"
#include "exercises/rules/ExerciseAttempt.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Suites {

namespace {

// A variant counts as caught for the cover once this many candidates tell
// it apart: more would only cost time.
constexpr int enoughKills = 3;

std::uint64_t fnv1a(const QString &text)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

void appendOnce(QList<Value> &values, const Value &v)
{
    if (!values.contains(v))
        values.append(v);
}

// The values a generated database draws from: each column's own values in
// the practice file, and per kind of column the answer's constants with
// their neighbours (±1, the day before and after).
struct Pools
{
    QList<QList<QList<Value>>> practice; // [table][column]
    QList<Value> numbers;
    QList<Value> dates;
    QList<Value> texts;

    Pools(const Schema &schema, const Database &practiceRows, const QString &answer)
    {
        for (const Table &t : schema.tables)
            practice.append(QList<QList<Value>>(t.columns.size()));
        for (const Row &row : practiceRows) {
            for (int c = 0; c < row.values.size(); ++c) {
                if (!row.values.at(c).isNull())
                    appendOnce(practice[row.table][c], row.values.at(c));
            }
        }
        texts.append(Value::ofText(QString()));
        const SqlTokens tokens(answer, SqlDialect::Sqlite);
        for (int i = 0; i < tokens.size(); ++i) {
            const SqlTokens::Token &t = tokens.at(i);
            if (t.kind == SqlTokens::Kind::Number) {
                bool isInteger = false;
                const qint64 n = t.text.toLongLong(&isInteger);
                bool isReal = false;
                const double r = t.text.toDouble(&isReal);
                for (const int d : {0, -1, 1}) {
                    if (isInteger)
                        appendOnce(numbers, Value::ofInteger(n + d));
                    else if (isReal)
                        appendOnce(numbers, Value::ofReal(r + d));
                }
                continue;
            }
            if (t.kind != SqlTokens::Kind::String)
                continue;
            const QDate date = QDate::fromString(t.name, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid()) {
                for (const int d : {0, -1, 1})
                    appendOnce(dates, Value::ofText(date.addDays(d).toString(QStringLiteral("yyyy-MM-dd"))));
                continue;
            }
            if (tokens.at(i - 1).word == QLatin1String("LIKE")) {
                // Texts the pattern matches or just misses.
                QString core = t.name;
                core.remove(QLatin1Char('%'));
                core.replace(QLatin1Char('_'), QStringLiteral("甲"));
                QString filled = t.name;
                filled.replace(QLatin1Char('%'), QStringLiteral("甲"));
                filled.replace(QLatin1Char('_'), QStringLiteral("乙"));
                for (const QString &s : {core, filled, QStringLiteral("甲") + core, core + QStringLiteral("甲"),
                                         QStringLiteral("甲") + filled})
                    appendOnce(texts, Value::ofText(s));
                continue;
            }
            appendOnce(texts, Value::ofText(t.name));
            if (!t.name.isEmpty()) {
                // The texts just before and just after it in order.
                for (const int d : {-1, 1}) {
                    QString near = t.name;
                    near[near.size() - 1] = QChar(near.at(near.size() - 1).unicode() + d);
                    appendOnce(texts, Value::ofText(near));
                }
                // And a shorter and a longer one, which come before and after
                // it under every collation (a server orders Chinese by its
                // own rules, not by code point).
                if (t.name.size() > 1)
                    appendOnce(texts, Value::ofText(t.name.left(t.name.size() - 1)));
                appendOnce(texts, Value::ofText(t.name + QStringLiteral("甲")));
            }
        }
    }

    const QList<Value> &constants(Column::Class c) const
    {
        static const QList<Value> none;
        switch (c) {
        case Column::Class::Number:
            return numbers;
        case Column::Class::Date:
            return dates;
        case Column::Class::Text:
            return texts;
        case Column::Class::Flag:
            return none;
        }
        return none;
    }
};

// True when the value fits the column as a SQL Server declares it too
// (decimal(6,2), nvarchar(20), int, bit): SQLite stores 15001 in a
// NUMERIC(6,2) column and a long text in a VARCHAR(2), the server refuses
// them, and a suite database the server cannot hold judges nothing there.
bool fitsDeclaredType(const Column &col, const Value &v)
{
    if (v.isNull())
        return true;
    const QString type = col.type.toUpper();
    const qsizetype open = type.indexOf(QLatin1Char('('));
    QStringList sizes;
    if (open >= 0)
        sizes = type.mid(open + 1).section(QLatin1Char(')'), 0, 0).split(QLatin1Char(','));
    const bool number = v.kind == Value::Kind::Integer || v.kind == Value::Kind::Real;
    const double asReal = v.kind == Value::Kind::Integer ? double(v.integer) : v.real;
    const QString &word = col.typeWord;
    if (word == QLatin1String("NUMERIC") || word == QLatin1String("DECIMAL")) {
        if (!number)
            return false;
        const int precision = sizes.value(0).trimmed().toInt();
        const int scale = sizes.value(1).trimmed().toInt();
        if (precision <= 0)
            return true;
        const double scaled = asReal * std::pow(10.0, scale);
        return std::fabs(asReal) < std::pow(10.0, precision - scale) && std::fabs(scaled - std::round(scaled)) < 1e-6;
    }
    if (word.endsWith(QLatin1String("CHAR"))) {
        const int length = sizes.value(0).trimmed().toInt();
        return length <= 0 || v.kind != Value::Kind::Text || v.text.size() <= length;
    }
    if (word == QLatin1String("INTEGER") || word == QLatin1String("INT"))
        return v.kind == Value::Kind::Integer && v.integer >= -2147483648LL && v.integer <= 2147483647LL;
    if (word == QLatin1String("BIT"))
        return v.kind == Value::Kind::Integer && (v.integer == 0 || v.integer == 1);
    if (col.valueClass == Column::Class::Number)
        return number;
    return true;
}

const Value &pick(Random &random, const QList<Value> &values)
{
    return values.at(random.below(int(values.size())));
}

// One random database, stored in the engine: rows that break a constraint
// are refused there and left out.
void generate(Engine &engine, Random &random, const Pools &pools, const QList<bool> &filled, int maxRows)
{
    const Schema &schema = engine.schema();
    engine.clear();
    QList<QList<Row>> stored(schema.tables.size());
    QList<Value> rowKeys; // every row id stored so far, for columns that name a row elsewhere
    for (int t = 0; t < schema.tables.size(); ++t) {
        if (!filled.at(t))
            continue;
        const Table &table = schema.tables.at(t);
        const int count = random.below(maxRows + 1);
        for (int n = 0; n < count; ++n) {
            Row row;
            row.table = t;
            const bool repeat = !stored.at(t).isEmpty() && random.chance(20);
            const Row &previous = repeat ? stored.at(t).at(random.below(int(stored.at(t).size()))) : row;
            for (int c = 0; c < table.columns.size(); ++c) {
                const Column &col = table.columns.at(c);
                const QList<Value> &own = pools.practice.at(t).at(c);
                const QList<Value> &constants = pools.constants(col.valueClass);
                Value v;
                if (repeat && !col.rowKey) {
                    v = previous.values.at(c);
                } else if (col.parentTable >= 0) {
                    const QList<Row> &parents = stored.at(col.parentTable);
                    if (!parents.isEmpty() && random.chance(80))
                        v = parents.at(random.below(int(parents.size()))).values.at(col.parentColumn);
                    else if (!col.notNull && random.chance(50))
                        v = Value::null();
                    else if (!own.isEmpty())
                        v = pick(random, own);
                } else if (col.rowKey) {
                    // Mostly small ids, so rows of other tables find them;
                    // sometimes the answer's numbers and their neighbours.
                    const Value &constant = constants.isEmpty() ? v : pick(random, constants);
                    if (constant.kind == Value::Kind::Integer && random.chance(30))
                        v = constant;
                    else
                        v = Value::ofInteger(1 + random.below(maxRows + 4));
                } else if (!col.notNull && random.chance(15)) {
                    v = Value::null();
                } else if (col.typeWord == QLatin1String("INTEGER") && !rowKeys.isEmpty() && random.chance(25)) {
                    v = pick(random, rowKeys);
                } else if (!constants.isEmpty() && random.chance(35)) {
                    v = pick(random, constants);
                } else if (!own.isEmpty()) {
                    v = pick(random, own);
                } else if (!constants.isEmpty()) {
                    v = pick(random, constants);
                } else if (col.valueClass == Column::Class::Text) {
                    v = Value::ofText(QStringLiteral("甲"));
                } else {
                    v = Value::ofInteger(random.below(3));
                }
                row.values.append(v);
            }
            bool fits = true;
            for (int c = 0; c < table.columns.size() && fits; ++c)
                fits = fitsDeclaredType(table.columns.at(c), row.values.at(c));
            if (!fits || !engine.insert(row))
                continue;
            stored[t].append(row);
            for (int c = 0; c < table.columns.size(); ++c) {
                if (table.columns.at(c).rowKey)
                    appendOnce(rowKeys, row.values.at(c));
            }
        }
    }
}

int rowCount(const Database &db)
{
    return int(db.size());
}

// The tables a database for the answer fills: those it reads and the
// tables they refer to.
QList<bool> tablesToFill(const Schema &schema, const QString &answer)
{
    QList<bool> filled(schema.tables.size(), false);
    for (const QString &name : ExerciseRules::tablesRead(answer, SqlDialect::Sqlite)) {
        const int t = schema.indexOf(name);
        if (t >= 0)
            filled[t] = true;
    }
    for (qsizetype t = schema.tables.size() - 1; t >= 0; --t) {
        if (!filled.at(t))
            continue;
        for (const Column &c : schema.tables.at(t).columns) {
            if (c.parentTable >= 0)
                filled[c.parentTable] = true;
        }
    }
    return filled;
}

class ExerciseBuild
{
public:
    ExerciseBuild(Engine &engine, const Database &practice, const Limits &limits, Exercise &exercise)
        : m_engine(engine)
        , m_practice(practice)
        , m_limits(limits)
        , m_ex(exercise)
        , m_reading(ExerciseRules::readAnswer(exercise.answer, SqlDialect::Sqlite))
    {
    }

    bool run(QStringList &errors)
    {
        m_engine.load(m_practice);
        const Engine::Outcome onPractice = m_engine.run(m_ex.answer);
        if (!onPractice.ok) {
            errors.append(QStringLiteral("第 %1 题的答案在练习库上出错：%2").arg(m_ex.id).arg(m_engine.lastError()));
            return false;
        }
        for (const Mutant &m : mutants(m_ex.answer, SqlDialect::Sqlite, m_engine.schema())) {
            const Engine::Outcome o = m_engine.run(m.text);
            if (!o.ok)
                continue; // does not run on SQLite
            Exercise::Variant v;
            v.mutant = m;
            v.byPractice = !Engine::same(o, onPractice, m_reading);
            v.toldApart = v.byPractice;
            m_ex.variants.append(v);
        }
        QList<int> open;
        for (int i = 0; i < m_ex.variants.size(); ++i) {
            if (!m_ex.variants.at(i).byPractice)
                open.append(i);
        }
        if (!open.isEmpty())
            search(open, errors);
        return true;
    }

private:
    struct Candidate
    {
        Database rows;
        QList<int> kills;
    };

    // On the database loaded now.
    bool killsAll(const QList<int> &variants)
    {
        const Engine::Outcome answer = m_engine.run(m_ex.answer);
        if (!answer.ok)
            return false;
        for (const int v : variants) {
            const Engine::Outcome o = m_engine.run(m_ex.variants.at(v).mutant.text);
            if (!o.ok || Engine::same(o, answer, m_reading))
                return false;
        }
        return true;
    }

    // Rows go one at a time (with the rows that refer to them) while the
    // database still tells the same variants apart.
    Database shrink(Database db, const QList<int> &variants)
    {
        bool changed = true;
        while (changed) {
            changed = false;
            for (qsizetype r = db.size() - 1; r >= 0; --r) {
                if (r >= db.size())
                    continue;
                Database trial = db;
                trial.removeAt(r);
                m_engine.load(trial); // rows that referred to the one gone are refused
                if (killsAll(variants)) {
                    db = m_engine.rows();
                    changed = true;
                }
            }
            // A reference that may be NULL is let go, so the row it names
            // can go too.
            const Schema &schema = m_engine.schema();
            for (qsizetype r = 0; r < db.size(); ++r) {
                const QList<Column> &columns = schema.tables.at(db.at(r).table).columns;
                for (int c = 0; c < columns.size(); ++c) {
                    if (columns.at(c).parentTable < 0 || columns.at(c).notNull || db.at(r).values.at(c).isNull())
                        continue;
                    Database trial = db;
                    trial[r].values[c] = Value::null();
                    if (m_engine.load(trial) && killsAll(variants)) {
                        db = trial;
                        changed = true;
                    }
                }
            }
        }
        return db;
    }

    void search(const QList<int> &open, QStringList &errors)
    {
        Random random(m_limits.seed ^ fnv1a(m_ex.answer));
        const Pools pools(m_engine.schema(), m_practice, m_ex.answer);
        const QList<bool> filled = tablesToFill(m_engine.schema(), m_ex.answer);
        QHash<int, int> killCount;
        QList<Candidate> candidates;
        for (int c = 0; c < m_limits.maxCandidates; ++c) {
            bool enough = true;
            for (const int v : open)
                enough = enough && killCount.value(v) >= enoughKills;
            if (enough)
                break;
            ++m_ex.candidates;
            generate(m_engine, random, pools, filled, m_limits.maxRows);
            const Engine::Outcome answer = m_engine.run(m_ex.answer);
            if (!answer.ok)
                continue;
            Candidate candidate;
            for (const int v : open) {
                if (killCount.value(v) >= enoughKills)
                    continue;
                const Engine::Outcome o = m_engine.run(m_ex.variants.at(v).mutant.text);
                if (o.ok && !Engine::same(o, answer, m_reading)) {
                    candidate.kills.append(v);
                    ++killCount[v];
                }
            }
            if (candidate.kills.isEmpty())
                continue;
            candidate.rows = m_engine.rows();
            candidates.append(candidate);
        }

        // The fewest databases (greedy), fewer rows first among equals.
        QSet<int> uncovered;
        for (const int v : open) {
            if (killCount.value(v) > 0) {
                uncovered.insert(v);
                m_ex.variants[v].toldApart = true;
            }
        }
        while (!uncovered.isEmpty() && m_ex.suite.size() < m_limits.maxDatabases) {
            int best = -1;
            int bestCount = 0;
            for (int c = 0; c < candidates.size(); ++c) {
                int count = 0;
                for (const int v : candidates.at(c).kills)
                    count += uncovered.contains(v) ? 1 : 0;
                if (count > bestCount
                    || (count == bestCount && count > 0
                        && rowCount(candidates.at(c).rows) < rowCount(candidates.at(best).rows))) {
                    best = c;
                    bestCount = count;
                }
            }
            if (best < 0)
                break;
            QList<int> assigned;
            for (const int v : candidates.at(best).kills) {
                if (uncovered.remove(v))
                    assigned.append(v);
            }
            m_ex.suite.append(shrink(candidates.at(best).rows, assigned));
        }

        // What the suite as kept tells apart; each database as written
        // must store the same rows again.
        for (const Database &db : m_ex.suite) {
            if (!m_engine.loadText(insertText(m_engine.schema(), db)) || m_engine.rows() != db)
                errors.append(QStringLiteral("第 %1 题的检验数据写出后读回不同").arg(m_ex.id));
            m_engine.load(db);
            const Engine::Outcome answer = m_engine.run(m_ex.answer);
            for (const int v : open) {
                const Engine::Outcome o = m_engine.run(m_ex.variants.at(v).mutant.text);
                if (o.ok && !Engine::same(o, answer, m_reading))
                    m_ex.variants[v].bySuite = true;
            }
        }
    }

    Engine &m_engine;
    const Database &m_practice;
    const Limits &m_limits;
    Exercise &m_ex;
    ExerciseRules::AnswerReading m_reading;
};

// T-SQL variants share their twin's flag: the same change at the same
// place of the same text.
void serverVariants(Exercise &ex, const Schema &schema)
{
    QHash<QString, bool> byKey;
    for (const Exercise::Variant &v : ex.variants)
        byKey.insert(v.mutant.op + QLatin1Char('|') + v.mutant.key, v.toldApart);
    for (const Mutant &m : mutants(ex.serverAnswer, SqlDialect::Tsql, schema)) {
        ex.serverVariants.append(m);
        ex.serverToldApart.append(byKey.value(m.op + QLatin1Char('|') + m.key, false));
    }
}

QString escaped(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

} // namespace

QList<Exercise> build(const QList<Course::Directory> &course, sqlite3 *practice, const Schema &schema,
                      const Limits &limits, QStringList &errors)
{
    QList<Exercise> exercises;
    QHash<QString, int> serverIds;
    for (const Catalogue::Row &r : Catalogue::build(course, true)) {
        if (r.example)
            serverIds.insert(r.name, r.id);
    }
    Engine engine(schema);
    if (!engine.ok()) {
        errors.append(QStringLiteral("无法建立检验用的数据库：%1").arg(engine.error()));
        return exercises;
    }
    const Database practiceRows = readRows(practice, schema);
    for (const Catalogue::Row &r : Catalogue::build(course, false)) {
        if (!r.example || !r.example->checkable())
            continue;
        Exercise ex;
        ex.id = r.id;
        ex.serverId = r.example->inServer() ? serverIds.value(r.name) : 0;
        ex.name = r.name;
        ex.answer = r.example->answer;
        ex.serverAnswer = r.example->serverAnswer();
        ex.unsuitable = unsuitable(ex.answer, SqlDialect::Sqlite, schema);
        if (ex.unsuitable.isEmpty()) {
            ExerciseBuild(engine, practiceRows, limits, ex).run(errors);
            if (ex.serverId > 0)
                serverVariants(ex, schema);
        }
        exercises.append(ex);
    }
    return exercises;
}

QString suiteFileName(int id)
{
    return QStringLiteral("%1.sql").arg(id, 3, 10, QLatin1Char('0'));
}

QString suiteText(const Schema &schema, const Exercise &exercise)
{
    QString text = QStringLiteral("-- 第 %1 题的检验数据：由 qorvex_makesuites 生成，请勿手改。\n").arg(exercise.id);
    for (int i = 0; i < exercise.suite.size(); ++i)
        text += QStringLiteral("-- 数据库 %1\n").arg(i + 1) + insertText(schema, exercise.suite.at(i));
    return text;
}

QString mutantsText(const QList<Exercise> &exercises)
{
    QString text;
    for (const Exercise &ex : exercises) {
        for (const Exercise::Variant &v : ex.variants)
            text += QStringLiteral("%1\tsqlite\t%2\t%3\t%4\n")
                        .arg(ex.id)
                        .arg(v.mutant.op)
                        .arg(v.toldApart ? 1 : 0)
                        .arg(escaped(v.mutant.text));
        for (int i = 0; i < ex.serverVariants.size(); ++i)
            text += QStringLiteral("%1\ttsql\t%2\t%3\t%4\n")
                        .arg(ex.serverId)
                        .arg(ex.serverVariants.at(i).op)
                        .arg(ex.serverToldApart.at(i) ? 1 : 0)
                        .arg(escaped(ex.serverVariants.at(i).text));
    }
    return text;
}

} // namespace Suites

namespace Suites {

namespace {

struct Figures
{
    int withSuite = 0;
    int databases = 0;
    int rows = 0;
    int variants = 0;
    int toldApart = 0;
    int byPracticeOnly = 0; // told apart, but the practice file gives the answer's result
    int acceptedWithSuite = 0;
};

Figures figuresOf(const QList<Exercise> &exercises)
{
    Figures f;
    for (const Exercise &ex : exercises) {
        if (!ex.suite.isEmpty())
            ++f.withSuite;
        f.databases += int(ex.suite.size());
        for (const Database &db : ex.suite)
            f.rows += int(db.size());
        for (const Exercise::Variant &v : ex.variants) {
            ++f.variants;
            if (!v.toldApart)
                continue;
            ++f.toldApart;
            if (!v.byPractice) {
                ++f.byPracticeOnly;
                if (!v.bySuite)
                    ++f.acceptedWithSuite;
            }
        }
    }
    return f;
}

} // namespace

QString readmeText(const QList<Exercise> &exercises, const Limits &limits)
{
    const Figures f = figuresOf(exercises);
    QString text =
        QStringLiteral(
            "# 检验数据\n"
            "\n"
            "这个文件夹由 `qorvex_makesuites` 生成（`cmake --build build --target qorvex_update_suites`），请勿手改；\n"
            "测试 `content_test_suites` 检查它与课程的当前生成结果逐字节相同。\n"
            "\n"
            "判定练习时，学员的结果先在练习库上与参考答案比较；有检验数据的练习，再在这里的每个小数据库上比较，\n"
            "都相同才算“练习完成！”。这些数据库专门用来区分答案和只改了一处的常见错误（比较符、边界常量、\n"
            "AND/OR、少了一个条件、NOT、连接的种类、DISTINCT、COUNT(列)、聚合函数、UNION ALL、LIKE 的模式、\n"
            "换成同类型的另一列……），这些错误在练习库上恰好与答案结果相同。\n"
            "\n"
            "## 文件\n"
            "\n"
            "- `schema.sql`：六张练习表的 CREATE TABLE（与练习库相同，不含数据），按外键的先后排列。\n"
            "- `<编号>.sql`（三位数字，如 `014.sql`）：一道练习的检验数据。`-- 数据库 n` 开始一个数据库，\n"
            "  每个数据库都从六张空表开始，下面每行一条 INSERT（被引用的行在前）；没有 INSERT 的表是空表。\n"
            "  在 SQLite 上先执行 `schema.sql`、打开 `PRAGMA foreign_keys = ON` 即可载入；每个主键、UNIQUE、\n"
            "  NOT NULL 和外键都成立，所以在这些约束下与答案等价的写法不会被判错。\n"
            "- 练习库已经能区分它的每个常见错误的练习没有文件。\n"
            "- `mutants.tsv`：变体集，每行一个：编号、方言（sqlite 或 tsql）、改法、能否区分（1/0）、语句\n"
            "  （TAB、换行、反斜杠写成 `\\t`、`\\n`、`\\\\`）。sqlite 行的“能否区分”指练习库或某个候选数据库\n"
            "  给出与答案不同的结果；tsql 行是同样的改法用在 T-SQL 答案上（编号是 SQL Server 目录里的编号），\n"
            "  在同一处做同样改动的 SQLite 变体能区分时记 1，否则（包括没有这样的变体）记 0。\n"
            "\n"
            "## 怎样生成\n"
            "\n"
            "每道练习：用程序自己的词法读出答案的词，逐处改一处得到变体（在 SQLite 上不能运行的丢掉）；\n"
            "在练习库上已经能区分的变体不需要检验数据。其余变体用固定种子（splitmix64）生成的候选数据库区分：\n"
            "每张答案读到的表（以及它们引用的表）0 到 %1 行，值取自练习库这一列的值、答案里的常量和它们的\n"
            "邻居（±1、前一天和后一天、空字符串、LIKE 模式恰好匹配和恰好不匹配的文字），可空的列约 15% 为 NULL，\n"
            "行和值会重复，有的行连接不到任何行；违反约束的行由 SQLite 拒绝后丢掉。比较用判定练习的同一规则\n"
            "（网格显示的值，多重集，答案有 ORDER BY 时比较顺序）。最多 %2 个候选数据库；贪心地选出最少的\n"
            "数据库（每道练习最多 %3 个）覆盖所有能区分的变体，再逐行删去不需要的行。\n"
            "\n"
            "## 不做检验数据的练习\n"
            "\n")
            .arg(limits.maxRows)
            .arg(limits.maxCandidates)
            .arg(limits.maxDatabases);
    for (const Exercise &ex : exercises) {
        if (!ex.unsuitable.isEmpty())
            text += QStringLiteral("- 第 %1 题（%2）：%3\n").arg(ex.id).arg(ex.name, ex.unsuitable);
    }
    text += QStringLiteral("\n## 不需要检验数据的练习\n\n");
    QStringList none;
    for (const Exercise &ex : exercises) {
        if (ex.unsuitable.isEmpty() && ex.suite.isEmpty())
            none.append(QString::number(ex.id));
    }
    text += (none.isEmpty() ? QStringLiteral("（无）") : none.join(QStringLiteral("、")))
        + QStringLiteral("\n\n## 数字\n\n");
    text += QStringLiteral("- 有检验数据的练习 %1 道，数据库 %2 个，共 %3 行。\n")
                .arg(f.withSuite)
                .arg(f.databases)
                .arg(f.rows);
    text += QStringLiteral(
                "- SQLite 变体 %1 个，能区分 %2 个；其中练习库给出答案结果的 %3 个，加上检验数据后仍被接受的 %4 个。\n")
                .arg(f.variants)
                .arg(f.toldApart)
                .arg(f.byPracticeOnly)
                .arg(f.acceptedWithSuite);
    return text;
}

QList<std::pair<QString, QByteArray>> files(const Schema &schema, const QList<Exercise> &exercises,
                                            const Limits &limits)
{
    QList<std::pair<QString, QByteArray>> out;
    out.append({QStringLiteral("README.md"), readmeText(exercises, limits).toUtf8()});
    out.append({QStringLiteral("schema.sql"), schemaText(schema).toUtf8()});
    out.append({QStringLiteral("mutants.tsv"), mutantsText(exercises).toUtf8()});
    for (const Exercise &ex : exercises) {
        if (!ex.suite.isEmpty())
            out.append({suiteFileName(ex.id), suiteText(schema, ex).toUtf8()});
    }
    return out;
}

QList<Rewrite> readRewrites(const QString &text, QStringList &errors)
{
    QList<Rewrite> rewrites;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        bool ok = false;
        Rewrite r;
        r.id = parts.value(0).toInt(&ok);
        if (parts.size() != 3 || !ok) {
            errors.append(QStringLiteral("第 %1 行不是“编号<TAB>方言<TAB>语句”").arg(i + 1));
            continue;
        }
        r.dialect = parts.at(1);
        QString query;
        const QString &raw = parts.at(2);
        for (int k = 0; k < raw.size(); ++k) {
            if (raw.at(k) != QLatin1Char('\\') || k + 1 >= raw.size()) {
                query += raw.at(k);
                continue;
            }
            const QChar next = raw.at(++k);
            query += next == QLatin1Char('t') ? QChar('\t') : next == QLatin1Char('n') ? QChar('\n') : next;
        }
        r.text = query;
        rewrites.append(r);
    }
    return rewrites;
}

bool agrees(Engine &engine, const QString &query, const QString &answer)
{
    const Engine::Outcome a = engine.run(answer);
    const Engine::Outcome mine = engine.run(query);
    return a.ok && mine.ok && Engine::same(mine, a, ExerciseRules::readAnswer(answer, SqlDialect::Sqlite));
}

QStringList refusedRewrites(Engine &engine, const Database &practice, const QList<Rewrite> &rewrites,
                            const QHash<int, QString> &answers, const QHash<int, QList<Database>> &suites)
{
    QStringList refused;
    for (const Rewrite &r : rewrites) {
        if (r.dialect != QLatin1String("sqlite"))
            continue;
        const QString answer = answers.value(r.id);
        if (answer.isEmpty()) {
            refused.append(QStringLiteral("第 %1 题：没有答案：%2").arg(r.id).arg(r.text));
            continue;
        }
        engine.load(practice);
        if (!agrees(engine, r.text, answer)) {
            refused.append(QStringLiteral("第 %1 题：练习库上不同：%2").arg(r.id).arg(r.text));
            continue;
        }
        const QList<Database> suite = suites.value(r.id);
        for (int i = 0; i < suite.size(); ++i) {
            engine.load(suite.at(i));
            if (!agrees(engine, r.text, answer)) {
                refused.append(QStringLiteral("第 %1 题：检验数据库 %2 上不同：%3").arg(r.id).arg(i + 1).arg(r.text));
                break;
            }
        }
    }
    return refused;
}

} // namespace Suites
