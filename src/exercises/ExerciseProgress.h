// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/files/DatabaseKey.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class DatabaseConnection;

/// The exercise of a catalogue item: its reference answer and hint from the
/// table sql练习表 (same 编号 as the item).
struct Exercise
{
    bool found = false;
    QString answer;
    QString hint;
    /// The item is an exercise whose answer the server keeps from this
    /// login for now (an exam's item while the exam runs): not found.
    bool hidden = false;
};

/// The exercise of a catalogue item; not found when the database has no
/// sql练习表 or no row for the item. On SQL Server it is read through the
/// view dbo.练习答案 (the table itself on a database without the view).
Exercise exerciseOf(DatabaseConnection *connection, int itemId);

/// The exercises a learner has solved in this workspace, and the levels of
/// "下一条提示" shown on each, kept in a small JSON file beside config.ini
/// (never in the catalogue's tables). Each
/// database has its own list, since the local file and a server number
/// their items apart. An item is remembered by its 编号 together with its
/// name, so an item that is deleted and whose number is given to a new one
/// does not pass its check on. A mark kept under the database's old name
/// (DatabaseKey::Names) still counts, and the old name's marks move to the
/// new one when the file is next written.
class ExerciseProgress : public QObject
{
    Q_OBJECT
public:
    /// Reads the file at once (load). The main window owns one, on
    /// AppPaths::progressFile(), and hands it to those that use it.
    explicit ExerciseProgress(const QString &path);

    QString path() const { return m_path; }
    /// Reads the file again; a missing file is no progress. A file that
    /// cannot be read (cut short, edited by hand, too large) is kept aside
    /// under a new name (WorkspaceFile::keepAside) and the progress starts
    /// empty; when it cannot be moved, nothing is written over it this run.
    void load();

    /// What the learner should be told about the last load (a file kept
    /// aside, or one that could be neither read nor moved), once: empty on
    /// every later call.
    QString takeNotice();

    bool isSolved(const DatabaseKey::Names &database, int itemId, const QString &itemName) const;
    /// Remembers the item and writes the file at once; false when it
    /// cannot be written (the mark still holds for this run).
    bool markSolved(const DatabaseKey::Names &database, int itemId, const QString &itemName);

    /// The items the server's own records of this login show solved (a
    /// learner on another machine keeps their progress): they count as
    /// solved beside the file's, by 编号 alone, until the next load.
    void setServerSolved(const DatabaseKey::Names &database, const QSet<int> &itemIds);

    /// Remembers that a level of "下一条提示" (方向, 数据, 定位, 修改, 答案)
    /// was shown on the item and writes the file at once; false when it
    /// cannot be written (the level still counts for this run).
    bool addHint(const DatabaseKey::Names &database, int itemId, const QString &itemName, const QString &level);
    /// The levels shown on the item, in the order first shown; none for an
    /// item of another name under that 编号.
    QStringList hintsUsed(const DatabaseKey::Names &database, int itemId, const QString &itemName) const;

signals:
    void changed();

private:
    bool save() const;

    QString m_path;
    QString m_notice;
    bool m_writeBlocked = false;
    QHash<QString, QHash<int, QString>> m_solved; // database -> 编号 -> 事件
    QHash<QString, QSet<int>> m_serverSolved;     // database -> 编号
    struct Hints
    {
        QString itemName;
        QStringList levels;
    };
    QHash<QString, QHash<int, Hints>> m_hints; // database -> 编号 -> the levels shown
};
