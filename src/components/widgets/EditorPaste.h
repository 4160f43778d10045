// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QMimeData;
class StatementEditor;

/// A long paste into the statement editor goes in by pieces, one per turn
/// of the event loop, so that the window answers meanwhile; the pieces are
/// one step to undo. The editor takes no keys until the last piece is in,
/// and a key for the window finds the paste whole.
class EditorPaste : public QObject
{
    Q_OBJECT
public:
    explicit EditorPaste(StatementEditor *editor);

    /// Starts putting in a long text; false for a text short enough for the
    /// editor's own paste, which is then left to it.
    bool start(const QMimeData *source);
    /// Puts all the rest in at once (a key was pressed).
    void finish();

private:
    /// Puts the next piece in (all the rest when rest is true); the first
    /// replaces the selection and opens the undo step the others join.
    void putPiece(bool rest, bool first);

    StatementEditor *m_editor;
    /// What is still to come, and the text's revision after its last piece:
    /// any other edit meanwhile ends the paste.
    QString m_rest;
    quint64 m_revision = 0;
};
