// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementEditor.h"

#include "StatementHistoryDialog.h"
#include "components/files/StatementHistory.h"
#include "components/sql/SqlLexer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStringListModel>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include <memory>

/// The margin left of the text that shows the line numbers.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(StatementEditor *editor)
        : QWidget(editor)
        , m_editor(editor)
    {
    }
    QSize sizeHint() const override { return QSize(m_editor->lineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent *event) override { m_editor->paintLineNumbers(event); }

private:
    StatementEditor *m_editor;
};

namespace {

// Slips are looked for once the learner pauses, not at every key.
constexpr int slipDelayMs = 300;
// A longer paste goes in by pieces of about this many characters, one per
// turn of the event loop: the document takes some 50 ms for such a piece.
constexpr int pastePiece = 64 * 1024;
// How much of the text around the cursor the completion list is made from.
constexpr int completionReach = 16 * 1024;
// How far from a bracket its match is looked for, in characters.
constexpr int bracketReach = 32 * 1024;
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

} // namespace

StatementEditor::StatementEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_lineNumberArea(new LineNumberArea(this))
    , m_slipTimer(new QTimer(this))
    , m_completer(new QCompleter(this))
    , m_completionModel(new QStringListModel(this))
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMarginWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) { updateMargin(rect, dy); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { matchBrackets(); });
    // Queued: the document reports a change from inside operations such as
    // clear(), where making or dropping a text cursor corrupts its state.
    connect(
        document(), &QTextDocument::contentsChange, this,
        [this](int, int removed, int added) {
            // The highlighter's colours report a change of no characters.
            if (removed || added)
                onContentsChange();
        },
        Qt::QueuedConnection);
    // Counted at once: a slip search tells by it whether its text is still
    // the editor's.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (!removed && !added)
            return;
        ++m_textRevision;
        moveMarks(position, removed, added);
    });
    updateMarginWidth();

    m_slipTimer->setSingleShot(true);
    m_slipTimer->setInterval(slipDelayMs);
    connect(m_slipTimer, &QTimer::timeout, this, [this] { findSlipsInBackground(); });
    // Only the marks on screen are drawn: they follow the view.
    // Queued, as the marks are drawn with text cursors (see contentsChange).
    connect(
        verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshSelections(); }, Qt::QueuedConnection);

    m_completer->setWidget(this);
    m_completer->setModel(m_completionModel);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(10);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &entry) { insertCompletion(entry); });
    m_completer->popup()->installEventFilter(this);
}

StatementEditor::~StatementEditor()
{
    if (m_slipSearch) {
        disconnect(m_slipSearch, nullptr, this, nullptr);
        m_slipSearch->wait();
        delete m_slipSearch;
    }
}

// ---- line numbers ---------------------------------------------------------

int StatementEditor::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int max = std::max(1, blockCount()); max >= 10; max /= 10)
        ++digits;
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, digits);
}

void StatementEditor::updateMarginWidth()
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void StatementEditor::updateMargin(const QRect &rect, int dy)
{
    if (dy)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateMarginWidth();
}

void StatementEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_lineNumberArea->setGeometry(QRect(area.left(), area.top(), lineNumberAreaWidth(), area.height()));
    refreshSelections();
}

void StatementEditor::paintLineNumbers(QPaintEvent *event)
{
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int width = m_lineNumberArea->width() - 3;
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight, QString::number(number + 1));
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

// ---- brackets -------------------------------------------------------------

int StatementEditor::matchingBracket(const QString &text, int position)
{
    return matchingBracket(text, position, 0);
}

int StatementEditor::matchingBracket(QStringView text, int position, int startState)
{
    if (position < 0 || position >= text.size())
        return -1;
    // Only the statement's own brackets count: not those in strings,
    // comments or quoted names.
    QList<int> brackets;
    for (const SqlToken &token : SqlLexer::tokenize(text, SqlDialect::Sqlite, startState)) {
        if (token.kind == SqlTokenKind::Punctuation && token.length == 1
            && (text.at(token.start) == QLatin1Char('(') || text.at(token.start) == QLatin1Char(')')))
            brackets.append(token.start);
    }
    const qsizetype at = brackets.indexOf(position);
    if (at < 0)
        return -1;
    const bool opening = text.at(position) == QLatin1Char('(');
    const int step = opening ? 1 : -1;
    int depth = 0;
    for (qsizetype i = at; i >= 0 && i < brackets.size(); i += step) {
        const bool same = (text.at(brackets.at(i)) == QLatin1Char('(')) == opening;
        if (same)
            ++depth;
        else if (--depth == 0)
            return brackets.at(i);
    }
    return -1;
}

