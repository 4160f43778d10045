// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgressPage.h"

#include "ClassReset.h"
#include "classroom/AssignmentEditor.h"

#include "components/data/DatabaseConnection.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridExport.h"
#include "components/grid/GridModel.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/TabControl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QElapsedTimer>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace {

// Hands a watched object's events of one type to a function; the event is
// taken when the function says so.
class EventWatcher : public QObject
{
public:
    // Parented to the watched object's owner, so the watcher is deleted with it; the function is
    // moved in and kept for every later event.
    EventWatcher(QObject *parent, QEvent::Type type, std::function<bool(QEvent *)> onEvent)
        : QObject(parent)
        , m_type(type)
        , m_onEvent(std::move(onEvent))
    {
    }

protected:
    // The event is swallowed only when its type matches and the function returns true. Otherwise
    // it goes to the base filter, which returns false, so the watched object still gets it. The
    // resize handler below relies on this to let the page handle its own resize.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type && m_onEvent(event))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent *)> m_onEvent;
};

// How long one slice of re-checks may keep the window from its events.
constexpr int recheckSliceMs = 40;

} // namespace

// Only keeps a copy of the controls; no widget exists until setUp calls build.
ClassProgressPage::ClassProgressPage(const ClassProgressControls &controls, QObject *parent)
    : QObject(parent)
    , m_c(controls)
{
}

// Returns false, building nothing, when there is no connection or the login may not read every
// record. mayReadAll treats a failed question as no. The page is built once; later calls only
// refresh. The result is true even when the reading fails, since refresh reports that in the
// status label.
bool ClassProgressPage::setUp()
{
    if (!m_c.数据库连接 || !ClassProgress::mayReadAll(*m_c.数据库连接))
        return false;
    if (!m_page)
        build();
    refresh();
    return true;
}

