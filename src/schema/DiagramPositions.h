// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointF>
#include <QString>

/// The places of the relationship picture's boxes that the user dragged,
/// kept per database in one file of the workspace (diagram.json beside
/// config.ini), so they survive a refresh and a restart. A file that cannot
/// be read is never overwritten: it is kept aside under a new name, and the
/// notice says so once.
class DiagramPositions
{
public:
    explicit DiagramPositions(const QString &path = defaultPath());

    /// <folder of config.ini>/diagram.json
    static QString defaultPath();
    QString path() const { return m_path; }

    /// The kept places of one database's boxes by table name; empty when none.
    QHash<QString, QPointF> load(const QString &database);
    /// Keeps the places of one database (an empty set forgets them); other
    /// databases' places stay. False when the file was not written.
    bool store(const QString &database, const QHash<QString, QPointF> &places);

    /// What the user must be told (a file kept aside or not written), once; then empty.
    QString takeNotice();

private:
    /// The file's whole object (empty when there is no file). False when the
    /// file is there but unreadable and could not be kept aside.
    bool readAll(QJsonObject &all);

    QString m_path;
    QString m_notice;
    /// False once an unreadable file could not be moved out of the way.
    bool m_writable = true;
    bool m_toldWriteFailure = false;
};
