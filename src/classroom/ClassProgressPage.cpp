// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgressPage.h"

#include "components/data/DatabaseConnection.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridExport.h"
#include "components/grid/GridModel.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/TabControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace {

// Hands a watched object's events of one type to a function; the event is
// taken when the function says so.
class EventWatcher : public QObject
{
public:
    EventWatcher(QObject *parent, QEvent::Type type, std::function<bool(QEvent *)> onEvent)
        : QObject(parent)
        , m_type(type)
        , m_onEvent(std::move(onEvent))
    {
    }

protected:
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

ClassProgressPage::ClassProgressPage(const ClassProgressControls &controls, QObject *parent)
    : QObject(parent)
    , m_c(controls)
{
}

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
    m_page = m_c.选择夹1->addPage(title());
    m_page->setObjectName(QStringLiteral("班级进度页"));
    m_filter = new QLineEdit(m_page);
    m_filter->setObjectName(QStringLiteral("编辑框_筛选学员"));
    m_filter->setPlaceholderText(QStringLiteral("按登录名筛选"));
    m_filter->setAccessibleName(QStringLiteral("按登录名筛选"));
    m_refresh = new QPushButton(QStringLiteral("刷新"), m_page);
    m_refresh->setObjectName(QStringLiteral("按钮_刷新班级进度"));
    m_export = new QPushButton(QStringLiteral("导出CSV"), m_page);
    m_export->setObjectName(QStringLiteral("按钮_导出班级进度"));
    m_stop = new QPushButton(QStringLiteral("停止复核"), m_page);
    m_stop->setObjectName(QStringLiteral("按钮_停止复核"));
    m_stop->setToolTip(QStringLiteral("停止以学员身份重新执行完成记录的语句；没复核的题暂不算完成，点“刷新”继续"));
    m_stop->hide();
    m_status = new QLabel(m_page);
    m_status->setObjectName(QStringLiteral("标签_班级进度"));
    m_grid = new GridControl(
        {.rows = 1, .columns = 1, .fixedRows = 1, .fixedColumns = 1, .rowHeight = 24, .columnWidth = 90}, m_page);
    m_grid->setObjectName(QStringLiteral("班级进度表格"));
    m_grid->setAccessibleName(QStringLiteral("班级进度"));
    m_attemptsTitle = new QLabel(QStringLiteral("双击某个学员在某一章的格子，这里列出他在这一章的每次练习。"), m_page);
    m_attemptsTitle->setObjectName(QStringLiteral("标签_练习记录"));
    m_attempts = new GridControl(
        {.rows = 1, .columns = 6, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 90}, m_page);
    m_attempts->setObjectName(QStringLiteral("练习记录表格"));
    m_attempts->setAccessibleName(QStringLiteral("学员的练习记录"));

    connect(m_filter, &QLineEdit::textChanged, this, [this] { fillClass(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_export, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stopRechecks(); });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { recheckSlice(); });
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
    // A double-click or Enter on a learner's chapter lists the attempts.
    connect(m_grid, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { showAttempts(index.row(), index.column()); });
    m_page->installEventFilter(new EventWatcher(m_page, QEvent::Resize, [this](QEvent *) {
        layOut();
        return false;
    }));
    layOut();
}

void ClassProgressPage::layOut()
{
    const int w = std::max(m_page->width(), 400);
    const int h = std::max(m_page->height(), 300);
    const int top = 30;
    m_filter->setGeometry(10, top, 200, 24);
    m_refresh->setGeometry(218, top, 72, 24);
    m_export->setGeometry(296, top, 80, 24);
    m_stop->setGeometry(382, top, 80, 24);
    m_status->setGeometry(470, top, w - 480, 24);
    const int gridTop = top + 30;
    const int gridHeight = (h - gridTop) * 55 / 100;
    m_grid->setGeometry(10, gridTop, w - 20, gridHeight);
    m_attemptsTitle->setGeometry(10, gridTop + gridHeight + 4, w - 20, 22);
    const int attemptsTop = gridTop + gridHeight + 28;
    m_attempts->setGeometry(10, attemptsTop, w - 20, std::max(h - attemptsTop - 8, 40));
}

