/*
 * Exercises reading and sending a single chunk, then a whole pass built from the same two steps. A
 * fixture supplies a 20 MiB patterned file, a virtual clock that records the back-off waits, and a
 * context whose sender is a callback of the test. Scripted senders throw chosen errors before they
 * accept data, so retry counts and waits can be checked without a network. The later tests cover
 * cancelling, reuse of read buffers, files that change between read and send, and chunks read
 * ahead on a thread pool.
 */
#include "upload/chunkJob.h"
#include "base/cancelToken.h"
#include "cancelOnFirstRead.h"
#include "node/nodeInboxError.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "upload/cancellationToken.h"
#include "upload/chunkBuffers.h"
#include "upload/chunkPass.h"
#include "upload/uploadEngine.h"
#include "upload/uploadRateLimiter.h"
#include "virtualClock.h"

#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace quillmer;
using quillmer::test::VirtualClock;

namespace {

constexpr qint64 kMiB = 1 << 20;

// The i / 7919 term keeps chunks distinct. With i * 131 alone the bytes repeat every 256, so each
// 8 MiB chunk would look the same and a wrong offset would go unnoticed. With it, chunks 0, 1 and
// 2 start with bytes 0, 35 and 70.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7919) & 0xff);
    return bytes;
}

// A sender that fails with the scripted errors first, then records what it was sent.
struct ScriptedSender {
    std::vector<std::function<void()>> failures;
    std::vector<std::pair<qint64, QByteArray>> sent;
    int calls = 0;

    ChunkJob::Sender sender()
    {
        return [this](qint64 index, const QByteArray& data, const QString& sha256, const CancellationToken&) {
            ++calls;
            // Call n runs failures[n - 1], and a throw there leaves nothing in sent. With six
            // entries the seventh call is the first one recorded.
            if (size_t(calls) <= failures.size())
                failures[size_t(calls - 1)]();
            EXPECT_EQ(sha256, UploadEngine::sha256Hex(data));
            sent.emplace_back(index, data);
        };
    }
};

struct Fixture {
    test::TempDir dir;
    QByteArray contents = patterned(20 * kMiB);
    QString path = dir.write(QStringLiteral("video.mp4"), contents);
    VirtualClock clock;
    UploadRateLimiter limiter{clock};

    // A negative fileSize means the real size; a larger one makes the job expect bytes that the
    // file lacks. Each call creates its own ChunkBuffers, so buffers can be reused only by jobs
    // that share one context or copies of it.
    ChunkJob::Context context(ChunkJob::Sender send, qint64 fileSize = -1)
    {
        return ChunkJob::Context{path,   8 * kMiB,        fileSize < 0 ? contents.size() : fileSize, &limiter,
                                 &clock, std::move(send), std::make_shared<ChunkBuffers>()};
    }
};

// A chunk read and then sent, as a pass's job does.
ChunkResult readAndSend(const ChunkJob::Context& context, qint64 index, const CancellationToken& token)
{
    const PreparedChunk chunk = ChunkJob::read(context, index, token);
    return ChunkJob::send(context, chunk, token);
}

void throw429()
{
    throw NodeInboxError::tooManyRequests();
}
void throwHttp500()
{
    throw NodeInboxError::http(500, QStringLiteral("boom"));
}

} // namespace

TEST(ChunkJob, SendsExactlyTheChunksBytes)
{
    Fixture f;
    ScriptedSender s;
    struct Case {
        qint64 index;
        qint64 bytes;
    };
    // With 20 MiB in chunks of 8 MiB, chunk 2 starts at 16 MiB and has 4 MiB left, while chunk 3
    // would start at 24 MiB and is empty.
    for (const Case& c : {Case{0, 8 * kMiB}, Case{2, 4 * kMiB}, Case{3, 0}}) {
        const ChunkResult result = readAndSend(f.context(s.sender()), c.index, CancellationToken());
        EXPECT_EQ(result.index, c.index);
        EXPECT_EQ(result.bytes, c.bytes);
    }
    // The index past the end sent nothing.
    ASSERT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.sent[0].second, f.contents.left(8 * kMiB));
    EXPECT_EQ(s.sent[1].second, f.contents.mid(16 * kMiB));
}

TEST(ChunkJob, AFileShorterThanItsChunkFailsToRead)
{
    Fixture f;
    ScriptedSender s;
    try {
        // A claimed size of 21 MiB makes chunk 2 five MiB long, but the file ends after four of
        // them.
        readAndSend(f.context(s.sender(), 21 * kMiB), 2, CancellationToken());
        FAIL() << "a short read was sent";
    } catch (const NodeInboxError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("分片 2 读取失败"));
    }
    EXPECT_EQ(s.calls, 0);
}

