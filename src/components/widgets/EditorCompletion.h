// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QCompleter;
class QKeyEvent;
class QStringListModel;
class StatementEditor;

/// What the completion list offers at a place of the text.
struct CompletionChoice
{
    /// False inside a string or a comment, or where no name can start.
    bool allowed = false;
    /// Where the word being typed starts; the entry replaces it up to the cursor.
    int wordStart = 0;
    /// The word typed so far (empty after "别名.").
    QString typed;
    /// True right after "name.": the list opens without a typed character.
    bool qualified = false;
    QStringList entries;
};

/// The completion list of the statement editor and its keys: Ctrl+Space
/// opens it, typing opens, narrows or closes it, Return, Enter or Tab takes
/// the entry and Esc closes it. A key of the window (F5, Ctrl+Enter, ...)
/// closes it and then does what it does, although the list held the keyboard.
class EditorCompletion : public QObject
{
    Q_OBJECT
public:
    explicit EditorCompletion(StatementEditor *editor);

    /// Where the list takes its entries from; without a source the list
    /// never opens.
    void setSource(std::function<CompletionChoice(const QString &text, int position)> source);
    QCompleter *completer() const { return m_completer; }
    /// Opens (or refreshes) the list at the cursor, as Ctrl+Space does.
    void show() { update(true); }
    bool isVisible() const;
    void hide();

    /// Offered a key before the editor types it: takes the list's keys, a
    /// window key that closed the list, and Ctrl+Space. True when taken.
    bool takeKey(QKeyEvent *event);
    /// After the editor typed a key: a typed character opens or narrows the
    /// list, a move along the line closes it.
    void afterKey(const QKeyEvent *event);
    /// A word committed by an input method is typed text like any other.
    void textCommitted() { update(false); }
    /// Before a key is tried as a window shortcut: a window key closes the
    /// list first.
    void shortcutOverride(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(bool forced);
    /// What the source offers at the cursor, from the lines around it in a
    /// long text.
    CompletionChoice choiceAtCursor() const;
    void insert(const QString &entry);
    bool runWindowShortcut(QKeyEvent *event);

    StatementEditor *m_editor;
    QCompleter *m_completer;
    QStringListModel *m_model;
    std::function<CompletionChoice(const QString &, int)> m_source;
    int m_wordStart = 0;
    /// The key that closed the list on its way to the window's shortcuts.
    QKeyCombination m_closedByKey;
};
