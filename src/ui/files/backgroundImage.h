#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillmer {

// Pictures the viewers show at full size, decoded away from the GUI thread.
namespace BackgroundImage {

struct Decoded {
    // None when the file cannot be decoded, or did not answer.
    std::optional<QImage> image;
    // False when the file's mount did not answer (MountWork): the file may well be sound.
    bool answered = true;
};

// Decodes `path` on a thread of MountWork (turned upright by its EXIF orientation, the longer
// side at most `maxPixel`) and hands the outcome to `done` on the GUI thread (where `context`
// lives). Nothing is handed over once `context` is gone.
void decode(const QString& path, int maxPixel, QObject* context, std::function<void(Decoded)> done);

} // namespace BackgroundImage
} // namespace quillmer
