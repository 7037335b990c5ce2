// Quitting while the shared thumbnail loader still decodes: the loader goes with the application
// object, before anything static is torn down, once its jobs under way ended; and a loader ended
// while the application quits waits neither for its queued jobs nor for one blocked in the file
// system.
// The executable makes and ends its own application object, so it has its own entry point.
#include "base/poolShutdown.h"
#include "platform/mountWork.h"
#include "support/tempDir.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/thumbnailSource.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// How many descriptors of this process (all threads) have the file open.
int openCount(const QString& path)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            ++count;
    }
    return count;
}

bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(5);
    return done();
}

// The desktop's thumbnail cache entry of each file is a FIFO the test holds open: a job reading
// it blocks there, as it would in a file system that stops answering, until the test lets go.
TEST(ThumbnailLoaderAtQuit, DropsQueuedJobsAndDoesNotWaitForOneBlockedInTheFileSystem)
{
    test::TempDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    const QString thumbnails = dir.filePath(QStringLiteral("cache/thumbnails/normal"));
    ASSERT_TRUE(QDir().mkpath(thumbnails));
    int argc = 1;
    char name[] = "quillmer_ui_tasks_quit_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Four jobs fill the loader's threads; eight wait in its queue.
    constexpr int kJobs = 12;
    QStringList fifos;
    std::vector<int> held;
    auto* loader = new MediaThumbnailLoader();
    for (int i = 0; i < kJobs; ++i) {
        const QString file = dir.write(QStringLiteral("clip-%1.bin").arg(i), "not a picture");
        const QString fifo = thumbnails + u'/' + ThumbnailSource::desktopThumbnailName(file);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        held.push_back(::open(QFile::encodeName(fifo).constData(), O_RDWR));
        ASSERT_GE(held.back(), 0);
        fifos << fifo;
        MediaThumbnailLoader::Request request;
        request.fallbackPath = file;
        request.cacheKey = MediaThumbnailLoader::cacheKey(file, 64);
        loader->load(request);
    }
    const auto readingJobs = [&](int from, int to) {
        int reading = 0;
        for (int j = from; j < to; ++j)
            reading += openCount(fifos.at(j)) > 1 ? 1 : 0;
        return reading;
    };
    ASSERT_TRUE(waitFor([&] { return readingJobs(0, 4) == 4; })) << "the first jobs never reached the file system";

    // Should the loader wait for the blocked jobs, the watchdog lets them go after 20 s (and
    // every job that comes after them).
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::atomic_bool watchdogFired = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (changed.wait_for(guard, std::chrono::seconds(20), [&] { return ended; }))
            return;
        watchdogFired = true;
        for (int& fd : held)
            ::close(std::exchange(fd, -1));
        while (!changed.wait_for(guard, std::chrono::milliseconds(10), [&] { return ended; })) {
            for (const QString& fifo : fifos)
                ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
        }
    });

    PoolShutdown::beginQuit(std::chrono::milliseconds(200));
    delete loader;
    {
        const std::lock_guard guard(lock);
        ended = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(watchdogFired) << "the loader waited for jobs blocked in the file system";
    // The blocked jobs run on: the quit would end the process without waiting for them.
    EXPECT_FALSE(MountWork::endAll(std::chrono::milliseconds(0)));
    EXPECT_EQ(readingJobs(4, kJobs), 0) << "queued jobs ran after the loader ended";

    // The blocked jobs end once their reads return; they find no loader to tell.
    for (int& fd : held)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    EXPECT_TRUE(waitFor([&] {
        for (const QString& fifo : fifos)
            if (openCount(fifo) > 0)
                return false;
        return true;
    }));
    PoolShutdown::forgetQuit();
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace quillmer

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
