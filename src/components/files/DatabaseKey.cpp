// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseKey.h"

#include "AppPaths.h"

#include <QFileInfo>

namespace DatabaseKey {

QString ofProgress(int sqlServerMode, const QString &serverAddress)
{
    return sqlServerMode == 1 ? QStringLiteral("SQL Server ") + serverAddress.trimmed() : QStringLiteral("本地");
}

QString ofPlaces(int sqlServerMode, const QString &serverAddress)
{
    if (sqlServerMode == 1)
        return QStringLiteral("server:") + serverAddress + QStringLiteral("/mstest");
    return QStringLiteral("file:") + QFileInfo(AppPaths::databaseFile()).absoluteFilePath();
}

} // namespace DatabaseKey
