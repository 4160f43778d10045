// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The names under which the workspace's own files keep what belongs to one
/// database. They are two, both already stored in learners' files, so
/// neither may change: the solved exercises, the statement history and the
/// drafts use the learner-facing name, the relationship picture's dragged places the
/// file's full path or the server and its database.
namespace DatabaseKey {

/// "本地" for the local file, "SQL Server <address>" for a server
/// (exercises.json, history.json, drafts.json).
QString ofProgress(int sqlServerMode, const QString &serverAddress);

/// "file:<absolute path of the local file>" or "server:<address>/mstest"
/// (diagram.json).
QString ofPlaces(int sqlServerMode, const QString &serverAddress);

} // namespace DatabaseKey
