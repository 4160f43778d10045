// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/data/ProgramTables.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// A class on one SQL Server: the T-SQL script a teacher runs once (as a
/// member of sysadmin) to give every learner of a roster a login of their own
/// on database mstest, with a schema of the same name as the learner's
/// default schema, and the handout texts (logins and passwords, config.ini).
///
/// The script is made of parts, one function each, in the order they run;
/// each part is whole batches ending in a GO line. Every part can run again:
/// what exists already is left as it is (IF NOT EXISTS on the catalogue
/// views), so a second run adds the roster's new names and changes nothing
/// for the others. A new part joins the list in script().
namespace ClassScript {

/// The name of the database DDL trigger that guards dbo's tables and views.
inline const QString guardTrigger = QStringLiteral("班级共用表保护");
/// What the trigger tells a learner who tries to change or drop dbo's table.
inline const QString &guardMessage = ProgramTables::sharedTableGuardMessage;

struct Learner
{
    QString login;
    QString name;
    QString password;
    /// The password came from the roster or an earlier handout, not made up now.
    bool passwordGiven = false;

    bool operator==(const Learner &) const = default;
};

struct Roster
{
    QList<Learner> learners;
    /// One text per line that could not be read ("第 3 行：…"); the caller
    /// makes no script while there is any.
    QStringList problems;
};

/// Reads a roster: one learner a line, the login, the name and optionally a
/// password, separated by tabs (one or more); spaces part nothing, so a name
/// may hold them ("王 五"). UTF-8 or code page 936 (as config.ini). Blank
/// lines and lines starting with # are skipped. A login is letters, digits
/// and underscores (at most 64), not a name SQL Server keeps for itself, and
/// appears once; a line whose login holds a space (its fields parted by
/// spaces) is refused, as is one with fewer than two or more than three fields. A missing password is taken from
/// earlier (the handout of an earlier run, login to password) or made up by
/// makePassword.
Roster readRoster(const QByteArray &bytes, const QHash<QString, QString> &earlier,
                  const std::function<QString()> &makePassword);

/// A password that reads well aloud and on paper: three groups of four
/// lower-case letters and digits without look-alikes (0 o 1 l i), joined by
/// "-", from the system's random source.
QString makePassword();

/// The parts of the script, each whole batches.
QString loginsPart(const QList<Learner> &learners);
QString usersPart(const QList<Learner> &learners);
QString schemasPart(const QList<Learner> &learners);
QString rightsPart(const QList<Learner> &learners);
QString guardPart();
/// Every learner joins the role 练习学员 (made here too when mstest.sql has
/// not made it yet): its members may add their own records to the table of
/// attempts dbo.练习记录 through the procedure dbo.记录练习 and read them
/// through dbo.我的练习记录, which mstest.sql grants; the table itself is
/// denied to the role.
QString attemptsPart(const QList<Learner> &learners);

/// Every part, after a heading that says how to run it.
QString script(const QList<Learner> &learners);

/// The batches of a script: the texts between its GO lines, as sqlcmd and
/// tsql send them (empty ones left out).
QStringList batches(const QString &script);

/// The handout: a heading line, then one line per learner: login, name and
/// password separated by tabs. UTF-8 with a byte order mark (Notepad reads it).
QByteArray handout(const QList<Learner> &learners, const QString &server);
/// Login to password of an earlier handout.
QHash<QString, QString> handoutPasswords(const QByteArray &bytes);

/// A learner's config.ini in code page 936: the server, the login and the
/// password. An empty server leaves serverPlaceholder in its place.
QByteArray configIni(const Learner &learner, const QString &server);
inline const QString serverPlaceholder = QStringLiteral("请填写服务器地址");

/// Writes a file that holds passwords (the handout, a config.ini) readable
/// and writable by its owner only (0600), also when it existed before with
/// wider rights. False, with the reason in error, when it cannot be written.
bool writeOwnerOnly(const QString &path, const QByteArray &bytes, QString *error);

} // namespace ClassScript
