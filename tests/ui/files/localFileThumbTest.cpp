/*
 * Loads real files from a temporary directory through the thumbnail loader and checks the states
 * loading, ready and failed. The first test drives the widget, which is given a path and asks the
 * loader when shown. The second uses the look and held functions that painting code calls without
 * a widget. The third checks that the cache key changes with the file's time and size and with the
 * requested size. Loading ends asynchronously, so the tests run the event loop before they read a
 * final state.
 */
#include "ui/files/localFileThumb.h"
#include "support/tempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using State = LocalFileThumb::State;

// Returns true once the view has left the loading state, also when it ended in failure, so callers
// check the state afterwards. The wait keeps the event loop running, for up to 10 seconds.
bool settle(LocalFileThumbView& view)
{
    if (view.state() != State::loading)
        return true;
    return QTest::qWaitFor([&] { return view.state() != State::loading; }, 10000);
}

// Renders the widget as it would be painted. The image may have more pixels than the widget's
// logical size on a scaled display.
QImage tile(LocalFileThumbView& view)
{
    return view.grab().toImage();
}

TEST(LocalFileThumbTest, PictureLoadsOffTheGuiThreadAndAFailureEndsTheSpinner)
{
    test::TempDir dir;
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(red.save(photo));
    const QString garbage = dir.write(QStringLiteral("broken.png"), "not a picture");
    const QString missing = dir.filePath(QStringLiteral("gone.jpg"));

    // Declared before the view so that it is destroyed after it; the view holds a pointer to this
    // loader.
    MediaThumbnailLoader loader;
    LocalFileThumbView view(photo, 120, nullptr, &loader);
    view.resize(120, 120);
    view.show();
    // Showing only asks the loader; the picture arrives later from its threads.
    EXPECT_EQ(view.state(), State::loading);
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(view.state(), State::ready);
    const QImage shown = tile(view);
    // JPEG is lossy, so the red channel need only come close to 255. The centre is taken from the
    // image's own size, whatever the display scale.
    EXPECT_GE(shown.pixelColor(shown.width() / 2, shown.height() / 2).red(), 240);

    // A new path drops the old picture before the new one loads.
    for (const QString& bad : {garbage, missing}) {
        view.setPath(bad);
        EXPECT_NE(view.state(), State::ready);
        ASSERT_TRUE(settle(view)) << bad.toStdString();
        EXPECT_EQ(view.state(), State::failed) << "a failed load shows the failure tile, not a spinner";
    }
    const QImage failedTile = tile(view);
    // The middle of the failure tile must not be the strong red of the earlier photo.
    EXPECT_LT(failedTile.pixelColor(60, 60).red(), 240);

    // Showing again tries again: the file exists now.
    ASSERT_TRUE(red.save(missing, "JPEG"));
    // The loop above left the view on the missing path, so hiding and showing is the only trigger
    // for this new load.
    view.hide();
    view.show();
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(view.state(), State::ready);
}

// The gallery and the wall paint from the loader: a picture that failed keeps its failure tile
// while each paint asks again, so it shows once the file reads.
TEST(LocalFileThumbTest, APaintedFailureIsTriedAgain)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("copying.png"), "not yet a picture");
    MediaThumbnailLoader loader;
    const MediaThumbnailLoader::Request r = LocalFileThumb::request(path, 120, 1);
    EXPECT_EQ(LocalFileThumb::look(loader, r, false).state, State::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LocalFileThumb::held(loader, r).state == State::failed; }, 10000));

    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path, "PNG"));
    // The file is good by now, yet this look still reports the old failure. It also starts the new
    // attempt: no other look happens before the state turns ready.
    EXPECT_EQ(LocalFileThumb::look(loader, r, false).state, State::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LocalFileThumb::held(loader, r).state == State::ready; }, 10000));
    EXPECT_EQ(LocalFileThumb::look(loader, r, false).state, State::ready);
}

TEST(LocalFileThumbTest, KeyFollowsTheFileSoAChangedFileLoadsAgain)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("cover.png"), "x");
    const auto before = LocalFileThumb::request(path, 120, 2);
    EXPECT_EQ(before.preferredPath, path);
    EXPECT_EQ(before.fallbackPath, path);
    EXPECT_DOUBLE_EQ(before.devicePixelRatio, 2);
    QFile file(path);
    // ReadWrite keeps the content, so the size stays at 1 byte and only the time, moved back an
    // hour, can change the key.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(LocalFileThumb::request(path, 120, 2).cacheKey, before.cacheKey);
    EXPECT_NE(LocalFileThumb::request(path, 240, 2).cacheKey, LocalFileThumb::request(path, 120, 2).cacheKey);

    // Rewritten with the same modification time (a copy that keeps times): the size tells.
    const auto sameTime = LocalFileThumb::request(path, 120, 2);
    const QDateTime modified = QFileInfo(path).lastModified();
    // Append keeps the "x" and grows the file from 1 to 5 bytes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("more");
    // Buffered bytes must reach the file before the time is set, or writing them later would move
    // the time again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    // Confirms the setup: with the time equal, only the size can make the keys differ.
    ASSERT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_NE(LocalFileThumb::request(path, 120, 2).cacheKey, sameTime.cacheKey);
}

} // namespace
} // namespace quillmer
