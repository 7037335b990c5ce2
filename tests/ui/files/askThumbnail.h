#pragma once

#include "ui/kit/mediaThumbnailLoader.h"

#include <QString>

namespace quillmer::test {

// Asks `loader` for the thumbnail of `path` at `points`, as a file's view does; returns its key.
inline QString askThumbnail(MediaThumbnailLoader& loader, const QString& path, double points)
{
    MediaThumbnailLoader::Request request;
    request.preferredPath = path;
    request.fallbackPath = path;
    request.pointSize = points;
    request.cacheKey = MediaThumbnailLoader::cacheKey(path, points);
    loader.load(request);
    return request.cacheKey;
}

} // namespace quillmer::test
