// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkspaceFile.h"

#include <QFile>
#include <QFileInfo>

namespace WorkspaceFile {

Reading read(const QString &path, qint64 maxBytes)
{
    Reading reading;
    if (path.isEmpty())
        return reading;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return reading;
    reading.state = State::Unreadable;
    // A named pipe would keep the reader waiting for a writer; a folder or
    // a device holds no file of ours.
    if (!info.isFile()) {
        reading.reason = QStringLiteral("不是普通文件");
        return reading;
    }
    if (info.size() > maxBytes) {
        reading.reason = QStringLiteral("文件过大");
        return reading;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.reason = file.errorString();
        return reading;
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError) {
        reading.reason = bytes.size() > maxBytes ? QStringLiteral("文件过大") : file.errorString();
        return reading;
    }
    reading.state = State::Read;
    reading.bytes = std::move(bytes);
    return reading;
}

QString asideName(const QString &path, const QDateTime &when)
{
    const QString base = path + QStringLiteral(".unreadable-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

QString keepAside(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString target = asideName(path, QDateTime::currentDateTime());
    // A rename keeps the bytes exactly as they were, and never copies a
    // large file.
    if (!QFile::rename(path, target))
        return {};
    return target;
}

} // namespace WorkspaceFile
