/*
 * Checks SHA-256 hashing of files and byte arrays, both called directly and run on a thread pool.
 * Each test writes its input into its own temporary directory, then compares the digest with the
 * sha256sum helper or with another way of hashing the same bytes. Failures must arrive as
 * exceptions: FileReadError for a path that cannot be read, Cancelled for a token cancelled during
 * the read.
 */
#include "upload/uploadEngine.h"
#include "base/cancelToken.h"
#include "cancelOnFirstRead.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "support/testData.h"
#include "upload/fileReadError.h"

#include <QCoroTask>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quillmer;

using quillmer::test::randomBytes;
using quillmer::test::sha256sum;

TEST(UploadEngineHash, MatchesSha256sumAroundTheBlockSize)
{
    test::TempDir dir;
    const qsizetype mib = 1 << 20;
    // The sizes sit on both sides of 1 MiB; 3 * mib + 5 leaves a 5-byte tail after three full MiB.
    for (qsizetype size : {qsizetype(0), qsizetype(1), mib - 1, mib, mib + 1, 3 * mib + 5}) {
        const QString path = dir.write(QStringLiteral("f%1.bin").arg(size), randomBytes(size));
        const QString hash = UploadEngine::sha256OfFile(path);
        EXPECT_EQ(hash.size(), 64);
        EXPECT_EQ(hash, sha256sum(path)) << size;
    }
    // A fixed digest covers empty input without relying on the sha256sum helper.
    EXPECT_EQ(UploadEngine::sha256OfFile(dir.write(QStringLiteral("empty"), {})),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(UploadEngineHash, OfBytesMatchesTheFileHash)
{
    test::TempDir dir;
    const QByteArray bytes = randomBytes(70'000);
    EXPECT_EQ(UploadEngine::sha256Hex(bytes), UploadEngine::sha256OfFile(dir.write(QStringLiteral("b"), bytes)));
}

TEST(UploadEngineHash, UnreadableFilesThrowWithThePath)
{
    test::TempDir dir;
    // The second path exists but is a directory, so an existence check alone would not catch it.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.mp4")), dir.path()}) {
        try {
            UploadEngine::sha256OfFile(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const FileReadError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("读取文件失败："))) << error.what();
        }
    }
}

TEST(UploadEngineHash, RunsOnThePoolAndCarriesErrorsBack)
{
    test::TempDir dir;
    // Declared after dir, so it is destroyed first and waits for its tasks while the files still
    // exist.
    QThreadPool pool;
    const QString path = dir.write(QStringLiteral("v.mp4"), randomBytes(5000));
    EXPECT_EQ(test::await(UploadEngine::sha256(path, &pool)), sha256sum(path));
    EXPECT_THROW(test::await(UploadEngine::sha256(dir.filePath(QStringLiteral("gone")), &pool)), FileReadError);
}

TEST(UploadEngineHash, ACancelStopsTheHashAtTheNextBlock)
{
    // 4 GiB of one hole takes seconds to hash; the cancel comes after the first block.
    test::TempDir dir;
    // The cast comes before the shift because 4 << 30 does not fit in a 32-bit int.
    const QString path = test::sparseFile(dir.filePath(QStringLiteral("hole.bin")), qint64(4) << 30);
    CancellationToken token;
    test::CancelOnFirstRead watch(path, token);
    EXPECT_THROW(UploadEngine::sha256OfFile(path, &token), Cancelled);
    EXPECT_TRUE(watch.fired());
}
