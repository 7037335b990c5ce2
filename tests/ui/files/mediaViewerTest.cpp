/*
 * Checks the media preview from the list of files up to the dialog. A controller filters the given
 * paths, sorts them into kinds and holds the items, the index and the open state; the viewer
 * follows it and shows one stage at a time: loading, image, failed, hidden, unsupported or
 * nothing. The fixture presents paths first and then builds a viewer on that controller, with a
 * privacy source that can be switched while the viewer is open. Decoding and opening files finish
 * later in the event loop, so the tests wait before checking results. The last test looks at the
 * stage message alone, under changing fonts and palettes.
 */
#include "app/appFixture.h"
#include "support/privacySwitch.h"
#include "shell/rootView.h"
#include "support/darkPalette.h"
#include "support/shownTexts.h"
#include "support/tempDir.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/imageCanvas.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/pagerDots.h"
#include "ui/files/stageMessage.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/systemAppOpen.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using Kind = MediaPreviewController::Item::Kind;
using Stage = BuiltInMediaPreviewView::StageKind;

// The file suffix picks the format. Callers use .png, which is lossless, so colours can be
// compared exactly after decoding. The save is checked with EXPECT because ASSERT can't be used in
// a function that returns a value.
QString writeImage(const test::TempDir& dir, const QString& name, QColor colour, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

QList<Kind> kinds(const MediaPreviewController& c)
{
    QList<Kind> out;
    for (const auto& item : c.items())
        out.append(item.kind);
    return out;
}

QStringList names(const MediaPreviewController& c)
{
    QStringList out;
    for (const auto& item : c.items())
        out.append(QFileInfo(item.path).fileName());
    return out;
}

// Follows one controller through empty calls, a first present, index changes, a second present and
// a dismissal. Each part starts from the state the one before it left, so the order matters.
TEST(MediaPreviewControllerTest, PresentKeepsReadableFilesInOrderAndIgnoresEmptyCalls)
{
    test::TempDir dir;
    // The suffix is in capitals to show that the kind doesn't depend on letter case.
    const QString a = dir.write(QStringLiteral("a.MOV"), "x");
    const QString b = dir.write(QStringLiteral("b.png"), "x");
    const QString c = dir.write(QStringLiteral("c.mkv"), "x");
    const QString locked = dir.write(QStringLiteral("locked.jpg"), "x");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // A user such as root can read a file even with no permissions set. The test asks the system
    // and adapts the expected list instead of failing there.
    const bool rootReadsAnything = QFileInfo(locked).isReadable();
    // A directory with a video suffix: existing and being readable isn't enough, an item has to be
    // a file.
    QDir(dir.path()).mkdir(QStringLiteral("folder.mp4"));
    const QString missing = dir.filePath(QStringLiteral("gone.mp4"));

    MediaPreviewController controller;
    QSignalSpy items(&controller, &MediaPreviewController::itemsChanged);
    QSignalSpy presented(&controller, &MediaPreviewController::presentedChanged);

    struct Case {
        const char* what;
        QStringList paths;
    };
    // Nothing readable: nothing changes, closed or open.
    const QList<Case> nothing{{"empty list", {}},
                              {"only unreadable", {missing, dir.filePath(QStringLiteral("folder.mp4"))}}};
    for (const Case& c : nothing) {
        controller.present(c.paths);
        EXPECT_FALSE(controller.isPresented()) << c.what;
        EXPECT_TRUE(controller.items().isEmpty()) << c.what;
    }
    EXPECT_EQ(items.size(), 0);

    controller.present({a, missing, b, locked, c});
    const QStringList expected = rootReadsAnything ? QStringList{"a.MOV", "b.png", "locked.jpg", "c.mkv"}
                                                   : QStringList{"a.MOV", "b.png", "c.mkv"};
    EXPECT_EQ(names(controller), expected);
    EXPECT_EQ(kinds(controller).first(), Kind::video);
    // The .mkv file is kept as an item although it can't be previewed; only unreadable paths are
    // dropped.
    EXPECT_EQ(kinds(controller).last(), Kind::unsupported);
    EXPECT_EQ(controller.index(), 0);
    EXPECT_TRUE(controller.isPresented());
    EXPECT_EQ(presented.size(), 1);

    // Index 2 is valid whether three or four items were kept, and it isn't 0, so an unwanted reset
    // would be noticed.
    controller.setIndex(2);
    EXPECT_EQ(controller.index(), 2);
    for (const Case& c : nothing)
        controller.present(c.paths);
    EXPECT_EQ(controller.index(), 2) << "an open viewer stays as it is";
    EXPECT_EQ(names(controller), expected);
    // One below the first and one past the last index: both calls are ignored, not clamped, so the
    // index stays at 2.
    for (int outside : {-1, int(expected.size())})
        controller.setIndex(outside);
    EXPECT_EQ(controller.index(), 2);

    // Presenting again while open replaces the items, back at 0, and says so.
    items.clear();
    controller.present({b});
    EXPECT_EQ(items.size(), 1);
    EXPECT_EQ(controller.index(), 0);
    EXPECT_EQ(presented.size(), 1) << "still open, not opened twice";

    // Closing keeps the items and the position for the next present to replace.
    controller.dismiss();
    EXPECT_FALSE(controller.isPresented());
    EXPECT_EQ(names(controller), QStringList{"b.png"});
}

// Members are destroyed in reverse order, so the view goes before the controller and the privacy
// source it was built on, and the temporary directory goes last.
class MediaViewer : public ::testing::Test {
protected:
    // Presents before the view exists, so the view must pick up the current items when it is built
    // rather than wait for a signal. The parameter hides the member of the same name, hence
    // this->privacy.
    BuiltInMediaPreviewView& open(const QStringList& paths, bool privacy = false)
    {
        controller.present(paths);
        this->privacy.set(privacy);
        view = std::make_unique<BuiltInMediaPreviewView>(controller, this->privacy.source());
        view->resize(800, 560);
        view->show();
        return *view;
    }
    // Returns true at once for any stage other than loading, so a hidden or unsupported stage
    // counts as settled too. Otherwise it waits up to 10 seconds for imageSettled, which is also
    // emitted when decoding fails.
    bool settle()
    {
        if (view->stageKind() != Stage::imageLoading)
            return true;
        QSignalSpy spy(view.get(), &BuiltInMediaPreviewView::imageSettled);
        return spy.wait(10000);
    }
    // Reads the decoded image held by the canvas, not the painted widget, so scaling and
    // background don't affect the colour. An image must be loaded first.
    QColor centreColour() const
    {
        const QImage& image = view->imageCanvas()->image();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    test::TempDir dir;
    test::ScratchPrivacy privacy;
    MediaPreviewController controller;
    std::unique_ptr<BuiltInMediaPreviewView> view;
};

// Moves through five items by dot and by button, and checks that the controller's index, counter
// and title agree after each kind of move.
TEST_F(MediaViewer, PagerLimitsCounterAndDots)
{
    QStringList paths;
    // Hues are 60 degrees apart, so each picture has its own colour and p2.png is the one with hue
    // 120.
    for (int i = 0; i < 5; ++i)
        paths.append(writeImage(dir, QStringLiteral("p%1.png").arg(i), QColor::fromHsv(i * 60, 200, 200)));
    BuiltInMediaPreviewView& v = open(paths);
    EXPECT_TRUE(v.pagerRow()->isVisible());
    EXPECT_EQ(v.counterLabel()->text(), "1 / 5");
    EXPECT_FALSE(v.previousButton()->isEnabled());
    EXPECT_TRUE(v.nextButton()->isEnabled());
    ASSERT_EQ(v.dots()->count(), 5);
    EXPECT_EQ(v.dots()->dot(1)->toolTip(), "<p>p1.png</p>");

    // The dot changes the controller's index, and the counter shows index plus one: index 2 reads
    // "3 / 5".
    QTest::mouseClick(v.dots()->dot(2), Qt::LeftButton);
    EXPECT_EQ(controller.index(), 2);
    EXPECT_EQ(v.counterLabel()->text(), "3 / 5");
    EXPECT_EQ(v.titleLabel()->fullText(), "p2.png");
    ASSERT_TRUE(settle());
    EXPECT_EQ(centreColour().rgb(), QColor::fromHsv(120, 200, 200).rgb());

    // Two clicks lead from index 2 to 4, the last item.
    v.nextButton()->click();
    v.nextButton()->click();
    EXPECT_EQ(v.counterLabel()->text(), "5 / 5");
    EXPECT_FALSE(v.nextButton()->isEnabled());
    // A disabled button ignores click(), so the index can't run past the end.
    v.nextButton()->click();
    EXPECT_EQ(controller.index(), 4);
    v.previousButton()->click();
    EXPECT_EQ(controller.index(), 3);

    // One item: no counter, no pager, no second divider.
    controller.present({paths[0]});
    EXPECT_FALSE(v.pagerRow()->isVisible());
    EXPECT_FALSE(v.counterLabel()->isVisible());
    EXPECT_EQ(v.dots()->count(), 0);
}

TEST_F(MediaViewer, PresentingAgainAtPositionZeroShowsTheNewItem)
{
    const QString red = writeImage(dir, QStringLiteral("red.png"), Qt::red);
    const QString blue = writeImage(dir, QStringLiteral("blue.png"), Qt::blue);
    open({red});
    ASSERT_TRUE(settle());
    EXPECT_EQ(centreColour(), QColor(Qt::red));
    // The index is 0 before and after, so a viewer that listened only for index changes would go
    // on showing red. It has to react to the new items as well.
    controller.present({blue});
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->stageKind(), Stage::image);
    EXPECT_EQ(centreColour(), QColor(Qt::blue));
    EXPECT_EQ(view->titleLabel()->fullText(), "blue.png");
}

TEST_F(MediaViewer, UndecodableImageSaysSoInsteadOfLoadingForever)
{
    const QString broken = dir.write(QStringLiteral("broken.jpg"), "this is no picture");
    open({broken});
    // The event loop hasn't run since the viewer opened, so the loading stage is still there to be
    // seen.
    EXPECT_EQ(view->stageKind(), Stage::imageLoading);
    EXPECT_EQ(view->stageMessage()->text(), "加载图片…");
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->stageKind(), Stage::imageFailed);
    EXPECT_EQ(view->stageMessage()->text(), "无法显示图片");
}

