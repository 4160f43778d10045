// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorPaste.h"

#include "StatementEditor.h"

#include <QMimeData>
#include <QTimer>

namespace {

// A longer paste goes in by pieces of about this many characters, one per
// turn of the event loop: the document takes some 50 ms for such a piece.
constexpr int pastePiece = 64 * 1024;

} // namespace

EditorPaste::EditorPaste(StatementEditor *editor)
    : QObject(editor)
    , m_editor(editor)
{
}

bool EditorPaste::start(const QMimeData *source)
{
    if (!source || !source->hasText() || source->text().size() <= pastePiece)
        return false;
    // The document takes line feeds; what the clipboard has may end lines
    // with CR LF, or CR alone.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_editor->prepareFor(text);
    m_rest = text;
    m_editor->setReadOnly(true);
    putPiece(false, true);
    return true;
}

void EditorPaste::finish()
{
    if (!m_rest.isEmpty())
        putPiece(true, false);
}

void EditorPaste::putPiece(bool rest, bool first)
{
    if (m_rest.isEmpty())
        return;
    qsizetype size = m_rest.size();
    if (!rest && size > pastePiece) {
        // Cut after a line feed, never inside a line: the line a piece ends
        // in would be laid out again, whole, with every piece that adds to
        // it. A line longer than a piece goes in whole, in one piece.
        size = m_rest.lastIndexOf(QLatin1Char('\n'), pastePiece - 1) + 1;
        if (size <= pastePiece / 2) {
            const qsizetype lineEnd = m_rest.indexOf(QLatin1Char('\n'), pastePiece);
            size = lineEnd < 0 ? m_rest.size() : lineEnd + 1;
        }
    }
    QTextCursor cursor = m_editor->textCursor();
    if (first) {
        cursor.beginEditBlock();
        cursor.removeSelectedText();
    } else {
        cursor.joinPreviousEditBlock();
    }
    cursor.insertText(m_rest.left(size));
    cursor.endEditBlock();
    m_editor->setTextCursor(cursor);
    m_rest.remove(0, size);
    m_revision = m_editor->textRevision();
    if (m_rest.isEmpty()) {
        m_editor->setReadOnly(false);
        m_editor->ensureCursorVisible();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        // The text was replaced meanwhile (another statement chosen): the
        // rest of the paste belongs to the text that is gone.
        if (m_revision != m_editor->textRevision()) {
            m_rest.clear();
            m_editor->setReadOnly(false);
            return;
        }
        putPiece(false, false);
    });
}
