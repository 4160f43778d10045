// SPDX-License-Identifier: GPL-3.0-or-later
#include "AttemptOutbox.h"

#include "components/files/WorkspaceFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {
// Records wait only while the server is out of reach; a file much larger
// than a long lesson's worth was not written by us.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
} // namespace

AttemptOutbox::AttemptOutbox(const QString &path)
    : m_path(path)
{
    load();
}

QString AttemptOutbox::key(const QString &server, const QString &login)
{
    return server + QLatin1Char('\n') + login;
}

void AttemptOutbox::load()
{
    const WorkspaceFile::Reading reading = WorkspaceFile::read(m_path, maxFileBytes);
    if (reading.state != WorkspaceFile::State::Read)
        return;
    const QJsonObject root = QJsonDocument::fromJson(reading.bytes).object();
    for (const QJsonValue &v : root.value(QStringLiteral("told")).toArray()) {
        const QJsonObject told = v.toObject();
        m_told.insert(
            key(told.value(QStringLiteral("server")).toString(), told.value(QStringLiteral("login")).toString()));
    }
    for (const QJsonValue &v : root.value(QStringLiteral("outbox")).toArray()) {
        const QJsonObject o = v.toObject();
        PendingAttempt a;
        a.server = o.value(QStringLiteral("server")).toString();
        a.login = o.value(QStringLiteral("login")).toString();
        a.itemId = o.value(QStringLiteral("编号")).toInt();
        a.time = QDateTime::fromString(o.value(QStringLiteral("时间")).toString(), Qt::ISODateWithMs);
        a.solved = o.value(QStringLiteral("完成")).toBool();
        a.difference = o.value(QStringLiteral("差异")).toString();
        a.statement = o.value(QStringLiteral("语句")).toString();
        a.hints = o.value(QStringLiteral("提示")).toString();
        a.hintsOnly = o.value(QStringLiteral("仅提示")).toBool();
        if (a.itemId > 0 && a.time.isValid())
            m_pending.append(a);
    }
}

bool AttemptOutbox::save() const
{
    QJsonArray told;
    QStringList keys(m_told.cbegin(), m_told.cend());
    std::sort(keys.begin(), keys.end());
    for (const QString &k : keys) {
        const qsizetype cut = k.indexOf(QLatin1Char('\n'));
        told.append(QJsonObject{{QStringLiteral("server"), k.left(cut)}, {QStringLiteral("login"), k.mid(cut + 1)}});
    }
    QJsonArray outbox;
    for (const PendingAttempt &a : m_pending) {
        QJsonObject o{
            {QStringLiteral("server"), a.server},  {QStringLiteral("login"), a.login},
            {QStringLiteral("编号"), a.itemId},    {QStringLiteral("时间"), a.time.toString(Qt::ISODateWithMs)},
            {QStringLiteral("完成"), a.solved},    {QStringLiteral("差异"), a.difference},
            {QStringLiteral("语句"), a.statement},
        };
        if (!a.hints.isEmpty())
            o.insert(QStringLiteral("提示"), a.hints);
        if (a.hintsOnly)
            o.insert(QStringLiteral("仅提示"), true);
        outbox.append(o);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("told"), told}, {QStringLiteral("outbox"), outbox}})
                   .toJson(QJsonDocument::Indented));
    return file.commit();
}

QList<PendingAttempt> AttemptOutbox::pending(const QString &server, const QString &login) const
{
    QList<PendingAttempt> out;
    for (const PendingAttempt &a : m_pending) {
        if (a.server == server && a.login == login)
            out.append(a);
    }
    return out;
}

bool AttemptOutbox::add(const PendingAttempt &attempt)
{
    m_pending.append(attempt);
    return save();
}

bool AttemptOutbox::removeSent(const QString &server, const QString &login, int count)
{
    if (count <= 0)
        return true;
    for (auto it = m_pending.begin(); it != m_pending.end() && count > 0;) {
        if (it->server == server && it->login == login) {
            it = m_pending.erase(it);
            --count;
        } else {
            ++it;
        }
    }
    return save();
}

bool AttemptOutbox::wasTold(const QString &server, const QString &login) const
{
    return m_told.contains(key(server, login));
}

bool AttemptOutbox::markTold(const QString &server, const QString &login)
{
    m_told.insert(key(server, login));
    return save();
}
