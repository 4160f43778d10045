// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileBytes.h"

#include <QFile>
#include <QFileInfo>

namespace FileBytes {

QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maxBytes);
}

} // namespace FileBytes