bool ClassProgressPage::refresh()
{
    m_timer->stop();
    QString error;
    const bool read = ClassProgress::read(*m_c.数据库连接, m_table, error);
    if (!read)
        m_table = ClassProgress::Table();
    ClassProgress::applyRechecks(m_table, m_rechecks);
    m_nextGroup = 0;
    m_checkedSinceRead = 0;
    m_recheckError.clear();
    fillClass();
    m_attempts->setRowCount(1);
    m_listed.clear();
    if (!read) {
        m_stop->hide();
        m_status->setText(QStringLiteral("读不到练习记录：") + error);
        return false;
    }
    showRecheckStatus();
    if (rechecking())
        m_timer->start(0);
    return true;
}

bool ClassProgressPage::rechecking() const
{
    for (int i = m_nextGroup; i < m_table.claims.size(); ++i) {
        if (ClassProgress::nextClaim(m_table.claims.at(i), m_rechecks) != 0)
            return m_recheckError.isEmpty();
    }
    return false;
}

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
        for (const ClassProgress::Claim &claim : group.claims) {
            if (claim.serial == serial)
                statement = claim.statement;
        }
        const ClassProgress::Recheck result =
            ClassProgress::recheck(*m_c.数据库连接, group.login, statement, m_table.answers.value(group.itemId));
        if (result.broken) {
            // Nothing more can be re-checked now, and what was tried is no
            // finding about the record.
            m_recheckError = result.reason.isEmpty() ? m_c.数据库连接->lastError() : result.reason;
            return false;
        }
        m_rechecks.insert(serial, result);
        ++m_checkedSinceRead;
        return true;
    }
    return false;
}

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
    showRecheckStatus();
    if (rechecking())
        m_timer->start(0);
}

void ClassProgressPage::finishRechecks()
{
    m_timer->stop();
    while (recheckNext()) { }
    ClassProgress::applyRechecks(m_table, m_rechecks);
    paintCells();
    showRecheckStatus();
}

void ClassProgressPage::stopRechecks()
{
    m_timer->stop();
    m_nextGroup = int(m_table.claims.size());
    showRecheckStatus();
}

void ClassProgressPage::showRecheckStatus()
{
    int waiting = 0;
    int refused = 0;
    for (const ClassProgress::Learner &learner : m_table.learners) {
        waiting += learner.unchecked;
        refused += learner.refused;
    }
    QString text = QStringLiteral("%1 名学员有练习记录").arg(m_table.learners.size());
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
    m_status->setText(text);
    m_status->setToolTip(text);
    m_stop->setVisible(running);
}

void ClassProgressPage::fillClass()
{
    m_shown = ClassProgress::filtered(m_table.learners, m_filter->text());
    const QList<ClassProgress::Chapter> &chapters = m_table.chapters;
    const int columns = int(chapters.size()) + 4;
    const int rows = int(m_shown.size()) + 1;
    m_grid->fillAllCells(rows, columns, [&](GridFill &fill) {
        fill.setText(0, 0, QStringLiteral("登录名"));
        for (int c = 0; c < chapters.size(); ++c)
            fill.setText(0, c + 1, chapters.at(c).name);
        fill.setText(0, columns - 3, QStringLiteral("完成合计"));
        fill.setText(0, columns - 2, QStringLiteral("尝试次数"));
        fill.setText(0, columns - 1, QStringLiteral("最后活动"));
        for (int r = 0; r < m_shown.size(); ++r)
            fill.setText(r + 1, 0, m_shown.at(r).login);
    });
    paintCells();
}

