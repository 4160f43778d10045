// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// File paths of the program: the folder that holds its files followed by a
/// fixed tail. That folder is the program's directory when the files are
/// beside the program (a build or a copied folder), or the user's own
/// workspace when the program is installed (the start-up chooses it).
namespace AppPaths {

/// The folder that holds the program's files, without a trailing separator:
/// the one set by setProgramDir, else the directory of the program file.
QString programDir();

/// The fixed tails of the program's files after its folder.
inline const QString configTail = QStringLiteral("/config.ini");
inline const QString databaseTail = QStringLiteral("/data/人员信息库.mdb");
inline const QString templateTail = QStringLiteral("/photo/模板.htm");

/// Points every path at another folder (start-up, tests and benchmarks use this).
void setProgramDir(const QString &dir);

QString configFile();   ///< <dir>/config.ini
QString databaseFile(); ///< <dir>/data/人员信息库.mdb
QString templatePage(); ///< <dir>/photo/模板.htm
QString progressFile(); ///< <dir>/exercises.json: the learner's solved exercises
QString historyFile();  ///< <dir>/history.json: the statements the learner ran
QString draftsFile();   ///< <dir>/drafts.json: the learner's unrun texts of the items
QString viewFile();     ///< <dir>/view.json: the text sizes the learner chose
/// <dir>/attempts.json: exercise records not yet written to the server, and
/// the logins already told that their attempts are recorded
QString attemptsFile();

/// The example page of a catalogue item: <dir>/photo/<name>.htm. A name that
/// could leave photo/ (a path separator, "..", a NUL or other control
/// character, a drive colon), or that is too long for a file name, has no
/// page: the result is empty, and every caller treats the empty path as
/// "no file".
QString examplePagePath(const QString &name);
/// True when the name can name a page file inside photo/.
bool isSafePageName(const QString &name);

} // namespace AppPaths