// Opens two pictures with privacy on, checks each place where a name could appear, then switches
// privacy off in the open viewer and expects the current picture to load.
TEST_F(MediaViewer, PrivacyMasksNamesAndNeverDecodesImages)
{
    const QString photo = writeImage(dir, QStringLiteral("家庭合影.png"), Qt::green);
    const QString other = writeImage(dir, QStringLiteral("b.png"), Qt::green);
    BuiltInMediaPreviewView& v = open({photo, other}, true);
    QSignalSpy decoded(&v, &BuiltInMediaPreviewView::imageSettled);
    EXPECT_EQ(v.stageKind(), Stage::imageHidden);
    EXPECT_EQ(v.stageMessage()->text(), "脱敏模式已启用，不显示图片");
    EXPECT_EQ(v.stageMessage()->caption(), "可在「设置 → 本机偏好 → 隐私」关闭");
    // Four characters become eight bullets, so the mask doesn't give the length of the name, while
    // the suffix stays readable.
    EXPECT_EQ(v.titleLabel()->text(), "••••••••.png");
    // The directories above the file are the user's too.
    EXPECT_TRUE(v.pathLabel()->text().endsWith("/••••••••/••••••••.png")) << v.pathLabel()->text().toStdString();
    EXPECT_FALSE(v.pathLabel()->text().contains(QFileInfo(dir.path()).fileName()));
    // Nothing shows the name until the pointer rests on it: the title, the path and the dots have
    // the real ones as tooltips.
    EXPECT_EQ(v.titleLabel()->toolTip(), PrivacyDisplay::hoverToolTip(QStringLiteral("家庭合影.png")));
    EXPECT_EQ(v.pathLabel()->toolTip(), PrivacyDisplay::hoverToolTip(photo));
    EXPECT_EQ(v.dots()->dot(0)->toolTip(), "<p>家庭合影.png</p>");
    // Collects the viewer's texts that contain the real name and joins them, so a failure prints
    // the leaking ones. An empty result means none was found.
    EXPECT_EQ(test::textsHolding(v, {QStringLiteral("家庭合影")}).join(u'|'), QString());

    // The pointer on the title shows the real name while it stays.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(v.titleLabel(), &enter);
    EXPECT_EQ(v.titleLabel()->text(), "家庭合影.png");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v.titleLabel(), &leave);
    EXPECT_EQ(v.titleLabel()->text(), "••••••••.png");

    v.nextButton()->click();
    // Here the timeout is the expected result: 300 ms pass with the event loop running and no
    // imageSettled. Moving to the second picture must not start a decode either.
    EXPECT_FALSE(decoded.wait(300)) << "nothing is decoded in privacy mode";
    EXPECT_TRUE(v.imageCanvas()->image().isNull());

    // Turning privacy off must start loading by itself. Were the stage still hidden, settle()
    // would return true at once and the next check would fail.
    privacy.set(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(v.stageKind(), Stage::image);
    EXPECT_EQ(v.titleLabel()->text(), "b.png");
    // The dot's tooltip is the same in both modes; only the title and the path change with
    // privacy.
    EXPECT_EQ(v.dots()->dot(0)->toolTip(), "<p>家庭合影.png</p>");
}

