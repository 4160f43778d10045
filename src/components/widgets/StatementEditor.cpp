// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementEditor.h"

#include "EditorHistory.h"
#include "EditorPaste.h"
#include "SqlHighlighter.h"
#include "components/sql/SqlLexer.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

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

// How far from a bracket its match is looked for, in characters.
constexpr int bracketReach = 32 * 1024;

} // namespace

StatementEditor::StatementEditor(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_lineNumberArea(new LineNumberArea(this))
    , m_marks(new EditorMarks(this))
    , m_completion(new EditorCompletion(this))
    , m_history(new EditorHistory(this))
    , m_paste(new EditorPaste(this))
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMarginWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) { updateMargin(rect, dy); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { matchBrackets(); });
    // Counted at once: work begun on the text (a slip search, a paste) tells
    // by it whether its text is still the editor's. The marks move with it.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        // The highlighter's colours report a change of no characters.
        if (!removed && !added)
            return;
        ++m_textRevision;
        m_marks->moveOver(position, removed, added);
    });
    // Queued: the document reports a change from inside operations such as
    // clear(), where making or dropping a text cursor corrupts its state.
    connect(
        document(), &QTextDocument::contentsChange, this,
        [this](int, int removed, int added) {
            if (!removed && !added)
                return;
            m_marks->textEdited();
            m_history->textEdited();
            // Once no long line is left, the bar shows only when needed again.
            if (removed && verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                && !holdsLongLine(0, document()->characterCount()))
                setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        },
        Qt::QueuedConnection);
    connect(m_marks, &EditorMarks::changed, this, [this] { refreshSelections(); });
    updateMarginWidth();
    // Only the marks on screen are drawn: they follow the view.
    // Queued, as the marks are drawn with text cursors (see contentsChange).
    connect(
        verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshSelections(); }, Qt::QueuedConnection);
}

StatementEditor::~StatementEditor() = default;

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
    // Asked at every repaint of the whole text (each key): laying out the
    // view again only when the width changes.
    const int width = lineNumberAreaWidth();
    if (width != viewportMargins().left())
        setViewportMargins(width, 0, 0, 0);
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
    // Which marks are on screen is known once the text is laid out at the
    // new width, which the paint does anyway: asked here, a long line would
    // be laid out at once, and again for each step of a resize.
    if (!m_selectionsDue) {
        m_selectionsDue = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_selectionsDue = false;
                refreshSelections();
            },
            Qt::QueuedConnection);
    }
}

bool StatementEditor::prepareFor(QStringView text)
{
    if (text.size() <= SqlHighlighter::longLine)
        return false;
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        if (lineEnd - lineStart > SqlHighlighter::longLine) {
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return true;
        }
        lineStart = lineEnd + 1;
    }
    return false;
}

bool StatementEditor::holdsLongLine(int from, int to) const
{
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (SqlHighlighter::isLongLine(block))
            return true;
    }
    return false;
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
        // A line too long to colour is too long to read at every move of
        // the cursor.
        if (SqlHighlighter::isLongLine(document()->findBlock(at)))
            break;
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
    m_marks->set(layer, marks);
}

QList<EditorMark> StatementEditor::marks(MarkLayer layer) const
{
    return m_marks->marks(layer);
}

QString StatementEditor::markTooltipAt(int position) const
{
    return m_marks->tooltipAt(position);
}

QString StatementEditor::tooltipAt(int position) const
{
    QStringList tips;
    if (const QString marks = m_marks->tooltipAt(position); !marks.isEmpty())
        tips.append(marks);
    const QTextBlock block = document()->findBlock(position);
    if (SqlHighlighter::isLongLine(block))
        tips.append(SqlHighlighter::longLineNote(block.length() - 1));
    return tips.join(QLatin1Char('\n'));
}

void StatementEditor::setSlipFinder(std::function<QList<EditorMark>(const QString &)> finder)
{
    m_marks->setSlipFinder(std::move(finder));
}

void StatementEditor::refreshSlips()
{
    m_marks->refreshSlips();
}

