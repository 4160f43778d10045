// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

/// The pinyin initials of a name, so a learner can type a Chinese name by
/// the first letters of its syllables (`ryxx` for 人员信息表) without
/// switching the input method. GB2312's first-level characters (code page
/// 936 bytes B0A1 to D7F9) are ordered by pinyin, so a character's initial
/// follows from its code by a table of the first code of each letter.
namespace PinyinInitials {

/// The initial letter (a to z, lower case) of one character; a null
/// character when it is not a first-level GB2312 character.
QChar initialOf(char32_t character);

/// The name with every first-level character replaced by its initial and
/// ASCII letters in lower case; any other character stays as it is, so it
/// matches only by itself.
QString of(QStringView name);

/// True when the typed text is a leading part of the name (ignoring ASCII
/// case) or of its initials (as of() gives them). An empty text matches.
bool matches(QStringView name, QStringView initials, QStringView typed);

} // namespace PinyinInitials
