// Privacy mode over the file browser: with it on, no file's name shows anywhere in the tree or
// the gallery (texts, tooltips, accessible names and descriptions), switching it while the
// browser is open masks them at once, and the failures the browser reports name no file.

#include "browserFixture.h"
#include "support/shownTexts.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/kit/shellSettings.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

const QStringList secrets{QStringLiteral("机密旅程"), QStringLiteral("机密封面"), QStringLiteral("机密目录")};

void setPrivacy(AppModel& model, bool on)
{
    ShellSettings::setPrivacyMode(model.defaults(), on);
    model.announceSettingsChanged();
}

TEST(FilePrivacyWalk, NoBrowserViewShowsAFileNameInPrivacyMode)
{
    BrowserFixture f;
    f.write("机密旅程.mp4");
    f.write("机密旅程.jpg");
    f.write("机密目录/机密封面.png");
    AppModel& model = f.app.makeModel();
    LocalFileBrowserView view(model, f.folder.id);
    f.paneState = &view.state();
    LocalFileBrowserView::Hooks hooks;
    hooks.preview = [](const QStringList&) {};
    hooks.reveal = [](const QString&) {};
    hooks.openWithDefault = [](const QString&) {};
    view.setHooks(hooks);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The listing arrives from a worker thread.
    for (int i = 0; i < 500 && f.entry("机密目录").path.isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(f.entry("机密目录").path.isEmpty());
    view.state().toggleExpand(f.entry("机密目录"));
    view.state().selectOnly(f.path("机密旅程.mp4"));
    QCoreApplication::processEvents();
    // The walk sees the names while privacy mode is off, so finding none later means something.
    EXPECT_FALSE(textsHolding(view, secrets).isEmpty());

    setPrivacy(model, true);
    for (const QString& mode : {QStringLiteral("list"), QStringLiteral("gallery")}) {
        view.state().setListMode(mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(textsHolding(view, secrets).join(u'|'), QString()) << mode.toStdString();
    }
    view.state().setListMode(QStringLiteral("list"));
    setPrivacy(model, false);
    EXPECT_FALSE(textsHolding(view, secrets).isEmpty());
}

// Renaming, trashing, making a folder and queueing fail with texts that name the file; privacy
// mode masks the name in each, as everywhere else.
TEST(FilePrivacyWalk, FailuresNameNoFileInPrivacyMode)
{
    BrowserFixture f;
    f.write("机密旅程.mp4");
    f.write("机密封面.mp4");
    f.mkdir("机密目录");
    FileBrowserState& s = f.start();
    AppModel& model = s.app();
    setPrivacy(model, true);
    const auto status = [&] { return s.status().message().value_or(QString()); };
    const auto masked = [&](const QString& text) {
        for (const QString& secret : secrets) {
            if (text.contains(secret))
                return false;
        }
        return text.contains(QStringLiteral("••••••••"));
    };

    f.actions().commitRename(f.entry("机密旅程.mp4"), QStringLiteral("机密封面.mp4"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法重命名"))) << status().toStdString();
    EXPECT_TRUE(masked(status())) << status().toStdString();

    f.actions().commitNewFolder(QStringLiteral("机密目录"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法新建文件夹"))) << status().toStdString();
    EXPECT_TRUE(masked(status())) << status().toStdString();

    const LocalFileEntry gone = f.entry("机密封面.mp4");
    s.selectOnly(gone.path);
    ASSERT_TRUE(QFile::remove(gone.path));
    f.actions().commitTrash();
    // The move runs off the window; its answer arrives a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status().startsWith(QStringLiteral("无法移到废纸篓")); }, 10000))
        << status().toStdString();
    EXPECT_TRUE(masked(status())) << status().toStdString();

    f.actions().enqueueVideo(gone, false);
    EXPECT_TRUE(masked(status())) << status().toStdString();

    EXPECT_FALSE(model.enqueueLocalVideo(f.folder.id, gone.path));
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("无法加入队列："))) << model.errorMessage()->toStdString();
    EXPECT_TRUE(masked(*model.errorMessage())) << model.errorMessage()->toStdString();

    // Outside privacy mode the texts name the file, as before.
    setPrivacy(model, false);
    f.actions().commitRename(f.entry("机密旅程.mp4"), QStringLiteral("机密目录"));
    EXPECT_TRUE(status().contains(QStringLiteral("机密旅程.mp4"))) << status().toStdString();
}

} // namespace
} // namespace quillmer::test
