#include "model/durablePrefs.h"

#include "base/poolShutdown.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// A home whose data folder is on a mount that stops answering (a network home; the mount is
// read-only, so only the property list in the local config folder is ever written).
class DurablePrefsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::StalledMount mount{dir.filePath(QStringLiteral("stall"))};
    StorageRoots roots{mount.path(QStringLiteral("home")), dir.filePath(QStringLiteral("config"))};
    BackgroundWriter writer;
    DurablePrefs files{writer, roots};
};

} // namespace

TEST_F(DurablePrefsTest, SavesNeverWaitForTheDiskAndEachFieldKeepsItsLastValue)
{
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    ASSERT_TRUE(AppSupportStore::save(AppSupportStore::Edit::deviceId(QStringLiteral("D-0")), roots));

    // The first rewrite waits on the mount, holding the store's turn.
    mount.hold();
    files.saveAPIBaseURL(QStringLiteral(" https://a.example "));
    ASSERT_TRUE(QTest::qWaitFor(test::threadWaitsOnFuse, 10000)) << "the rewrite never reached the mount";

    // Saves asked meanwhile come back at once and are read back from memory, the newest of each
    // field first; blanks where blanks save nothing change nothing.
    files.saveLastLoginUsername(QStringLiteral("张三"));
    files.saveAPIBaseURL(QStringLiteral("https://b.example"));
    files.saveLastLoginUsername(QStringLiteral(" 李四\n"));
    files.saveAPIBaseURL(QStringLiteral("  "));
    EXPECT_EQ(files.readAPIBaseURL(), QStringLiteral("https://b.example"));
    EXPECT_EQ(files.readLastLoginUsername(), QStringLiteral("李四"));
    files.saveLastLoginUsername(QStringLiteral("  "));
    EXPECT_EQ(files.readLastLoginUsername(), std::nullopt);
    files.saveLastLoginUsername(QStringLiteral("王五"));
    EXPECT_FALSE(mount.heldTooLong()) << "a save waited for the mount";

    mount.release();
    EXPECT_TRUE(writer.wait());
    // The rewrite under way, then one for everything asked while it ran.
    EXPECT_EQ(writer.jobsRun(), 2u);
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(roots), QStringLiteral("https://b.example"));
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(roots), QStringLiteral("王五"));
    EXPECT_EQ(AppSupportStore::readDeviceId(roots), QStringLiteral("D-0"));
    // Read from the files now that nothing waits.
    EXPECT_EQ(files.readAPIBaseURL(), QStringLiteral("https://b.example"));
    EXPECT_EQ(files.readDeviceId(), QStringLiteral("D-0"));
}

// Puts files where the data and config folders belong, so no save can make them (`on`), or
// takes them away again.
bool blockFolders(const StorageRoots& roots, bool on)
{
    for (const QString& blocked : {roots.dataHome, roots.configHome}) {
        QFile file(blocked);
        if (on ? !file.open(QIODevice::WriteOnly) : !file.remove())
            return false;
    }
    return true;
}

// A save that no file takes (the data and config folders cannot be made: files stand where they
// belong) stays in memory: reads answer it, and it is written with the next save that can be.
TEST(DurablePrefsFailedSave, StaysWaitingAndGoesWithTheNextSave)
{
    test::TempDir dir;
    const StorageRoots roots{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config"))};
    ASSERT_TRUE(blockFolders(roots, true));
    BackgroundWriter writer;
    DurablePrefs files{writer, roots};
    files.saveDeviceId(QStringLiteral("D-1"));
    EXPECT_FALSE(writer.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(roots), std::nullopt);
    EXPECT_EQ(files.readDeviceId(), QStringLiteral("D-1"));

    ASSERT_TRUE(blockFolders(roots, false));
    files.saveLastLoginUsername(QStringLiteral("张三"));
    EXPECT_TRUE(writer.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(roots), QStringLiteral("D-1"));
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(roots), QStringLiteral("张三"));
}

// A save that failed and is followed by no other: the writer's end (the quit) tries it once
// more, and it is on disk when the disk answers by then.
TEST(DurablePrefsFailedSave, IsWrittenWhenTheWriterEndsAtTheQuitOnceTheDiskAnswers)
{
    test::TempDir dir;
    const StorageRoots roots{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config"))};
    ASSERT_TRUE(blockFolders(roots, true));
    {
        BackgroundWriter writer;
        DurablePrefs files{writer, roots};
        files.saveAPIBaseURL(QStringLiteral("https://a.example"));
        EXPECT_FALSE(writer.wait());
        ASSERT_TRUE(blockFolders(roots, false));
        PoolShutdown::beginQuit(std::chrono::milliseconds(1200));
    }
    EXPECT_FALSE(PoolShutdown::leftRunning());
    PoolShutdown::forgetQuit();
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(roots), QStringLiteral("https://a.example"));
}

// Ending the writer at the quit while a rewrite waits on the held mount: it is waited for only
// until the quit deadline, left to itself and noted as left running.
TEST_F(DurablePrefsTest, EndingTheWriterAtTheQuitWaitsForAHeldRewriteOnlyUntilTheDeadline)
{
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    BackgroundWriter quitting;
    DurablePrefs held{quitting, roots};
    mount.hold();
    held.saveDeviceId(QStringLiteral("D-2"));
    ASSERT_TRUE(QTest::qWaitFor(test::threadWaitsOnFuse, 10000)) << "the rewrite never reached the mount";

    constexpr std::chrono::milliseconds patience{1200};
    QElapsedTimer clock;
    clock.start();
    PoolShutdown::beginQuit(patience);
    EXPECT_FALSE(quitting.end());
    EXPECT_LT(clock.elapsed(), patience.count() + 2000) << "the writer was waited for past the deadline";
    EXPECT_TRUE(PoolShutdown::leftRunning());
    PoolShutdown::forgetQuit();
    EXPECT_FALSE(mount.heldTooLong());
    mount.release();
    EXPECT_TRUE(QTest::qWaitFor([] { return !test::threadWaitsOnFuse(); }, 10000));
}
