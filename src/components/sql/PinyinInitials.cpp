// SPDX-License-Identifier: GPL-3.0-or-later
#include "PinyinInitials.h"

#include "components/text/Cp936.h"

#include <array>

namespace PinyinInitials {

namespace {

// The first code page 936 code of each initial among the first-level
// characters; i, u and v begin no syllable of standard Mandarin.
struct Boundary
{
    unsigned code;
    char letter;
};
constexpr std::array<Boundary, 23> boundaries{{
    {0xB0A1, 'a'}, {0xB0C5, 'b'}, {0xB2C1, 'c'}, {0xB4EE, 'd'}, {0xB6EA, 'e'}, {0xB7A2, 'f'},
    {0xB8C1, 'g'}, {0xB9FE, 'h'}, {0xBBF7, 'j'}, {0xBFA6, 'k'}, {0xC0AC, 'l'}, {0xC2E8, 'm'},
    {0xC4C3, 'n'}, {0xC5B6, 'o'}, {0xC5BE, 'p'}, {0xC6DA, 'q'}, {0xC8BB, 'r'}, {0xC8F6, 's'},
    {0xCBFA, 't'}, {0xCDDA, 'w'}, {0xCEF4, 'x'}, {0xD1B9, 'y'}, {0xD4D1, 'z'},
}};
constexpr unsigned lastFirstLevel = 0xD7F9;

QChar letterOfCode(unsigned code)
{
    if (code < boundaries.front().code || code > lastFirstLevel)
        return {};
    // The trail byte of a first-level code runs from A1 to FE.
    const unsigned trail = code & 0xFF;
    if (trail < 0xA1 || trail > 0xFE)
        return {};
    char letter = 0;
    for (const Boundary &b : boundaries) {
        if (code < b.code)
            break;
        letter = b.letter;
    }
    return QLatin1Char(letter);
}

QChar lowerAscii(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c;
}

bool startsWithFolded(QStringView text, QStringView typed)
{
    if (typed.size() > text.size())
        return false;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (lowerAscii(text[i]) != lowerAscii(typed[i]))
            return false;
    }
    return true;
}

} // namespace

QChar initialOf(char32_t character)
{
    if (character < 0x80)
        return {};
    const QByteArray bytes = Cp936::encode(QString::fromUcs4(&character, 1));
    if (bytes.size() != 2)
        return {};
    return letterOfCode((unsigned(uchar(bytes[0])) << 8) | uchar(bytes[1]));
}

QString of(QStringView name)
{
    QString out;
    out.reserve(name.size());
    bool plain = true;
    for (QChar c : name) {
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        for (QChar c : name)
            out.append(lowerAscii(c));
        return out;
    }
    // One conversion for the whole name: every character becomes one byte
    // (ASCII, the euro sign 0x80 or the "?" of a character without a code)
    // or a pair whose lead byte is 0x81 or higher.
    const QString text = name.toString();
    const QList<uint> characters = text.toUcs4();
    const QByteArray bytes = Cp936::encode(text);
    qsizetype at = 0;
    for (uint character : characters) {
        if (at >= bytes.size())
            break;
        const unsigned lead = uchar(bytes[at]);
        const QString original = QString::fromUcs4(reinterpret_cast<const char32_t *>(&character), 1);
        if (lead <= 0x80 || at + 1 >= bytes.size()) {
            out.append(character < 0x80 ? QString(lowerAscii(QChar(character))) : original);
            ++at;
            continue;
        }
        const QChar letter = letterOfCode((lead << 8) | uchar(bytes[at + 1]));
        if (letter.isNull())
            out.append(original);
        else
            out.append(letter);
        at += 2;
    }
    return out;
}

bool matches(QStringView name, QStringView initials, QStringView typed)
{
    return startsWithFolded(name, typed) || startsWithFolded(initials, typed);
}

} // namespace PinyinInitials
