// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"
#include "exercises/rules/ExerciseRules.h"
#include "exercises/rules/ExerciseSuite.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class DatabaseConnection;

/// The smallest counterexample: a few real rows of the practice tables on
/// which the learner's query and the reference answer already give
/// different results, found without a solver. The tables the two queries
/// read are copied into a SQLite database in memory (the learner's file is
/// attached read-only and never written); then chunks of rows are deleted
/// while the two results still differ, a deleted row taking the rows that
/// refer to it by a foreign key, down to single rows. The two results are
/// compared by the verdict's own rule (ExerciseRules over the texts the
/// grid shows), so a counterexample never rests on a difference the
/// verdict ignores. When the learner's query fails as it runs on the rows
/// the search starts from (rows of another database that caught it) while
/// the answer runs there, the search keeps that instead: the fewest rows on
/// which the learner's query still fails and the answer runs. No widgets:
/// runs on any thread on a connection of its own.
namespace Counterexample {

struct Input
{
    /// The learner's query and the reference answer, both single queries.
    QString mine;
    QString answer;
    /// Milliseconds of work at most; the search then stops and reports the
    /// rows it has got to.
    int budgetMs = 2000;
    /// Checked between tries and by the connection's progress handler:
    /// set, the search stops as soon as it can (the window's Esc).
    const std::atomic<bool> *cancel = nullptr;
    /// Called on the searching thread after each try: the rows left and
    /// the tries made so far.
    std::function<void(int rows, int tries)> progress;
    /// SQL Server: called often while the search runs on the calling
    /// thread, also in the middle of a statement (a RunWatcher serves the
    /// window here); true stops the search as the cancel flag does.
    std::function<bool()> watch;
    /// SQL Server: the rows to start from instead of the practice tables'
    /// (a database of the exercise's suite the verdict found the difference
    /// on); null for the practice tables. The local search reads the file
    /// it is given instead.
    const ExerciseSuite::Database *start = nullptr;
};

/// One table the two queries read, with the rows chosen from it.
struct Table
{
    QString name;
    QStringList columns;
    /// The rows as the grid shows them, a NULL as a null QString.
    QList<QStringList> rows;
    /// Each row's key in the practice file (its rowid).
    QList<qint64> keys;
};

/// SQL Server: where one table's chosen rows come from, enough to copy them
/// again: the table (schema and all), its key's columns (all of them when it
/// has no primary key) and each chosen row's key as the server sent it.
struct ServerSource
{
    QString table;
    QStringList keyColumns;
    QList<QStringList> keys;
};

struct Found
{
    enum class Outcome {
        /// A set of rows on which the two results differ, or on which the
        /// learner's query fails where the answer runs (mineError).
        Found,
        /// The two results agree on the practice data: nothing to show.
        Same,
        /// A query uses a function whose result differs from run to run.
        NonRepeatable,
        /// The column counts differ, on every data alike.
        ColumnsDiffer,
        /// Stopped by the cancel flag before a difference was confirmed.
        Cancelled,
        /// A query failed, or the copy could not be made (error says why).
        Failed,
        /// A query reads the database's catalogue (or the session), which
        /// no copy of rows holds: no rows can show the difference.
        ReadsCatalogue,
    };
    Outcome outcome = Outcome::Failed;
    QList<Table> tables;
    /// Both results on the chosen rows.
    QStringList mineNames;
    ExerciseRules::Result mine;
    QStringList answerNames;
    ExerciseRules::Result answer;
    /// Which rows differ, and what differs as the verdict judges it (the
    /// sentence words it; for ColumnsDiffer only the column counts).
    ExerciseRules::Difference difference;
    ExerciseRules::ResultDifference resultDifference;
    bool ordered = false;
    QList<int> sortColumns;
    /// No single row can go (its referring rows with it) and the results
    /// still differ.
    bool minimal = false;
    /// Some rows shown are kept because others refer to them (a foreign key
    /// between tables shown): a row goes only with the rows that refer to it.
    bool referenced = false;
    /// The time ran out or the search was cancelled after a difference was
    /// found: the rows differ, but fewer might do.
    bool cutShort = false;
    /// The results differ on empty tables (an aggregate without GROUP BY).
    bool onEmpty = false;
    /// A query takes the first rows (LIMIT/TOP) without an ORDER BY: which
    /// rows it takes is not fixed.
    bool limitWithoutOrder = false;
    /// The learner's query failed as it ran on the chosen rows (the rows
    /// caused it: a subquery that gave more than one value, a division by
    /// zero) where the answer runs: the database's message. The search then
    /// looked for the fewest rows on which that holds; mine stays empty, no
    /// results are compared. Empty when the learner's query ran.
    QString mineError;
    /// With mineError: on some smaller set of rows tried, the answer failed
    /// as well, so a row gone may make the answer fail too instead of the
    /// learner's query run.
    bool answerFailedToo = false;
    /// Rows the search started from and tries it made.
    int startRows = 0;
    int tries = 0;
    /// "在这 N 行数据上，你的结果与答案不同：…", "你的语句在这 N 行数据上出错：…",
    /// or why there is none.
    QString sentence;
    QString error;
    /// SQL Server: for each of tables, in the same order, where its rows come
    /// from; empty on the local file.
    QList<ServerSource> sources;

