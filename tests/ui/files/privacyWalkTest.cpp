// Privacy mode over the file browser: with it on, no file's or folder's name shows anywhere in the
// tree, the gallery, the breadcrumb or the rename prompt (texts, painted texts, tooltips,
// accessible names and descriptions), switching it while the browser is open masks them at once,
// and the failures the browser reports name no file.

#include "browserFixture.h"
#include "support/awaitTask.h"
#include "support/shownTexts.h"
#include "ui/files/fileBreadcrumb.h"
#include "ui/files/fileBrowserDialogs.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/shellSettings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// The file names, a directory below the folder and the folder's own name ("节目").
const QStringList secrets{QStringLiteral("机密旅程"), QStringLiteral("机密封面"), QStringLiteral("机密目录"),
                          QStringLiteral("节目")};

// A failed upload of `path` whose error names the file as the engine's errors do.
SyncTask failedTask(const BrowserFixture& f, const QString& path)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = f.folder.id;
    t.localPath = path;
    t.fileName = path.mid(path.lastIndexOf(u'/') + 1);
    t.status = SyncTaskStatus::failed;
    t.error = QStringLiteral("无法读取文件“") + path + QStringLiteral("”：权限不够");
    t.updatedAt = QDateTime::currentDateTimeUtc();
    return t;
}

void setPrivacy(AppModel& model, bool on)
{
    ShellSettings::setPrivacyMode(model.defaults(), on);
    model.announceSettingsChanged();
}

QString joinedHolding(QWidget& window, const QStringList& names = secrets)
{
    return textsHolding(window, names).join(u'|');
}

TEST(FilePrivacyWalk, NoBrowserViewShowsAFileNameInPrivacyMode)
{
    BrowserFixture f;
    f.write("机密旅程.mp4");
    f.write("机密旅程.jpg");
    f.write("机密目录/机密封面.png");
    AppModel& model = f.app.makeModel({failedTask(f, f.path("机密旅程.mp4"))}, {});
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
    // The walk sees each secret while privacy mode is off, so finding none later means something.
    for (const QString& secret : secrets)
        EXPECT_FALSE(textsHolding(view, {secret}).isEmpty()) << secret.toStdString();
    // The failed upload's error is shown too, in the tree and in the gallery.
    EXPECT_FALSE(textsHolding(view, {QStringLiteral("权限不够")}).isEmpty());

    setPrivacy(model, true);
    for (const QString& mode : {QStringLiteral("list"), QStringLiteral("gallery")}) {
        view.state().setListMode(mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(joinedHolding(view), QString()) << mode.toStdString();
    }
    view.state().setListMode(QStringLiteral("list"));
    // Standing in the directory: the breadcrumb names each part of where the browser stands.
    view.state().setFocusRelativePath(QStringLiteral("机密目录"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.state().focusPending(); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(view.breadcrumb().segments().size(), 1);
    EXPECT_EQ(joinedHolding(view), QString());
    // Pointing shows them: the breadcrumb's parts and path have the real ones as tooltips.
    for (const QString& name : {QStringLiteral("机密目录"), QStringLiteral("节目")})
        EXPECT_FALSE(toolTipsHolding(view.breadcrumb(), name).isEmpty()) << name.toStdString();
    // Switched off and on again while the browser stands there: the breadcrumb follows at once.
    setPrivacy(model, false);
    for (const QString& name : {QStringLiteral("机密目录"), QStringLiteral("节目")})
        EXPECT_FALSE(textsHolding(view.breadcrumb(), {name}).isEmpty()) << name.toStdString();
    setPrivacy(model, true);
    EXPECT_EQ(joinedHolding(view), QString());
    // A directory that cannot be listed any more: its error names it.
    view.state().setFocusRelativePath(QStringLiteral("机密目录/机密目录"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.state().loadError().has_value(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(joinedHolding(view), QString());
    view.state().setFocusRelativePath(QString());
    setPrivacy(model, false);
    EXPECT_FALSE(textsHolding(view, secrets).isEmpty());
}

// The rename prompt: outside privacy mode it starts with the name, selected; in privacy mode it
// shows the masked name and starts empty, since a prefilled field would show the name and a
// masked one would become the new name. Privacy switched on while it is open empties it at once.
TEST(FilePrivacyWalk, TheRenamePromptShowsNoNameInPrivacyMode)
{
    BrowserFixture f;
    f.write("机密旅程.mp4");
    AppModel& model = f.app.makeModel();
    LocalFileBrowserView view(model, f.folder.id);
    f.paneState = &view.state();
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.entry("机密旅程.mp4").path.isEmpty(); }, 5000));
    const auto prompt = [&] { return view.findChild<FileNameDialog*>(QStringLiteral("renameDialog")); };

    setPrivacy(model, true);
    view.beginRename(f.entry("机密旅程.mp4"));
    ASSERT_TRUE(prompt());
    EXPECT_EQ(joinedHolding(*prompt()), QString());
    EXPECT_TRUE(prompt()->field().text().isEmpty());
    EXPECT_EQ(prompt()->field().placeholderText(), QString(8, QChar(0x2022)) + QStringLiteral(".mp4"));
    prompt()->field().setText(QStringLiteral("新名字.mp4"));
    prompt()->confirmButton().click();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(f.path("新名字.mp4")); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(prompt()) << "a prompt is gone once answered";

    setPrivacy(model, false);
    view.state().reloadRoot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.entry("新名字.mp4").path.isEmpty(); }, 5000));
    view.beginRename(f.entry("新名字.mp4"));
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->field().text(), QStringLiteral("新名字.mp4"));
    setPrivacy(model, true);
    EXPECT_EQ(joinedHolding(*prompt(), {QStringLiteral("新名字")}), QString());
    EXPECT_TRUE(prompt()->field().text().isEmpty());
    // Off again: the name comes back into the emptied field.
    setPrivacy(model, false);
    EXPECT_EQ(prompt()->field().text(), QStringLiteral("新名字.mp4"));
    prompt()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A folder's name is masked whole: the text after a dot in it is the user's too.
    ASSERT_TRUE(QDir().mkpath(f.path("Vol. 2 Secret")));
    view.state().reloadRoot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.entry("Vol. 2 Secret").path.isEmpty(); }, 5000));
    setPrivacy(model, true);
    view.beginRename(f.entry("Vol. 2 Secret"));
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->field().placeholderText(), QString(8, QChar(0x2022)));
    EXPECT_EQ(joinedHolding(*prompt(), {QStringLiteral("Vol"), QStringLiteral("Secret")}), QString());
    prompt()->reject();
}