void ClassProgressPage::build()
{
    // The page becomes a tab of 选择夹1. Every widget below is parented to it or to its children, and
    // layOut places them by hand.
    m_page = m_c.选择夹1->addPage(title());
    m_page->setObjectName(QStringLiteral("班级进度页"));
    m_buttonBar = new QWidget(m_page);
    m_buttons = new QHBoxLayout(m_buttonBar);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(6);
    m_filter = new QLineEdit(m_buttonBar);
    m_filter->setObjectName(QStringLiteral("编辑框_筛选学员"));
    m_filter->setPlaceholderText(QStringLiteral("按登录名或姓名筛选"));
    m_filter->setAccessibleName(QStringLiteral("按登录名或姓名筛选"));
    m_filter->setFixedWidth(180);
    m_refresh = new QPushButton(QStringLiteral("刷新"), m_buttonBar);
    m_refresh->setObjectName(QStringLiteral("按钮_刷新班级进度"));
    m_export = new QPushButton(QStringLiteral("导出CSV"), m_buttonBar);
    m_export->setObjectName(QStringLiteral("按钮_导出班级进度"));
    // Hidden until showRecheckStatus makes it visible while re-checks run.
    m_stop = new QPushButton(QStringLiteral("停止复核"), m_buttonBar);
    m_stop->setObjectName(QStringLiteral("按钮_停止复核"));
    m_stop->setToolTip(QStringLiteral("停止以学员身份重新执行完成记录的语句；没复核的题暂不算完成，点“刷新”继续"));
    m_stop->hide();
    m_resetPeriod = new QComboBox(m_buttonBar);
    m_resetPeriod->setObjectName(QStringLiteral("组合框_重置练习记录"));
    m_resetPeriod->setAccessibleName(QStringLiteral("全班重置时删除哪些练习记录"));
    // Each item carries its ClassReset::Period as an int, which resetClass turns back into the
    // enum. The first item keeps the records, so it is the default choice.
    m_resetPeriod->addItem(QStringLiteral("保留练习记录"), int(ClassReset::Period::None));
    m_resetPeriod->addItem(QStringLiteral("删除今天的练习记录"), int(ClassReset::Period::Today));
    m_resetPeriod->addItem(QStringLiteral("删除最近 7 天的练习记录"), int(ClassReset::Period::Week));
    m_resetPeriod->addItem(QStringLiteral("删除全部练习记录"), int(ClassReset::Period::All));
    m_reset = new QPushButton(QStringLiteral("全班重置…"), m_buttonBar);
    m_reset->setObjectName(QStringLiteral("按钮_全班重置"));
    m_reset->setToolTip(QStringLiteral("清空每个学员自己架构里的表和视图，并按左边的选择删除练习记录（会先确认）"));
    m_buttons->addWidget(m_filter);
    m_buttons->addWidget(m_refresh);
    m_buttons->addWidget(m_export);
    m_buttons->addWidget(m_stop);
    // The assignments' window and the gradebook, made by their own room.
    AssignmentButtons::addTo(m_buttonBar, *m_c.数据库连接);
    // AssignmentButtons::addTo creates these buttons on the bar. They are found by object name and
    // moved into the layout after the stop button; a name that is not found is skipped.
    for (const char *name : {"按钮_作业", "按钮_导出成绩"}) {
        if (auto *button = m_buttonBar->findChild<QPushButton *>(QString::fromUtf8(name)))
            m_buttons->addWidget(button);
    }
    m_buttons->addSpacing(16);
    m_buttons->addWidget(m_resetPeriod);
    m_buttons->addWidget(m_reset);
    m_buttons->addStretch(1);
    m_status = new QLabel(m_page);
    m_status->setObjectName(QStringLiteral("标签_班级进度"));

    m_views = new QTabWidget(m_page);
    m_views->setObjectName(QStringLiteral("班级进度视图"));
    // One fixed heading row and two fixed columns, so login and name stay in view while scrolling.
    // fillClass sets the real size.
    m_grid = new GridControl(
        {.rows = 1, .columns = 2, .fixedRows = 1, .fixedColumns = 2, .rowHeight = 24, .columnWidth = 90}, m_views);
    m_grid->setObjectName(QStringLiteral("班级进度表格"));
    m_grid->setAccessibleName(QStringLiteral("班级进度（按学员）"));
    m_views->addTab(m_grid, QStringLiteral("按学员"));
    m_exerciseGrid = new GridControl(
        {.rows = 1, .columns = 6, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 90}, m_views);
    m_exerciseGrid->setObjectName(QStringLiteral("按练习表格"));
    m_exerciseGrid->setAccessibleName(QStringLiteral("班级进度（按练习）"));
    m_views->addTab(m_exerciseGrid, QStringLiteral("按练习"));
    auto *mistakes = new QWidget(m_views);
    auto *mistakesLayout = new QVBoxLayout(mistakes);
    mistakesLayout->setContentsMargins(4, 4, 4, 4);
    m_mistakesTitle =
        new QLabel(QStringLiteral("在“按练习”里双击一道练习，这里按错误类型列出全班做错的情况。"), mistakes);
    m_mistakesTitle->setObjectName(QStringLiteral("标签_常见错误"));
    m_mistakesGrid = new GridControl(
        {.rows = 1, .columns = 5, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 90}, mistakes);
    m_mistakesGrid->setObjectName(QStringLiteral("常见错误表格"));
    m_mistakesGrid->setAccessibleName(QStringLiteral("常见错误"));
    mistakesLayout->addWidget(m_mistakesTitle);
    mistakesLayout->addWidget(m_mistakesGrid, 1);
    m_views->addTab(mistakes, QStringLiteral("常见错误"));

    // The attempts list sits under the tabs and is shared: showAttempts fills it for a learner's
    // chapter, showMistakeAttempts for one kind of mistake.
    m_attemptsTitle = new QLabel(QStringLiteral("双击某个学员在某一章的格子，这里列出他在这一章的每次练习。"), m_page);
    m_attemptsTitle->setObjectName(QStringLiteral("标签_练习记录"));
    m_attempts = new GridControl(
        {.rows = 1, .columns = 6, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 90}, m_page);
    m_attempts->setObjectName(QStringLiteral("练习记录表格"));
    m_attempts->setAccessibleName(QStringLiteral("学员的练习记录"));

    // Typing in the filter rebuilds the class grid from the table already read, without querying
    // the database.
    connect(m_filter, &QLineEdit::textChanged, this, [this] { fillClass(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_export, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stopRechecks(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetClass(); });
    // This single-shot timer drives the re-checks: each slice restarts it, so the window handles
    // its events between slices.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { recheckSlice(); });
    // During a lesson the page follows the class by itself while it is shown.
    m_autoRefresh = new QTimer(this);
    m_autoRefresh->setInterval(autoRefreshMs);
    connect(m_autoRefresh, &QTimer::timeout, this, [this] { autoRefresh(); });
    // Started here and never stopped; autoRefresh itself checks whether the page is visible.
    m_autoRefresh->start();
    // A cell's tooltip tells what the re-check found.
    m_grid->viewport()->installEventFilter(new EventWatcher(m_grid, QEvent::ToolTip, [this](QEvent *event) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_grid->indexAt(help->pos());
        const QString tip = index.isValid() ? toolTipAt(index.row(), index.column()) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_grid->viewport());
        return true;
    }));
    // A double-click or Enter on a learner's chapter lists the attempts; on
    // an exercise its common mistakes; on a mistake its attempts.
    connect(m_grid, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { showAttempts(index.row(), index.column()); });
    // A whole row of the per-exercise grid is one exercise, so only the row is passed.
    connect(m_exerciseGrid, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { showMistakes(index.row()); });
    connect(m_mistakesGrid, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { showMistakeAttempts(index.row()); });
    // Returning false lets the page still process its resize after the widgets are placed.
    m_page->installEventFilter(new EventWatcher(m_page, QEvent::Resize, [this](QEvent *) {
        layOut();
        return false;
    }));
    // Run once now, because the page may be shown before any resize arrives.
    layOut();
}

