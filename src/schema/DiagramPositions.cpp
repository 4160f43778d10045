// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagramPositions.h"

#include "components/files/AppPaths.h"
#include "components/files/WorkspaceFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// The top-level key. Its object maps a database name to table names, and each table name to an [x,
// y] pair.
const QString databasesKey = QStringLiteral("databases");
// The file holds a few hundred places at most; anything much larger is not ours.
constexpr qint64 largestFile = 16 * 1024 * 1024;

} // namespace

DiagramPositions::DiagramPositions(const QString &path)
    : m_path(path)
{
}

QString DiagramPositions::defaultPath()
{
    return QFileInfo(AppPaths::configFile()).absolutePath() + QStringLiteral("/diagram.json");
}

// Returns the pending notice and clears it, so each notice is handed out once.
QString DiagramPositions::takeNotice()
{
    QString notice;
    notice.swap(m_notice);
    return notice;
}

bool DiagramPositions::readAll(QJsonObject &all)
{
    all = QJsonObject();
    // Once m_writable is false, every later load returns nothing and every store fails, without
    // touching the file.
    if (!m_writable)
        return false;
    const WorkspaceFile::Reading reading = WorkspaceFile::read(m_path, largestFile);
    // A missing file counts as an empty position table, and reading succeeds.
    if (reading.state == WorkspaceFile::State::Missing)
        return true;
    QString why = reading.reason;
    if (reading.state == WorkspaceFile::State::Read) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(reading.bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            why = parseError.errorString();
        } else if (!document.isObject() || !document.object().value(databasesKey).isObject()) {
            why = QStringLiteral("内容不是位置表");
        } else {
            all = document.object();
            return true;
        }
    }

    // An unreadable or malformed file is moved aside and reading starts fresh. If the move fails,
    // writing is switched off so the file is never overwritten.
    const QString aside = WorkspaceFile::keepAside(m_path);
    const QString shown = QDir::toNativeSeparators(m_path);
    if (aside.isEmpty()) {
        m_writable = false;
        m_notice = QStringLiteral("关系图的位置文件无法读取（%1），也无法改名保留；本次不保存框的位置。\n文件：%2")
                       .arg(why, shown);
    } else {
        m_notice = QStringLiteral("关系图的位置文件无法读取（%1），已改名保留为 %2；框的位置重新排列。\n文件：%3")
                       .arg(why, QDir::toNativeSeparators(aside), shown);
    }
    // True after a successful move aside. all is then empty and the boxes get new places.
    return m_writable;
}

QHash<QString, QPointF> DiagramPositions::load(const QString &database)
{
    QHash<QString, QPointF> places;
    QJsonObject all;
    if (!readAll(all))
        return places;
    const QJsonObject tables = all.value(databasesKey).toObject().value(database).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const QJsonArray xy = it.value().toArray();
        // Entries that are not a pair of numbers are skipped.
        if (xy.size() == 2 && xy.at(0).isDouble() && xy.at(1).isDouble())
            places.insert(it.key(), QPointF(xy.at(0).toDouble(), xy.at(1).toDouble()));
    }
    return places;
}

bool DiagramPositions::store(const QString &database, const QHash<QString, QPointF> &places)
{
    QJsonObject all;
    if (!readAll(all))
        return false;
    QJsonObject databases = all.value(databasesKey).toObject();
    // An empty places removes the database's entry. If the entry is already absent, nothing is
    // written.
    if (places.isEmpty()) {
        if (!databases.contains(database))
            return true;
        databases.remove(database);
    } else {
        QJsonObject tables;
        for (auto it = places.begin(); it != places.end(); ++it) {
            tables.insert(it.key(), QJsonArray{it.value().x(), it.value().y()});
        }
        databases.insert(database, tables);
    }
    all.insert(databasesKey, databases);

    // QSaveFile writes to a temporary file that commit renames, so a failed write leaves the old
    // file as it was.
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(all).toJson()) >= 0 && file.commit())
        return true;
    // Only the first write failure produces a notice, so repeated drags do not repeat the message.
    if (!m_toldWriteFailure) {
        m_toldWriteFailure = true;
        m_notice = QStringLiteral("无法保存关系图的位置：%1\n文件：%2")
                       .arg(file.errorString(), QDir::toNativeSeparators(m_path));
    }
    return false;
}
