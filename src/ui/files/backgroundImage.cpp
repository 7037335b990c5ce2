#include "ui/files/backgroundImage.h"

#include "platform/mountWork.h"
#include "ui/kit/thumbnailSource.h"

#include <QCoreApplication>
#include <QPointer>

namespace quillmer::BackgroundImage {
namespace {

constexpr MountWork::Lane imagesLane{"images", 2};

} // namespace

void decode(const QString& path, int maxPixel, QObject* context, std::function<void(Decoded)> done)
{
    QPointer<QObject> receiver(context);
    std::function<std::optional<QImage>()> work = [path, maxPixel] {
        return ThumbnailSource::decodeImage(path, maxPixel);
    };
    MountWork::run<std::optional<QImage>>(
        imagesLane, {path}, std::move(work),
        [receiver, done = std::move(done)](std::optional<std::optional<QImage>> image) {
            const Decoded decoded{.image = image.value_or(std::nullopt), .answered = image.has_value()};
            // The receiver is asked after on the GUI thread, where it lives and may be deleted.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver, done, decoded] {
                    if (receiver)
                        done(decoded);
                },
                Qt::QueuedConnection);
        });
}

} // namespace quillmer::BackgroundImage
