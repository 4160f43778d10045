// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// Reading the workspace's own small files (progress, history, diagram
/// positions) so that a file the program cannot read is never mistaken for
/// an empty one and overwritten: the caller reads it, and when the bytes
/// are missing-vs-unreadable it keeps the unreadable file aside under a new
/// name before it writes a fresh one.
namespace WorkspaceFile {

enum class State {
    Read,      ///< the bytes are in Reading::bytes (possibly empty)
    Missing,   ///< no file at that path: start empty, write freely
    Unreadable ///< a file is there but cannot be read (not a regular file, no permission, too large)
};

struct Reading
{
    State state = State::Missing;
    QByteArray bytes;
    /// Why an Unreadable file could not be read, to tell the user.
    QString reason;
};

/// Reads the file at path; a file larger than maxBytes is Unreadable (a
/// cut reading would be taken for the whole file).
Reading read(const QString &path, qint64 maxBytes);

/// The name a kept-aside file gets: "<path>.unreadable-YYYYMMDD-HHMMSS",
/// with "-2", "-3", ... added when that name is taken.
QString asideName(const QString &path, const QDateTime &when);

/// Renames the file at path to asideName(path, now) so that nothing writes
/// over it. Returns the new path, or an empty string when the file could
/// not be moved (then the caller must not write to path either).
QString keepAside(const QString &path);

} // namespace WorkspaceFile
