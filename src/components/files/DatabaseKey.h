// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The names under which the workspace's own files keep what belongs to one
/// database. The statement history uses the learner-facing name, the
/// relationship picture's dragged places the file's full path or the server
/// and its database; both are already stored in learners' files and never
/// change. The solved exercises and the drafts are kept under the server's
/// own identity and the login, and found under the address they were kept
/// under before.
namespace DatabaseKey {

/// The names one database's entries are kept under: the one written, and
/// the one older files may still hold them under (empty when none). An
/// entry found only under the old name is used, and moves to the new one at
/// the next write.
struct Names
{
    Names() = default;
    // A name alone (the local file, or a server whose name is unknown).
    Names(const QString &current, const QString &old = QString())
        : key(current)
        , oldKey(old == current ? QString() : old)
    {
    }
    QString key;
    QString oldKey;

    friend bool operator==(const Names &, const Names &) = default;
};

/// For the solved exercises and the drafts (exercises.json, drafts.json):
/// "本地" for the local file; for a server "SQL Server <name>/<database>
/// (<login>)", the server's own name (@@SERVERNAME) and database as read on
/// connecting, so that another port or a host name for the same server
/// finds the same entries, with ofProgress's name as the old one. A server
/// whose name or database could not be read has ofProgress's name alone.
Names ofLearner(int sqlServerMode, const QString &serverAddress, const QString &serverName, const QString &database,
                const QString &login);

/// "本地" for the local file, "SQL Server <address>" for a server
/// (history.json; the old name in exercises.json and drafts.json).
QString ofProgress(int sqlServerMode, const QString &serverAddress);

/// "file:<absolute path of the local file>" or "server:<address>/mstest"
/// (diagram.json).
QString ofPlaces(int sqlServerMode, const QString &serverAddress);

} // namespace DatabaseKey