void StatementEditor::matchBrackets()
{
    const int cursor = textCursor().position();
    const QPair<int, int> before = m_brackets;
    m_brackets = {-1, -1};
    // The bracket after the cursor first, else the one just before it.
    for (const int at : {cursor, cursor - 1}) {
        const QChar c = at >= 0 ? document()->characterAt(at) : QChar();
        if (c != QLatin1Char('(') && c != QLatin1Char(')'))
            continue;
        // In a long text the match is looked for in the lines around the
        // bracket only, read from a line start with the state the
        // highlighter carried into it (a comment or string left open).
        QTextBlock first = document()->findBlock(at);
        while (first.previous().isValid() && at - first.previous().position() < bracketReach
               && first.previous().userState() != -2)
            first = first.previous();
        QTextBlock last = document()->findBlock(at);
        while (last.next().isValid() && last.next().position() + last.next().length() - at < bracketReach)
            last = last.next();
        const int from = first.position();
        const int startState = std::max(0, first.previous().isValid() ? first.previous().userState() : 0);
        QTextCursor piece(document());
        piece.setPosition(from);
        piece.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QString text = piece.selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        const int match = matchingBracket(text, at - from, startState);
        if (match >= 0)
            m_brackets = {at, from + match};
        break;
    }
    // Moving the cursor through the text leaves the marks alone.
    if (m_brackets != before)
        refreshSelections();
}

// ---- marks ----------------------------------------------------------------

void StatementEditor::setMarks(MarkLayer layer, const QList<EditorMark> &marks)
{
    QList<HeldMark> held;
    held.reserve(marks.size());
    const int end = document()->characterCount() - 1;
    for (const EditorMark &mark : marks) {
        const int start = std::clamp(mark.start, 0, end);
        const int stop = std::clamp(mark.start + std::max(mark.length, 1), 0, end);
        if (stop > start)
            held.append({start, stop, mark.tooltip});
    }
    m_marks.insert(int(layer), held);
    refreshSelections();
}

QPair<int, int> StatementEditor::shownRange(const HeldMark &mark) const
{
    // A mark on characters that take no room (a zero-width space) is drawn
    // and hovered over its neighbours on the line too, so that it can be
    // seen and pointed at; the mark itself stays where it was set.
    const QTextDocument *text = document();
    const int end = text->characterCount() - 1;
    const auto invisible = [text](int at) { return text->characterAt(at).category() == QChar::Other_Format; };
    const auto visible = [text, &invisible](int at) {
        const QChar c = text->characterAt(at);
        return !c.isNull() && c != QChar::ParagraphSeparator && c != QLatin1Char('\n') && !invisible(at);
    };
    int start = mark.start;
    int stop = mark.end;
    bool unseen = true;
    for (int at = start; at < stop && unseen; ++at)
        unseen = invisible(at);
    if (unseen) {
        if (start > 0 && visible(start - 1))
            --start;
        if (stop < end && visible(stop))
            ++stop;
    }
    return {start, stop};
}

void StatementEditor::moveMarks(int position, int removed, int added)
{
    // A place after the edit moves with the text; one inside the removed
    // text goes to the edit's start (a mark there shrinks, or vanishes).
    const int removedEnd = position + removed;
    const auto moved = [&](int at) {
        if (at <= position)
            return at;
        return at >= removedEnd ? at + added - removed : position;
    };
    for (QList<HeldMark> &layer : m_marks) {
        for (HeldMark &mark : layer) {
            mark.start = moved(mark.start);
            mark.end = moved(mark.end);
        }
        layer.removeIf([](const HeldMark &mark) { return mark.end <= mark.start; });
    }
}

QList<EditorMark> StatementEditor::marks(MarkLayer layer) const
{
    QList<EditorMark> out;
    for (const HeldMark &held : m_marks.value(int(layer)))
        out.append({held.start, held.end - held.start, held.tooltip});
    return out;
}

QString StatementEditor::markTooltipAt(int position) const
{
    QStringList tips;
    for (const int layer : {int(MarkLayer::Error), int(MarkLayer::Slips)}) {
        for (const HeldMark &held : m_marks.value(layer)) {
            const auto [start, stop] = shownRange(held);
            if (position >= start && position < stop && !tips.contains(held.tooltip))
                tips.append(held.tooltip);
        }
    }
    return tips.join(QLatin1Char('\n'));
}

