// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridShades.h"

#include <QPalette>

namespace GridShades {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightnessF() < 0.5;
}

QColor background(const QColor &stored, const QPalette &palette)
{
    if (!isDark(palette) || !stored.isValid())
        return stored;
    const QColor hsl = stored.toHsl();
    if (hsl.lightnessF() <= 0.5)
        return stored;
    // Lighter stored shades stay a little darker here, so neighbouring
    // stripes and the steps' marks remain apart.
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF() * 0.6f, 0.22f + (1.0f - hsl.lightnessF()) * 0.2f);
}

QColor nullText(const QPalette &palette)
{
    return isDark(palette) ? QColor(0xB8, 0xB8, 0xB8) : QColor(0x50, 0x50, 0x50);
}

} // namespace GridShades
