// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorHistory.h"

#include "StatementEditor.h"
#include "StatementHistoryDialog.h"
#include "StatementText.h"
#include "components/files/StatementHistory.h"

#include <QKeyEvent>
#include <QMenu>

EditorHistory::EditorHistory(StatementEditor *editor)
    : QObject(editor)
    , m_editor(editor)
{
}

void EditorHistory::setHistory(StatementHistory *history)
{
    m_history = history;
    m_index = -1;
}

void EditorHistory::put(const QString &text)
{
    m_shown = StatementText::replace(*m_editor, text);
}

bool EditorHistory::back()
{
    if (!m_history || m_history->entries().isEmpty())
        return false;
    const int count = int(m_history->entries().size());
    if (m_index < 0 || m_revision != m_history->revision()) {
        // Start from the newest, keeping the text being edited.
        m_draft = m_editor->toPlainText();
        m_index = count;
        m_revision = m_history->revision();
    }
    if (m_index <= 0)
        return false;
    --m_index;
    put(m_history->entries().at(m_index).text);
    return true;
}

bool EditorHistory::forward()
{
    if (!m_history || m_index < 0 || m_revision != m_history->revision())
        return false;
    const int count = int(m_history->entries().size());
    if (++m_index >= count) {
        put(m_draft);
        m_index = -1;
        return true;
    }
    put(m_history->entries().at(m_index).text);
    return true;
}

void EditorHistory::showDialog()
{
    if (!m_history)
        return;
    auto *dialog = new StatementHistoryDialog(*m_history, m_editor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &StatementHistoryDialog::chosen, this, [this](const QString &text) {
        StatementText::replace(*m_editor, text);
        m_editor->setFocus(Qt::OtherFocusReason);
    });
    dialog->open();
}

bool EditorHistory::takeKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::ShiftModifier)))
        return false;
    if (event->key() == Qt::Key_Up)
        back();
    else if (event->key() == Qt::Key_Down)
        forward();
    else
        return false;
    return true;
}

void EditorHistory::addMenuEntry(QMenu *menu)
{
    QAction *action = menu->addAction(QStringLiteral("历史记录…"));
    action->setObjectName(QStringLiteral("历史记录"));
    action->setEnabled(m_history != nullptr);
    connect(action, &QAction::triggered, this, [this] { showDialog(); });
}

void EditorHistory::textEdited()
{
    if (m_index >= 0 && m_editor->toPlainText() != m_shown)
        m_index = -1;
}
