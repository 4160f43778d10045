// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/data/DatabaseError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class DatabaseConnection;
class RecordSet;

/// The catalogue's edits as the database sees them, with no window: each one
/// a single transaction on the connection, safe when many programs edit one
/// catalogue at the same time (a classroom on one SQL Server).
///
/// Every edit first reads the numbers it needs (the largest 编号, the
/// largest 级别 among the siblings, the item's own row, its neighbour) and
/// on SQL Server reads them WITH (UPDLOCK, HOLDLOCK): update locks held to
/// the end of the transaction, over the key ranges read, so a second
/// program editing the same siblings waits at its read until the first has
/// committed and then reads the new numbers. Update locks rather than
/// SERIALIZABLE isolation: serializable reads take shared locks, which two
/// programs both get, and then each waits for the other to let go when it
/// writes: one of them is always the deadlock victim, where with update
/// locks the second simply waits. On the local file the transaction takes
/// the file's write lock at BEGIN IMMEDIATE, which serializes writers the
/// same way. The unique indexes on 编号 and (父编号, 级别) are the real
/// guarantee; a write refused by them, a deadlock victim or a busy file
/// rolls the transaction back and the edit runs again from its reads, a
/// bounded number of times (kAttempts).
///
/// A move or delete names the item as the tree showed it (编号, 父编号,
/// 级别); when the row is gone or stands elsewhere now, nothing is changed
/// and the result says so, rather than acting on whatever is at the old place.
class CatalogueEdits
{
public:
    enum class Outcome {
        Done,
        /// A move at either end of its siblings: nothing to swap with.
        NoNeighbour,
        /// A statement insert into an item that is not a directory (any more).
        NotDirectory,
        /// The item's row is gone (deleted by another program, or before).
        Gone,
        /// The item's 父编号 or 级别 is no longer what the tree showed.
        Moved,
        /// Other programs kept changing the catalogue at the same time: every
        /// attempt lost against them. Nothing of the edit is stored.
        Conflict,
        /// The database refused the edit for another reason. Nothing of it is stored.
        Failed,
    };

    /// An item where the tree showed it.
    struct Shown
    {
        int id = 0;
        int parent = 0;
        int level = 0;
    };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        /// Attempts that were rolled back and run again.
        int retries = 0;
        /// A new item's 编号.
        int id = 0;
        /// A new or moved item's 级别 after the edit.
        int level = 0;
        /// A new item's name, or the name the item had before a delete or rename.
        QString name;
        /// Every 编号 a delete removed: the item, and a directory's statements.
        QList<int> removed;
        /// What the database said, for Failed and Conflict.
        DatabaseError error;
        /// The link broke while the commit was on its way: the edit may or may
        /// not be stored (it is never tried again, which could store it twice).
        bool commitUnknown = false;

        bool done() const { return outcome == Outcome::Done; }
    };

    /// Attempts of one edit before it gives up with Conflict.
    static constexpr int kAttempts = 5;

    /// What the learner is told when every attempt lost against others.
    static QString conflictMessage() { return QStringLiteral("有同学同时修改了目录，请再试一次"); }

    /// Whether the login may change the catalogue: on SQL Server the right
    /// to UPDATE dbo's sql信息表 (a learner of a class may only read it);
    /// the local file always. True when the server cannot say, so a doubt
    /// leaves the refusal to the server.
    static bool mayEdit(DatabaseConnection &connection);
    /// What a control that changes the catalogue says to a login that may
    /// not change it.
    static QString teachersOnlyText()
    {
        return QStringLiteral("目录是老师的，只有老师能修改；你写的语句会保存在你的草稿里");
    }

    CatalogueEdits(DatabaseConnection &db, RecordSet &records);

    /// A new directory last among the directories, named 新目录<级别>.
    Result insertDirectory();
    /// A new statement last in the directory, named 新事件<级别>.
    Result insertStatement(int directoryId);
    /// The item, with a directory's statements; the later siblings move up.
    Result deleteItem(const Shown &item);
    /// Swaps the item with the sibling step (+1 down, -1 up) positions away.
    Result move(const Shown &item, int step);
    Result rename(int id, const QString &name);
    Result saveSql(int id, const QString &sql);
    Result saveMode(int id, const QString &mode);
    /// The item's sheet bytes into 数据集.
    Result saveSheet(int id, const QByteArray &bytes);

    /// Runs steps as one transaction and commits when they return Done. On
    /// any other outcome the transaction is rolled back; when the database
    /// refused a step because of another writer (or the link broke before the
    /// commit) the steps run again in a new transaction after a short random
    /// pause, up to kAttempts in all. A local file that stayed locked for the
    /// whole busy timeout is not waited for again: Conflict at once. Steps report a database failure as
    /// Failed, right after the call that failed.
    /// transaction false: steps are one statement, atomic by itself, run
    /// and tried again the same way without a transaction around them.
    Result run(const std::function<Outcome(Result &)> &steps, bool transaction = true);

private:
    /// " WITH (UPDLOCK, HOLDLOCK)" on SQL Server; the local file's
    /// transaction holds the whole file already.
    QString lockHint() const;
    /// sql信息表 as the edits name it on this connection (dbo.sql信息表 on SQL Server).
    QString table() const;
    /// The first column of the first row as an integer; false on a database
    /// failure. found is false for no row.
    bool readInt(const QString &sql, int &value, bool *found = nullptr);
    /// The item's row read under the lock: Done, Gone or Failed.
    Outcome readItem(int id, int &parent, int &level, QString *name = nullptr);
    Outcome insertLast(int parent, const QString &namePrefix, Result &result);
    Result saveField(int id, const QString &column, const QString &text);

    DatabaseConnection &m_db;
    RecordSet &m_records;
};
