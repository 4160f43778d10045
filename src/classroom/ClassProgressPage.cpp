// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgressPage.h"

#include "components/grid/GridControl.h"
#include "components/grid/GridExport.h"
#include "components/grid/GridModel.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/TabControl.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Resizes the page's controls with the page.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QObject *parent, std::function<void()> onResize)
        : QObject(parent)
        , m_onResize(std::move(onResize))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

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
    // A double-click or Enter on a learner's chapter lists the attempts.
    connect(m_grid, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { showAttempts(index.row(), index.column()); });
    m_page->installEventFilter(new ResizeWatcher(m_page, [this] { layOut(); }));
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
    m_status->setGeometry(386, top, w - 396, 24);
    const int gridTop = top + 30;
    const int gridHeight = (h - gridTop) * 55 / 100;
    m_grid->setGeometry(10, gridTop, w - 20, gridHeight);
    m_attemptsTitle->setGeometry(10, gridTop + gridHeight + 4, w - 20, 22);
    const int attemptsTop = gridTop + gridHeight + 28;
    m_attempts->setGeometry(10, attemptsTop, w - 20, std::max(h - attemptsTop - 8, 40));
}

bool ClassProgressPage::refresh()
{
    QString error;
    const bool read = ClassProgress::read(*m_c.数据库连接, m_table, error);
    if (!read)
        m_table = ClassProgress::Table();
    fillClass();
    m_status->setText(read ? QStringLiteral("%1 名学员有练习记录").arg(m_table.learners.size())
                           : QStringLiteral("读不到练习记录：") + error);
    m_attempts->setRowCount(1);
    return read;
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
        for (int r = 0; r < m_shown.size(); ++r) {
            const ClassProgress::Learner &learner = m_shown.at(r);
            fill.setText(r + 1, 0, learner.login);
            for (int c = 0; c < chapters.size(); ++c)
                fill.setText(r + 1, c + 1, ClassProgress::cellText(learner.cells.at(c), chapters.at(c)));
            fill.setText(r + 1, columns - 3, QString::number(learner.solved));
            fill.setText(r + 1, columns - 2, QString::number(learner.attempts));
            fill.setText(r + 1, columns - 1, learner.last);
        }
    });
    m_grid->setColumnWidth(columns - 1, 150);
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
    m_attemptsTitle->setText(QStringLiteral("%1 在“%2”的练习记录，共 %3 次").arg(login, c.name).arg(attempts.size()));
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
            fill.setText(r + 1, 3, a.solved ? QStringLiteral("完成") : QStringLiteral("未完成"));
            fill.setText(r + 1, 4, a.difference);
            QString statement = a.statement;
            statement.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
            fill.setText(r + 1, 5, statement);
        }
    });
    m_attempts->setColumnWidth(0, 150);
    m_attempts->setColumnWidth(4, 160);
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
