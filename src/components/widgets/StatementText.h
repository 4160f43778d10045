// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPlainTextEdit;

/// The statement editor holds its text with plain line feeds; the catalogue
/// stores statements and splits scripts by Windows line ends (CR LF), as the
/// texts came from an edit box that held them so.
namespace StatementText {

/// The editor's text with CR LF line ends.
QString read(const QPlainTextEdit &editor);
/// What a run takes: the selected text when the editor has a selection,
/// else the whole text, with CR LF line ends. editorStart receives the
/// editor position of its first character.
QString readRun(const QPlainTextEdit &editor, int *editorStart = nullptr);
/// Puts a stored text (CR LF line ends) into the editor.
void write(QPlainTextEdit &editor, const QString &text);

} // namespace StatementText