void StatementEditor::refreshSelections()
{
    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat wavy;
    wavy.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    wavy.setUnderlineColor(Qt::red);
    // Handing the editor a selection costs it a layout of the text under
    // it: only the marks on screen (and a screen either side, for a quick
    // scroll) are given, and the view's scrolling hands over the others.
    const int lastPosition = document()->characterCount() - 1;
    int shownFrom = 0;
    int shownTo = lastPosition;
    if (document()->blockCount() > 1) {
        const int height = viewport()->height();
        shownFrom = cursorForPosition(QPoint(0, -height)).block().position();
        const QTextBlock last = cursorForPosition(QPoint(viewport()->width(), 2 * height)).block();
        shownTo = last.position() + last.length();
    }
    for (const int layer : {int(MarkLayer::Slips), int(MarkLayer::Error)}) {
        for (const HeldMark &held : m_marks.value(layer)) {
            // In the middle of an edit (an undo moves the cursor before the
            // document reports the change) a mark may be past the end.
            const auto [start, stop] = shownRange(held);
            if (stop < shownFrom || start > shownTo || start >= lastPosition)
                continue;
            QTextCursor cursor(document());
            cursor.setPosition(start);
            cursor.setPosition(std::min(stop, lastPosition), QTextCursor::KeepAnchor);
            selections.append({cursor, wavy});
        }
    }
    if (m_brackets.first >= 0) {
        QTextCharFormat matched;
        matched.setBackground(QColor(0xB4, 0xEE, 0xB4));
        matched.setFontWeight(QFont::Bold);
        for (const int at : {m_brackets.first, m_brackets.second}) {
            if (at >= lastPosition)
                continue;
            QTextCursor cursor(document());
            cursor.setPosition(at);
            cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            selections.append({cursor, matched});
        }
    }
    setExtraSelections(selections);
}

void StatementEditor::onContentsChange()
{
    // The place a run failed belongs to the text that ran.
    m_marks.remove(int(MarkLayer::Error));
    // The marks moved with the text; those now on screen are drawn.
    refreshSelections();
    if (m_slipFinder)
        m_slipTimer->start();
    // An edit of a statement brought back from the history makes it the
    // learner's own text again.
    if (m_historyIndex >= 0 && toPlainText() != m_historyText)
        m_historyIndex = -1;
}

void StatementEditor::setSlipFinder(std::function<QList<EditorMark>(const QString &)> finder)
{
    m_slipFinder = std::move(finder);
    // A search still running with the finder before is searched again.
    if (m_slipSearch)
        m_slipsAgain = true;
    refreshSlips();
}

void StatementEditor::refreshSlips()
{
    m_slipTimer->stop();
    setMarks(MarkLayer::Slips, m_slipFinder ? m_slipFinder(toPlainText()) : QList<EditorMark>());
}

void StatementEditor::findSlipsInBackground()
{
    if (!m_slipFinder)
        return;
    // One search at a time; the text it missed is searched after it.
    if (m_slipSearch) {
        m_slipsAgain = true;
        return;
    }
    const quint64 revision = m_textRevision;
    auto found = std::make_shared<QList<EditorMark>>();
    m_slipSearch = QThread::create([finder = m_slipFinder, text = toPlainText(), found] { *found = finder(text); });
    connect(m_slipSearch, &QThread::finished, this, [this, revision, found] {
        m_slipSearch->deleteLater();
        m_slipSearch = nullptr;
        if (std::exchange(m_slipsAgain, false))
            findSlipsInBackground();
        else if (revision == m_textRevision)
            setMarks(MarkLayer::Slips, *found);
    });
    m_slipSearch->start(QThread::LowPriority);
}

void StatementEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || source->text().size() <= pastePiece) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A long text goes in by pieces, so that the window answers meanwhile;
    // the pieces are one step to undo. The editor takes no keys until the
    // last piece is in, and a key for the window puts the rest in at once.
    // The document takes line feeds; what the clipboard has may end lines
    // with CR LF.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_pasteRest = text;
    setReadOnly(true);
    continuePaste(false, true);
}

