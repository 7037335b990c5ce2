#include "engineFixture.h"

#include "upload/uploadEngine.h"

#include <gtest/gtest.h>

using namespace quillmer;
using namespace quillmer::test;

namespace {
constexpr qint64 kMiB = 1 << 20;
} // namespace

TEST(ParallelUploadEngine, DeliversFilesOfEverySizeAsTheSameBytes)
{
    EngineFixture f;
    const qint64 sizes[] = {0, 1, 8 * kMiB - 1, 8 * kMiB, 20 * kMiB};
    QList<QUuid> ids;
    for (qint64 size : sizes)
        ids.append(f.addFile(QStringLiteral("v%1.mp4").arg(size), size));
    f.runEngine();

    for (int i = 0; i < ids.size(); ++i) {
        const SyncTask* task = f.host.task(ids[i]);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->status, SyncTaskStatus::success) << sizes[i] << " " << task->error.value_or(QString()).toStdString();
        EXPECT_EQ(task->receivedBytes, sizes[i]);
        EXPECT_EQ(f.storedHash(ids[i]), sha256sumOf(task->localPath)) << sizes[i];
        EXPECT_EQ(task->contentHash, sha256sumOf(task->localPath));
        EXPECT_TRUE(f.host.logCodes(ids[i]).contains(QStringLiteral("done/success")));
        EXPECT_EQ(f.host.milestoneEvents(ids[i]), (QStringList{QStringLiteral("upload_started"), QStringLiteral("upload_complete")}));
    }
    EXPECT_EQ(f.host.finishedVideos, ids);
    // One ticket served every task.
    EXPECT_EQ(f.server.requests("POST", "/v1/mac-sync/upload-ticket").size(), 1);
}
