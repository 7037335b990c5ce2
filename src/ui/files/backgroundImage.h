#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillmer {

// Pictures the viewers show at full size, decoded away from the GUI thread.
namespace BackgroundImage {

// Decodes `path` on a pool thread (turned upright by its EXIF orientation, the longer side at
// most `maxPixel`) and hands the result, or none when it cannot be decoded, to `done` on
// the GUI thread (where `context` lives). Nothing is handed over once `context` is gone.
void decode(const QString& path, int maxPixel, QObject* context, std::function<void(std::optional<QImage>)> done);

} // namespace BackgroundImage
} // namespace quillmer