void StatementEditor::continuePaste(bool rest, bool first)
{
    if (m_pasteRest.isEmpty())
        return;
    qsizetype size = m_pasteRest.size();
    if (!rest && size > pastePiece) {
        // Cut after a line feed where one is near, never inside a pair.
        size = m_pasteRest.lastIndexOf(QLatin1Char('\n'), pastePiece) + 1;
        if (size <= pastePiece / 2) {
            size = pastePiece;
            if (m_pasteRest.at(size - 1).isHighSurrogate())
                --size;
        }
    }
    QTextCursor cursor = textCursor();
    if (first) {
        cursor.beginEditBlock();
        cursor.removeSelectedText();
    } else {
        cursor.joinPreviousEditBlock();
    }
    cursor.insertText(m_pasteRest.left(size));
    cursor.endEditBlock();
    setTextCursor(cursor);
    m_pasteRest.remove(0, size);
    m_pasteRevision = m_textRevision;
    if (m_pasteRest.isEmpty()) {
        setReadOnly(false);
        ensureCursorVisible();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        // The text was replaced meanwhile (another statement chosen): the
        // rest of the paste belongs to the text that is gone.
        if (m_pasteRevision != m_textRevision) {
            m_pasteRest.clear();
            setReadOnly(false);
            return;
        }
        continuePaste(false, false);
    });
}

bool StatementEditor::event(QEvent *event)
{
    // A key for the window (F5 runs the statement) finds the paste whole.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && !m_pasteRest.isEmpty())
        continuePaste(true, false);
    if (event->type() == QEvent::ShortcutOverride && isCompletionVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isRunLikeKey(key) && !(key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier))) {
            m_closedByKey = key->keyCombination();
            m_completer->popup()->hide();
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint at = viewport()->mapFromGlobal(help->globalPos());
        const QTextCursor cursor = cursorForPosition(at);
        // cursorForPosition gives the nearest gap; the character under the
        // mouse is after it or before it.
        int position = cursor.position();
        const QRect caret = cursorRect(cursor);
        if (at.x() < caret.x() && position > 0)
            --position;
        const QString tip = markTooltipAt(position);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QPlainTextEdit::event(event);
}

// ---- completion -----------------------------------------------------------

void StatementEditor::setCompletionSource(std::function<CompletionChoice(const QString &, int)> source)
{
    m_completionSource = std::move(source);
}

bool StatementEditor::isCompletionVisible() const
{
    return m_completer->popup()->isVisible();
}

void StatementEditor::showCompletion()
{
    updateCompletion(true);
}

void StatementEditor::updateCompletion(bool forced)
{
    QAbstractItemView *popup = m_completer->popup();
    CompletionChoice choice;
    if (m_completionSource && !textCursor().hasSelection()) {
        // In a long text the list is made from the lines around the cursor:
        // from a line the highlighter entered with nothing open (no comment
        // or string running on) to some way past the cursor.
        const int position = textCursor().position();
        QTextBlock first = textCursor().block();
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
        if (from == 0) {
            choice = m_completionSource(toPlainText(), position);
        } else {
            while (last.next().isValid() && last.next().position() - position < completionReach)
                last = last.next();
            QTextCursor piece(document());
            piece.setPosition(from);
            piece.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
            QString text = piece.selectedText();
            text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            choice = m_completionSource(text, position - from);
            choice.wordStart += from;
        }
    }
    // A word ended (a blank, a bracket) closes the list; a name after "p." opens it.
    const bool open = popup->isVisible() && (!choice.typed.isEmpty() || choice.qualified);
    const bool wanted = forced || open || choice.qualified || choice.typed.size() >= typedToOpen;
    // A word typed out in full needs no list.
    const bool done = choice.entries.size() == 1 && choice.entries.first() == choice.typed && !forced;
    if (!choice.allowed || choice.entries.isEmpty() || !wanted || done) {
        popup->hide();
        return;
    }
    m_completionStart = choice.wordStart;
    m_completionModel->setStringList(choice.entries);
    popup->setCurrentIndex(m_completionModel->index(0, 0));
    QTextCursor start = textCursor();
    start.setPosition(choice.wordStart);
    QRect rect = cursorRect(start);
    rect.translate(viewportMargins().left(), 0);
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 8);
    m_completer->complete(rect);
}

void StatementEditor::insertCompletion(const QString &entry)
{
    QTextCursor cursor = textCursor();
    const int end = cursor.position();
    cursor.setPosition(std::min(m_completionStart, end));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(entry);
    setTextCursor(cursor);
    m_completer->popup()->hide();
}

