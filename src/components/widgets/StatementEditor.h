// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <functional>

class QCompleter;
class QMenu;
class QMimeData;
class QStringListModel;
class QThread;
class QTimer;
class StatementHistory;

/// A mark on the statement's text: a red wavy underline with a tooltip.
/// Positions are indices into the editor's text (plain line feeds).
struct EditorMark
{
    int start = 0;
    int length = 0;
    QString tooltip;
};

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

/// The statement editor 编辑框_执行语句: a plain text editor with line
/// numbers in a margin, the bracket matching the one at the cursor
/// highlighted, marks in layers (the learner's slips, the place a run
/// failed), a completion list, the run history on Ctrl+Up and Ctrl+Down,
/// and a right-click menu others can add to. Tab types a tab (or takes the
/// completion); Ctrl+Tab and Ctrl+Shift+Tab move the focus on and back.
/// The text is only ever changed by the learner (or a chosen completion or
/// history entry).
class StatementEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    enum class MarkLayer { Slips, Error };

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
    QCompleter *completer() const { return m_completer; }
    /// Opens (or refreshes) the list at the cursor, as Ctrl+Space does.
    void showCompletion();
    bool isCompletionVisible() const;

    /// The history Ctrl+Up and Ctrl+Down walk and the history dialog lists.
    void setHistory(StatementHistory *history);
    StatementHistory *history() const { return m_history; }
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

    /// Width of the line number margin.
    int lineNumberAreaWidth() const;
    /// Positions of the bracket at (or just before) the cursor and its match
    /// when they are highlighted; -1 otherwise.
    QPair<int, int> matchedBrackets() const { return m_brackets; }
    /// The bracket matching the round bracket at the given position, or -1;
    /// brackets in strings, comments and quoted names do not count.
    static int matchingBracket(const QString &text, int position);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    friend class LineNumberArea;
    /// A mark as held: its place, moved by the editor at every edit (a
    /// text cursor each would cost every edit and every step of an undo a
    /// visit to all of them).
    struct HeldMark
    {
        int start;
        int end;
        QString tooltip;
    };
    /// Where a mark is drawn and hovered: the mark, widened over its
    /// neighbours when it covers only characters that take no room.
    QPair<int, int> shownRange(const HeldMark &mark) const;
    /// Moves the marks over an edit of the text.
    void moveMarks(int position, int removed, int added);

    void paintLineNumbers(QPaintEvent *event);
    void updateMarginWidth();
    void updateMargin(const QRect &rect, int dy);
    void matchBrackets();
    /// matchingBracket over a piece of the text that begins in the lexer's
    /// state startState.
    static int matchingBracket(QStringView text, int position, int startState);
    void refreshSelections();
    void findSlipsInBackground();
    /// Puts the next piece of a long paste in (all the rest when rest is
    /// true); the first replaces the selection and opens the undo step the
    /// others join.
    void continuePaste(bool rest, bool first);
    void onContentsChange();
    void updateCompletion(bool forced);
    void insertCompletion(const QString &entry);
    bool runWindowShortcut(QKeyEvent *event);
    void putHistoryText(const QString &text);

    QWidget *m_lineNumberArea = nullptr;
    QHash<int, QList<HeldMark>> m_marks;
    QPair<int, int> m_brackets{-1, -1};
    std::function<QList<EditorMark>(const QString &)> m_slipFinder;
    QTimer *m_slipTimer = nullptr;
    /// The slip finder running on the text of a document revision.
    QThread *m_slipSearch = nullptr;
    /// The text changed again while the finder ran.
    bool m_slipsAgain = false;
    /// Counts the edits of the text (not its colours).
    quint64 m_textRevision = 0;
    /// What is still to come of a long paste, and the text's revision after
    /// its last piece: any other edit meanwhile ends the paste.
    QString m_pasteRest;
    quint64 m_pasteRevision = 0;

    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    std::function<CompletionChoice(const QString &, int)> m_completionSource;
    int m_completionStart = 0;
    /// The key that closed the list on its way to the window's shortcuts.
    QKeyCombination m_closedByKey;

    StatementHistory *m_history = nullptr;
    /// The history entry shown, or -1 while the learner's own text is.
    int m_historyIndex = -1;
    int m_historyRevision = -1;
    QString m_draft;
    /// The text the history put in, to tell an edit of it.
    QString m_historyText;

    QList<std::function<void(QMenu *)>> m_menuHooks;
};
