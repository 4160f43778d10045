// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace FileBytes {

/// The bytes of a regular file, at most maxBytes of them. Empty when the
/// path is empty, names no regular file or cannot be opened: a named pipe
/// would keep the reader waiting for a writer, and a folder or a device
/// holds no text to read.
QByteArray readRegularFile(const QString &path, qint64 maxBytes);

} // namespace FileBytes
