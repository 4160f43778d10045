// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Where the program's files are for a run: beside the program, or in a
/// per-user workspace copied from the installed data folder.
namespace Workspace {

/// True when the folder holds the program's files: config.ini or the
/// practice database.
bool holdsProgramFiles(const QString &dir);

/// The per-user workspace: "qorvex" in QStandardPaths' generic data folder,
/// i.e. $XDG_DATA_HOME/qorvex, or ~/.local/share/qorvex when XDG_DATA_HOME is
/// unset or not an absolute path (in Qt's test mode, its own folder). Empty
/// when neither variable gives an absolute folder (no HOME).
QString userDir();

/// Where the program's files are for this run.
struct Choice
{
    QString dir;   ///< the folder to hand to setProgramDir; empty on failure
    QString error; ///< a message for the user when the workspace could not be made
};

/// Chooses the folder of the program's files.
/// - The program's directory, when it holds them (a staged build, a copied folder).
/// - Otherwise, when pristineDir (the installed data folder) holds them,
///   the user's workspace userDir: made on the first start as a full copy of
///   config.ini, data/人员信息库.mdb and photo/*.htm, built in a temporary
///   folder beside it and renamed into place, so a failure leaves nothing.
///   An existing workspace is used as it is; only a missing config.ini or
///   template page is copied back, and a missing database comes back with
///   the pages it names that are missing. No file that is there is replaced.
/// - Otherwise the program's directory (nothing to copy from).
Choice prepare(const QString &programDir, const QString &pristineDir, const QString &userDir);

} // namespace Workspace
