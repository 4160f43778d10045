// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace QtTranslations {

bool install()
{
    // The window is Chinese whatever the system's language, so the catalogue
    // is chosen by name, not by the locale. It lives as long as the
    // application, which owns it.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(catalogueName(), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace QtTranslations
