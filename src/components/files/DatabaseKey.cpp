// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseKey.h"

#include "AppPaths.h"

#include <QFileInfo>

namespace DatabaseKey {

QString ofProgress(int sqlServerMode, const QString &serverAddress)
{
    return sqlServerMode == 1 ? QStringLiteral("SQL Server ") + serverAddress.trimmed() : QStringLiteral("本地");
}

Names ofLearner(int sqlServerMode, const QString &serverAddress, const QString &serverName, const QString &database,
                const QString &login)
{
    const QString byAddress = ofProgress(sqlServerMode, serverAddress);
    if (sqlServerMode != 1 || serverName.trimmed().isEmpty() || database.trimmed().isEmpty())
        return Names(byAddress);
    // Names are compared as the server compares them: case aside.
    const QString key =
        QStringLiteral("SQL Server %1/%2 (%3)")
            .arg(serverName.trimmed().toLower(), database.trimmed().toLower(), login.trimmed().toLower());
    return Names(key, byAddress);
}

QString ofPlaces(int sqlServerMode, const QString &serverAddress)
{
    if (sqlServerMode == 1)
        return QStringLiteral("server:") + serverAddress + QStringLiteral("/mstest");
    return QStringLiteral("file:") + QFileInfo(AppPaths::databaseFile()).absoluteFilePath();
}

} // namespace DatabaseKey
