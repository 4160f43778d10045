// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewSettings.h"

#include "WorkspaceFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString editorKey = QStringLiteral("editorPoints");
const QString gridKey = QStringLiteral("gridPoints");
// A record of two numbers; anything larger is not this file.
constexpr qint64 maxBytes = 4096;

} // namespace

ViewSettings::ViewSettings(const QString &path)
    : m_path(path)
{
}

void ViewSettings::load()
{
    m_editorPoints = 0;
    m_gridPoints = 0;
    const WorkspaceFile::Reading reading = WorkspaceFile::read(m_path, maxBytes);
    m_writable = reading.state != WorkspaceFile::State::Unreadable;
    if (reading.state != WorkspaceFile::State::Read)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(reading.bytes);
    if (!document.isObject()) {
        m_writable = reading.bytes.trimmed().isEmpty();
        return;
    }
    const QJsonObject root = document.object();
    m_editorPoints = std::max(0, root.value(editorKey).toInt());
    m_gridPoints = std::max(0, root.value(gridKey).toInt());
}

bool ViewSettings::setEditorPoints(int points)
{
    m_editorPoints = std::max(0, points);
    return save();
}

bool ViewSettings::setGridPoints(int points)
{
    m_gridPoints = std::max(0, points);
    return save();
}

bool ViewSettings::save()
{
    if (!m_writable)
        return false;
    QJsonObject root;
    root.insert(editorKey, m_editorPoints);
    root.insert(gridKey, m_gridPoints);
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0
        && file.commit();
}