void ClassProgressPage::paintCells()
{
    // The learners shown again from the table (the counts change as the
    // re-checks go on); the rows keep their order and the view its place.
    const QString filter = m_filter->text();
    m_shown = ClassProgress::filtered(m_table.learners, filter);
    const QList<ClassProgress::Chapter> &chapters = m_table.chapters;
    const int columns = int(chapters.size()) + 4;
    if (m_grid->rowCount() != m_shown.size() + 1 || m_grid->columnCount() != columns)
        return;
    m_grid->batchChanges([&] {
        if (!m_shown.isEmpty())
            m_grid->setBackColour(1, 1, int(m_shown.size()), columns - 1, GridModel::NoColour);
        for (int r = 0; r < m_shown.size(); ++r) {
            const ClassProgress::Learner &learner = m_shown.at(r);
            for (int c = 0; c < chapters.size(); ++c) {
                const ClassProgress::Cell &cell = learner.cells.at(c);
                m_grid->setCell(r + 1, c + 1, ClassProgress::cellText(cell, chapters.at(c)));
                if (cell.refused > 0)
                    m_grid->setBackColour(r + 1, c + 1, r + 1, c + 1, ClassProgress::refusedColour);
                else if (cell.unchecked > 0)
                    m_grid->setBackColour(r + 1, c + 1, r + 1, c + 1, ClassProgress::uncheckedColour);
            }
            QString solved = QString::number(learner.solved);
            if (learner.refused > 0)
                solved += QStringLiteral(" %1 %2").arg(ClassProgress::refusedText).arg(learner.refused);
            m_grid->setCell(r + 1, columns - 3, solved);
            if (learner.refused > 0)
                m_grid->setBackColour(r + 1, columns - 3, r + 1, columns - 3, ClassProgress::refusedColour);
            m_grid->setCell(r + 1, columns - 2, QString::number(learner.attempts));
            m_grid->setCell(r + 1, columns - 1, learner.last);
        }
    });
    // Wide enough for "1/10（3次） 未通过复核 1" and the time.
    m_grid->fitColumns(64, 260);
}

QString ClassProgressPage::toolTipAt(int row, int column) const
{
    const int chapter = column - 1;
    if (row < 1 || row > m_shown.size())
        return QString();
    const ClassProgress::Learner &learner = m_shown.at(row - 1);
    if (chapter >= 0 && chapter < m_table.chapters.size())
        return ClassProgress::cellToolTip(learner.cells.at(chapter), learner.login);
    if (column == m_table.chapters.size() + 1 && learner.refused > 0)
        return QStringLiteral("只算以学员身份复核通过的题；%1 道题的完成记录%2。")
            .arg(learner.refused)
            .arg(ClassProgress::refusedText);
    return QString();
}

bool ClassProgressPage::showAttempts(int row, int column)
{
    const int chapter = column - 1;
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
    m_listed = attempts;
    m_attemptsTitle->setText(QStringLiteral("%1 在“%2”的练习记录，共 %3 次").arg(login, c.name).arg(attempts.size()));
    QList<int> refusedRows;
    m_attempts->fillAllCells(int(attempts.size()) + 1, 6, [&](GridFill &fill) {
        const QStringList heads{QStringLiteral("时间"), QStringLiteral("编号"), QStringLiteral("例程"),
                                QStringLiteral("判定"), QStringLiteral("差异"), QStringLiteral("语句")};
        for (int col = 0; col < heads.size(); ++col)
            fill.setText(0, col, heads.at(col));
        for (int r = 0; r < attempts.size(); ++r) {
            const ClassProgress::Attempt &a = attempts.at(r);
            fill.setText(r + 1, 0, a.time);
            fill.setText(r + 1, 1, QString::number(a.itemId));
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
            QString statement = a.statement;
            statement.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
            fill.setText(r + 1, 5, statement);
        }
    });
    m_attempts->batchChanges([&] {
        if (!attempts.isEmpty())
            m_attempts->setBackColour(1, 0, int(attempts.size()), 5, GridModel::NoColour);
        for (int r : refusedRows)
            m_attempts->setBackColour(r, 3, r, 4, ClassProgress::refusedColour);
    });
    m_attempts->setColumnWidth(0, 150);
    m_attempts->setColumnWidth(4, 200);
    m_attempts->setColumnWidth(5, 420);
    return true;
}

bool ClassProgressPage::writeCsv(const QString &path)
{
    QString why;
    return GridExport::writeCsv(*m_grid->gridModel(), path, &why) == GridExport::Failure::None;
}

bool ClassProgressPage::exportCsv()
{
    MessageService &messages = MessageService::instance();
    const QString path =
        messages.askSaveFileName(QStringLiteral("导出班级进度"), QDir::home().filePath(QStringLiteral("班级进度.csv")),
                                 QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    if (!writeCsv(path)) {
        messages.show(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path)), title(),
                      MessageService::Icon::Exclamation);
        return false;
    }
    return true;
}
