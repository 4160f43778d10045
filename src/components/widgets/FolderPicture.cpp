// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderPicture.h"

#include <QPainter>
#include <QRect>

namespace FolderPicture {

void draw(QPainter &painter, const QRect &box)
{
    const int tabWidth = (box.width() * 7 + 15) / 16; // rounded up
    const int drop = box.height() / 7;
    // drawRect's outline covers one pixel more than the width and height.
    painter.setPen(QColor(160, 115, 10));
    painter.setBrush(QColor(245, 200, 50));
    painter.drawRect(box.x(), box.y(), tabWidth - 1, drop + 1);
    painter.setBrush(QColor(252, 215, 80));
    painter.drawRect(box.x(), box.y() + drop, box.width() - 1, box.height() - drop - 1);
}

} // namespace FolderPicture