TEST(ChunkJob, RateLimitedRetriesBackOffExponentiallyAndTheSeventhFails)
{
    Fixture f;
    ScriptedSender ok;
    ok.failures.assign(6, throw429);
    EXPECT_EQ(readAndSend(f.context(ok.sender()), 1, CancellationToken()).bytes, 8 * kMiB);
    // Taken before the second run below, which waits on the same clock.
    const std::vector<double> sleeps = f.clock.sleeps();
    // The wait doubles from one second and is capped at 20, where the sixth would otherwise be 32.
    // The bounds below allow 20 percent of jitter either way, and 1e-9 absorbs floating-point
    // rounding.
    const double bases[] = {1, 2, 4, 8, 16, 20};
    ASSERT_EQ(sleeps.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_GE(sleeps[k], 0.8 * bases[k] - 1e-9) << k;
        EXPECT_LE(sleeps[k], 1.2 * bases[k] + 1e-9) << k;
    }

    ScriptedSender failing;
    failing.failures.assign(7, throw429);
    try {
        readAndSend(f.context(failing.sender()), 1, CancellationToken());
        FAIL() << "the seventh 429 was not fatal";
    } catch (const NodeInboxError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("分片 1 多次被限流（429）"));
    }
    EXPECT_EQ(failing.calls, 7);
}

TEST(ChunkJob, OtherFailuresWaitOneTwoThreeSecondsAndTheFourthIsFinal)
{
    Fixture f;
    ScriptedSender failing;
    // An exception of another type counts towards the same limit as an HTTP error. The last entry
    // decides what reaches the caller, hence the NodeInboxError expected below.
    failing.failures = {throwHttp500, [] { throw std::runtime_error("reset"); }, throwHttp500, throwHttp500};
    EXPECT_THROW(readAndSend(f.context(failing.sender()), 0, CancellationToken()), NodeInboxError);
    EXPECT_EQ(failing.calls, 4);
    EXPECT_EQ(f.clock.sleeps(), (std::vector<double>{1, 2, 3}));

    // The 429 count and the failure count never reset each other: three failures and six 429s
    // interleaved still succeed.
    Fixture g;
    ScriptedSender mixed;
    // Six 429s and three HTTP 500s make nine failed calls, each kind one short of its fatal count,
    // so the tenth call goes through.
    mixed.failures = {throw429, throwHttp500, throw429,     throw429, throwHttp500,
                      throw429, throw429,     throwHttp500, throw429};
    EXPECT_EQ(readAndSend(g.context(mixed.sender()), 0, CancellationToken()).bytes, 8 * kMiB);
    EXPECT_EQ(mixed.calls, 10);
}

TEST(ChunkJob, ACancelDuringABackOffEndsTheJob)
{
    Fixture f;
    CancellationToken token;
    ScriptedSender s;
    // The lambda's copy of the token shares its state with the one given to the job. Cancelling
    // before the throw means the job meets the cancel where it would otherwise wait and call
    // again.
    s.failures = {[token] {
        token.cancel();
        throwHttp500();
    }};
    EXPECT_THROW(readAndSend(f.context(s.sender()), 0, token), Cancelled);
    EXPECT_EQ(s.calls, 1);
}

TEST(ChunkJob, ACancelStopsTheReadAtTheNextBlock)
{
    // 512 MiB of one hole: reading and hashing it all takes far longer than the cancel takes to
    // arrive after the first block, and only the blocks read before it are ever touched.
    test::TempDir dir;
    const qint64 size = 512 * kMiB;
    const QString path = test::sparseFile(dir.filePath(QStringLiteral("hole.bin")), size);
    CancellationToken token;
    QByteArray buffer;
    // The watch must exist before the read starts, or the first access would be missed and the
    // token never cancelled.
    test::CancelOnFirstRead watch(path, token);
    EXPECT_THROW(ChunkJob::readAndHash(path, 0, 0, size, buffer, token), Cancelled);
    EXPECT_TRUE(watch.fired());
}

