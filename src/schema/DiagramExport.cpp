// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagramExport.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

// Scene units of blank space added on each side of the items' bounding box.
constexpr qreal margin = 20;
// Twice the screen's scale, so the picture stays sharp when printed.
constexpr qreal pngScale = 2;

// Sets the message only when a pointer was given and returns false, so callers can return its
// result directly.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

namespace DiagramExport {

bool write(QGraphicsScene &scene, const QString &path, Format format, QString *error)
{
    const QRectF source = scene.itemsBoundingRect().adjusted(-margin, -margin, margin, margin);
    // An empty scene fails before any file is opened or the selection is touched.
    if (scene.items().isEmpty() || source.isEmpty())
        return fail(error, QStringLiteral("图中没有表"));
    // Selection marks are the screen's, not the picture's.
    const QList<QGraphicsItem *> selected = scene.selectedItems();
    scene.clearSelection();
    // Every return after clearSelection calls this, so the selection is restored whether or not
    // the file is written.
    const auto reselect = [&selected] {
        for (QGraphicsItem *item : selected)
            item->setSelected(true);
    };

    // QSaveFile writes elsewhere until commit; cancelWriting leaves any file already at path
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reselect();
        return fail(error, file.errorString());
    }
    bool drawn = false;
    if (format == Format::Png) {
        // Items spanning 300×200 give a source of 340×240 and an image of 680×480 pixels; a null
        // image leaves drawn false.
        QImage image((source.size() * pngScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            scene.render(&painter, QRectF(QPointF(0, 0), image.size()), source);
            painter.end();
            drawn = image.save(&file, "PNG");
        }
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // The SVG keeps scene units, without the PNG scale.
        svg.setSize(source.size().toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), source.size()));
        svg.setTitle(QStringLiteral("关系图"));
        QPainter painter;
        if (painter.begin(&svg)) {
            painter.fillRect(QRectF(QPointF(0, 0), source.size()), Qt::white);
            scene.render(&painter, QRectF(QPointF(0, 0), source.size()), source);
            drawn = painter.end();
        }
    }
    reselect();
    // A file error's own message is preferred over the generic one.
    if (!drawn || file.error() != QFileDevice::NoError) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("无法生成图片");
        file.cancelWriting();
        return fail(error, why);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace DiagramExport
