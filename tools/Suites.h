// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CourseSource.h"
#include "components/sql/SqlLexer.h"
#include "exercises/rules/ExerciseRules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class DatabaseConnection;

/// The test suites of the checked exercises: small databases of the
/// practice tables, kept because each tells the reference answer apart from
/// a usual one-change mistake that gives the answer's result on the
/// practice file. Built from a fixed seed, so every build writes the same
/// files (data/suites/).
namespace Suites {

/// A cell as SQLite stores it.
struct Value
{
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QString text;

    static Value null() { return {}; }
    static Value ofInteger(qint64 v) { return {Kind::Integer, v, 0, {}}; }
    static Value ofReal(double v) { return {Kind::Real, 0, v, {}}; }
    static Value ofText(const QString &v) { return {Kind::Text, 0, 0, v}; }
    bool isNull() const { return kind == Kind::Null; }
    /// The SQL literal that stores this value again: 12, 1.8, 'it''s', NULL.
    QString literal() const;
    friend bool operator==(const Value &a, const Value &b);
};

struct Column
{
    QString name;
    QString type;     ///< the declared type as written
    QString typeWord; ///< its first word upper-cased (MONEY, VARCHAR, ...), what "same type" means
    bool notNull = false;
    bool rowKey = false;  ///< an INTEGER PRIMARY KEY
    int parentTable = -1; ///< index of the table its foreign key names, or -1
    int parentColumn = -1;
    enum class Class { Number, Date, Text, Flag };
    Class valueClass = Class::Number;
};

struct Table
{
    QString name;
    QString createSql;
    QList<Column> columns;
};

/// The practice tables (every table of the practice file but the program's
/// own), parents before children.
struct Schema
{
    QList<Table> tables;
    int indexOf(const QString &name) const; ///< by name, any case; -1 when absent
};

struct Row
{
    int table = 0;
    QList<Value> values;
    friend bool operator==(const Row &a, const Row &b) { return a.table == b.table && a.values == b.values; }
};
/// A database: rows of the practice tables, parents before children.
using Database = QList<Row>;

/// Reads the practice tables and their rows from a database that holds them.
bool readSchema(sqlite3 *db, Schema &schema, QStringList &errors);
Database readRows(sqlite3 *db, const Schema &schema);

/// The INSERT statements of a database, one line each, parents first.
QString insertText(const Schema &schema, const Database &database);
/// data/suites/schema.sql.
QString schemaText(const Schema &schema);
/// A suite file's databases as written (the "-- 数据库 n" sections).
QList<QString> databaseTexts(const QString &suiteText);

/// A one-change variant of an answer.
struct Mutant
{
    QString op;   ///< the kind of change: comparison, constant, and-or, ...
    QString key;  ///< the change by its texts and occurrence: twins in the two dialects share it
    QString text; ///< the whole changed query
};

/// Every one-change variant of the query, each once, none equal to it.
QList<Mutant> mutants(const QString &query, SqlDialect dialect, const Schema &schema);

/// Why an answer gets no suite, or empty when it can have one: it reads the
/// clock, the catalogue, or a table that is not a practice table.
QString unsuitable(const QString &answer, SqlDialect dialect, const Schema &schema);

/// A deterministic generator (splitmix64): the same numbers on every system.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next();
    /// 0 .. bound-1
    int below(int bound);
    /// True with the chance percent/100.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

/// Runs queries on one database of the practice tables at a time, in
/// memory, with foreign keys enforced, and compares results by the rule the
/// check uses (ExerciseRules on the texts the grid shows).
class Engine
{
public:
    explicit Engine(const Schema &schema);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    /// The reader's last error (a query that failed).
    QString lastError() const;
    const Schema &schema() const { return m_schema; }

    /// Empties every table.
    void clear();
    /// One row; false (nothing stored) when it breaks a constraint.
    bool insert(const Row &row);
    /// Empties the tables and stores the database; false when a row is refused.
    bool load(const Database &database);
    /// Empties the tables and runs the INSERTs of a suite file's database;
    /// false with error() when one fails.
    bool loadText(const QString &inserts);
    /// The rows stored now, parents first, as SQLite keeps them.
    Database rows();

    /// A query's result as the check reads it.
    struct Outcome
    {
        bool ok = false;
        ExerciseRules::Result shown;
        QStringList columnNames;
        int fieldCount = 0;
        int recordCount = 0;
    };
    Outcome run(const QString &sql);

    /// What the check says of mine against the answer (already run).
    static bool same(const Outcome &mine, const Outcome &answer, const ExerciseRules::AnswerReading &reading);

private:
    Schema m_schema;
    bool m_ok = false;
    QString m_error;
    sqlite3 *m_writer = nullptr;
    QList<sqlite3_stmt *> m_inserts;
    std::unique_ptr<DatabaseConnection> m_reader;
};

/// One exercise's suite and how it was made.
struct Exercise
{
    int id = 0;       ///< 编号 in the local catalogue
    int serverId = 0; ///< 编号 in the SQL Server catalogue, 0 when not there
    QString name;
    QString answer;
    QString serverAnswer;
    QString unsuitable; ///< why it has no suite, empty when it has one
    struct Variant
    {
        Mutant mutant;
        bool byPractice = false; ///< told apart on the practice file
        bool toldApart = false;  ///< on the practice file or a candidate
        bool bySuite = false;    ///< by a database of the suite
    };
    QList<Variant> variants; ///< those that run on SQLite
    QList<Mutant> serverVariants;
    QList<bool> serverToldApart;
    QList<Database> suite;
    int candidates = 0;
};

struct Limits
{
    int maxDatabases = 5;
    int maxRows = 12;
    int maxCandidates = 200;
    std::uint64_t seed = 0x51c0ffee2020ull;
};

/// The checked exercises of the course in catalogue order, each with its suite.
QList<Exercise> build(const QList<Course::Directory> &course, sqlite3 *practice, const Schema &schema,
                      const Limits &limits, QStringList &errors);

/// The text of data/suites/<id>.sql.
QString suiteText(const Schema &schema, const Exercise &exercise);
/// data/suites/mutants.tsv.
QString mutantsText(const QList<Exercise> &exercises);
/// data/suites/README.md.
QString readmeText(const QList<Exercise> &exercises, const Limits &limits);
/// The file name of an exercise's suite: 014.sql.
QString suiteFileName(int id);

/// Every file of data/suites/, by name.
QList<std::pair<QString, QByteArray>> files(const Schema &schema, const QList<Exercise> &exercises,
                                            const Limits &limits);

/// An equivalent rewrite of an answer (tests/fixtures/suite_equivalents.tsv).
struct Rewrite
{
    int id = 0;
    QString dialect;
    QString text;
};
/// The rows of an equivalents file: 编号, dialect and the query, TAB between,
/// \t \n \\ escaped in the query; lines starting with # and blank lines skipped.
QList<Rewrite> readRewrites(const QString &text, QStringList &errors);
/// The rewrites of the SQLite answers that some database of the practice
/// file and the exercise's suite tells apart from the answer, each as
/// "第 n 题：reason: text". suites holds each exercise's databases by 编号.
QStringList refusedRewrites(Engine &engine, const Database &practice, const QList<Rewrite> &rewrites,
                            const QHash<int, QString> &answers, const QHash<int, QList<Database>> &suites);
/// Whether the query gives the answer's result on the database loaded now.
/// answerOk is false when the answer itself fails there.
bool agrees(Engine &engine, const QString &query, const QString &answer);

/// Builds the practice tables of the practice file from its SQL files.
sqlite3 *practiceDatabase(const QStringList &sqlFiles, QStringList &errors);

} // namespace Suites