TEST(ChunkJob, TheNextChunkReusesTheLastBufferUnlessTheSenderKeptIt)
{
    Fixture f;
    std::vector<const char*> seen;
    QByteArray kept;
    // One context serves all four jobs, because the buffers under test belong to it.
    const ChunkJob::Context context = f.context(
        [&](qint64 index, const QByteArray& data, const QString& sha256, const CancellationToken&) {
            EXPECT_EQ(sha256, UploadEngine::sha256Hex(data));
            EXPECT_EQ(data, f.contents.mid(index * 8 * kMiB, 8 * kMiB));
            // constData does not detach, so this is the address of the job's own buffer and can be
            // compared between calls.
            seen.push_back(data.constData());
            if (index == 1)
                kept = data;
        });
    // Chunk 1 reuses the buffer of chunk 0 and is then kept, the second read of chunk 0 needs
    // another buffer, and the 4 MiB chunk 2 fits into that one.
    for (const qint64 index : {0, 1, 0, 2})
        readAndSend(context, index, CancellationToken());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], seen[0]);
    // The buffer the sender kept was left to it, and later reads did not write into it.
    EXPECT_NE(seen[2], seen[1]);
    EXPECT_EQ(kept, f.contents.mid(8 * kMiB, 8 * kMiB));
    // The shorter last chunk is read into the larger buffer.
    EXPECT_EQ(seen[3], seen[2]);
}

TEST(ChunkJob, AChunkReadEarlierIsSentOnlyWhileTheFileStillHoldsIt)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        QString error; // how the description starts; {path} is the file's path
    };
    const Case cases[] = {
        {"cut short", [](const QString& path) { QFile::resize(path, 18 * kMiB); }, QStringLiteral("分片 2 读取失败")},
        {"removed", [](const QString& path) { QFile::remove(path); }, QStringLiteral("读取文件失败：{path}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ScriptedSender s;
        const ChunkJob::Context context = f.context(s.sender());
        // The read succeeds while the file is still whole, so the error expected below can only
        // come from send, which must notice the change before it calls the sender.
        const PreparedChunk chunk = ChunkJob::read(context, 2, CancellationToken());
        EXPECT_EQ(chunk.bytes(), f.contents.mid(16 * kMiB));
        // Cutting the file to 18 MiB leaves chunk 2 with two of its four MiB.
        c.change(f.path);
        try {
            ChunkJob::send(context, chunk, CancellationToken());
            FAIL() << "a chunk the file no longer holds was sent";
        } catch (const Error& error) {
            QString expected = c.error;
            expected.replace(QStringLiteral("{path}"), f.path);
            EXPECT_TRUE(error.description().startsWith(expected)) << error.description().toStdString();
        }
        EXPECT_EQ(s.calls, 0);
    }
}

TEST(ChunkJob, APassReadingAheadSendsEachChunksBytesAndHashOnce)
{
    Fixture f;
    // Sends run on several pool threads at once, so the map is guarded.
    std::mutex lock;
    std::map<qint64, std::vector<std::pair<QByteArray, QString>>> sent;
    ChunkJob::Context context = f.context(
        [&](qint64 index, const QByteArray& data, const QString& sha256, const CancellationToken&) {
            const std::lock_guard guard(lock);
            // Building from pointer and size makes a deep copy. A plain QByteArray copy would
            // share the buffer and so keep it from being reused, which is the very case where a
            // mix-up between chunks could show.
            sent[index].emplace_back(QByteArray(data.constData(), data.size()), sha256);
        });
    // Smaller chunks turn the 20 MiB file into twenty of them, enough for buffers to go round
    // several times.
    context.chunkSize = kMiB;
    ChunkPass::Hooks hooks;
    hooks.read = [context](qint64 index, const CancellationToken& token) {
        return ChunkJob::read(context, index, token);
    };
    hooks.send = [context](const PreparedChunk& chunk, const CancellationToken& token) {
        return ChunkJob::send(context, chunk, token);
    };
    hooks.collected = [](const ChunkProgress&) {};
    hooks.presence = [] { return TaskPresence::active; };
    QThreadPool pool;
    // One thread for each of the four sends and four reads ahead that the plan allows at a time.
    pool.setMaxThreadCount(8);
    QList<qint64> indices;
    for (qint64 i = 0; i < 20; ++i)
        indices.append(i);
    // Four chunks in flight and four read ahead, over twenty chunks.
    const ChunkPass::Plan plan{indices, f.contents.size(), 0, 0, 4, 4};
    EXPECT_EQ(test::await(ChunkPass::run(plan, hooks, &pool, &f.clock)), ChunkPassOutcome::finished);

    ASSERT_EQ(sent.size(), 20u);
    for (const auto& [index, sends] : sent) {
        // A second entry under an index would mean that the chunk was sent twice.
        ASSERT_EQ(sends.size(), 1u) << index;
        const QByteArray expected = f.contents.mid(index * kMiB, kMiB);
        EXPECT_EQ(sends[0].first, expected) << index;
        EXPECT_EQ(sends[0].second, UploadEngine::sha256Hex(expected)) << index;
    }
}
