// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPainter;
class QRect;

/// The yellow folder of the program's small pictures: the catalogue's item
/// images and the insert-directory button.
namespace FolderPicture {

/// Draws the folder filling box, its outline included: a darker tab at the
/// top left, 7/16 of the width, behind a body that starts a seventh of the
/// height down. The catalogue's 16 × 16 images give it (0, 2, 16, 14); the
/// button a smaller box, which leaves room for its plus.
void draw(QPainter &painter, const QRect &box);

} // namespace FolderPicture
