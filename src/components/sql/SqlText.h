// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Text that goes into SQL: every single quote doubled, the whole enclosed
/// in single quotes. Used for every text the user typed.
QString quoteSqlText(const QString &text);

/// An integer in plain decimal digits, as the SQL and the item names the
/// program builds take it.
QString integerText(qint64 value);
