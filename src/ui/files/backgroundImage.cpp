/*
 * Hands the decode to a MountWork lane and folds its two callbacks, the outcome and the delay
 * notice, into one `Decoded` shape for the caller.
 */
#include "ui/files/backgroundImage.h"

#include "platform/mountWork.h"
#include "ui/kit/thumbnailSource.h"

namespace quillmer::BackgroundImage {
namespace {

constexpr MountWork::Lane imagesLane{"images", 2};

} // namespace

void decode(const QString& path, int maxPixel, QObject* context, std::function<void(Decoded)> done)
{
    std::function<std::optional<QImage>()> work = [path, maxPixel] {
        return ThumbnailSource::decodeImage(path, maxPixel);
    };
    MountWork::runFor<std::optional<QImage>>(
        context, imagesLane, {path}, std::move(work),
        [done](std::optional<std::optional<QImage>> image) {
            // The outer optional is empty when the work brought no answer, the inner one when the
            // picture did not decode. Both flatten to no image, and `answered` keeps them apart.
            done(Decoded{.image = image.value_or(std::nullopt), .answered = image.has_value(), .final = true});
        },
        [done](MountWork::Delay delay) {
            if (delay == MountWork::Delay::silent)
                done(Decoded{.image = std::nullopt, .answered = false, .final = false});
        });
}

} // namespace quillmer::BackgroundImage
