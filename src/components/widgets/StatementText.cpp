// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementText.h"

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

void write(QPlainTextEdit &editor, const QString &text)
{
    editor.setPlainText(editorLines(text));
}

QString replace(QPlainTextEdit &editor, const QString &text)
{
    const QString plain = editorLines(text);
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
