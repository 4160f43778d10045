// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QMenu;
class StatementEditor;
class StatementHistory;

/// The statement editor's way back to the statements run: Ctrl+Up and
/// Ctrl+Down walk the history (the text being edited waits past the newest),
/// and the right-click menu's "历史记录…" lists it in a dialog.
class EditorHistory : public QObject
{
    Q_OBJECT
public:
    explicit EditorHistory(StatementEditor *editor);

    void setHistory(StatementHistory *history);
    StatementHistory *history() const { return m_history; }
    /// The previous statement of the history (the text being edited is
    /// kept); false when there is none before.
    bool back();
    /// The next statement, past the newest the text that was being edited;
    /// false when there is nothing after.
    bool forward();
    /// A list of the history with a filter box; the chosen statement
    /// replaces the editor's text.
    void showDialog();

    /// Offered a key before the editor types it: takes Ctrl+Up and
    /// Ctrl+Down. True when taken.
    bool takeKey(QKeyEvent *event);
    /// Adds "历史记录…" to the editor's right-click menu.
    void addMenuEntry(QMenu *menu);
    /// After an edit: an edited statement of the history is the learner's
    /// own text again.
    void textEdited();

private:
    void put(const QString &text);

    StatementEditor *m_editor;
    StatementHistory *m_history = nullptr;
    /// The history entry shown, or -1 while the learner's own text is.
    int m_index = -1;
    int m_revision = -1;
    QString m_draft;
    /// The text the history put in, to tell an edit of it.
    QString m_shown;
};