TEST_F(MediaViewer, NoCurrentItemAndUnsupportedFiles)
{
    // Nothing has been presented yet, so this viewer is built on a controller without items.
    BuiltInMediaPreviewView empty(controller, privacy.source());
    EXPECT_EQ(empty.stageKind(), Stage::nothing);
    EXPECT_EQ(empty.stageMessage()->text(), "无预览内容");
    EXPECT_EQ(empty.titleLabel()->fullText(), "预览");
    EXPECT_FALSE(empty.pathLabel()->isVisibleTo(&empty));

    QList<QUrl> opened;
    QStringList revealed;
    // Both openers are replaced, so no real application or file manager starts. The functions
    // write to local lists by reference, so they have to be taken out again before this test
    // returns.
    SystemAppOpen::setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    FileManagerReveal::setFolderOpener([&](const QString& folder) { revealed.append(folder); });
    const QString notes = dir.write(QStringLiteral("notes.txt"), "hello");
    const QString entry = dir.write(QStringLiteral("evil.desktop"), "[Desktop Entry]\nExec=rm -rf ~\n");
    const QString script = dir.write(QStringLiteral("run.sh"), "#!/bin/sh\n");
    // The execute bit is what sets the script apart; notes.txt goes without it and is opened
    // normally.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);

    BuiltInMediaPreviewView& v = open({notes, entry, script});
    EXPECT_EQ(v.stageKind(), Stage::unsupported);
    EXPECT_EQ(v.stageMessage()->text(), "暂不支持内置预览此类型");
    ASSERT_TRUE(v.stageMessage()->actionButton()->isVisible());
    EXPECT_EQ(v.stageMessage()->actionButton()->text(), "用系统应用打开");
    v.stageMessage()->actionButton()->click();
    // The click returns before the file has been handed over, so the result is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(notes)});
    // A desktop entry or an executable is never handed to the default application.
    for (int i : {1, 2}) {
        controller.setIndex(i);
        v.stageMessage()->actionButton()->click();
    }
    // Both files end in the file manager instead: two folders are revealed while the list of
    // opened files still holds only notes.txt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return revealed.size() == 2; }, 20000));
    EXPECT_EQ(opened.size(), 1);
    // This file was never created, so the answer comes from the suffix alone, in any letter case.
    EXPECT_TRUE(SystemAppOpen::isLaunchable(dir.filePath(QStringLiteral("Other.DESKTOP"))));
    SystemAppOpen::setUrlOpener({});
    FileManagerReveal::setFolderOpener({});
}