void ClassProgressPage::layOut()
{
    // The 400×300 floor keeps every geometry positive before the page has a size. For an 800×600
    // page: viewsTop is 82, the tabs get (600−82)×60/100 = 310, the attempts title sits at 396,
    // and the attempts grid at 420 gets 600−420−8 = 172 high (never under 40).
    const int w = std::max(m_page->width(), 400);
    const int h = std::max(m_page->height(), 300);
    const int top = 30;
    m_buttonBar->setGeometry(10, top, w - 20, 26);
    m_status->setGeometry(10, top + 28, w - 20, 22);
    const int viewsTop = top + 52;
    const int viewsHeight = (h - viewsTop) * 60 / 100;
    m_views->setGeometry(10, viewsTop, w - 20, viewsHeight);
    m_attemptsTitle->setGeometry(10, viewsTop + viewsHeight + 4, w - 20, 22);
    const int attemptsTop = viewsTop + viewsHeight + 28;
    m_attempts->setGeometry(10, attemptsTop, w - 20, std::max(h - attemptsTop - 8, 40));
}

void ClassProgressPage::autoRefresh()
{
    // Only while the teacher looks at the page, and never over a statement
    // of the teacher's own. Re-checks under way go on after the reading
    // (each record is re-checked once, whatever the readings).
    if (!m_page || !m_page->isVisible() || m_c.数据库连接->isBusy())
        return;
    refresh();
}

// The timer is stopped first so that no slice runs while the table is replaced. The previous table
// is passed so only solved records added since are read. m_rechecks survives readings, so
// applyRechecks marks the new table with every result found so far, and no record is re-checked
// twice. On failure the table is emptied, so the grids show only headings and totals.
bool ClassProgressPage::refresh()
{
    m_timer->stop();
    QString error;
    // While the server answers, the window keeps painting and its timers
    // run (the user's input waits): a class of 300 takes a good part of a
    // second, every 10 seconds during a lesson. Whatever runs meanwhile finds
    // the connection busy and the table as it was until the reading is done.
    ClassProgress::Table fresh;
    // While the query runs, pending events except user input are processed, so painting and timers
    // go on.
    m_c.数据库连接->setProgressHandler([] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return false;
    });
    const bool read = ClassProgress::read(*m_c.数据库连接, fresh, error, &m_table);
    // The handler is cleared so later statements on the connection do not process events.
    m_c.数据库连接->setProgressHandler({});
    ++m_readings;
    m_table = read ? std::move(fresh) : ClassProgress::Table();
    ClassProgress::applyRechecks(m_table, m_rechecks);
    // The walk over claim groups restarts at the first group of the new table. Clearing the error
    // lets re-checks that an earlier error interrupted resume.
    m_nextGroup = 0;
    m_checkedSinceRead = 0;
    m_recheckError.clear();
    fillClass();
    fillExercises();
    if (!read) {
        m_attempts->setRowCount(1);
        m_listed.clear();
        m_stop->hide();
        m_status->setText(QStringLiteral("读不到练习记录：") + error);
        return false;
    }
    showRecheckStatus();
    if (rechecking())
        m_timer->start(0);
    return true;
}

// True when some group from m_nextGroup on still has a claim without a result (nextClaim gives a
// non-zero serial) and no error has been recorded. Groups before m_nextGroup are not looked at, so
// moving it to the end, as stopRechecks does, ends the re-checks.
bool ClassProgressPage::rechecking() const
{
    for (int i = m_nextGroup; i < m_table.claims.size(); ++i) {
        if (ClassProgress::nextClaim(m_table.claims.at(i), m_rechecks) != 0)
            return m_recheckError.isEmpty();
    }
    return false;
}

// Does at most one re-check per call, returning true after it. Groups whose nextClaim is 0 are
// passed over by advancing m_nextGroup. A group stays current after a re-check, because nextClaim
// is asked again with the new result in m_rechecks. It returns false when no claims remain or on
// an error, which is kept in m_recheckError.
bool ClassProgressPage::recheckNext()
{
    while (m_nextGroup < m_table.claims.size()) {
        const ClassProgress::ClaimGroup &group = m_table.claims.at(m_nextGroup);
        const int serial = ClassProgress::nextClaim(group, m_rechecks);
        if (serial == 0) {
            ++m_nextGroup;
            continue;
        }
        QString statement;
        QString error;
        if (!ClassProgress::statementOf(*m_c.数据库连接, serial, statement, error)) {
            m_recheckError = error;
            return false;
        }
        const ClassProgress::Recheck result =
            ClassProgress::recheck(*m_c.数据库连接, group.login, statement, m_table.answers.value(group.itemId));
        if (result.broken) {
            // Nothing more can be re-checked now, and what was tried is no
            // finding about the record.
            m_recheckError = result.reason.isEmpty() ? m_c.数据库连接->lastError() : result.reason;
            return false;
        }
        // Results are keyed by the record's 序号, which is what nextClaim and listAttempts look them
        // up by.
        m_rechecks.insert(serial, result);
        ++m_checkedSinceRead;
        return true;
    }
    return false;
}

