// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPair>
#include <QString>
#include <QStringView>

class QPlainTextEdit;

/// The statement editor holds its text with plain line feeds; the catalogue
/// stores statements and splits scripts by Windows line ends (CR LF), as the
/// texts came from an edit box that held them so, and a statement runs with
/// them. Every reading of the editor's text, and every place found in a text
/// that ran and shown in the editor, goes through here.
namespace StatementText {

/// The editor's text with CR LF line ends.
QString read(const QPlainTextEdit &editor);
/// What a run takes: the selected text when the editor has a selection,
/// else the whole text, with CR LF line ends. editorStart receives the
/// editor position of its first character.
QString readRun(const QPlainTextEdit &editor, int *editorStart = nullptr);
/// Puts a stored text (CR LF line ends) into the editor.
void write(QPlainTextEdit &editor, const QString &text);
/// Replaces the editor's text by a stored text as one edit the learner can
/// undo, the cursor at its end; returns the text as the editor holds it.
QString replace(QPlainTextEdit &editor, const QString &text);
/// A stored text with the editor's line ends.
QString editorLines(const QString &text);

/// The editor position of the character at index of a text that starts at
/// editorStart in the editor (a text readRun gave, CR LF line ends, or one
/// with the editor's own line ends).
int editorPosition(QStringView text, int editorStart, int index);
/// The editor's range of the characters [from, to) of such a text, within
/// the document.
QPair<int, int> editorRange(const QPlainTextEdit &editor, QStringView text, int editorStart, int from, int to);
/// Where a text that ran starts in the editor now (its first place there),
/// -1 when the editor does not hold it.
int find(const QPlainTextEdit &editor, const QString &text);

} // namespace StatementText