// Runs the whole path in a real root view: routed paths, the shared controller, the hosted dialog,
// and Done back to a closed controller.
TEST_F(MediaViewer, DoneClosesTheHostedViewerAndRoutedMediaOpenIt)
{
    test::AppFixture app;
    AppModel& model = app.makeModel();
    QWidget window;
    window.resize(900, 600);
    // The window owns the root view and is declared after the app fixture, so both are gone before
    // the model is.
    RootView* root = new RootView(model, {}, &window);
    window.show();
    const QString picture = writeImage(dir, QStringLiteral("封面.png"), Qt::yellow);

    // The task views' router hands media to the shared controller, whose host shows our viewer.
    MediaPreview::present({dir.filePath(QStringLiteral("missing.png")), picture}, root);
    // The files are looked at off the GUI thread; the viewer opens when the answer is back.
    QDialog* dialog = nullptr;
    // The dialog is searched for again on each try because it doesn't exist until the file check
    // has answered.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QDialog*>(QStringLiteral("mediaPreviewDialog"));
        return dialog != nullptr;
    }, 10000));
    auto* viewer = dialog->findChild<BuiltInMediaPreviewView*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->titleLabel()->fullText(), "封面.png");
    EXPECT_TRUE(viewer->doneButton()->isDefault());

    // The viewer follows the privacy setting while open.
    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    EXPECT_EQ(viewer->titleLabel()->text(), "••••••••.png");
    ShellSettings::setPrivacyMode(model.defaults(), false);
    model.announceSettingsChanged();

    // The shared controller is closed as soon as the click returns, but the dialog may go later in
    // the event loop, so its removal is waited for.
    viewer->doneButton()->click();
    EXPECT_FALSE(MediaPreviewController::shared().isPresented());
    EXPECT_TRUE(
        test::waitUntil([&] { return window.findChild<QDialog*>(QStringLiteral("mediaPreviewDialog")) == nullptr; }));
}