// While the connection is busy the slice retries every 100 ms. Otherwise it re-checks until 40 ms
// have passed or nothing is left. One re-check is always tried first and can itself take longer.
// paintCells, not fillClass, updates the grid, so rows and scroll position stay.
void ClassProgressPage::recheckSlice()
{
    if (m_c.数据库连接->isBusy()) {
        // The teacher's own statement runs on the connection: later.
        m_timer->start(100);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < recheckSliceMs && recheckNext()) { }
    ClassProgress::applyRechecks(m_table, m_rechecks);
    paintCells();
    fillExercises();
    showRecheckStatus();
    if (rechecking())
        m_timer->start(0);
}

// Runs every remaining re-check at once, without yielding to the event loop, then paints the
// results.
void ClassProgressPage::finishRechecks()
{
    m_timer->stop();
    while (recheckNext()) { }
    ClassProgress::applyRechecks(m_table, m_rechecks);
    paintCells();
    fillExercises();
    showRecheckStatus();
}

// Moving m_nextGroup past the last group makes rechecking false. The results found so far are
// kept, and the next refresh starts the walk again from the first group.
void ClassProgressPage::stopRechecks()
{
    m_timer->stop();
    m_nextGroup = int(m_table.claims.size());
    showRecheckStatus();
}

// Sums the learners' waiting and refused exercises. For example, with 30 on the roster, 32
// learners in the table and 25 of them with attempts, it reads 名单上 30 人，25/32 人已开始练习. Without a
// roster only the number of learners is shown.
void ClassProgressPage::showRecheckStatus()
{
    int waiting = 0;
    int refused = 0;
    int started = 0;
    int onRoster = 0;
    for (const ClassProgress::Learner &learner : m_table.learners) {
        waiting += learner.unchecked;
        refused += learner.refused;
        started += learner.attempts > 0 ? 1 : 0;
        onRoster += learner.onRoster ? 1 : 0;
    }
    QString text = onRoster > 0
        ? QStringLiteral("名单上 %1 人，%2/%3 人已开始练习").arg(onRoster).arg(started).arg(m_table.learners.size())
        : QStringLiteral("%1 名学员有练习记录").arg(m_table.learners.size());
    // Also running while a slice waits for a busy connection, since the timer is then active. The
    // stop button is shown only in this case.
    const bool running = m_timer->isActive() || rechecking();
    if (running)
        text += QStringLiteral("，正在以学员身份复核完成记录：已复核 %1 条，还有 %2 道题待复核")
                    .arg(m_checkedSinceRead)
                    .arg(waiting);
    else if (waiting > 0)
        text += m_recheckError.isEmpty()
            ? QStringLiteral("，复核已停止：%1 道题待复核（点“刷新”继续）").arg(waiting)
            : QStringLiteral("，复核中断（%1）：%2 道题待复核").arg(m_recheckError).arg(waiting);
    if (refused > 0)
        text += QStringLiteral("，%1 道题%2").arg(refused).arg(ClassProgress::refusedText);
    text += QStringLiteral("。显示本页时每 10 秒自动刷新。");
    m_status->setText(text);
    m_status->setToolTip(text);
    m_stop->setVisible(running);
}

