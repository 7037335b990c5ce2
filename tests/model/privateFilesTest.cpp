#include "model/appSupportStore.h"
#include "model/shareConfigIO.h"
#include "platform/defaults.h"
#include "storeFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmer;

namespace {

// The permission bits as `ls -l` shows them (0600, 0755, ...); -1 when the path does not exist.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// A file (and its folder) as an older version left them: readable by everyone.
void leaveWorldReadable(const QString& path, const QByteArray& bytes = "{}")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);
}

// Exports a share file that holds a password to `path`, as if the user picked it in the dialog.
void exportShareConfig(const QString& path)
{
    const QuillmerShareConfig config{QStringLiteral("quillmer_share"),
                                     1,
                                     std::nullopt,
                                     QStringLiteral("https://sync.example"),
                                     QStringLiteral("zhang"),
                                     QStringLiteral("hunter2-hunter2")};
    ShareConfigIO::exportToFile(config, path);
}

} // namespace

// Files that hold account data or secrets are the owner's alone, and so are the folders the
// client makes for them; a file that an older version left readable by others is narrowed the
// next time it is written.
TEST(PrivateFiles, AccountDataAndSecretsAreWrittenForTheOwnerOnly)
{
    test::TempRoots t;
    const QString defaultsPath = t.dir.filePath(QStringLiteral("config/quillmer/defaults.json"));
    {
        Defaults defaults(defaultsPath);
        defaults.setString(QStringLiteral("account"), QStringLiteral("{\"username\":\"zhang\"}"));
    }
    EXPECT_EQ(modeOf(defaultsPath), 0600);
    EXPECT_EQ(modeOf(t.dir.filePath(QStringLiteral("config/quillmer"))), 0700);
    EXPECT_EQ(modeOf(t.dir.filePath(QStringLiteral("config"))), 0700);

    ASSERT_TRUE(
        AppSupportStore::save(AppSupportStore::Edit::apiBaseURL(QStringLiteral("https://sync.example")), t.roots));
    for (const QString& path : AppSupportStore::filePaths(t.roots)) {
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
        EXPECT_EQ(modeOf(QFileInfo(path).absolutePath() + QStringLiteral("/api_base_url.txt")), 0600)
            << path.toStdString();
    }
    EXPECT_EQ(modeOf(t.dir.filePath(QStringLiteral("data/quillmer"))), 0700);
    EXPECT_EQ(modeOf(t.dir.filePath(QStringLiteral("data/com.vantoq.quillmer"))), 0700);

    const QString sharePath = t.dir.filePath(QStringLiteral("exports/shared.vantoqshare.json"));
    QDir().mkpath(QFileInfo(sharePath).absolutePath());
    exportShareConfig(sharePath);
    EXPECT_EQ(modeOf(sharePath), 0600);
}

TEST(PrivateFiles, WiderFilesLeftByOlderVersionsAreNarrowedOnTheNextSave)
{
    test::TempRoots t;
    const QString defaultsPath = t.dir.filePath(QStringLiteral("config/quillmer/defaults.json"));
    leaveWorldReadable(defaultsPath);
    {
        Defaults defaults(defaultsPath);
        defaults.setBoolean(QStringLiteral("privacyMode"), true);
    }
    EXPECT_EQ(modeOf(defaultsPath), 0600);
    // A folder that exists keeps its rights: it may be shared with other programs.
    EXPECT_EQ(modeOf(t.dir.filePath(QStringLiteral("config/quillmer"))), 0755);

    // A file that is not a settings file is moved aside with the owner's rights only.
    const QString brokenPath = t.dir.filePath(QStringLiteral("broken/defaults.json"));
    leaveWorldReadable(brokenPath, "not json");
    {
        Defaults broken(brokenPath);
    }
    const QStringList aside = QDir(t.dir.filePath(QStringLiteral("broken")))
                                  .entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(modeOf(t.dir.filePath(QStringLiteral("broken/")) + aside.front()), 0600);

    for (const QString& path : AppSupportStore::filePaths(t.roots))
        leaveWorldReadable(path);
    ASSERT_TRUE(
        AppSupportStore::save(AppSupportStore::Edit::apiBaseURL(QStringLiteral("https://sync.example")), t.roots));
    for (const QString& path : AppSupportStore::filePaths(t.roots))
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();

    const QString sharePath = t.dir.filePath(QStringLiteral("exports/shared.vantoqshare.json"));
    leaveWorldReadable(sharePath);
    exportShareConfig(sharePath);
    EXPECT_EQ(modeOf(sharePath), 0600);
}
