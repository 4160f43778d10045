// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EditorCompletion.h"
#include "EditorMarks.h"

#include <QList>
#include <QPlainTextEdit>
#include <QString>

#include <functional>

class EditorHistory;
class EditorPaste;
class QCompleter;
class QMenu;
class QMimeData;
class StatementHistory;

/// The statement editor 编辑框_执行语句: a plain text editor with line
/// numbers in a margin, the bracket matching the one at the cursor
/// highlighted, marks in layers (the learner's slips, the place a run
/// failed; EditorMarks), a completion list (EditorCompletion), the run
/// history on Ctrl+Up and Ctrl+Down (EditorHistory), a long paste put in by
/// pieces (EditorPaste), and a right-click menu others can add to. Tab types
/// a tab (or takes the completion); Ctrl+Tab and Ctrl+Shift+Tab move the
/// focus on and back. The text is only ever changed by the learner (or a
/// chosen completion or history entry).
class StatementEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    using MarkLayer = EditorMarkLayer;

    explicit StatementEditor(QWidget *parent = nullptr);
    ~StatementEditor() override;

    /// Replaces the marks of one layer. Marks move with the text as it is
    /// edited; the Error layer is cleared once the text is edited (when the
    /// event loop next runs).
    void setMarks(MarkLayer layer, const QList<EditorMark> &marks);
    /// The layer's marks where they are now.
    QList<EditorMark> marks(MarkLayer layer) const;
    /// The tooltip of the marks at a text position, joined by line ends;
    /// empty where no mark is.
    QString markTooltipAt(int position) const;
    /// The tooltip at a text position: the marks' tooltip, and over a line
    /// too long to colour (SqlHighlighter::longLine) the note that it stays
    /// plain, without bracket matching and completion.
    QString tooltipAt(int position) const;

    /// Computes the Slips layer from the text, some time after the last
    /// edit (and at once when set). An empty function removes the layer.
    /// After an edit the finder runs on a worker thread with a copy of the
    /// text (so it must touch nothing else); its marks are dropped when the
    /// text changed meanwhile.
    void setSlipFinder(std::function<QList<EditorMark>(const QString &text)> finder);
    /// Recomputes the Slips layer now (a change of connection changes them).
    void refreshSlips();

    /// Where the completion list takes its entries from; without a source
    /// the list never opens.
    void setCompletionSource(std::function<CompletionChoice(const QString &text, int position)> source);
    QCompleter *completer() const;
    /// Opens (or refreshes) the list at the cursor, as Ctrl+Space does.
    void showCompletion();
    bool isCompletionVisible() const;

    /// The history Ctrl+Up and Ctrl+Down walk and the history dialog lists.
    void setHistory(StatementHistory *history);
    StatementHistory *history() const;
    /// Ctrl+Up: the previous statement of the history (the text being
    /// edited is kept); false when there is none before.
    bool historyBack();
    /// Ctrl+Down: the next statement, past the newest the text that was
    /// being edited; false when there is nothing after.
    bool historyForward();
    /// The right-click menu's "历史记录…": a list of the history with a
    /// filter box; the chosen statement replaces the editor's text.
    void showHistoryDialog();

    /// Called with the right-click menu before it opens, after the editor's
    /// own entries, so other parts of the program can add theirs.
    void addMenuHook(std::function<void(QMenu *menu)> hook);

    /// To be called before a text that may hold a line longer than
    /// SqlHighlighter::longLine goes in (a paste, a stored text). The
    /// document lays out the line it changes at once, at the view's width;
    /// a scroll bar showing up afterwards narrows the view and has a long
    /// line laid out again, whole. For such a text the bar is shown from
    /// before, until no long line is left. True when the text holds a long
    /// line.
    bool prepareFor(QStringView text);

    /// Width of the line number margin.
    int lineNumberAreaWidth() const;
    /// Positions of the bracket at (or just before) the cursor and its match
    /// when they are highlighted; -1 otherwise.
    QPair<int, int> matchedBrackets() const { return m_brackets; }
    /// The bracket matching the round bracket at the given position, or -1;
    /// brackets in strings, comments and quoted names do not count.
    static int matchingBracket(const QString &text, int position);

    /// Counts the edits of the text (not of its colours): a piece of work
    /// begun on the text tells by it whether the text is still the same.
    quint64 textRevision() const { return m_textRevision; }
    /// The background of the matched brackets on the palette's base.
    static QColor bracketColour(const QPalette &palette);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    friend class LineNumberArea;

    void paintLineNumbers(QPaintEvent *event);
    void updateMarginWidth();
    void updateMargin(const QRect &rect, int dy);
    void matchBrackets();
    /// matchingBracket over a piece of the text that begins in the lexer's
    /// state startState.
    static int matchingBracket(QStringView text, int position, int startState);
    /// Draws the marks on screen and the matched brackets.
    void refreshSelections();
    /// True when a line longer than SqlHighlighter::longLine has a character
    /// in [from, to].
    bool holdsLongLine(int from, int to) const;
    /// Ctrl+Tab and Ctrl+Shift+Tab; true when the key was one of them.
    bool moveFocusByKey(const QKeyEvent *event);

    QWidget *m_lineNumberArea = nullptr;
    QPair<int, int> m_brackets{-1, -1};
    quint64 m_textRevision = 0;
    /// A refresh of the drawn marks is queued (after a resize).
    bool m_selectionsDue = false;
    EditorMarks *m_marks = nullptr;
    EditorCompletion *m_completion = nullptr;
    EditorHistory *m_history = nullptr;
    EditorPaste *m_paste = nullptr;
    QList<std::function<void(QMenu *)>> m_menuHooks;
};
