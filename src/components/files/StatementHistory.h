// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

/// One statement the learner ran.
struct HistoryEntry
{
    QString text;
    QDateTime time;
    /// The item's mode it ran by ("记录集", "数据库连接", ...).
    QString mode;
    /// The database it ran on (as ExerciseProgress names it).
    QString database;
    bool succeeded = true;
    /// The first line of the database's message when it failed.
    QString error;
};

/// The statements run in a workspace, oldest first, kept in a small JSON
/// file beside config.ini so they outlast the program. At most `limit`
/// entries are kept; the oldest go first. A file that is there but cannot
/// be read is never overwritten: it is renamed aside and the history starts
/// empty, so the learner's file can still be mended by hand.
class StatementHistory
{
public:
    static constexpr int limit = 1000;

    explicit StatementHistory(const QString &path);

    QString path() const { return m_path; }
    /// Reads the file (again). A missing file is an empty history.
    void load();
    /// Where an unreadable file was put aside by the last load, once: the
    /// second call gives an empty text. Empty when nothing was put aside.
    QString takeKeptAside();

    const QList<HistoryEntry> &entries() const { return m_entries; }
    /// Counts every change, so a reader can tell the list changed even when
    /// its length stayed at the limit.
    int revision() const { return m_revision; }

    /// Appends the entry (dropping the oldest beyond the limit) and writes
    /// the file at once; false when it cannot be written (the entry is
    /// still kept for this run).
    bool add(const HistoryEntry &entry);

    /// The first line of a text, without its line end.
    static QString firstLine(const QString &text);

private:
    bool save() const;

    QString m_path;
    QList<HistoryEntry> m_entries;
    QString m_keptAside;
    /// False when an unreadable file could not be put aside: it must then
    /// not be replaced.
    bool m_writable = true;
    int m_revision = 0;
};
