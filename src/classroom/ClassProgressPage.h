// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/ClassProgress.h"
#include "classroom/rules/ClassMistakes.h"

#include <QObject>
#include <QString>

class DatabaseConnection;
class GridControl;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class TabControl;

/// What the class's page works with: the connection it reads the records
/// through and the tab control it adds its page to.
struct ClassProgressControls
{
    DatabaseConnection *数据库连接 = nullptr;
    TabControl *选择夹1 = nullptr;
};

/// The teacher's page "班级进度", in three views (tabs):
/// - "按学员": every learner of the roster and every login with records (a
///   row: login and name) against every chapter (a column) with the
///   exercises solved of the chapter's and the attempts, then the totals,
///   the last activity, the last verdict and statement; a last row "合计"
///   says per chapter how many of the learners finished it ("8/30 人完成").
///   A double-click on a learner's chapter lists that learner's attempts
///   there in the grid below.
/// - "按练习": every exercise with how many learners solved it,
///   the attempts and the commonest kind of wrong result; a double-click
///   shows its common mistakes.
/// - "常见错误": one exercise's wrong attempts grouped by mistake
///   (ClassMistakes: the kind of difference and the clause), each with its
///   count, learners and one statement; a double-click lists its attempts.
/// A filter by login or name, refresh, export as CSV (numbers in columns of
/// their own), a class-wide reset behind a confirmation. While the page is
/// shown it reads the class again every 10 seconds. Everything shown is
/// read-only.
///
/// An exercise counts as solved only once a record that says so passed the
/// re-check (ClassProgress::recheck: its statement run again as the learner
/// gives the answer's result). The re-checks run after each reading, a few at
/// a time from the event loop so the window stays usable, each record once
/// in the page's life (kept by 序号); "停止复核" stops them. A cell whose
/// exercise failed shows "未通过复核" on a red background, one still waiting
/// "待复核" on yellow, each with a tooltip; in the list of attempts such a
/// record's verdict reads "未通过复核" with the reason under 差异.
class ClassProgressPage : public QObject
{
public:
    static QString title() { return QStringLiteral("班级进度"); }
    /// The column of the class grid where the chapters begin (after login and name).
    static constexpr int firstChapterColumn = 2;
    /// How often the shown page reads the class again, in milliseconds.
    static constexpr int autoRefreshMs = 10000;

    ClassProgressPage(const ClassProgressControls &controls, QObject *parent = nullptr);

    /// Adds the page (once) when the connection's login may read every
    /// record, and reads the class; false, adding nothing, for anyone else.
    bool setUp();
    QWidget *page() const { return m_page; }
    /// The row of buttons above the views, where other features add theirs
    /// (before its last item, the stretch that keeps them to the left).
    QHBoxLayout *buttonRow() const { return m_buttons; }

    /// Reads the class again and shows it under the current filter; the
    /// attempts listed below stay (the page refreshes itself during a
    /// lesson). False when the reading failed (the status line says why).
    bool refresh();
    /// Shows the attempts behind a cell of the class grid (a learner's row,
    /// a chapter's column); false for any other cell.
    bool showAttempts(int row, int column);
    /// Shows the common mistakes of the exercise on a row of the exercise
    /// grid (row 1 on) in the view 常见错误; false for any other row.
    bool showMistakes(int row);
    /// Lists the attempts of a row of the mistakes grid below; false for any other row.
    bool showMistakeAttempts(int row);
    /// Asks for a file through the message service and writes the class
    /// there; false when cancelled or not written (told).
    bool exportCsv();
    /// Writes the shown learners (the filter applied) to path as CSV.
    bool writeCsv(const QString &path);
    /// Asks (naming what goes) and resets the whole class: every learner's
    /// own schema, and the records of the period chosen beside the button.
    bool resetClass();

    /// True while re-checks wait to run.
    bool rechecking() const;
    /// Runs every re-check that waits now, without returning to the event
    /// loop in between (the tests' way to wait for them).
    void finishRechecks();
    /// Stops the re-checks; the exercises not re-checked stay "待复核"
    /// until the next refresh goes on with them.
    void stopRechecks();
    /// What the re-checks found so far, by 序号.
    const ClassProgress::Rechecks &rechecks() const { return m_rechecks; }

    /// The reading every autoRefreshMs while shown (a test may shorten it).
    QTimer *autoRefreshTimer() const { return m_autoRefresh; }
    /// How many readings of the class were made (each refresh counts).
    int readings() const { return m_readings; }

    const ClassProgress::Table &table() const { return m_table; }
    const QList<ClassMistakes::Mistake> &mistakes() const { return m_mistakes; }
    GridControl *classGrid() const { return m_grid; }
    GridControl *exerciseGrid() const { return m_exerciseGrid; }
    GridControl *mistakesGrid() const { return m_mistakesGrid; }
    GridControl *attemptsGrid() const { return m_attempts; }
    QTabWidget *views() const { return m_views; }
    QLineEdit *filterEdit() const { return m_filter; }
    QComboBox *resetPeriod() const { return m_resetPeriod; }

private:
    void build();
    void layOut();
    void fillClass();
    /// Writes the learners' cells (texts and colours) into the filled grid.
    void paintCells();
    void fillExercises();
    QString toolTipAt(int row, int column) const;
    /// Re-checks one record when one waits; false when none does.
    bool recheckNext();
    /// Re-checks for a while, then lets the event loop run.
    void recheckSlice();
    void showRecheckStatus();
    void autoRefresh();
    /// "login（name）", or the login alone.
    QString shownName(const QString &login) const;
    void listAttempts(const QList<ClassProgress::Attempt> &attempts);

    ClassProgressControls m_c;
    QWidget *m_page = nullptr;
    QWidget *m_buttonBar = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QLineEdit *m_filter = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_reset = nullptr;
    QComboBox *m_resetPeriod = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_attemptsTitle = nullptr;
    QLabel *m_mistakesTitle = nullptr;
    QTabWidget *m_views = nullptr;
    GridControl *m_grid = nullptr;
    GridControl *m_exerciseGrid = nullptr;
    GridControl *m_mistakesGrid = nullptr;
    GridControl *m_attempts = nullptr;
    QPushButton *m_stop = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_autoRefresh = nullptr;
    ClassProgress::Table m_table;
    ClassProgress::Rechecks m_rechecks;
    /// The claim group where the search for the next re-check goes on.
    int m_nextGroup = 0;
    /// Records re-checked since the last reading.
    int m_checkedSinceRead = 0;
    int m_readings = 0;
    /// Why the re-checks stopped on their own (the connection failed); empty otherwise.
    QString m_recheckError;
    /// The attempts listed below, as read.
    QList<ClassProgress::Attempt> m_listed;
    /// The learners shown, in the grid's row order (row 1 on).
    QList<ClassProgress::Learner> m_shown;
    /// The exercise whose mistakes are shown, its wrong attempts and their groups.
    int m_mistakesItem = 0;
    QList<ClassProgress::Attempt> m_wrong;
    QList<ClassMistakes::Mistake> m_mistakes;
};