namespace {

// The class grid's columns after the chapters.
enum TailColumn { TotalSolved, TotalAttempts, LastActivity, LastVerdict, LastStatement, TailColumns };

QString oneLine(QString text)
{
    // CR LF is replaced first so it becomes one space rather than two; a lone LF is replaced next.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

// The grid has a heading row, one row per learner that passes the filter, and a totals row. With 4
// learners shown there are 6 rows, and the totals are in row 5. The columns are the chapters from
// firstChapterColumn, then the tail columns. Only headings, names and totals labels are set here;
// paintCells fills the counts.
void ClassProgressPage::fillClass()
{
    m_shown = ClassProgress::filtered(m_table.learners, m_filter->text());
    const QList<ClassProgress::Chapter> &chapters = m_table.chapters;
    const int tail = firstChapterColumn + int(chapters.size());
    const int columns = tail + TailColumns;
    // A row per learner, then the totals.
    const int rows = int(m_shown.size()) + 2;
    int exercises = 0;
    for (const ClassProgress::Chapter &chapter : chapters)
        exercises += chapter.exercises;
    m_grid->fillAllCells(rows, columns, [&](GridFill &fill) {
        fill.setText(0, 0, QStringLiteral("登录名"));
        fill.setText(0, 1, QStringLiteral("姓名"));
        for (int c = 0; c < chapters.size(); ++c)
            fill.setText(0, firstChapterColumn + c,
                         QStringLiteral("%1（%2题）").arg(chapters.at(c).name).arg(chapters.at(c).exercises));
        fill.setText(0, tail + TotalSolved, QStringLiteral("完成合计（共%1题）").arg(exercises));
        fill.setText(0, tail + TotalAttempts, QStringLiteral("尝试次数"));
        fill.setText(0, tail + LastActivity, QStringLiteral("最后活动"));
        fill.setText(0, tail + LastVerdict, QStringLiteral("最后判定"));
        fill.setText(0, tail + LastStatement, QStringLiteral("最后语句"));
        for (int r = 0; r < m_shown.size(); ++r) {
            fill.setText(r + 1, 0, m_shown.at(r).login);
            fill.setText(r + 1, 1, m_shown.at(r).name);
        }
        fill.setText(rows - 1, 0, QStringLiteral("合计"));
        fill.setText(rows - 1, 1, QStringLiteral("%1 人").arg(m_shown.size()));
    });
    paintCells();
}

// Does nothing unless the grid still has the shape fillClass gave it for these learners and
// chapters. The colours from an earlier paint are cleared first. A refused record colours a cell
// before an unchecked one does.
void ClassProgressPage::paintCells()
{
    // The learners shown again from the table (the counts change as the
    // re-checks go on); the rows keep their order and the view its place.
    m_shown = ClassProgress::filtered(m_table.learners, m_filter->text());
    const QList<ClassProgress::Chapter> &chapters = m_table.chapters;
    const int tail = firstChapterColumn + int(chapters.size());
    const int columns = tail + TailColumns;
    const int totals = int(m_shown.size()) + 1;
    if (m_grid->rowCount() != m_shown.size() + 2 || m_grid->columnCount() != columns)
        return;
    int exercises = 0;
    for (const ClassProgress::Chapter &chapter : chapters)
        exercises += chapter.exercises;
    m_grid->batchChanges([&] {
        m_grid->setBackColour(1, firstChapterColumn, totals, columns - 1, GridModel::NoColour);
        int allDone = 0;
        int attempts = 0;
        for (int r = 0; r < m_shown.size(); ++r) {
            const ClassProgress::Learner &learner = m_shown.at(r);
            for (int c = 0; c < chapters.size(); ++c) {
                const ClassProgress::Cell &cell = learner.cells.at(c);
                const int column = firstChapterColumn + c;
                m_grid->setCell(r + 1, column, ClassProgress::cellText(cell, chapters.at(c)));
                if (cell.refused > 0)
                    m_grid->setBackColour(r + 1, column, r + 1, column, ClassProgress::refusedColour);
                else if (cell.unchecked > 0)
                    m_grid->setBackColour(r + 1, column, r + 1, column, ClassProgress::uncheckedColour);
            }
            QString solved = QString::number(learner.solved);
            if (learner.refused > 0)
                solved += QStringLiteral(" %1 %2").arg(ClassProgress::refusedText).arg(learner.refused);
            m_grid->setCell(r + 1, tail + TotalSolved, solved);
            if (learner.refused > 0)
                m_grid->setBackColour(r + 1, tail + TotalSolved, r + 1, tail + TotalSolved,
                                      ClassProgress::refusedColour);
            m_grid->setCell(r + 1, tail + TotalAttempts, QString::number(learner.attempts));
            m_grid->setCell(r + 1, tail + LastActivity, learner.last);
            m_grid->setCell(r + 1, tail + LastVerdict, learner.lastVerdict);
            m_grid->setCell(r + 1, tail + LastStatement, oneLine(learner.lastStatement));
            // A learner counts as done only when there are exercises and they solved at least all
            // of them. For example, 12 of 12 counts, but with no exercises nobody does.
            allDone += exercises > 0 && learner.solved >= exercises ? 1 : 0;
            attempts += learner.attempts;
        }
        // The totals: of how many learners shown each chapter was finished.
        for (int c = 0; c < chapters.size(); ++c)
            m_grid->setCell(totals, firstChapterColumn + c,
                            ClassProgress::ofLearnersText(ClassProgress::completedChapter(m_shown, c, chapters.at(c)),
                                                          int(m_shown.size())));
        m_grid->setCell(totals, tail + TotalSolved, ClassProgress::ofLearnersText(allDone, int(m_shown.size())));
        m_grid->setCell(totals, tail + TotalAttempts, QString::number(attempts));
    });
    // Wide enough for "1/10（3次） 未通过复核 1" and the time.
    m_grid->fitColumns(64, 260);
    // Set after fitting so the statement column keeps its wider fixed width.
    m_grid->setColumnWidth(tail + LastStatement, 360);
}

// One row per exercise under the headings. The number of learners who solved it is shown out of
// every learner in the table, whatever the filter.
void ClassProgressPage::fillExercises()
{
    const QList<ClassProgress::Exercise> &exercises = m_table.exercises;
    const int learners = int(m_table.learners.size());
    m_exerciseGrid->fillAllCells(int(exercises.size()) + 1, 6, [&](GridFill &fill) {
        const QStringList heads{QStringLiteral("编号"),     QStringLiteral("章"),       QStringLiteral("练习"),
                                QStringLiteral("完成人数"), QStringLiteral("尝试次数"), QStringLiteral("最常见的错误")};
        for (int col = 0; col < heads.size(); ++col)
            fill.setText(0, col, heads.at(col));
        for (int r = 0; r < exercises.size(); ++r) {
            const ClassProgress::Exercise &e = exercises.at(r);
            fill.setText(r + 1, 0, QString::number(e.itemId));
            // value gives an empty name when the exercise's chapter index is outside the chapter
            // list.
            fill.setText(r + 1, 1, m_table.chapters.value(e.chapter).name);
            fill.setText(r + 1, 2, e.name);
            fill.setText(r + 1, 3, ClassProgress::ofLearnersText(e.solvedBy, learners));
            fill.setText(r + 1, 4, QString::number(e.attempts));
            fill.setText(r + 1, 5,
                         e.commonestMistake.isEmpty()
                             ? QString()
                             : QStringLiteral("%1（%2 次）").arg(e.commonestMistake).arg(e.commonestCount));
        }
    });
    m_exerciseGrid->fitColumns(48, 260);
}

// Returns the login alone when the learner is not in the table or has no name, otherwise
// "login（name）".
QString ClassProgressPage::shownName(const QString &login) const
{
    for (const ClassProgress::Learner &learner : m_table.learners) {
        if (learner.login == login)
            return learner.name.isEmpty() ? login : QStringLiteral("%1（%2）").arg(login, learner.name);
    }
    return login;
}

// Grid row 0 holds the headings, so row r is exercise r−1. On a failed reading the mistakes grid
// is cut back to its heading row. On success the wrong attempts are grouped against the exercise's
// answer, and the view switches to the third tab, the mistakes tab.
bool ClassProgressPage::showMistakes(int row)
{
    if (row < 1 || row > m_table.exercises.size())
        return false;
    const ClassProgress::Exercise &exercise = m_table.exercises.at(row - 1);
    QString error;
    if (!ClassProgress::readWrongAttempts(*m_c.数据库连接, exercise.itemId, m_wrong, error)) {
        m_mistakesTitle->setText(QStringLiteral("读不到“%1”的练习记录：%2").arg(exercise.name, error));
        m_mistakesGrid->setRowCount(1);
        return false;
    }
    m_mistakesItem = exercise.itemId;
    QList<ClassMistakes::WrongAttempt> wrong;
    // Only login, difference, statement and 序号 are passed to the grouping. The serials are how
    // showMistakeAttempts finds a group's attempts again.
    for (const ClassProgress::Attempt &a : std::as_const(m_wrong))
        wrong.append({a.login, a.difference, a.statement, a.serial});
    m_mistakes = ClassMistakes::group(wrong, m_table.answers.value(exercise.itemId));
    m_mistakesTitle->setText(QStringLiteral("“%1”的常见错误：%2 次做错，按错误类型分组，次数多的在前。"
                                            "双击一行，下面列出这类错误的每次练习。")
                                 .arg(exercise.name)
                                 .arg(m_wrong.size()));
    m_mistakesGrid->fillAllCells(int(m_mistakes.size()) + 1, 5, [&](GridFill &fill) {
        const QStringList heads{QStringLiteral("错误类型"), QStringLiteral("次数"), QStringLiteral("人数"),
                                QStringLiteral("学员"), QStringLiteral("例句")};
        for (int col = 0; col < heads.size(); ++col)
            fill.setText(0, col, heads.at(col));
        for (int r = 0; r < m_mistakes.size(); ++r) {
            const ClassMistakes::Mistake &m = m_mistakes.at(r);
            QStringList names;
            for (const QString &login : m.logins)
                names.append(shownName(login));
            fill.setText(r + 1, 0, m.label);
            fill.setText(r + 1, 1, QString::number(m.count));
            fill.setText(r + 1, 2, QString::number(m.logins.size()));
            fill.setText(r + 1, 3, names.join(QStringLiteral("、")));
            fill.setText(r + 1, 4, oneLine(m.example));
        }
    });
    m_mistakesGrid->fitColumns(48, 300);
    m_mistakesGrid->setColumnWidth(4, 420);
    m_views->setCurrentIndex(2);
    return true;
}

// Picks from the wrong attempts last read the ones whose 序号 the chosen group holds. The exercise's
// name comes from m_mistakesItem, the item of the last successful showMistakes, and fills each
// attempt's item name for the list.
bool ClassProgressPage::showMistakeAttempts(int row)
{
    if (row < 1 || row > m_mistakes.size())
        return false;
    const ClassMistakes::Mistake &mistake = m_mistakes.at(row - 1);
    QList<ClassProgress::Attempt> attempts;
    for (const ClassProgress::Attempt &a : std::as_const(m_wrong)) {
        if (mistake.serials.contains(a.serial))
            attempts.append(a);
    }
    QString exercise;
    for (const ClassProgress::Exercise &e : m_table.exercises) {
        if (e.itemId == m_mistakesItem)
            exercise = e.name;
    }
    for (ClassProgress::Attempt &a : attempts)
        a.itemName = exercise;
    listAttempts(attempts);
    m_attemptsTitle->setText(
        QStringLiteral("“%1”中“%2”的练习记录，共 %3 次").arg(exercise, mistake.label).arg(attempts.size()));
    return true;
}

// Only learner rows give tips, so the heading and totals rows give none. A chapter cell shows what
// its re-checks found; the solved total shows a tip only when some exercise was refused.
QString ClassProgressPage::toolTipAt(int row, int column) const
{
    const int chapter = column - firstChapterColumn;
    if (row < 1 || row > m_shown.size())
        return QString();
    const ClassProgress::Learner &learner = m_shown.at(row - 1);
    if (chapter >= 0 && chapter < m_table.chapters.size())
        return ClassProgress::cellToolTip(learner.cells.at(chapter), learner.login);
    if (column == firstChapterColumn + m_table.chapters.size() + TotalSolved && learner.refused > 0)
        return QStringLiteral("只算以学员身份复核通过的题；%1 道题的完成记录%2。")
            .arg(learner.refused)
            .arg(ClassProgress::refusedText);
    return QString();
}

// Answers only for a learner's row and a chapter column. On a failed reading the list is cut back
// to its heading row.
bool ClassProgressPage::showAttempts(int row, int column)
{
    const int chapter = column - firstChapterColumn;
    if (row < 1 || row > m_shown.size() || chapter < 0 || chapter >= m_table.chapters.size())
        return false;
    const QString login = m_shown.at(row - 1).login;
    const ClassProgress::Chapter &c = m_table.chapters.at(chapter);
    QList<ClassProgress::Attempt> attempts;
    QString error;
    if (!ClassProgress::readAttempts(*m_c.数据库连接, login, c.id, attempts, error)) {
        m_attemptsTitle->setText(QStringLiteral("读不到 %1 的练习记录：%2").arg(login, error));
        m_attempts->setRowCount(1);
        return false;
    }
    // Every record listed that says solved is re-checked now (a handful),
    // also those the class's count did not need.
    if (!m_c.数据库连接->isBusy()) {
        for (const ClassProgress::Attempt &a : attempts) {
            if (a.solved && !m_rechecks.contains(a.serial)) {
                const ClassProgress::Recheck result =
                    ClassProgress::recheck(*m_c.数据库连接, login, a.statement, m_table.answers.value(a.itemId));
                if (result.broken)
                    break;
                m_rechecks.insert(a.serial, result);
            }
        }
        ClassProgress::applyRechecks(m_table, m_rechecks);
        paintCells();
        showRecheckStatus();
    }
    listAttempts(attempts);
    m_attemptsTitle->setText(
        QStringLiteral("%1 在“%2”的练习记录，共 %3 次").arg(shownName(login), c.name).arg(attempts.size()));
    return true;
}

// A solved record without a result shows as unchecked. A record that failed its re-check shows as
// refused, with the re-check's reason in place of the difference, and its verdict and difference
// cells are coloured. All data rows lose their colour first, clearing the previous list's.
void ClassProgressPage::listAttempts(const QList<ClassProgress::Attempt> &attempts)
{
    m_listed = attempts;
    QList<int> refusedRows;
    m_attempts->fillAllCells(int(attempts.size()) + 1, 7, [&](GridFill &fill) {
        const QStringList heads{QStringLiteral("时间"),        QStringLiteral("学员"), QStringLiteral("例程"),
                                QStringLiteral("判定"),        QStringLiteral("差异"), QStringLiteral("语句"),
                                QStringLiteral("之后看的提示")};
        for (int col = 0; col < heads.size(); ++col)
            fill.setText(0, col, heads.at(col));
        for (int r = 0; r < attempts.size(); ++r) {
            const ClassProgress::Attempt &a = attempts.at(r);
            fill.setText(r + 1, 0, a.time);
            fill.setText(r + 1, 1, shownName(a.login));
            fill.setText(r + 1, 2, a.itemName);
            QString verdict = a.solved ? QStringLiteral("完成") : QStringLiteral("未完成");
            QString difference = a.difference;
            if (a.solved) {
                const auto found = m_rechecks.constFind(a.serial);
                if (found == m_rechecks.cend()) {
                    verdict = ClassProgress::uncheckedText;
                } else if (!found->passed) {
                    verdict = ClassProgress::refusedText;
                    difference = QStringLiteral("复核：") + found->reason;
                    refusedRows.append(r + 1);
                }
            }
            fill.setText(r + 1, 3, verdict);
            fill.setText(r + 1, 4, difference);
            fill.setText(r + 1, 5, oneLine(a.statement));
            fill.setText(r + 1, 6, a.hints);
        }
    });
    m_attempts->batchChanges([&] {
        if (!attempts.isEmpty())
            m_attempts->setBackColour(1, 0, int(attempts.size()), 6, GridModel::NoColour);
        for (int r : refusedRows)
            m_attempts->setBackColour(r, 3, r, 4, ClassProgress::refusedColour);
    });
    m_attempts->setColumnWidth(0, 150);
    m_attempts->setColumnWidth(1, 140);
    m_attempts->setColumnWidth(4, 200);
    m_attempts->setColumnWidth(5, 420);
}

// The rows come from the learners shown, so the export follows the filter.
bool ClassProgressPage::writeCsv(const QString &path)
{
    // A number per cell, so a spreadsheet adds them up; UTF-8 with a byte
    // order mark and CR LF, as the grids' CSV.
    QString text;
    for (const QStringList &row : ClassProgress::csvRows(m_shown, m_table.chapters)) {
        QStringList fields;
        for (const QString &field : row)
            fields.append(GridExport::csvField(field));
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was. write returns −1 on error.
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray("\xEF\xBB\xBF") + text.toUtf8()) >= 0
        && file.commit();
}

bool ClassProgressPage::exportCsv()
{
    MessageService &messages = MessageService::instance();
    const QString path =
        messages.askSaveFileName(QStringLiteral("导出班级进度"), QDir::home().filePath(QStringLiteral("班级进度.csv")),
                                 QStringLiteral("CSV 文件 (*.csv)"));
    // An empty path means the dialog was cancelled; this returns false with no message.
    if (path.isEmpty())
        return false;
    if (!writeCsv(path)) {
        messages.show(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path)), title(),
                      MessageService::Icon::Exclamation);
        return false;
    }
    return true;
}

