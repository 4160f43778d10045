// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlText.h"

QString quoteSqlText(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        quoted += c;
        if (c == QLatin1Char('\''))
            quoted += QLatin1Char('\'');
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString integerText(qint64 value)
{
    return QString::number(value);
}
