// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridExport.h"

#include "components/grid/GridModel.h"

#include <QSaveFile>

namespace GridExport {

QString quotedField(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvField(const QString &text)
{
    // An empty text is a value, told apart from a NULL's empty field.
    if (text.isEmpty())
        return QStringLiteral("\"\"");
    bool quote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    return quote ? quotedField(text) : text;
}

Failure writeCsv(const GridModel &model, const QString &path, QString *systemError)
{
    // QSaveFile writes into a temporary file in the target's folder and
    // renames it over the target on commit; an uncommitted one is removed.
    QSaveFile file(path);
    const auto fail = [&](Failure failure) {
        if (systemError)
            *systemError = file.errorString();
        file.cancelWriting();
        return failure;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(Failure::Create);

    // Written in pieces of about a megabyte, so a result of a million rows
    // never has all its text in memory twice.
    constexpr qsizetype chunk = 1 << 20;
    QByteArray bytes("\xEF\xBB\xBF");
    bytes.reserve(chunk + 4096);
    QString line;
    for (int row = 0; row < model.rows(); ++row) {
        line.clear();
        for (int column = 0; column < model.columns(); ++column) {
            if (column > 0)
                line += QLatin1Char(',');
            if (!model.isNull(row, column))
                line += csvField(model.text(row, column));
        }
        line += QLatin1String("\r\n");
        bytes += line.toUtf8();
        if (bytes.size() >= chunk) {
            if (file.write(bytes) != bytes.size())
                return fail(Failure::Write);
            bytes.clear();
        }
    }
    if (!bytes.isEmpty() && file.write(bytes) != bytes.size())
        return fail(Failure::Write);
    if (!file.commit()) {
        if (systemError)
            *systemError = file.errorString();
        return file.error() == QFileDevice::RenameError ? Failure::Replace : Failure::Write;
    }
    return Failure::None;
}

} // namespace GridExport