// Renaming, trashing, making a folder and queueing fail with texts that name the file; privacy
// mode masks the name in each when it is shown, as everywhere else.
TEST(FilePrivacyWalk, FailuresNameNoFileInPrivacyMode)
{
    BrowserFixture f;
    f.write("机密旅程.mp4");
    f.write("机密封面.mp4");
    f.mkdir("机密目录");
    FileBrowserState& s = f.start();
    AppModel& model = s.app();

    // A failure said before privacy mode was switched on is masked once it is.
    await(f.actions().commitRename(f.entry("机密旅程.mp4"), QStringLiteral("机密目录")));
    EXPECT_TRUE(s.shownStatus().contains(QStringLiteral("机密旅程.mp4"))) << s.shownStatus().toStdString();
    EXPECT_FALSE(model.enqueueLocalVideo(f.folder.id, f.path("不在了.mp4")));
    setPrivacy(model, true);
    EXPECT_TRUE(s.shownStatus().startsWith(QStringLiteral("无法重命名"))) << s.shownStatus().toStdString();
    EXPECT_FALSE(s.shownStatus().contains(QStringLiteral("机密"))) << s.shownStatus().toStdString();
    ASSERT_TRUE(PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model)));
    EXPECT_FALSE(PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model))->contains(QStringLiteral("不在了")))
        << PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model))->toStdString();
    EXPECT_FALSE(PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model))->contains(QStringLiteral("节目")))
        << PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model))->toStdString();

    const auto status = [&] { return s.shownStatus(); };
    const auto masked = [&](const QString& text) {
        for (const QString& secret : secrets) {
            if (text.contains(secret))
                return false;
        }
        return text.contains(QStringLiteral("••••••••"));
    };

    await(f.actions().commitRename(f.entry("机密旅程.mp4"), QStringLiteral("机密封面.mp4")));
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法重命名"))) << status().toStdString();
    EXPECT_TRUE(masked(status())) << status().toStdString();

    await(f.actions().commitNewFolder(QStringLiteral("机密目录")));
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法新建文件夹"))) << status().toStdString();
    EXPECT_TRUE(masked(status())) << status().toStdString();

    const LocalFileEntry gone = f.entry("机密封面.mp4");
    s.selectOnly(gone.path);
    ASSERT_TRUE(QFile::remove(gone.path));
    f.actions().commitTrash();
    // The move runs off the window; its answer arrives a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status().startsWith(QStringLiteral("无法移到回收站")); }, 10000))
        << status().toStdString();
    EXPECT_TRUE(masked(status())) << status().toStdString();

    await(f.actions().enqueueVideo(gone, false));
    EXPECT_TRUE(masked(status())) << status().toStdString();

    const auto error = [&] {
        return PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model)).value_or(QString());
    };
    EXPECT_FALSE(model.enqueueLocalVideo(f.folder.id, gone.path));
    EXPECT_TRUE(error().startsWith(QStringLiteral("无法加入队列："))) << error().toStdString();
    EXPECT_TRUE(masked(error())) << error().toStdString();
    // A name listed from bytes that are not UTF-8: the error names the directory it lies in.
    EXPECT_FALSE(model.enqueueLocalVideo(f.folder.id, f.path(QStringLiteral("机密目录/") + QChar::ReplacementCharacter
                                                             + QStringLiteral(".mp4"))));
    EXPECT_TRUE(error().contains(QStringLiteral("不是有效的 UTF-8"))) << error().toStdString();
    EXPECT_TRUE(masked(error())) << error().toStdString();

    // Outside privacy mode the texts name the file, as before.
    setPrivacy(model, false);
    await(f.actions().commitRename(f.entry("机密旅程.mp4"), QStringLiteral("机密目录")));
    EXPECT_TRUE(status().contains(QStringLiteral("机密旅程.mp4"))) << status().toStdString();
}

