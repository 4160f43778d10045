// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SqlLexer.h"

#include <QString>

/// Text that goes into SQL: every single quote doubled, the whole enclosed
/// in single quotes. Used for every text the user typed.
QString quoteSqlText(const QString &text);

/// An integer in plain decimal digits, as the SQL and the item names the
/// program builds take it.
QString integerText(qint64 value);

/// The one place where the program quotes what it puts into SQL it builds
/// itself: names and text literals, each as the dialect reads them.
namespace SqlText {

/// A name quoted as an identifier: [name] with ] doubled in T-SQL, "name"
/// with " doubled in SQLite. Always quoted, so keywords and Chinese names
/// are safe.
QString name(SqlDialect dialect, const QString &name);

/// schema.name, each part quoted; a plain quoted name when schema is empty.
QString qualifiedName(SqlDialect dialect, const QString &schema, const QString &name);

/// A text literal in single quotes, quotes doubled ('it''s'); the same in
/// both dialects. A null QString gives NULL.
QString text(const QString &text);

/// A text literal of national characters: N'…' in T-SQL, so Chinese text
/// survives any server code page; a plain '…' in SQLite. A null QString
/// gives NULL.
QString nationalText(SqlDialect dialect, const QString &text);

} // namespace SqlText
