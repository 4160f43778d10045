// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/ExerciseVerdict.h"
#include "exercises/rules/ExerciseRules.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct ProgramState;
class DatabaseConnection;
class ExerciseProgress;
class GridControl;
class RecordSet;
class SuiteCheck;
struct RunOutcome;

/// What the exercise check works with: the selected item in the program
/// state, the connection the reference answer runs on, and 记录集 and the
/// grid that hold the learner's last result.
struct ExerciseCheckerControls
{
    ProgramState *state = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    RecordSet *记录集 = nullptr;
    GridControl *高级表格1 = nullptr;
};

/// Checks a learner's query against the selected item's exercise: the
/// reference answer (table sql练习表, same 编号 as the item) runs on the
/// same connection in a record set of its own through a ReadOnlyRun (rolled
/// back; a transaction the learner left open stays the learner's), and the
/// two results are compared by what the grid shows. The checker owns the
/// verdict of the last run (others only read it) and marks a solved exercise
/// in the progress store.
class ExerciseChecker
{
public:
    ExerciseChecker(const ExerciseCheckerControls &controls, ExerciseProgress &progress);
    ~ExerciseChecker();

    /// Reads a finished run. A run of another mode than "记录集" leaves the
    /// verdict as it is; a query's run replaces it: none after a failure, an
    /// item without an exercise or the item's own example; "not checked"
    /// for a text that is not a single read-only query; none for a query
    /// that reads none of the answer's tables (no attempt); else the check
    /// of the result 记录集 holds and the grid shows.
    void afterRun(const RunOutcome &outcome);

    /// Takes the verdict of the last run away (another item was selected:
    /// the verdict was about the one before).
    void clearVerdict() { m_verdict = ExerciseVerdict(); }

    /// The verdict of the last run; none when there is none.
    const ExerciseVerdict &verdict() const { return m_verdict; }
    /// True when the last query run was an attempt at the item's exercise
    /// (ExerciseRules::isAttempt): only such a run is recorded.
    bool attempted() const { return m_attempt; }

    /// Both sides of the last run for "与答案对比", the answer run again.
    struct Comparison
    {
        QStringList mineNames;
        ExerciseRules::Result mine;
        QStringList answerNames;
        ExerciseRules::Result answer;
        bool ordered = false;
        QList<int> sortColumns;
        /// The learner's query of the last run, and the answer's.
        QString mineText;
        QString answerText;
    };
    /// False when the selected item has no read-only answer or it fails.
    bool compareWithAnswer(Comparison &out);
    /// The selected item's reference answer, for a search on other data;
    /// false when it has none or it is not a single read-only query.
    bool readOnlyAnswer(QString &answer);

    /// The record set's rows as the grid shows them (NULL kept apart).
    static ExerciseRules::Result shown(const RecordSet &records);
    /// The same, the texts taken from the grid the record set was rendered
    /// into (row 0 the names), the NULLs from the record set; from the
    /// record set alone when the grid's shape is not the result's.
    static ExerciseRules::Result shown(const RecordSet &records, const GridControl &grid);

    /// One side of the comparison: its shape, and its texts (read only when
    /// the shapes agree: a huge wrong result is told apart by its size).
    struct Side
    {
        int columns = 0;
        int rows = 0;
        std::function<ExerciseRules::Result()> cells;
    };
    /// The one comparison of a learner's result with the answer's (named
    /// answerNames): shapes first, then the texts; ordered by plain columns,
    /// rows that tie on them may come in any order.
    static ExerciseRules::ResultDifference difference(const ExerciseRules::AnswerReading &reading, const Side &mine,
                                                      const Side &answer, const QStringList &answerNames);

    /// The check on the exercises' suites (its cached databases).
    SuiteCheck &suites() { return *m_suites; }

    /// True when the two statements differ only in blanks and line ends.
    static bool sameStatement(const QString &a, const QString &b);

private:
    /// The item's answer read once; again only when its text has changed.
    const ExerciseRules::AnswerReading &reading(int itemId, const QString &answer);
    ExerciseVerdict check(const RunOutcome &outcome);

    ExerciseCheckerControls m_c;
    ExerciseProgress &m_progress;
    ExerciseVerdict m_verdict;
    std::unique_ptr<SuiteCheck> m_suites;
    bool m_attempt = false;
    /// The learner's query the verdict is about.
    QString m_checkedText;
    struct ReadAnswer
    {
        QString text;
        SqlDialect dialect = SqlDialect::Sqlite;
        ExerciseRules::AnswerReading reading;
    };
    QHash<int, ReadAnswer> m_answers; // 编号 -> its answer as read
};
