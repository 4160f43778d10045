// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/rules/ExerciseRules.h"
#include "exercises/rules/ExerciseSuite.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DatabaseConnection;
struct DatabaseError;

/// The second half of the check: a query whose result is the answer's on
/// the practice data runs with the answer on each database of the
/// exercise's suite (ExerciseSuite), and is solved only when they agree on
/// every one. On the local file each database is a SQLite database in
/// memory, made once per exercise and kept, as are the answer's results
/// on it; on SQL Server the rows go into session-private # tables inside
/// a ReadOnlyRun (so nothing stays and a learner's open transaction stays
/// the learner's), and both queries run with the practice tables' names
/// replaced by those. Both run through ReadOnlyRun and are compared by the
/// checker's one comparison.
class SuiteCheck
{
public:
    SuiteCheck();
    ~SuiteCheck();
    SuiteCheck(const SuiteCheck &) = delete;
    SuiteCheck &operator=(const SuiteCheck &) = delete;

    struct Outcome
    {
        /// False: no suite, or the queries read what a suite cannot hold (the
        /// catalogue, a table a lesson made), or the answer failed on a
        /// database, or the learner's query could not run there for a reason
        /// of the moment (cancelled, the link lost, a lock): the practice
        /// data's verdict stands.
        bool judged = false;
        /// The number of the first database the results differ on (or the
        /// learner's query fails on); 0 when they agree on all.
        int database = 0;
        ExerciseRules::ResultDifference difference;
        /// The database's message when the learner's query failed as it ran
        /// on that database's rows (a subquery that gave more than one value,
        /// a division by zero, a number too large): wrong on that data,
        /// where the answer runs. Empty when it ran.
        QString error;

        bool differs() const { return judged && database > 0; }
    };

    /// Runs both queries on every database of the exercise's suite, in
    /// order, and stops at the first that tells them apart.
    Outcome check(DatabaseConnection &connection, int itemId, const QString &mine, const QString &answer,
                  const ExerciseRules::AnswerReading &reading);

    /// Reads the exercise's suite and, on the local file, makes its
    /// databases, so the check that follows finds them ready (the item was
    /// selected). Nothing more on SQL Server, where the rows go in at each
    /// check.
    void prepare(DatabaseConnection &connection, int itemId);

    /// The exercise's suite, read once; empty when it has none.
    const ExerciseSuite &suite(int itemId);
    /// The practice tables without rows (schema.sql), read once.
    const QString &schema();
    /// The names of the practice tables schema() makes, in its order.
    const QStringList &practiceTables();

    /// True when a query that failed as it ran (error: the database's
    /// report) may have failed on the rows it read: not cancelled, nor cut
    /// off by the link, a lock or a time limit, nor refused by SQL Server as
    /// it compiled. On the local file a text that does not compile fails
    /// alike: the caller asks the database whether it compiles.
    static bool failedOnData(const DatabaseError &error);

    /// Forgets every suite read and database made (tests point the loader
    /// at another folder).
    void reset();

private:
    struct Cached;
    Cached &cached(int itemId);
    void makeLocal(Cached &entry);
    Outcome checkLocal(Cached &cached, const QString &mine, const QString &answer,
                       const ExerciseRules::AnswerReading &reading);
    Outcome checkServer(DatabaseConnection &connection, Cached &cached, const QString &mine, const QString &answer,
                        const ExerciseRules::AnswerReading &reading);

    /// SQL Server: true when a name of the texts finds a table other than
    /// the practice tables (or the catalogue cannot tell).
    bool readsOtherTables(DatabaseConnection &connection, const QStringList &texts);

    QHash<int, std::shared_ptr<Cached>> m_cache;
    /// The exercises whose databases are made, the last used last; at most
    /// keptExercises of them.
    static constexpr int keptExercises = 16;
    QList<Cached *> m_made;
    bool m_schemaRead = false;
    QString m_schema;
    QStringList m_tables;
    /// The practice tables' columns, upper-cased.
    QSet<QString> m_columns;
    /// Names asked of the server and found to be no table.
    QSet<QString> m_notTables;
};