    int rowCount() const;
};

/// The first function of the text whose result differs from run to run
/// (random(), NEWID(), getdate(), 'now', CURRENT_TIMESTAMP, …) as written,
/// or an empty text.
QString nonRepeatable(QStringView sql, SqlDialect dialect);

/// The texts with the clock read at one moment: each reading of the time
/// ('now', CURRENT_TIMESTAMP, GETDATE(), SYSDATETIME(), …) replaced by the
/// literal of that moment in the dialect, so both queries see the same
/// time on every run.
QString atMoment(const QString &sql, SqlDialect dialect, const QDateTime &moment);

/// Searches on the local practice file at path (opened read-only through a
/// connection of its own).
Found searchFile(const QString &path, const Input &input);

/// Searches on SQL Server through the learner's own connection, on the
/// calling thread, inside one ReadOnlyRun (a transaction the learner left
/// open is worked in from a savepoint and stays the learner's, also when
/// the learner's query fails on a try). The shared tables are never
/// written: the rows of each try are copied into session-private # tables
/// (SELECT * INTO #qx_cex_N … WHERE 1 = 0, then INSERT … SELECT of the rows
/// by key), both queries run with the tables' names replaced by those,
/// token by token, and the # tables are dropped at the end. Table::keys
/// stays empty; Found::sources says where the rows found come from (see
/// ServerRows).
Found searchServer(DatabaseConnection &connection, const Input &input);

/// The query with each name of a table that tableFor maps (a plain name in,
/// a non-empty name out) replaced by that name, token by token; the names
/// before it (dbo., mstest.dbo.) go too. The server search runs both
/// queries on its # tables this way, and the check on an exercise's other
/// data likewise.
QString onTables(const QString &sql, SqlDialect dialect, const std::function<QString(const QString &)> &tableFor);

/// The file a local connection has open, empty for any other.
QString fileOf(DatabaseConnection &connection);

/// Makes memory (connected to a database in memory) hold the tables found
/// read from the file at path with only the chosen rows, for the steps of
/// a query on them. False when a table cannot be made.
bool loadRows(DatabaseConnection &memory, const QString &path, const Found &found);

/// The rows of a set found on SQL Server, copied again into the # tables the
/// search used, on the same session, for the steps of a query on them: each
/// query's table names are carried onto the # tables. Nothing is made until
/// make() and the tables stay until drop(); the connection must outlive the
/// object's use.
class ServerRows
{
public:
    /// start: the suite database the search started from, or null for the
    /// practice tables.
    ServerRows(DatabaseConnection &connection, const Found &found, const ExerciseSuite::Database *start = nullptr);

    /// Copies each table's chosen rows by key into its # table. Empty when
    /// done; else why not, the # tables dropped again (a row changed or gone
    /// since the search: the rows are no longer those found).
    QString make();
    void drop();
    /// The query with the tables' names replaced by their # tables'.
    QString carried(const QString &sql) const;

private:
    /// Makes the t-th # table with its rows: empty when done, else the
    /// database's word.
    QString copy(int t);

    DatabaseConnection &m_db;
    QList<Table> m_tables;
    QList<ServerSource> m_sources;
    std::optional<ExerciseSuite::Database> m_start;
};

/// The sentence for a found set (also used when it is shown again).
QString sentence(const Found &found);

} // namespace Counterexample
