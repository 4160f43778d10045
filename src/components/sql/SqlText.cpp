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

namespace SqlText {

QString name(SqlDialect dialect, const QString &name)
{
    const QChar open = dialect == SqlDialect::Tsql ? QLatin1Char('[') : QLatin1Char('"');
    const QChar close = dialect == SqlDialect::Tsql ? QLatin1Char(']') : QLatin1Char('"');
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += open;
    for (const QChar c : name) {
        quoted += c;
        if (c == close)
            quoted += close;
    }
    quoted += close;
    return quoted;
}

QString qualifiedName(SqlDialect dialect, const QString &schema, const QString &table)
{
    if (schema.isEmpty())
        return name(dialect, table);
    return name(dialect, schema) + QLatin1Char('.') + name(dialect, table);
}

QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("NULL") : quoteSqlText(value);
}

QString nationalText(SqlDialect dialect, const QString &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    return dialect == SqlDialect::Tsql ? QLatin1Char('N') + quoteSqlText(value) : quoteSqlText(value);
}

} // namespace SqlText
