// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Qt's own texts (the editors' standard menu entries, the buttons of a
/// message box, the file dialogs) in Chinese, as the rest of the window.
namespace QtTranslations {

/// The catalogue's base name in Qt's translations folder.
inline QString catalogueName()
{
    return QStringLiteral("qtbase_zh_CN");
}

/// Loads the system Qt's Chinese catalogue (QLibraryInfo's translations
/// folder) into the application. False when it is not installed: Qt's texts
/// then stay English and nothing else changes.
bool install();

} // namespace QtTranslations
