// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorCompletion.h"

#include "SqlHighlighter.h"
#include "StatementEditor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStringListModel>
#include <QTextBlock>

namespace {

// How much of the text around the cursor the completion list is made from.
constexpr int completionReach = 16 * 1024;
// The list opens by itself once a name has this many typed characters.
constexpr int typedToOpen = 2;

bool isRunLikeKey(const QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Shift
        || key == Qt::Key_AltGr)
        return false;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods != Qt::NoModifier && key != Qt::Key_Space;
}

bool isCtrlSpace(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier);
}

} // namespace

EditorCompletion::EditorCompletion(StatementEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_completer(new QCompleter(editor))
    , m_model(new QStringListModel(editor))
{
    m_completer->setWidget(editor);
    m_completer->setModel(m_model);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(10);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &entry) { insert(entry); });
    m_completer->popup()->installEventFilter(this);
}

void EditorCompletion::setSource(std::function<CompletionChoice(const QString &, int)> source)
{
    m_source = std::move(source);
}

bool EditorCompletion::isVisible() const
{
    return m_completer->popup()->isVisible();
}

void EditorCompletion::hide()
{
    m_completer->popup()->hide();
}

CompletionChoice EditorCompletion::choiceAtCursor() const
{
    const QTextCursor cursor = m_editor->textCursor();
    // A line too long to colour offers no list either: reading it whole at
    // every key would hold the window.
    if (!m_source || cursor.hasSelection() || SqlHighlighter::isLongLine(cursor.block()))
        return {};
    const int position = cursor.position();
    // Most keys only need the cursor's own line: entered with nothing open
    // (no comment or string running on into it), whether the cursor is in
    // a string or a comment and the word typed are read from that line
    // alone, so a key costs the same in a long text as in a short one. Only
    // a name after "别名." needs the statement around it, for its aliases.
    const QTextBlock line = cursor.block();
    if (!line.previous().isValid() || line.previous().userState() == 0) {
        CompletionChoice choice = m_source(line.text(), position - line.position());
        if (!choice.qualified) {
            choice.wordStart += line.position();
            return choice;
        }
    }
    // In a long text the list is made from the lines around the cursor:
    // from a line the highlighter entered with nothing open (no comment or
    // string running on) to some way past the cursor.
    QTextBlock first = cursor.block();
    QTextBlock last = first;
    int from = 0;
    while (first.previous().isValid() && position - first.position() < completionReach)
        first = first.previous();
    for (QTextBlock b = first; b.isValid() && b.position() <= position; b = b.next()) {
        if (b.previous().isValid() && b.previous().userState() == 0 && position - b.position() < completionReach) {
            from = b.position();
            break;
        }
    }
    if (from == 0)
        return m_source(m_editor->toPlainText(), position);
    while (last.next().isValid() && last.next().position() - position < completionReach)
        last = last.next();
    QTextCursor piece(m_editor->document());
    piece.setPosition(from);
    piece.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QString text = piece.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    CompletionChoice choice = m_source(text, position - from);
    choice.wordStart += from;
    return choice;
}

void EditorCompletion::update(bool forced)
{
    QAbstractItemView *popup = m_completer->popup();
    const CompletionChoice choice = choiceAtCursor();
    // A word ended (a blank, a bracket) closes the list; a name after "p." opens it.
    const bool open = popup->isVisible() && (!choice.typed.isEmpty() || choice.qualified);
    const bool wanted = forced || open || choice.qualified || choice.typed.size() >= typedToOpen;
    // A word typed out in full needs no list.
    const bool done = choice.entries.size() == 1 && choice.entries.first() == choice.typed && !forced;
    if (!choice.allowed || choice.entries.isEmpty() || !wanted || done) {
        popup->hide();
        return;
    }
    m_wordStart = choice.wordStart;
    m_model->setStringList(choice.entries);
    popup->setCurrentIndex(m_model->index(0, 0));
    QTextCursor start = m_editor->textCursor();
    start.setPosition(choice.wordStart);
    QRect rect = m_editor->cursorRect(start);
    // The cursor's place is in the text's area, right of the line numbers.
    rect.translate(m_editor->lineNumberAreaWidth(), 0);
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 8);
    m_completer->complete(rect);
}

void EditorCompletion::insert(const QString &entry)
{
    QTextCursor cursor = m_editor->textCursor();
    const int end = cursor.position();
    cursor.setPosition(std::min(m_wordStart, end));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(entry);
    m_editor->setTextCursor(cursor);
    hide();
}

bool EditorCompletion::runWindowShortcut(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    QWidget *top = m_editor->window();
    for (QShortcut *shortcut : top->findChildren<QShortcut *>()) {
        if (!shortcut->isEnabled() || shortcut->context() == Qt::WidgetShortcut)
            continue;
        for (const QKeySequence &keys : shortcut->keys()) {
            if (keys.matches(pressed) == QKeySequence::ExactMatch) {
                emit shortcut->activated();
                return true;
            }
        }
    }
    return false;
}

bool EditorCompletion::takeKey(QKeyEvent *event)
{
    QAbstractItemView *popup = m_completer->popup();
    const bool listOpen = popup->isVisible();
    if (listOpen) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) && mods == Qt::NoModifier) {
            QModelIndex current = popup->currentIndex();
            if (!current.isValid())
                current = m_model->index(0, 0);
            insert(current.data().toString());
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    // A window key that closed the list and reached the editor instead of
    // the window's shortcuts (the list held the keyboard) does what it does.
    const QKeyCombination closedBy = std::exchange(m_closedByKey, QKeyCombination());
    if (isRunLikeKey(event) && (listOpen || closedBy == event->keyCombination())) {
        hide();
        if (runWindowShortcut(event))
            return true;
    }
    if (isCtrlSpace(event)) {
        show();
        return true;
    }
    return false;
}

void EditorCompletion::afterKey(const QKeyEvent *event)
{
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
    const bool erased = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (typed || (erased && isVisible()))
        update(false);
    else if (isVisible()
             && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Home
                 || event->key() == Qt::Key_End))
        hide();
}

void EditorCompletion::shortcutOverride(const QKeyEvent *event)
{
    if (isVisible() && isRunLikeKey(event) && !isCtrlSpace(event)) {
        m_closedByKey = event->keyCombination();
        hide();
    }
}

bool EditorCompletion::eventFilter(QObject *watched, QEvent *event)
{
    // The window's keys (F5, Ctrl+Enter, ...) close the list first, then do
    // what they do: through the window's shortcuts, or, when those do not
    // see the key while the list is open, through the editor's keys.
    if (event->type() == QEvent::ShortcutOverride && watched == m_completer->popup())
        shortcutOverride(static_cast<QKeyEvent *>(event));
    return QObject::eventFilter(watched, event);
}
