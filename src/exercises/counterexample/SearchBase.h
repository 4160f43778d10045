// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/counterexample/Counterexample.h"

#include <QElapsedTimer>
#include <QSet>

class ReadOnlyRun;
class RecordSet;
struct DatabaseError;
struct SchemaRelation;

/// What the local search and the server search share. Not part of the
/// public API: only the files of this folder include it.
namespace Counterexample {

/// The names, each quoted as the dialect reads them, after prefix and
/// joined by commas.
QString nameList(SqlDialect dialect, const QStringList &names, const QString &prefix = {});

/// The names of tables and views among the names a query's tokens hold,
/// upper-cased.
QSet<QString> namesIn(QStringView sql, SqlDialect dialect);

/// The query without the semicolons and blanks at its end, to put in
/// brackets (a line comment at its end is closed by a line end).
QString inner(const QString &sql);

/// The session-private # table the server search copies the index-th table
/// read into (#qx_cex_0, #qx_cex_1, …).
QString tempTable(int index);

/// The # table that holds a suite database's rows of the index-th table
/// read, when the search starts from them (#qx_cex_start_0, …).
QString startTable(int index);

/// Makes temp (dropped first when it is there) with the columns of like
/// and the rows the suite database start holds for the table named name:
/// false when a statement fails (the connection's error says why).
bool suiteRowsInto(DatabaseConnection &db, const QString &temp, const QString &like, const QString &name,
                   const ExerciseSuite::Database &start);

/// "(k1 = N'…' AND k2 IS NULL) OR (…)": the rows of keys (texts as the
/// server sends them, a NULL as a null text) by the key's columns.
QString rowsByKey(SqlDialect dialect, const QStringList &keyColumns, const QList<QStringList> &keys);

/// A foreign key between two of the tables copied, by their index.
struct ForeignKey
{
    int child = 0;
    int parent = 0;
    QStringList from;
    QStringList to;
};

/// The foreign keys of relations between two tables that indexOf finds
/// (-1 for a table not copied), the columns of a key of several as one.
QList<ForeignKey> foreignKeys(const QList<SchemaRelation> &relations,
                              const std::function<int(const QString &)> &indexOf);

/// A DELETE of the rows of child whose row in parent by key is gone (a
/// row with a NULL in the key refers to nothing and stays).
QString orphanDelete(SqlDialect dialect, const ForeignKey &key, const QString &child, const QString &parent);

/// How the two queries went on the rows of a try: their results differ or
/// agree; the learner's query failed on these rows while the answer ran
/// (MineFails); or no word from this try (Failed: the answer failed, a
/// query was stopped, the copy could not be made).
enum class Check { Differs, Same, MineFails, Failed };

/// What the searches on both engines share: the two queries as they run on
/// the scratch copies, their comparison by the verdict's rules, the delta
/// debugging over the rows left, and the final check twice. An engine's
/// own part copies the rows, tells them apart and cleans up.
class SearchBase
{
protected:
    SearchBase(DatabaseConnection &db, const Input &input);
    virtual ~SearchBase() = default;

    bool stopRequested();
    bool overTime() const { return m_timer.elapsed() > m_in.budgetMs; }
    bool halted() { return stopRequested() || overTime() || m_stopped; }

    /// False when a query's result differs from run to run: found says so.
    bool repeatable(Found &found, SqlDialect dialect);
    bool limitWithoutOrder(SqlDialect dialect) const;
    /// A runaway statement (a cross product of large tables) stops at the
    /// time limit or the cancel; what was found by then is kept.
    void stopLongStatements();
    /// Both queries run on the copies: Same when both ran, MineFails when
    /// the learner's query failed on the rows (m_mineError says how) and the
    /// answer ran, Failed (m_error says why) otherwise.
    Check open(RecordSet &mine, RecordSet &answer);
    /// True when the learner's query's failure (error) may come from the
    /// rows: not stopped, and failing as it ran rather than as it compiled
    /// (the local search asks its copy whether the text compiles).
    virtual bool failedOnData(const DatabaseError &error);
    QList<int> sortColumns(const RecordSet &answer) const;
    /// Both queries run and compared by the verdict's rules.
    Check compare();
    /// The same, keeping both results and their difference (or the
    /// learner's query's failure) in found.
    Check checkFully(Found &found);
    /// Whether a try kept what the search looks for (m_goal).
    bool kept(Check check) const { return check == m_goal; }
    /// Delta debugging by deletion: chunks of the rows left go (without
    /// true when the rows from..to of size's went and the results still
    /// differ) while the results still differ; when no chunk can go,
    /// smaller chunks, down to single rows. Ends minimal when the chunks
    /// got to single rows and none of them could go.
    void shrink(Found &found, const std::function<int()> &size, const std::function<bool(int, int)> &without);
    /// The rows chosen, checked twice from scratch: false (m_error says
    /// why) when either run does not keep what the search looks for.
    bool confirmed(Found &found);
    Table shown(const QString &name, const QStringList &columns, const QString &select);
    Found finish(Found &found, Found::Outcome outcome);

    DatabaseConnection &m_db;
    Input m_in;
    ExerciseRules::AnswerReading m_reading;
    QElapsedTimer m_timer;
    /// The two queries as they run on the copies.
    QString m_mine;
    QString m_answer;
    QString m_error;
    /// What the search keeps while rows go: results that differ, or the
    /// learner's query failing where the answer runs (MineFails), as on the
    /// rows it started from.
    Check m_goal = Check::Differs;
    /// The learner's query's message when the last try was MineFails.
    QString m_mineError;
    /// Set when a try failed for both queries on the rows.
    bool m_answerFailedToo = false;
    /// SQL Server: the scope both queries run in (null on the local copy,
    /// a connection of the search's own).
    ReadOnlyRun *m_scope = nullptr;
    int m_tries = 0;
    /// Set when the progress handler stopped a statement.
    bool m_stopped = false;
    bool m_watchStopped = false;
};

} // namespace Counterexample