void StatementEditor::refreshSelections()
{
    // Handing the editor a selection costs it a layout of the text under
    // it: only the marks on screen (and a screen either side, for a quick
    // scroll) are given, and the view's scrolling hands over the others.
    // The places are those of the lines on screen, not of whole blocks: a
    // single line of a megabyte may hold a slip at every number.
    const int lastPosition = document()->characterCount() - 1;
    int shownFrom = 0;
    int shownTo = lastPosition;
    if (document()->blockCount() > 1 || lastPosition > SqlHighlighter::longLine) {
        const int height = viewport()->height();
        shownFrom = cursorForPosition(QPoint(0, -height)).position();
        shownTo = cursorForPosition(QPoint(viewport()->width(), 2 * height)).position() + 1;
    }
    // The marks drawn already have moved with the text: those still where
    // their marks are keep their cursors (at each key, nearly all of them).
    QHash<QPair<int, int>, QTextCursor> drawn;
    for (const QTextEdit::ExtraSelection &selection : extraSelections()) {
        if (selection.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            drawn.insert({selection.cursor.anchor(), selection.cursor.position()}, selection.cursor);
    }
    QList<QTextEdit::ExtraSelection> selections = m_marks->selections(shownFrom, shownTo, drawn);
    if (m_brackets.first >= 0) {
        QTextCharFormat matched;
        matched.setBackground(bracketColour(palette()));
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

// ---- completion and history -----------------------------------------------

void StatementEditor::setCompletionSource(std::function<CompletionChoice(const QString &, int)> source)
{
    m_completion->setSource(std::move(source));
}

QCompleter *StatementEditor::completer() const
{
    return m_completion->completer();
}

void StatementEditor::showCompletion()
{
    m_completion->show();
}

bool StatementEditor::isCompletionVisible() const
{
    return m_completion->isVisible();
}

void StatementEditor::setHistory(StatementHistory *history)
{
    m_history->setHistory(history);
}

StatementHistory *StatementEditor::history() const
{
    return m_history->history();
}

bool StatementEditor::historyBack()
{
    return m_history->back();
}

bool StatementEditor::historyForward()
{
    return m_history->forward();
}

void StatementEditor::showHistoryDialog()
{
    m_history->showDialog();
}

// ---- keys and events ------------------------------------------------------

void StatementEditor::insertFromMimeData(const QMimeData *source)
{
    if (!m_paste->start(source))
        QPlainTextEdit::insertFromMimeData(source);
}

QColor StatementEditor::bracketColour(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightnessF() < 0.5 ? QColor(0x2F, 0x5F, 0x2F) : QColor(0xB4, 0xEE, 0xB4);
}

bool StatementEditor::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // A key for the window (F5 runs the statement) finds the paste whole.
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)
        m_paste->finish();
    if (type == QEvent::ShortcutOverride)
        m_completion->shortcutOverride(static_cast<QKeyEvent *>(event));
    if (type == QEvent::ToolTip) {
        m_marks->showTooltip(*static_cast<QHelpEvent *>(event));
        return true;
    }
    // The desktop's palette changed (light to dark): the colours follow.
    if (type == QEvent::PaletteChange) {
        if (auto *highlighter = document()->findChild<SqlHighlighter *>())
            highlighter->usePalette(palette());
        refreshSelections();
    }
    return QPlainTextEdit::event(event);
}

bool StatementEditor::moveFocusByKey(const QKeyEvent *event)
{
    // Tab is a character of the statement; Ctrl+Tab and Ctrl+Shift+Tab move
    // the focus on, as in Qt's other text editors. The editor's own
    // focusNextPrevChild refuses while Tab types, so the scroll area's chain
    // is asked.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) || !(mods & Qt::ControlModifier)
        || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
    m_completion->hide();
    QAbstractScrollArea::focusNextPrevChild(!back);
    return true;
}

void StatementEditor::keyPressEvent(QKeyEvent *event)
{
    // Each part takes its own keys before the text does: the completion
    // list's, the focus keys, the history's.
    if (m_completion->takeKey(event) || moveFocusByKey(event) || m_history->takeKey(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    m_completion->afterKey(event);
}

void StatementEditor::inputMethodEvent(QInputMethodEvent *event)
{
    QPlainTextEdit::inputMethodEvent(event);
    // A committed word of an input method is typed text like any other.
    if (!event->commitString().isEmpty())
        m_completion->textCommitted();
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
    m_history->addMenuEntry(menu);
    for (const auto &hook : m_menuHooks)
        hook(menu);
    menu->exec(event->globalPos());
    delete menu;
}
