// SPDX-License-Identifier: GPL-3.0-or-later
#include "AssignmentPanel.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int itemIdRole = Qt::UserRole;
constexpr int refreshMs = 30 * 1000;
} // namespace

AssignmentPanel::AssignmentPanel(DatabaseConnection *connection, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_banner(new QLabel(this))
    , m_list(new QTreeWidget(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("作业面板"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_banner->setObjectName(QStringLiteral("考试横幅"));
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(
        QStringLiteral("QLabel { background: #C62828; color: white; font-weight: bold; padding: 3px; }"));
    m_banner->setAccessibleName(QStringLiteral("考试"));
    m_banner->hide();
    m_list->setObjectName(QStringLiteral("作业列表"));
    m_list->setAccessibleName(QStringLiteral("作业"));
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    m_list->setIndentation(10);
    m_list->setRootIsDecorated(false);
    layout->addWidget(m_banner);
    layout->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const int id = item ? item->data(0, itemIdRole).toInt() : 0;
        if (id > 0 && onItemChosen)
            onItemChosen(id);
    });
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const int id = item ? item->data(0, itemIdRole).toInt() : 0;
        if (id > 0 && onItemChosen)
            onItemChosen(id);
    });
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start(refreshMs);
    hide();
}

QDateTime AssignmentPanel::serverNow() const
{
    return QDateTime::currentDateTime().addSecs(m_offsetSeconds);
}

bool AssignmentPanel::refresh()
{
    // While a statement runs (the timer may fire between its events) the
    // connection refuses everything: the panel keeps what it read last, as
    // it does when a reading fails, so an exam's rules never lapse by it.
    if (!m_connection || !m_connection->isOpen() || m_connection->isBusy())
        return false;
    QList<Assignments::Assignment> all;
    QDateTime now;
    const bool ok = Assignments::load(*m_connection, all, now);
    if (ok) {
        m_open.clear();
        m_records.clear();
        m_offsetSeconds = QDateTime::currentDateTime().secsTo(now);
        QList<int> items;
        for (const Assignments::Assignment &a : all) {
            if (Assignments::isOpen(a, now) && !a.items.isEmpty()) {
                m_open.append(a);
                items += a.items;
            }
        }
        Assignments::ownRecords(*m_connection, items, m_records);
        m_names.clear();
        if (!items.isEmpty()) {
            QStringList ids;
            for (int id : items)
                ids << QString::number(id);
            RecordSet rs;
            rs.bindConnection(m_connection);
            if (rs.open(QStringLiteral("SELECT 编号, 事件 FROM %1 WHERE 编号 IN (%2)")
                            .arg(ProgramTables::catalogue(m_connection), ids.join(QStringLiteral(", "))))) {
                for (; !rs.isEof(); rs.moveNext()) {
                    int id = 0;
                    QString name;
                    readAnyInt(rs, 0, id);
                    rs.readText(1, name);
                    m_names.insert(id, name);
                }
                rs.close();
            }
        }
    }
    fill();
    return ok;
}

void AssignmentPanel::tick()
{
    fill();
}

void AssignmentPanel::fill()
{
    const QDateTime now = serverNow();
    m_list->clear();
    for (const Assignments::Assignment &a : m_open) {
        if (!Assignments::isOpen(a, now))
            continue;
        auto *top = new QTreeWidgetItem(m_list);
        top->setText(
            0,
            QStringLiteral("%1%2（%3）")
                .arg(a.exam ? QStringLiteral("【考试】") : QString(), a.name, Assignments::timeLeft(now, a.closes)));
        top->setToolTip(0, QStringLiteral("%1 截止").arg(a.closes.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        QFont bold = top->font(0);
        bold.setBold(true);
        top->setFont(0, bold);
        for (int id : a.items) {
            auto *child = new QTreeWidgetItem(top);
            const Assignments::ItemState state = Assignments::stateOf(a, id, m_records);
            const QString mark = state == Assignments::ItemState::Solved || state == Assignments::ItemState::SolvedLate
                ? QStringLiteral("✓ ")
                : state == Assignments::ItemState::Tried ? QStringLiteral("… ")
                                                         : QStringLiteral("○ ");
            // An exam whose verdict is hidden shows only whether the item was tried.
            const bool hideVerdict = a.exam && !a.showVerdict;
            const QString stateWords = hideVerdict
                ? (state == Assignments::ItemState::NotTried ? QStringLiteral("未做") : QStringLiteral("已提交"))
                : Assignments::stateText(state);
            child->setText(
                0,
                (hideVerdict ? (state == Assignments::ItemState::NotTried ? QStringLiteral("○ ") : QStringLiteral("• "))
                             : mark)
                    + m_names.value(id, QString::number(id)));
            child->setToolTip(0, stateWords);
            child->setData(0, itemIdRole, id);
            child->setData(0, Qt::AccessibleDescriptionRole, stateWords);
        }
        top->setExpanded(true);
    }
    const QString banner = examBanner();
    m_banner->setText(banner);
    m_banner->setVisible(!banner.isEmpty());
    const bool visible = m_list->topLevelItemCount() > 0;
    setVisible(visible);
    if ((visible != m_lastVisible || banner != m_lastBanner) && onChanged) {
        m_lastVisible = visible;
        m_lastBanner = banner;
        onChanged();
    }
    m_lastVisible = visible;
    m_lastBanner = banner;
}

const Assignments::Assignment *AssignmentPanel::runningExamOf(int itemId) const
{
    const QDateTime now = serverNow();
    for (const Assignments::Assignment &a : m_open) {
        if (Assignments::examRunning(a, now) && a.items.contains(itemId))
            return &a;
    }
    return nullptr;
}

QString AssignmentPanel::examBanner() const
{
    const QDateTime now = serverNow();
    QStringList exams;
    for (const Assignments::Assignment &a : m_open) {
        if (Assignments::examRunning(a, now))
            exams << QStringLiteral("%1，%2").arg(a.name, Assignments::timeLeft(now, a.closes));
    }
    return exams.isEmpty() ? QString() : QStringLiteral("考试进行中：") + exams.join(QStringLiteral("；"));
}

int AssignmentPanel::wantedHeight() const
{
    if (m_list->topLevelItemCount() == 0)
        return 0;
    int rows = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        rows += 1 + m_list->topLevelItem(i)->childCount();
    const int bannerHeight = m_banner->isVisibleTo(this) ? m_banner->heightForWidth(width()) + 2 : 0;
    return std::min(bannerHeight + rows * 20 + 6, 260);
}