// A stage message's mark is sized from the text around it, so it grows with the desktop's font;
// its line and caption follow the palette turning dark while it is shown.
TEST(StageMessage, MarkFollowsTheFontAndTextsThePalette)
{
    // The palette belongs to the whole application. The destructor puts it back even when an
    // ASSERT leaves the test early, so later tests aren't affected.
    struct PaletteRestore {
        QPalette saved = QApplication::palette();
        ~PaletteRestore() { QApplication::setPalette(saved); }
    } restore;
    QApplication::setPalette(QApplication::style()->standardPalette());
    QList<int> markHeights;
    for (const double points : {10.0, 20.0}) {
        QWidget stage;
        QFont font = stage.font();
        font.setPointSizeF(points);
        // The font is set on the parent before the message is created, so the message inherits it.
        stage.setFont(font);
        auto* message = new StageMessage(&stage);
        message->setMessage(StageMessage::Mark::unknownFile, QStringLiteral("暂不支持内置预览此类型"),
                            QStringLiteral("可用系统应用打开"));
        stage.resize(480, 360);
        message->resize(stage.size());
        stage.show();
        const QWidget* mark = message->findChild<QWidget*>(QStringLiteral("stageMark"));
        ASSERT_NE(mark, nullptr);
        // The height is copied out because the stage and its mark are destroyed at the end of each
        // round.
        markHeights.append(mark->height());
    }
    // Doubling the font must make the mark more than 1.7 times as high, which leaves room for
    // rounding: a mark of 20 pixels has to grow beyond 34. Multiplying before dividing keeps the
    // integer result exact enough.
    EXPECT_GT(markHeights[1], markHeights[0] * 17 / 10) << markHeights[0] << " then " << markHeights[1];

    StageMessage message;
    message.setMessage(StageMessage::Mark::broken, QStringLiteral("无法显示图片"), QStringLiteral("文件已损坏"));
    message.show();
    // The message is already on screen, so its labels must adapt to the change instead of reading
    // the right colours when built.
    QApplication::setPalette(test::darkPalette());
    QCoreApplication::processEvents();
    const QColor window = message.palette().color(QPalette::Window);
    // Makes sure the dark palette has arrived. With a light window, text in the old colours would
    // pass the contrast check and prove nothing.
    ASSERT_LT(window.lightness(), 100);
    for (const QLabel* line : message.findChildren<QLabel*>()) {
        if (!line->isVisibleTo(&message) || line->text().isEmpty())
            continue;
        EXPECT_GE(UiTone::contrastRatio(line->palette().color(QPalette::WindowText), window), UiTone::minimumContrast)
            << line->text().toStdString();
    }
}

} // namespace
} // namespace quillmer
