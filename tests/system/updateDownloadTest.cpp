#include "updateSiteFixture.h"

#include "base/transportError.h"
#include "support/stalledMount.h"
#include "support/testData.h"
#include "system/updateError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace quillmer::test {
namespace {

class UpdateDownload : public UpdateSiteTest {
protected:
    QString cacheFile() const
    {
        return environment.cacheHome + QStringLiteral("/com.vantoq.quillmer/updates/quillmer-2.1.0-update.tar.gz");
    }

    QString download(const AppUpdateService::AvailableUpdate& update)
    {
        return await(AppUpdateService::download(
            update, [this](double f) { progress.append(f); }, environment));
    }

    // The description of what the download threw; "<no error>" when it succeeded.
    QString failure(const AppUpdateService::AvailableUpdate& update)
    {
        try {
            download(update);
        } catch (const Error& e) {
            return e.description();
        }
        return QStringLiteral("<no error>");
    }

    // Nothing but the finished image may stay in the cache folder.
    QStringList cacheEntries() const
    {
        return QDir(environment.cacheHome + QStringLiteral("/com.vantoq.quillmer/updates"))
            .entryList(QDir::Files | QDir::Hidden);
    }

    QList<double> progress;
    const QByteArray image = randomBytes(3 * 1024 * 1024 + 17, 7);
};

TEST_F(UpdateDownload, KeepsAVerifiedImageInTheCache)
{
    serveImage("/img/q.tar.gz", image);
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    // Upper case, surrounded by spaces and a line break, as a hand-written manifest may have it.
    const QString path = download(offer(QStringLiteral("/img/q.tar.gz"), u"  " + expected.toUpper() + u"\n"));
    EXPECT_EQ(path, cacheFile());
    EXPECT_EQ(sha256sum(path), expected);
    EXPECT_EQ(cacheEntries(), QStringList{QStringLiteral("quillmer-2.1.0-update.tar.gz")});
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(UpdateDownload, ReplacesAnEarlierImageOfTheSameVersion)
{
    QDir().mkpath(QFileInfo(cacheFile()).absolutePath());
    QFile old(cacheFile());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stale image, much longer than nothing at all");
    old.close();
    serveImage("/img/q.tar.gz", "new");
    download(offer(QStringLiteral("/img/q.tar.gz")));
    QFile kept(cacheFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("new"));
}

TEST_F(UpdateDownload, RemovesAnImageWhoseDigestDiffers)
{
    serveImage("/img/q.tar.gz", image);
    EXPECT_EQ(failure(offer(QStringLiteral("/img/q.tar.gz"), QString(64, u'a'))),
              QStringLiteral("更新包校验失败（SHA256 不匹配）"));
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(UpdateDownload, AnErrorStatusLeavesNoFile)
{
    server.script("GET", "/img/q.tar.gz", peer::PeerReply::text(404, "text/html", "<h1>not here</h1>"));
    EXPECT_EQ(failure(offer(QStringLiteral("/img/q.tar.gz"))), QStringLiteral("下载失败：HTTP 404"));
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(UpdateDownload, AnImageOfUnknownLengthReportsNoProgressUntilItEnds)
{
    // No Content-Length: the body ends when the server closes the connection.
    peer::PeerReply reply = peer::PeerReply::rawBytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
                                                      + image.left(1000));
    reply.trickle = {{std::chrono::milliseconds(100), image.mid(1000)}};
    server.script("GET", "/img/q.tar.gz", reply);
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    const QString path = download(offer(QStringLiteral("/img/q.tar.gz"), expected));
    EXPECT_EQ(sha256sum(path), expected);
    // Only the end, when the size is known at last, counts as done.
    ASSERT_GE(progress.size(), 2);
    for (qsizetype i = 0; i + 1 < progress.size(); ++i)
        EXPECT_EQ(progress[i], 0.0);
}

TEST_F(UpdateDownload, ATransferCutShortIsAFailureAndLeavesNoFile)
{
    peer::PeerReply reply = peer::PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"
                                                      + image.left(1000));
    server.script("GET", "/img/q.tar.gz", reply);
    EXPECT_THROW(download(offer(QStringLiteral("/img/q.tar.gz"))), TransportError);
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(UpdateDownload, RefusesAnUnverifiablePlainHttpAddress)
{
    auto update = offer(QStringLiteral("/img/q.tar.gz"));
    update.dmgURL = QUrl(QStringLiteral("http://127.0.0.1:9/q.tar.gz"));
    EXPECT_THROW(download(update), UpdateError);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A hostile or broken site cannot make the client write more than the limit: an announced size
// above it is refused before the body is read, a body without a length is cut off at it.
TEST_F(UpdateDownload, RefusesAnImageAboveTheLimit)
{
    environment.maxImageBytes = 1024 * 1024;
    peer::PeerReply huge = peer::PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n"
                                                     + image.left(64 * 1024));
    huge.trickle = {{std::chrono::seconds(30), image}};
    peer::PeerReply endless = peer::PeerReply::rawBytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < 40; ++i)
        endless.trickle.append({std::chrono::milliseconds(1), image.left(64 * 1024)});
    const std::pair<const char*, peer::PeerReply> cases[] = {{"announced", huge}, {"no length", endless}};
    for (const auto& [what, reply] : cases) {
        server.clearScripts();
        server.script("GET", "/img/q.tar.gz", reply);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failure(offer(QStringLiteral("/img/q.tar.gz"))), QStringLiteral("更新包超过 1 MB 上限")) << what;
        // Refused on the announcement, not after waiting for the body.
        EXPECT_LT(clock.elapsed(), 20000) << what;
        EXPECT_TRUE(cacheEntries().isEmpty()) << what;
    }
}

// A full disk is named as such, in the user's language, and leaves nothing behind.
TEST_F(UpdateDownload, AFullDiskSaysSo)
{
    const QString cache = environment.cacheHome + QStringLiteral("/com.vantoq.quillmer/updates");
    QDir().mkpath(cache);
    const QByteArray mountPoint = QFile::encodeName(cache);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
    const std::shared_ptr<void> unmount(nullptr, [&mountPoint](void*) { ::umount2(mountPoint.constData(), MNT_DETACH); });
    serveImage("/img/q.tar.gz", image);
    const QString message = failure(offer(QStringLiteral("/img/q.tar.gz")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("磁盘空间不足"))) << message.toStdString();
    EXPECT_TRUE(cacheEntries().isEmpty());
}

// A cache folder on a network mount that stopped answering: the download is not waited for on
// any shared thread; it fails within the patience saying the location does not answer, and asks
// the site for nothing.
TEST_F(UpdateDownload, ACacheOnAMountThatStoppedAnsweringFailsSayingSo)
{
    StalledMount mount{temp.filePath(QStringLiteral("share"))};
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    environment.cacheHome = mount.path(QStringLiteral("cache"));
    serveImage("/img/q.tar.gz", image);
    mount.hold();
    const QString said = failure(offer(QStringLiteral("/img/q.tar.gz")));
    const bool heldTooLong = mount.heldTooLong();
    mount.release();
    EXPECT_FALSE(heldTooLong) << "the download waited for the mount";
    EXPECT_TRUE(said.endsWith(QStringLiteral("所在的磁盘或网络位置暂时没有响应"))) << qPrintable(said);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace quillmer::test
