// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementHistoryDialog.h"

#include "components/files/StatementHistory.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr int textRole = Qt::UserRole + 1;
// A tooltip shows at most this much of a statement: a tooltip is laid out
// whole when the mouse rests on its row, and a statement may be a megabyte.
constexpr int tooltipChars = 2000;

QString tooltip(const QString &text)
{
    const bool cut = text.size() > tooltipChars;
    QString shown = (cut ? text.left(tooltipChars) + QChar(0x2026) : text).toHtmlEscaped();
    return shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString rowText(const HistoryEntry &entry)
{
    QString line = entry.text.simplified();
    if (line.size() > 120)
        line = line.left(119) + QChar(0x2026);
    QString text = entry.time.toString(QStringLiteral("MM-dd HH:mm")) + QStringLiteral("  ") + line;
    if (!entry.succeeded)
        text += QStringLiteral("    ✗ ") + entry.error;
    return text;
}

} // namespace

StatementHistoryDialog::StatementHistoryDialog(const StatementHistory &history, QWidget *parent)
    : QDialog(parent)
    , m_filter(new QLineEdit(this))
    , m_list(new QListView(this))
    , m_model(new QStandardItemModel(this))
    , m_shown(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("历史记录"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(640, 400);
    m_filter->setObjectName(QStringLiteral("历史记录_筛选"));
    m_filter->setPlaceholderText(QStringLiteral("筛选"));
    m_filter->setClearButtonEnabled(true);
    m_list->setObjectName(QStringLiteral("历史记录_列表"));
    m_filter->setAccessibleName(QStringLiteral("筛选历史记录"));
    m_list->setAccessibleName(QStringLiteral("执行过的语句"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);

    const QList<HistoryEntry> &entries = history.entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const HistoryEntry &entry = entries.at(i);
        auto *item = new QStandardItem(rowText(entry));
        item->setData(entry.text, textRole);
        item->setToolTip(tooltip(entry.text));
        if (!entry.succeeded)
            item->setForeground(QColor(0xB0, 0x20, 0x20));
        m_model->appendRow(item);
    }
    m_shown->setSourceModel(m_model);
    m_shown->setFilterRole(textRole);
    m_shown->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list->setModel(m_shown);
    if (m_shown->rowCount() > 0)
        m_list->setCurrentIndex(m_shown->index(0, 0));

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_shown->setFilterFixedString(text);
        if (m_shown->rowCount() > 0)
            m_list->setCurrentIndex(m_shown->index(0, 0));
    });
    connect(m_list, &QListView::activated, this, [this] { accept(); });
    connect(m_filter, &QLineEdit::returnPressed, this, [this] { accept(); });
    m_filter->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_list);
    m_filter->setFocus();
}

QString StatementHistoryDialog::chosenText() const
{
    QModelIndex index = m_list->currentIndex();
    if (!index.isValid())
        index = m_shown->index(0, 0);
    return index.isValid() ? index.data(textRole).toString() : QString();
}

void StatementHistoryDialog::accept()
{
    const QString text = chosenText();
    if (!text.isNull())
        emit chosen(text);
    QDialog::accept();
}

bool StatementHistoryDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Up and Down in the filter box walk the list, so the hands stay on the keys.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
