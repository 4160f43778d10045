// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QGraphicsScene;

/// Writes the relationship picture as a file. The file appears only when
/// all of it was written (a temporary file, renamed at the end): a failure
/// leaves no file and keeps an existing one as it was.
namespace DiagramExport {

enum class Format { Png, Svg };

/// False, with the reason in error, when nothing was saved.
bool write(QGraphicsScene &scene, const QString &path, Format format, QString *error = nullptr);

} // namespace DiagramExport
