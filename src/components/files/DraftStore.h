// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseKey.h"

#include <QHash>
#include <QString>

/// The learner's unrun drafts of the catalogue's statements, one per item
/// and database, kept in a small JSON file beside config.ini so that a text
/// the learner typed but did not run outlasts choosing another item and the
/// program. An item is known by its 编号 together with its name, so an item
/// that is deleted and whose number is given to a new one does not hand its
/// draft on. A file that is there but cannot be read is never overwritten:
/// it is renamed aside and the drafts start empty. A draft kept under the
/// database's old name is found there, and the old name's drafts move to
/// the new one when the file is next written.
class DraftStore
{
public:
    explicit DraftStore(const QString &path);

    QString path() const { return m_path; }
    /// Reads the file (again). A missing file holds no drafts.
    void load();
    /// Where an unreadable file was put aside by the last load, once: the
    /// second call gives an empty text. Empty when nothing was put aside.
    QString takeKeptAside();

    /// The draft of an item, or a null text when it has none.
    QString draft(const DatabaseKey::Names &database, int itemId, const QString &name) const;
    /// Keeps the text as the item's draft; a text equal to the item's own
    /// (line ends aside) is no draft and removes it. The file is written
    /// when that changes what it holds; false when it cannot be written
    /// (the draft is still kept for this run).
    bool keep(const DatabaseKey::Names &database, int itemId, const QString &name, const QString &text,
              const QString &ownText);
    /// Forgets the item's draft and writes the file when it had one.
    bool forget(const DatabaseKey::Names &database, int itemId, const QString &name);

    /// True when the two texts are the same statement text, whatever their
    /// line ends (the catalogue stores CR LF, the editor holds LF).
    static bool sameText(const QString &a, const QString &b);

private:
    static QString keyOf(int itemId, const QString &name);
    bool save();
    /// Moves the drafts kept under the old name to the new one (one kept
    /// under both stays the new one's); true when any moved.
    bool adopt(const DatabaseKey::Names &database);

    QString m_path;
    /// database -> "编号/事件" -> text
    QHash<QString, QHash<QString, QString>> m_drafts;
    QString m_keptAside;
    /// False when an unreadable file could not be put aside: it must then
    /// not be replaced.
    bool m_writable = true;
    /// False after a write failed: the next change writes again.
    bool m_saved = true;
};
