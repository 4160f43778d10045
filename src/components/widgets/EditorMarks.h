// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextEdit>

#include <functional>

class QHelpEvent;
class QThread;
class QTimer;
class StatementEditor;

/// A mark on the statement's text: a red wavy underline with a tooltip.
/// Positions are indices into the editor's text (plain line feeds).
struct EditorMark
{
    int start = 0;
    int length = 0;
    QString tooltip;
};

/// The layers of marks: the learner's slips, and the place a run failed.
enum class EditorMarkLayer { Slips, Error };

/// The marks of the statement editor in their layers, and the slip finder
/// that computes the Slips layer on a worker thread once the learner pauses.
/// Marks move with the text as it is edited; the Error layer goes at the
/// first edit. The editor draws what selections() gives and is told to draw
/// again by changed().
class EditorMarks : public QObject
{
    Q_OBJECT
public:
    explicit EditorMarks(StatementEditor *editor);
    ~EditorMarks() override;

    /// Replaces the marks of one layer.
    void set(EditorMarkLayer layer, const QList<EditorMark> &marks);
    /// The layer's marks where they are now.
    QList<EditorMark> marks(EditorMarkLayer layer) const;
    /// The tooltip of the marks at a text position, joined by line ends;
    /// empty where no mark is.
    QString tooltipAt(int position) const;
    /// Shows (or hides) the tooltip of the marks under the mouse.
    void showTooltip(const QHelpEvent &help) const;
    /// The underlines of the marks that reach into [shownFrom, shownTo].
    /// A mark drawn already where it is now (drawn, by the drawn cursor's
    /// anchor and position) keeps its cursor: a new one would lay out its
    /// line again.
    QList<QTextEdit::ExtraSelection> selections(int shownFrom, int shownTo,
                                                const QHash<QPair<int, int>, QTextCursor> &drawn = {}) const;
    /// The wavy underline's colour on the palette's base: a red that reads
    /// on a light base and a lighter one on a dark base.
    static QColor markColour(const QPalette &palette);

    /// Moves the marks over an edit of the text, as the document reports it.
    void moveOver(int position, int removed, int added);
    /// After an edit, once the document is done with it: the place a run
    /// failed belongs to the text that ran, and the slips are looked for
    /// again after a pause.
    void textEdited();

    /// See StatementEditor::setSlipFinder.
    void setSlipFinder(std::function<QList<EditorMark>(const QString &text)> finder);
    /// Recomputes the Slips layer now.
    void refreshSlips();

signals:
    /// The marks changed: the editor draws them again.
    void changed();

private:
    /// A mark as held: its place, moved at every edit (a text cursor each
    /// would cost every edit and every step of an undo a visit to all of
    /// them).
    struct HeldMark
    {
        int start;
        int end;
        QString tooltip;
    };
    /// Where a mark is drawn and hovered: the mark, widened over its
    /// neighbours when it covers only characters that take no room.
    QPair<int, int> shownRange(const HeldMark &mark) const;
    void findSlipsInBackground();

    StatementEditor *m_editor;
    QHash<int, QList<HeldMark>> m_marks;
    std::function<QList<EditorMark>(const QString &)> m_slipFinder;
    QTimer *m_slipTimer = nullptr;
    /// The slip finder running on the text of a document revision.
    QThread *m_slipSearch = nullptr;
    /// The text changed again while the finder ran.
    bool m_slipsAgain = false;
};