// Refuses while a statement runs on the connection.
bool ClassProgressPage::resetClass()
{
    MessageService &messages = MessageService::instance();
    DatabaseConnection &connection = *m_c.数据库连接;
    if (connection.isBusy()) {
        messages.show(QStringLiteral("正在执行语句，请等它结束再重置。"), title(), MessageService::Icon::Exclamation);
        return false;
    }
    // The roster's learners; without a roster, every login with records.
    QStringList logins;
    QStringList names;
    for (const ClassProgress::Learner &learner : m_table.learners) {
        // When anyone is on the roster, only roster learners are reset; when nobody is, every
        // learner with records is.
        if (learner.onRoster
            || !std::any_of(m_table.learners.cbegin(), m_table.learners.cend(),
                            [](const ClassProgress::Learner &l) { return l.onRoster; })) {
            logins.append(learner.login);
            names.append(shownName(learner.login));
        }
    }
    if (logins.isEmpty()) {
        messages.show(QStringLiteral("名单上没有学员，也没有人有练习记录：没有可以重置的。"), title(),
                      MessageService::Icon::Information);
        return false;
    }
    const auto period = ClassReset::Period(m_resetPeriod->currentData().toInt());
    const QDate today = QDate::currentDate();
    const int records = ClassReset::countRecords(connection, period, today);
    // A negative count from countRecords is shown as 0.
    if (messages.show(ClassReset::confirmation(names, period, std::max(records, 0)), QStringLiteral("全班重置"),
                      MessageService::Icon::Exclamation, MessageService::Buttons::OkCancel)
        != MessageService::Answer::Ok)
        return false;
    // No re-check slice may run during the reset; the refresh afterwards starts them again.
    m_timer->stop();
    const ClassReset::Result result = ClassReset::run(connection, logins, period, today);
    QString text = QStringLiteral("已清空 %1 名学员的练习数据").arg(result.reset.size());
    // The deleted count is reported only when records were to be deleted and no error came back.
    if (period != ClassReset::Period::None && result.error.isEmpty())
        text += QStringLiteral("，删除练习记录 %1 条").arg(result.deleted);
    text += QStringLiteral("。");
    if (!result.failed.isEmpty())
        text += QStringLiteral("\n没有清空：\n") + result.failed.join(QLatin1Char('\n'));
    if (!result.error.isEmpty())
        text += QStringLiteral("\n") + result.error;
    messages.show(text, QStringLiteral("全班重置"),
                  result.failed.isEmpty() && result.error.isEmpty() ? MessageService::Icon::Information
                                                                    : MessageService::Icon::Exclamation);
    refresh();
    // True only when every learner was reset and no error was reported.
    return result.failed.isEmpty() && result.error.isEmpty();
}
