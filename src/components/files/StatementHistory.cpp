// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementHistory.h"

#include "WorkspaceFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <utility>

namespace {

const QString keyEntries = QStringLiteral("entries");
const QString keyText = QStringLiteral("text");
const QString keyTime = QStringLiteral("time");
const QString keyMode = QStringLiteral("mode");
const QString keyDatabase = QStringLiteral("database");
const QString keySucceeded = QStringLiteral("succeeded");
const QString keyError = QStringLiteral("error");

// A history holds at most 1,000 statements; a file far larger than they
// can take is no history file.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

bool parse(const QByteArray &bytes, QList<HistoryEntry> &entries)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue list = document.object().value(keyEntries);
    if (!list.isArray())
        return false;
    for (const QJsonValue &value : list.toArray()) {
        if (!value.isObject())
            return false;
        const QJsonObject o = value.toObject();
        if (!o.value(keyText).isString())
            return false;
        HistoryEntry entry;
        entry.text = o.value(keyText).toString();
        entry.time = QDateTime::fromString(o.value(keyTime).toString(), Qt::ISODateWithMs);
        entry.mode = o.value(keyMode).toString();
        entry.database = o.value(keyDatabase).toString();
        entry.succeeded = o.value(keySucceeded).toBool(true);
        entry.error = o.value(keyError).toString();
        entries.append(entry);
    }
    return true;
}

} // namespace

StatementHistory::StatementHistory(const QString &path)
    : m_path(path)
{
}

void StatementHistory::load()
{
    m_entries.clear();
    m_keptAside.clear();
    m_writable = true;
    ++m_revision;
    const WorkspaceFile::Reading reading = WorkspaceFile::read(m_path, maxFileBytes);
    if (reading.state == WorkspaceFile::State::Missing)
        return;
    QList<HistoryEntry> read;
    if (reading.state == WorkspaceFile::State::Read && parse(reading.bytes, read)) {
        if (read.size() > limit)
            read.remove(0, read.size() - limit);
        m_entries = read;
        return;
    }
    // Put the file aside and start afresh; one that cannot be moved is
    // never written over.
    m_keptAside = WorkspaceFile::keepAside(m_path);
    m_writable = !m_keptAside.isEmpty();
}

QString StatementHistory::takeKeptAside()
{
    return std::exchange(m_keptAside, QString());
}

bool StatementHistory::add(const HistoryEntry &entry)
{
    m_entries.append(entry);
    if (m_entries.size() > limit)
        m_entries.remove(0, m_entries.size() - limit);
    ++m_revision;
    return m_writable && save();
}

QString StatementHistory::firstLine(const QString &text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool StatementHistory::save() const
{
    QJsonArray list;
    for (const HistoryEntry &entry : m_entries) {
        QJsonObject o;
        o.insert(keyText, entry.text);
        o.insert(keyTime, entry.time.toString(Qt::ISODateWithMs));
        o.insert(keyMode, entry.mode);
        o.insert(keyDatabase, entry.database);
        o.insert(keySucceeded, entry.succeeded);
        if (!entry.succeeded)
            o.insert(keyError, entry.error);
        list.append(o);
    }
    QJsonObject root;
    root.insert(keyEntries, list);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}