bool StatementEditor::runWindowShortcut(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    QWidget *top = window();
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

void StatementEditor::keyPressEvent(QKeyEvent *event)
{
    QAbstractItemView *popup = m_completer->popup();
    const bool listOpen = popup->isVisible();
    if (listOpen) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) && mods == Qt::NoModifier) {
            QModelIndex current = popup->currentIndex();
            if (!current.isValid())
                current = m_completionModel->index(0, 0);
            insertCompletion(current.data().toString());
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            popup->hide();
            event->accept();
            return;
        }
    }
    // A window key that closed the list and reached the editor instead of
    // the window's shortcuts (the list held the keyboard) does what it does.
    const QKeyCombination closedBy = std::exchange(m_closedByKey, QKeyCombination());
    if (isRunLikeKey(event) && (listOpen || closedBy == event->keyCombination())) {
        popup->hide();
        if (runWindowShortcut(event)) {
            event->accept();
            return;
        }
    }
    // Tab is a character of the statement; Ctrl+Tab and Ctrl+Shift+Tab move
    // the focus on, as in Qt's other text editors. The editor's own
    // focusNextPrevChild refuses while Tab types, so the scroll area's chain
    // is asked.
    const Qt::KeyboardModifiers tabMods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (tabMods & Qt::ControlModifier)
        && !(tabMods & (Qt::AltModifier | Qt::MetaModifier))) {
        const bool back = event->key() == Qt::Key_Backtab || (tabMods & Qt::ShiftModifier);
        popup->hide();
        QAbstractScrollArea::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        showCompletion();
        event->accept();
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))
        && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (event->key() == Qt::Key_Up)
            historyBack();
        else
            historyForward();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
    const bool erased = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (typed || (erased && popup->isVisible()))
        updateCompletion(false);
    else if (popup->isVisible()
             && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Home
                 || event->key() == Qt::Key_End))
        popup->hide();
}

bool StatementEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The window's keys (F5, Ctrl+Enter, ...) close the list first, then do
    // what they do: through the window's shortcuts, or, when those do not
    // see the key while the list is open, through keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && watched == m_completer->popup()
        && m_completer->popup()->isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isRunLikeKey(key) && !(key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier))) {
            m_closedByKey = key->keyCombination();
            m_completer->popup()->hide();
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void StatementEditor::inputMethodEvent(QInputMethodEvent *event)
{
    QPlainTextEdit::inputMethodEvent(event);
    // A committed word of an input method is typed text like any other.
    if (!event->commitString().isEmpty())
        updateCompletion(false);
}

void StatementEditor::focusInEvent(QFocusEvent *event)
{
    // QCompleter takes the widget it completes for when that gets the focus.
    QPlainTextEdit::focusInEvent(event);
}

// ---- history --------------------------------------------------------------

void StatementEditor::setHistory(StatementHistory *history)
{
    m_history = history;
    m_historyIndex = -1;
}

void StatementEditor::putHistoryText(const QString &text)
{
    m_historyText = text;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    moveCursor(QTextCursor::End);
}

bool StatementEditor::historyBack()
{
    if (!m_history || m_history->entries().isEmpty())
        return false;
    const int count = int(m_history->entries().size());
    if (m_historyIndex < 0 || m_historyRevision != m_history->revision()) {
        // Start from the newest, keeping the text being edited.
        m_draft = toPlainText();
        m_historyIndex = count;
        m_historyRevision = m_history->revision();
    }
    if (m_historyIndex <= 0)
        return false;
    --m_historyIndex;
    QString text = m_history->entries().at(m_historyIndex).text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    putHistoryText(text);
    return true;
}

bool StatementEditor::historyForward()
{
    if (!m_history || m_historyIndex < 0 || m_historyRevision != m_history->revision())
        return false;
    const int count = int(m_history->entries().size());
    if (++m_historyIndex >= count) {
        putHistoryText(m_draft);
        m_historyIndex = -1;
        return true;
    }
    QString text = m_history->entries().at(m_historyIndex).text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    putHistoryText(text);
    return true;
}

void StatementEditor::showHistoryDialog()
{
    if (!m_history)
        return;
    auto *dialog = new StatementHistoryDialog(*m_history, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &StatementHistoryDialog::chosen, this, [this](const QString &text) {
        QString plain = text;
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(plain);
        moveCursor(QTextCursor::End);
        setFocus(Qt::OtherFocusReason);
    });
    dialog->open();
}

// ---- menu -----------------------------------------------------------------

void StatementEditor::addMenuHook(std::function<void(QMenu *)> hook)
{
    m_menuHooks.append(std::move(hook));
}

void StatementEditor::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    QAction *history = menu->addAction(QStringLiteral("历史记录…"));
    history->setObjectName(QStringLiteral("历史记录"));
    history->setEnabled(m_history != nullptr);
    connect(history, &QAction::triggered, this, [this] { showHistoryDialog(); });
    for (const auto &hook : m_menuHooks)
        hook(menu);
    menu->exec(event->globalPos());
    delete menu;
}
