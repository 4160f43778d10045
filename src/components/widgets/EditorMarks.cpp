// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorMarks.h"

#include "StatementEditor.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

// Slips are looked for once the learner pauses, not at every key.
constexpr int slipDelayMs = 300;

} // namespace

EditorMarks::EditorMarks(StatementEditor *editor)
    : QObject(editor)
    , m_editor(editor)
    , m_slipTimer(new QTimer(this))
{
    m_slipTimer->setSingleShot(true);
    m_slipTimer->setInterval(slipDelayMs);
    connect(m_slipTimer, &QTimer::timeout, this, [this] { findSlipsInBackground(); });
}

EditorMarks::~EditorMarks()
{
    if (m_slipSearch) {
        disconnect(m_slipSearch, nullptr, this, nullptr);
        m_slipSearch->wait();
        delete m_slipSearch;
    }
}

void EditorMarks::set(EditorMarkLayer layer, const QList<EditorMark> &marks)
{
    QList<HeldMark> held;
    held.reserve(marks.size());
    const int end = m_editor->document()->characterCount() - 1;
    for (const EditorMark &mark : marks) {
        const int start = std::clamp(mark.start, 0, end);
        const int stop = std::clamp(mark.start + std::max(mark.length, 1), 0, end);
        if (stop > start)
            held.append({start, stop, mark.tooltip});
    }
    m_marks.insert(int(layer), held);
    emit changed();
}

QPair<int, int> EditorMarks::shownRange(const HeldMark &mark) const
{
    // A mark on characters that take no room (a zero-width space) is drawn
    // and hovered over its neighbours on the line too, so that it can be
    // seen and pointed at; the mark itself stays where it was set.
    const QTextDocument *text = m_editor->document();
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

void EditorMarks::moveOver(int position, int removed, int added)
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

QList<EditorMark> EditorMarks::marks(EditorMarkLayer layer) const
{
    QList<EditorMark> out;
    for (const HeldMark &held : m_marks.value(int(layer)))
        out.append({held.start, held.end - held.start, held.tooltip});
    return out;
}

QString EditorMarks::tooltipAt(int position) const
{
    QStringList tips;
    for (const int layer : {int(EditorMarkLayer::Error), int(EditorMarkLayer::Slips)}) {
        for (const HeldMark &held : m_marks.value(layer)) {
            // Shown, a mark is at most one character wider on either side.
            if (position < held.start - 1 || position > held.end)
                continue;
            const auto [start, stop] = shownRange(held);
            if (position >= start && position < stop && !tips.contains(held.tooltip))
                tips.append(held.tooltip);
        }
    }
    return tips.join(QLatin1Char('\n'));
}

void EditorMarks::showTooltip(const QHelpEvent &help) const
{
    const QPoint at = m_editor->viewport()->mapFromGlobal(help.globalPos());
    const QTextCursor cursor = m_editor->cursorForPosition(at);
    // cursorForPosition gives the nearest gap; the character under the
    // mouse is after it or before it.
    int position = cursor.position();
    const QRect caret = m_editor->cursorRect(cursor);
    if (at.x() < caret.x() && position > 0)
        --position;
    const QString tip = m_editor->tooltipAt(position);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), tip, m_editor);
}

QColor EditorMarks::markColour(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightnessF() < 0.5 ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD0, 0x00, 0x00);
}

QList<QTextEdit::ExtraSelection> EditorMarks::selections(int shownFrom, int shownTo,
                                                         const QHash<QPair<int, int>, QTextCursor> &drawn) const
{
    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat wavy;
    wavy.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    wavy.setUnderlineColor(markColour(m_editor->palette()));
    QTextDocument *document = m_editor->document();
    const int lastPosition = document->characterCount() - 1;
    for (const int layer : {int(EditorMarkLayer::Slips), int(EditorMarkLayer::Error)}) {
        for (const HeldMark &held : m_marks.value(layer)) {
            // Far from the screen a mark is passed over without reading the
            // text around it (a long line may hold a hundred thousand).
            if (held.end + 1 < shownFrom || held.start - 1 > shownTo)
                continue;
            // In the middle of an edit (an undo moves the cursor before the
            // document reports the change) a mark may be past the end.
            const auto [start, stop] = shownRange(held);
            if (stop < shownFrom || start > shownTo || start >= lastPosition)
                continue;
            const int end = std::min(stop, lastPosition);
            if (const auto kept = drawn.constFind({start, end}); kept != drawn.cend()) {
                selections.append({*kept, wavy});
                continue;
            }
            QTextCursor cursor(document);
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            selections.append({cursor, wavy});
        }
    }
    return selections;
}

void EditorMarks::textEdited()
{
    // The place a run failed belongs to the text that ran.
    m_marks.remove(int(EditorMarkLayer::Error));
    // The marks moved with the text; those now on screen are drawn.
    emit changed();
    if (m_slipFinder)
        m_slipTimer->start();
}

void EditorMarks::setSlipFinder(std::function<QList<EditorMark>(const QString &)> finder)
{
    m_slipFinder = std::move(finder);
    // A search still running with the finder before is searched again.
    if (m_slipSearch)
        m_slipsAgain = true;
    refreshSlips();
}

void EditorMarks::refreshSlips()
{
    m_slipTimer->stop();
    set(EditorMarkLayer::Slips, m_slipFinder ? m_slipFinder(m_editor->toPlainText()) : QList<EditorMark>());
}

void EditorMarks::findSlipsInBackground()
{
    if (!m_slipFinder)
        return;
    // One search at a time; the text it missed is searched after it.
    if (m_slipSearch) {
        m_slipsAgain = true;
        return;
    }
    const quint64 revision = m_editor->textRevision();
    auto found = std::make_shared<QList<EditorMark>>();
    m_slipSearch =
        QThread::create([finder = m_slipFinder, text = m_editor->toPlainText(), found] { *found = finder(text); });
    connect(m_slipSearch, &QThread::finished, this, [this, revision, found] {
        m_slipSearch->deleteLater();
        m_slipSearch = nullptr;
        if (std::exchange(m_slipsAgain, false))
            findSlipsInBackground();
        else if (revision == m_editor->textRevision())
            set(EditorMarkLayer::Slips, *found);
    });
    m_slipSearch->start(QThread::LowPriority);
}
