// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementText.h"

#include "StatementEditor.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace StatementText {

namespace {

const QLatin1String crLf("\r\n");

} // namespace

QString read(const QPlainTextEdit &editor)
{
    QString text = editor.toPlainText();
    text.replace(QLatin1String("\n"), crLf);
    return text;
}

QString readRun(const QPlainTextEdit &editor, int *editorStart)
{
    const QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection()) {
        if (editorStart)
            *editorStart = 0;
        return read(editor);
    }
    if (editorStart)
        *editorStart = cursor.selectionStart();
    // A selection ends its lines with the paragraph separator U+2029.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, crLf);
    text.replace(QChar::LineSeparator, crLf);
    return text;
}

QString editorLines(const QString &text)
{
    QString plain = text;
    plain.replace(crLf, QLatin1String("\n"));
    return plain;
}

namespace {

// A long line is laid out once, at the width it is shown at; true when the
// text holds one.
bool prepare(QPlainTextEdit &editor, QStringView text)
{
    auto *statementEditor = qobject_cast<StatementEditor *>(&editor);
    return statementEditor && statementEditor->prepareFor(text);
}

} // namespace

void write(QPlainTextEdit &editor, const QString &text)
{
    const QString plain = editorLines(text);
    if (!prepare(editor, plain)) {
        editor.setPlainText(plain);
        return;
    }
    // As setPlainText does (the history of edits starts afresh, the cursor
    // at the start), but with the long line laid out once: setPlainText
    // puts the text into a new line and then sets a format over all of it,
    // and the document lays out a new line twice. The text goes over the
    // old one instead, with the history of edits off (which empties it).
    QTextDocument *document = editor.document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    cursor.insertText(plain);
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    editor.moveCursor(QTextCursor::Start);
}

QString replace(QPlainTextEdit &editor, const QString &text)
{
    const QString plain = editorLines(text);
    prepare(editor, plain);
    QTextCursor cursor(editor.document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(plain);
    editor.moveCursor(QTextCursor::End);
    return plain;
}

int editorPosition(QStringView text, int editorStart, int index)
{
    // Each CR LF before the index is a single line feed in the editor.
    const QStringView before = text.left(std::clamp(index, 0, int(text.size())));
    return editorStart + index - int(before.count(u"\r\n"));
}

QPair<int, int> editorRange(const QPlainTextEdit &editor, QStringView text, int editorStart, int from, int to)
{
    const int length = editor.document()->characterCount() - 1;
    return {std::clamp(editorPosition(text, editorStart, from), 0, length),
            std::clamp(editorPosition(text, editorStart, to), 0, length)};
}

int find(const QPlainTextEdit &editor, const QString &text)
{
    return int(editor.toPlainText().indexOf(editorLines(text)));
}

} // namespace StatementText
