// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementText.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace StatementText {

QString read(const QPlainTextEdit &editor)
{
    QString text = editor.toPlainText();
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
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
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

void write(QPlainTextEdit &editor, const QString &text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    editor.setPlainText(plain);
}

} // namespace StatementText
