// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

/// One exercise verdict to be written to the server's table of attempts.
struct PendingAttempt
{
    /// Which server and login it belongs to ("127.0.0.1,1433", "stu01").
    QString server;
    QString login;
    int itemId = 0;
    QDateTime time;
    bool solved = false;
    /// What differed, or why there was no check; empty when solved.
    QString difference;
    /// The statement the learner ran, already cut to the column's length.
    QString statement;
    /// The levels of "下一条提示" shown after the login's last record of
    /// the item ("方向、数据"); an entry with hintsOnly is no record of its
    /// own but sets those of that record.
    QString hints;
    bool hintsOnly = false;

    friend bool operator==(const PendingAttempt &, const PendingAttempt &) = default;
};

/// The workspace's small file of exercise records the server did not take
/// yet (no table, no right, a lost link, a transaction the learner left
/// open), in the order they were made, and of the logins that were told
/// once that their attempts are recorded for the teacher. Every change is
/// written at once through a temporary file; a missing or unreadable file
/// is an empty one (what it held was only a copy of records on their way).
class AttemptOutbox
{
public:
    explicit AttemptOutbox(const QString &path);

    QString path() const { return m_path; }

    /// The records waiting for this server and login, oldest first.
    QList<PendingAttempt> pending(const QString &server, const QString &login) const;
    int pendingCount() const { return int(m_pending.size()); }
    /// Adds a record at the end; false when the file could not be written
    /// (the record is still held for this run).
    bool add(const PendingAttempt &attempt);
    /// Takes the first count of this server's and login's records away
    /// (they were written to the server).
    bool removeSent(const QString &server, const QString &login, int count);

    bool wasTold(const QString &server, const QString &login) const;
    bool markTold(const QString &server, const QString &login);

private:
    void load();
    bool save() const;
    static QString key(const QString &server, const QString &login);

    QString m_path;
    QList<PendingAttempt> m_pending;
    QSet<QString> m_told;
};
