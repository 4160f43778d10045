// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseProgress.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/files/WorkspaceFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {
// The file is ours and small; anything much larger was not written by us.
constexpr qint64 maxFileBytes = 4 * 1024 * 1024;
} // namespace

Exercise exerciseOf(DatabaseConnection *connection, int itemId)
{
    Exercise exercise;
    if (!connection || itemId <= 0)
        return exercise;
    RecordSet rs;
    rs.bindConnection(connection);
    const QString where = QStringLiteral(" where 编号=") + QString::number(itemId);
    const QString select = QStringLiteral("select 答案, 提示 from ");
    if (!rs.open(select + ProgramTables::readableAnswers(connection) + where, 1)
        && (ProgramTables::readableAnswers(connection) == ProgramTables::answers(connection)
            || !rs.open(select + ProgramTables::answers(connection) + where, 1)))
        return exercise;
    if (!rs.isEof()) {
        exercise.hidden = rs.isNull(0, 0);
        rs.readText(0, exercise.answer);
        rs.readText(1, exercise.hint);
        exercise.found = !exercise.answer.trimmed().isEmpty();
    }
    rs.close();
    return exercise;
}

ExerciseProgress::ExerciseProgress(const QString &path)
    : m_path(path)
{
    load();
}

void ExerciseProgress::load()
{
    m_solved.clear();
    m_serverSolved.clear();
    m_hints.clear();
    m_writeBlocked = false;
    const WorkspaceFile::Reading reading = WorkspaceFile::read(m_path, maxFileBytes);
    if (reading.state == WorkspaceFile::State::Missing)
        return;
    QJsonParseError error{};
    const QJsonDocument doc =
        reading.state == WorkspaceFile::State::Read ? QJsonDocument::fromJson(reading.bytes, &error) : QJsonDocument();
    if (reading.state != WorkspaceFile::State::Read || error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Taking such a file for no progress would overwrite the learner's
        // record at the next solved exercise.
        const QString aside = WorkspaceFile::keepAside(m_path);
        if (aside.isEmpty()) {
            m_writeBlocked = true;
            m_notice =
                QStringLiteral("无法读取练习进度文件 %1，也无法把它改名保存。本次运行中完成的练习不会写入这个文件。")
                    .arg(QDir::toNativeSeparators(m_path));
        } else {
            m_notice = QStringLiteral("无法读取练习进度文件，原文件已改名保存为 %1。练习进度从头记录。")
                           .arg(QDir::toNativeSeparators(aside));
        }
        return;
    }
    const QJsonObject databases = doc.object().value(QStringLiteral("solved")).toObject();
    for (auto db = databases.begin(); db != databases.end(); ++db) {
        QHash<int, QString> &items = m_solved[db.key()];
        const QJsonArray list = db.value().toArray();
        for (const QJsonValue &v : list) {
            const QJsonObject item = v.toObject();
            const int id = item.value(QStringLiteral("编号")).toInt();
            if (id > 0)
                items.insert(id, item.value(QStringLiteral("事件")).toString());
        }
    }
    const QJsonObject hinted = doc.object().value(QStringLiteral("hints")).toObject();
    for (auto db = hinted.begin(); db != hinted.end(); ++db) {
        QHash<int, Hints> &items = m_hints[db.key()];
        for (const QJsonValue &v : db.value().toArray()) {
            const QJsonObject item = v.toObject();
            const int id = item.value(QStringLiteral("编号")).toInt();
            Hints hints{item.value(QStringLiteral("事件")).toString(), {}};
            for (const QJsonValue &level : item.value(QStringLiteral("提示")).toArray())
                if (!level.toString().isEmpty())
                    hints.levels.append(level.toString());
            if (id > 0 && !hints.levels.isEmpty())
                items.insert(id, hints);
        }
    }
}

bool ExerciseProgress::addHint(const DatabaseKey::Names &database, int itemId, const QString &itemName,
                               const QString &level)
{
    if (itemId <= 0 || level.isEmpty())
        return true;
    Hints &hints = m_hints[database.key][itemId];
    // A number given to another item starts again.
    if (hints.itemName != itemName)
        hints = Hints{itemName, {}};
    if (hints.levels.contains(level))
        return true;
    hints.levels.append(level);
    return save();
}

QStringList ExerciseProgress::hintsUsed(const DatabaseKey::Names &database, int itemId, const QString &itemName) const
{
    const Hints hints = m_hints.value(database.key).value(itemId);
    return hints.itemName == itemName ? hints.levels : QStringList();
}

QString ExerciseProgress::takeNotice()
{
    return std::exchange(m_notice, QString());
}

bool ExerciseProgress::isSolved(const DatabaseKey::Names &database, int itemId, const QString &itemName) const
{
    if (m_serverSolved.value(database.key).contains(itemId))
        return true;
    for (const QString &key : {database.key, database.oldKey}) {
        const auto db = key.isEmpty() ? m_solved.cend() : m_solved.constFind(key);
        if (db == m_solved.cend())
            continue;
        const auto item = db->constFind(itemId);
        if (item != db->cend() && *item == itemName)
            return true;
    }
    return false;
}

void ExerciseProgress::setServerSolved(const DatabaseKey::Names &database, const QSet<int> &itemIds)
{
    if (m_serverSolved.value(database.key) == itemIds)
        return;
    m_serverSolved.insert(database.key, itemIds);
    emit changed();
}

bool ExerciseProgress::markSolved(const DatabaseKey::Names &database, int itemId, const QString &itemName)
{
    if (itemId <= 0 || isSolved(database, itemId, itemName))
        return true;
    // The marks kept under the old name move with this write; one the new
    // name holds for the same 编号 is the newer.
    const QHash<int, QString> old = database.oldKey.isEmpty() ? QHash<int, QString>() : m_solved.take(database.oldKey);
    QHash<int, QString> &items = m_solved[database.key];
    for (auto item = old.cbegin(); item != old.cend(); ++item) {
        if (!items.contains(item.key()))
            items.insert(item.key(), item.value());
    }
    items.insert(itemId, itemName);
    const bool saved = save();
    emit changed();
    return saved;
}

bool ExerciseProgress::save() const
{
    if (m_writeBlocked)
        return false;
    QJsonObject databases;
    for (auto db = m_solved.cbegin(); db != m_solved.cend(); ++db) {
        QList<int> ids = db->keys();
        std::sort(ids.begin(), ids.end());
        QJsonArray list;
        for (int id : ids)
            list.append(QJsonObject{{QStringLiteral("编号"), id}, {QStringLiteral("事件"), db->value(id)}});
        databases.insert(db.key(), list);
    }
    QJsonObject hinted;
    for (auto db = m_hints.cbegin(); db != m_hints.cend(); ++db) {
        QList<int> ids = db->keys();
        std::sort(ids.begin(), ids.end());
        QJsonArray list;
        for (int id : ids)
            list.append(QJsonObject{{QStringLiteral("编号"), id},
                                    {QStringLiteral("事件"), db->value(id).itemName},
                                    {QStringLiteral("提示"), QJsonArray::fromStringList(db->value(id).levels)}});
        if (!list.isEmpty())
            hinted.insert(db.key(), list);
    }
    QJsonObject root{{QStringLiteral("solved"), databases}};
    if (!hinted.isEmpty())
        root.insert(QStringLiteral("hints"), hinted);
    // Through a temporary file, so a crash never leaves half a file.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}
