// SPDX-License-Identifier: GPL-3.0-or-later
#include "DraftStore.h"

#include "WorkspaceFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <utility>

namespace {

const QString keyDrafts = QStringLiteral("drafts");
const QString keyDatabase = QStringLiteral("database");
const QString keyId = QStringLiteral("id");
const QString keyName = QStringLiteral("name");
const QString keyText = QStringLiteral("text");

// Drafts are statements typed by hand; a file far larger than they can
// take is no drafts file.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

QString plain(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}

} // namespace

DraftStore::DraftStore(const QString &path)
    : m_path(path)
{
}

QString DraftStore::keyOf(int itemId, const QString &name)
{
    return QString::number(itemId) + QLatin1Char('/') + name;
}

bool DraftStore::sameText(const QString &a, const QString &b)
{
    return plain(a) == plain(b);
}

void DraftStore::load()
{
    m_drafts.clear();
    m_keptAside.clear();
    m_writable = true;
    m_saved = true;
    const WorkspaceFile::Reading reading = WorkspaceFile::read(m_path, maxFileBytes);
    if (reading.state == WorkspaceFile::State::Missing)
        return;
    if (reading.state == WorkspaceFile::State::Read) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reading.bytes, &error);
        const QJsonValue list = document.isObject() ? document.object().value(keyDrafts) : QJsonValue();
        bool ok = error.error == QJsonParseError::NoError && list.isArray();
        QHash<QString, QHash<QString, QString>> read;
        for (const QJsonValue &value : list.toArray()) {
            const QJsonObject o = value.toObject();
            if (!value.isObject() || !o.value(keyDatabase).isString() || !o.value(keyId).isDouble()
                || !o.value(keyName).isString() || !o.value(keyText).isString()) {
                ok = false;
                break;
            }
            read[o.value(keyDatabase).toString()].insert(keyOf(o.value(keyId).toInt(), o.value(keyName).toString()),
                                                         o.value(keyText).toString());
        }
        if (ok) {
            m_drafts = read;
            return;
        }
    }
    // Put the file aside and start afresh; one that cannot be moved is
    // never written over.
    m_keptAside = WorkspaceFile::keepAside(m_path);
    m_writable = !m_keptAside.isEmpty();
}

QString DraftStore::takeKeptAside()
{
    return std::exchange(m_keptAside, QString());
}

QString DraftStore::draft(const DatabaseKey::Names &database, int itemId, const QString &name) const
{
    for (const QString &key : {database.key, database.oldKey}) {
        if (key.isEmpty())
            continue;
        const auto drafts = m_drafts.constFind(key);
        if (drafts == m_drafts.constEnd())
            continue;
        const auto text = drafts->constFind(keyOf(itemId, name));
        if (text != drafts->constEnd())
            return *text;
    }
    return {};
}

bool DraftStore::adopt(const DatabaseKey::Names &database)
{
    if (database.oldKey.isEmpty())
        return false;
    const auto old = m_drafts.find(database.oldKey);
    if (old == m_drafts.end())
        return false;
    const QHash<QString, QString> moved = *old;
    m_drafts.erase(old);
    QHash<QString, QString> &drafts = m_drafts[database.key];
    for (auto draft = moved.cbegin(); draft != moved.cend(); ++draft) {
        if (!drafts.contains(draft.key()))
            drafts.insert(draft.key(), draft.value());
    }
    return true;
}

bool DraftStore::keep(const DatabaseKey::Names &database, int itemId, const QString &name, const QString &text,
                      const QString &ownText)
{
    if (sameText(text, ownText))
        return forget(database, itemId, name);
    if (draft(database, itemId, name) == text && m_saved && !m_drafts.contains(database.oldKey))
        return m_writable;
    adopt(database);
    m_drafts[database.key][keyOf(itemId, name)] = text;
    return m_writable && save();
}

bool DraftStore::forget(const DatabaseKey::Names &database, int itemId, const QString &name)
{
    if (draft(database, itemId, name).isNull() && m_saved)
        return m_writable;
    adopt(database);
    const auto drafts = m_drafts.find(database.key);
    if (drafts != m_drafts.end()) {
        drafts->remove(keyOf(itemId, name));
        if (drafts->isEmpty())
            m_drafts.erase(drafts);
    }
    return m_writable && save();
}

bool DraftStore::save()
{
    QJsonArray list;
    QStringList databases = m_drafts.keys();
    databases.sort();
    for (const QString &database : std::as_const(databases)) {
        const QHash<QString, QString> &drafts = m_drafts.value(database);
        QStringList keys = drafts.keys();
        keys.sort();
        for (const QString &key : std::as_const(keys)) {
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            QJsonObject o;
            o.insert(keyDatabase, database);
            o.insert(keyId, key.left(slash).toInt());
            o.insert(keyName, key.mid(slash + 1));
            o.insert(keyText, drafts.value(key));
            list.append(o);
        }
    }
    QJsonObject root;
    root.insert(keyDrafts, list);
    QSaveFile file(m_path);
    m_saved = file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0
        && file.commit();
    return m_saved;
}