// A folder whose name holds a dot ("Dr. Who Family Trip") is a name, not a file with the
// extension " Who Family Trip": privacy mode masks it whole on the preview dialog's directory line,
// in the browser's message when it cannot be trashed and in the error banner naming it.
TEST(FilePrivacyWalk, ADottedFolderIsMaskedWholeWhereverItIsNamed)
{
    const QString dotted = QStringLiteral("Dr. Who Family Trip");
    BrowserFixture f;
    const QString notes = f.write(dotted + QStringLiteral("/notes.pdf"));
    FileBrowserState& s = f.start();
    AppModel& model = s.app();
    setPrivacy(model, true);
    // Nothing of the folder's name shows, in any part.
    const auto hidesFolder = [](const QString& text) {
        return !text.contains(QStringLiteral("Who")) && !text.contains(QStringLiteral("Trip"))
            && !text.contains(QStringLiteral("Dr."));
    };

    QWidget parent;
    MediaPreview::setModel(&model);
    MediaPreview::present(QStringList{notes}, &parent);
    QLabel* facts = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* dialog = parent.findChild<FilePreviewDialog*>();
        facts = dialog ? dialog->findChild<QLabel*>(QStringLiteral("previewFacts")) : nullptr;
        return facts && !facts->text().isEmpty();
    }));
    const QString directoryLine = facts->text().section(u'\n', -1);
    EXPECT_TRUE(directoryLine.endsWith(u'/' + QString(8, QChar(0x2022)))) << directoryLine.toStdString();
    EXPECT_TRUE(hidesFolder(facts->text())) << facts->text().toStdString();
    MediaPreview::setModel(nullptr);

    // Trashing the folder fails once it is gone; the message names it.
    const LocalFileEntry folder = f.entry(dotted);
    ASSERT_TRUE(folder.isDirectory);
    s.selectOnly(folder.path);
    ASSERT_TRUE(QDir(folder.path).removeRecursively());
    f.actions().commitTrash();
    const auto status = [&] { return s.shownStatus(); };
    EXPECT_TRUE(waitUntil([&] { return status().startsWith(QStringLiteral("无法移到回收站")); }, 10000))
        << status().toStdString();
    EXPECT_TRUE(status().contains(QString(8, QChar(0x2022)))) << status().toStdString();
    EXPECT_TRUE(hidesFolder(status())) << status().toStdString();

    // A name below it that is not UTF-8: the error banner names the folder it lies in.
    EXPECT_FALSE(model.enqueueLocalVideo(f.folder.id,
                                         f.path(dotted + u'/' + QChar::ReplacementCharacter + QStringLiteral(".mp4"))));
    const QString error = PrivacyDisplay::shownErrorMessage(model, PrivacySource::of(model)).value_or(QString());
    EXPECT_TRUE(error.contains(QStringLiteral("不是有效的 UTF-8"))) << error.toStdString();
    EXPECT_TRUE(hidesFolder(error)) << error.toStdString();
}

} // namespace
} // namespace quillmer::test
