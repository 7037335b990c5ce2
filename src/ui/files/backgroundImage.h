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
    // None when the file cannot be decoded, or has not answered.
    std::optional<QImage> image;
    // False while the file's mount does not answer (MountWork): the file may well be sound.
    bool answered = true;
    // False for the word that the mount does not answer: the outcome follows once it does.
    bool final = true;
};

// Decodes `path` on a thread of MountWork (turned upright by its EXIF orientation, the longer
// side at most `maxPixel`) and hands the outcome to `done` on the GUI thread (where `context`
// lives); first, when the file's mount does not answer, a word that says so. A decode that is
// long because the picture is big is waited for without a word. Nothing is handed over once
// `context` is gone.
void decode(const QString& path, int maxPixel, QObject* context, std::function<void(Decoded)> done);

} // namespace BackgroundImage
} // namespace quillmer
