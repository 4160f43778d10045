// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QPalette;

/// The colours a grid paints, for the palette it is shown in: the light
/// shades the program stores for rows (the pink and grey stripes, the steps'
/// marks) become dark shades of the same hue in a dark palette, so the
/// palette's light text stays readable on them; NULL's grey is picked per
/// palette to read on either stripe.
namespace GridShades {

/// True when the palette shows light text on a dark base.
bool isDark(const QPalette &palette);
/// How a stored background shows in the palette.
QColor background(const QColor &stored, const QPalette &palette);
/// The colour of a NULL cell's text.
QColor nullText(const QPalette &palette);

} // namespace GridShades
