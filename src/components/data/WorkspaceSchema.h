// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

/// The version of the local practice database's layout (SQLite's
/// user_version), and the upgrade in place of a workspace database made by
/// an older build. An upgrade adds what the newer layout brings (tables,
/// triggers) and the reference answers of the catalogue items the learner
/// has not changed (same 编号, same statement text as in the program's own
/// copy), in one transaction; it never changes or removes a row, a page or
/// the progress file. A database newer than the program is left alone.
namespace WorkspaceSchema {

/// The layout this program makes and reads. 0 is a database made before
/// layouts had a number (the catalogue and practice tables, with or
/// without sql练习表); 1 brings sql练习表 and its delete trigger.
inline constexpr int currentVersion = 2;

enum class Outcome {
    Current,   ///< already at currentVersion: nothing done
    Upgraded,  ///< brought to currentVersion
    Untouched, ///< older, but not one of the program's practice databases or no reference to upgrade from: left as it
               ///< is
    Newer,     ///< made by a newer program: open it read-only, change nothing
    Failed     ///< the upgrade failed and was rolled back: the file is as it was
};

struct Result
{
    Outcome outcome = Outcome::Untouched;
    int foundVersion = 0;
    /// Reference answers added to sql练习表.
    int answersAdded = 0;
    /// What the learner is told (Newer, Failed); empty otherwise.
    QString message;
};

/// Reads the version of the database at path and upgrades it from the
/// reference database (the bytes of the practice file this program ships).
Result upgrade(const QString &path, const QByteArray &reference);

/// The practice file built into the program, empty when this build has none.
QByteArray bundledReference();

/// The version stored in the database at path, -1 when it cannot be read.
int versionOf(const QString &path);

/// What resetPractice did, or why it did nothing.
struct ResetResult
{
    bool ok = false;
    /// The practice tables made again from the reference, in its order.
    QStringList restored;
    /// The tables and views dropped that the reference does not have.
    QStringList dropped;
    /// The database's word on a failure; empty when ok.
    QString error;
};

/// Brings the practice data of the database at path back to the course's
/// start: every table of the reference other than the catalogue (sql信息表)
/// and the reference answers (sql练习表) is made again with the reference's
/// rows, its indexes and triggers, and every other table and view (what the
/// course's statements made) is dropped. The catalogue and the answers are
/// not touched. One transaction: on a failure the file is as it was.
ResetResult resetPractice(const QString &path, const QByteArray &reference);

/// Called with the text of each statement resetPractice runs, before it
/// runs; returning false fails that statement as the database would. Lets a
/// test fail a reset halfway; empty (nothing fails) unless set.
void setResetStatementCheck(std::function<bool(const QByteArray &sql)> check);

} // namespace WorkspaceSchema
