// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppPaths.h"

#include <QCoreApplication>
#include <QFile>

namespace {
QString g_programDir;
} // namespace

namespace AppPaths {

QString programDir()
{
    if (!g_programDir.isEmpty())
        return g_programDir;
    QString dir = QCoreApplication::applicationDirPath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

void setProgramDir(const QString &dir)
{
    g_programDir = dir;
    while (g_programDir.size() > 1 && g_programDir.endsWith(QLatin1Char('/')))
        g_programDir.chop(1);
}

QString configFile()
{
    return programDir() + configTail;
}

QString databaseFile()
{
    return programDir() + databaseTail;
}

QString templatePage()
{
    return programDir() + templateTail;
}

QString progressFile()
{
    return programDir() + QStringLiteral("/exercises.json");
}

QString historyFile()
{
    return programDir() + QStringLiteral("/history.json");
}

QString draftsFile()
{
    return programDir() + QStringLiteral("/drafts.json");
}

QString viewFile()
{
    return programDir() + QStringLiteral("/view.json");
}

QString attemptsFile()
{
    return programDir() + QStringLiteral("/attempts.json");
}

bool isSafePageName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    if (name.contains(QStringLiteral("..")))
        return false;
    // A file name longer than the file system takes (255 bytes with ".htm")
    // could never be created or found.
    if (QFile::encodeName(name).size() + 4 > 255)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString examplePagePath(const QString &name)
{
    if (!isSafePageName(name))
        return {};
    return programDir() + QStringLiteral("/photo/") + name + QStringLiteral(".htm");
}

} // namespace AppPaths
