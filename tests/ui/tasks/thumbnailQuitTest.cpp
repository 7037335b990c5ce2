// Quitting while the shared thumbnail loader still decodes: the loader and its threads go with
// the application object, before anything static is torn down. The executable makes and ends
// its own application object, so it has its own entry point.
#include "support/tempDir.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QApplication>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

TEST(SharedThumbnailLoader, GoesWithTheApplicationWhileItStillDecodes)
{
    test::TempDir dir;
    // Large enough that its decoding is still under way when the application ends.
    const QString picture = dir.filePath(QStringLiteral("large.png"));
    QImage large(4000, 4000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    ASSERT_TRUE(large.save(picture));

    int argc = 1;
    char name[] = "quillmer_ui_tasks_quit_tests";
    char* argv[] = {name, nullptr};
    QPointer<MediaThumbnailLoader> loader;
    {
        QApplication app(argc, argv);
        loader = &MediaThumbnailLoader::shared();
        for (const double points : {64.0, 128.0, 256.0}) {
            MediaThumbnailLoader::Request request;
            request.preferredPath = picture;
            request.pointSize = points;
            request.cacheKey = MediaThumbnailLoader::cacheKey(picture, points);
            loader->load(request);
        }
    }
    EXPECT_TRUE(loader.isNull()) << "the loader outlives the application, its threads still running";
}

} // namespace
} // namespace quillmer

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
