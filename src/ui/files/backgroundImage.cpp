#include "ui/files/backgroundImage.h"

#include "ui/kit/thumbnailSource.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace quillmer::BackgroundImage {

void decode(const QString& path, int maxPixel, QObject* context, std::function<void(std::optional<QImage>)> done)
{
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([path, maxPixel, receiver, done = std::move(done)] {
        std::optional<QImage> image = ThumbnailSource::decodeImage(path, maxPixel);
        // The receiver is asked after on the GUI thread, where it lives and may be deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, image] {
                if (receiver)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillmer::BackgroundImage
