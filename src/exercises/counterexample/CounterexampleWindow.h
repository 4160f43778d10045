// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "execution/RunWatcher.h"
#include "exercises/counterexample/Counterexample.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

class DatabaseConnection;
class QDialog;
class QLabel;
class QPushButton;
class QThread;
class QWidget;

/// The window "最小反例": a few real rows of the practice tables on which the
/// learner's last query and the reference answer already differ (or, on
/// another database of the exercise's, on which the learner's query fails
/// where the answer runs). Each table read shows its chosen rows in a grid
/// titled with its name; under them "你的结果" (or what the database said of
/// the learner's query) and "答案的结果" on those rows, the differing rows
/// marked as in "与答案对比", and one sentence saying what differs. The
/// search runs on a worker thread with a connection of its own, so the
/// window answers throughout; Esc cancels it and the window says how far it
/// got (Esc closes the window once the search is over). On SQL Server the
/// search needs the learner's session: it runs on the GUI thread within its
/// time limit, watched as a statement is (the window served, Esc cancels
/// once it shows busy). The answer's SQL never shows.
class CounterexampleWindow : public QObject
{
public:
    /// window owns the dialog; connection is the learner's (its file is
    /// read, never written). On SQL Server the search runs watched on
    /// watchControls as a statement does (the window served, Esc cancels).
    CounterexampleWindow(QWidget *window, DatabaseConnection *connection, const RunWatcherControls &watchControls = {},
                         QObject *parent = nullptr);
    ~CounterexampleWindow() override;

    static QString title() { return QStringLiteral("最小反例"); }

    /// Opens the window (again) and starts the search for the learner's
    /// query against the answer. budgetMs bounds the search.
    void open(const QString &mine, const QString &answer, int budgetMs = 2000);

    /// Opens the window for a query that agrees with the answer on the
    /// practice tables and differs on a database of the exercise's suite:
    /// the search starts from that database's rows (schema makes its empty
    /// tables), and the window says they are "另一组检验数据".
    void openOnSuite(const QString &mine, const QString &answer, const QString &schema,
                     const ExerciseSuite::Database &database, int budgetMs = 2000);
    /// True while the window shows (or searches) a suite database's rows.
    bool onSuite() const { return m_suite != nullptr; }
    static QString suiteLabel() { return QStringLiteral("另一组检验数据"); }

    /// On SQL Server the counterexample's rows lie in # tables of the
    /// learner's session: made before each run of the steps and dropped
    /// after it (make gives why not, or nothing), every query carried onto
    /// them. Empty for a connection that holds only those rows.
    struct StepTables
    {
        std::function<QString()> make;
        std::function<void()> remove;
        std::function<QString(const QString &)> carry;
    };

    /// "在这些数据上分步执行": the steps of a statement on a connection
    /// with only the counterexample's rows (a copy in memory of the local
    /// file's), or on the learner's SQL Server connection through tables.
    /// Set by the main window.
    std::function<void(std::shared_ptr<DatabaseConnection>, const QString &sql, const QString &note,
                       const StepTables &tables)>
        showSteps;

    /// The window while it is open, for tests.
    QDialog *dialog() const { return m_dialog; }
    /// True while a search runs.
    bool searching() const { return m_thread != nullptr; }
    /// The last search's result once it is over.
    const Counterexample::Found &found() const { return m_found; }
    /// Asks a running search to stop (Esc does this).
    void cancel();

private:
    void finish();
    void show(const Counterexample::Found &found);
    /// What the window says of a search's end.
    static QString sentenceOf(const Counterexample::Found &found);
    void stepThrough();
    /// The steps on SQL Server: on the learner's connection, the rows copied
    /// again into # tables for each run of the steps.
    void stepThroughOnServer(const QString &note);
    /// The suite database as a SQLite file of its own (the local search
    /// reads a file), kept until the next search; empty when it cannot be made.
    QString suiteFile(const QString &schema, const ExerciseSuite::Database &database);
    /// The line above the tables that says where the rows come from.
    void showSource();

    QWidget *m_window;
    DatabaseConnection *m_connection;
    RunWatcherControls m_watchControls;
    QPointer<QDialog> m_dialog;
    QPointer<QLabel> m_sentence;
    QPointer<QWidget> m_body;
    QPointer<QPushButton> m_steps;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<Counterexample::Found> m_result;
    Counterexample::Found m_found;
    QString m_file;
    QString m_mine;
    /// The suite database the search starts from (null: the practice tables).
    std::unique_ptr<ExerciseSuite::Database> m_suite;
    std::unique_ptr<QTemporaryDir> m_suiteDir;
    /// Set by openOnSuite for the open that follows.
    enum class SuiteOpening { None, Ready, Failed };
    SuiteOpening m_openingSuite = SuiteOpening::None;
};
