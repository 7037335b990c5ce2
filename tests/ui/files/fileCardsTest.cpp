// The browser's gallery and preview wall as a user drives them: which cards each shows, poster
// shapes and columns per category, clicks with modifiers, double clicks, keys, and privacy mode
// asking the thumbnail loader for nothing. Offscreen over a real model and real files. Every video
// painted outside privacy mode has a paired cover, so no video decoder is started.
#include "browserFixture.h"
#include "support/privacySwitch.h"
#include "support/shownTexts.h"

#include "app/appModel.h"
#include "ui/files/fileCardDelegate.h"
#include "ui/files/fileCardLayout.h"
#include "ui/files/fileCardView.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/files/previewWallLook.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

using Mode = FileCardModel::Mode;
using Shape = SyncContentCategory::PreviewShape;

// The look depends on the folder's category and drama flag alone, so plain SyncFolder values do,
// without a window or a model. A category matches after trimming and without regard to case, and
// the drama flag wins over it. "movie" and no category both give the long-video look.
TEST(PreviewWallLookTest, ShapeColumnsAndHeadingFollowTheFoldersCategory)
{
    struct Case {
        std::optional<QString> category;
        bool drama;
        Shape shape;
        QString label;
        // Width over height, so a portrait poster is below 1: 9 / 16 = 0.5625.
        double aspect;
        int minColumn, maxColumn, spacing;
    };
    const QList<Case> cases{
        {std::nullopt, false, Shape::longVideo, "长视频", 16.0 / 9.0, 200, 280, 16},
        {QStringLiteral(" Short "), false, Shape::shortVideo, "短视频", 9.0 / 16.0, 108, 148, 18},
        {QStringLiteral("duanshipin"), false, Shape::shortVideo, "短视频", 9.0 / 16.0, 108, 148, 18},
        {QStringLiteral("DuanJu"), false, Shape::drama, "短剧", 9.0 / 16.0, 108, 148, 18},
        // A drama series is drama whatever its category.
        {QStringLiteral("short"), true, Shape::drama, "短剧", 9.0 / 16.0, 108, 148, 18},
        {QStringLiteral("movie"), true, Shape::drama, "短剧", 9.0 / 16.0, 108, 148, 18},
        {QStringLiteral("movie"), false, Shape::longVideo, "长视频", 16.0 / 9.0, 200, 280, 16},
    };
    for (const Case& c : cases) {
        SyncFolder folder;
        folder.targetCategory = c.category;
        folder.isDramaSeries = c.drama;
        const PreviewWallLook::Look look = PreviewWallLook::of(folder);
        // Names the row in a failure message, since the loop sets no trace; "movie drama" and
        // "movie" differ only by the flag.
        const QString what = c.category.value_or("(none)") + (c.drama ? " drama" : "");
        EXPECT_EQ(look.shape, c.shape) << what.toStdString();
        EXPECT_EQ(look.kindLabel, c.label) << what.toStdString();
        EXPECT_DOUBLE_EQ(look.aspect, c.aspect) << what.toStdString();
        EXPECT_EQ(look.minColumn, c.minColumn) << what.toStdString();
        EXPECT_EQ(look.maxColumn, c.maxColumn) << what.toStdString();
        EXPECT_EQ(look.spacing, c.spacing) << what.toStdString();
    }
    // Having no folder at all is a separate case from a folder without a category, and it must
    // give the same long-video look.
    EXPECT_EQ(PreviewWallLook::of(std::nullopt).shape, Shape::longVideo);
    EXPECT_EQ(PreviewWallLook::heading(PreviewWallLook::of(std::nullopt)),
              QStringLiteral("预览模式 · 长视频（点击卡片打开模拟 C 端播放）"));
    LocalFileEntry dir;
    dir.isDirectory = true;
    dir.kind = LocalFileEntry::Kind::folder;
    LocalFileEntry video;
    video.kind = LocalFileEntry::Kind::video;
    SyncFolder shortFolder;
    shortFolder.targetCategory = QStringLiteral("short");
    // A portrait look tells the two rules apart: the video takes the look's 9:16, while the
    // directory stays square and takes nothing from the look.
    const PreviewWallLook::Look portrait = PreviewWallLook::of(shortFolder);
    EXPECT_DOUBLE_EQ(PreviewWallLook::posterAspect(dir, portrait), 1.0);
    EXPECT_DOUBLE_EQ(PreviewWallLook::posterAspect(video, portrait), 9.0 / 16.0);
}

// The expected count is the largest n for which n minimum columns and the n - 1 gaps fit, and at
// least one. The width is what remains after the gaps, divided by n, rounded down and held between
// minimum and maximum.
TEST(CardColumnsTest, AdaptiveColumnsFillTheRowWithinTheirRange)
{
    struct Case {
        int available, minimum, maximum, spacing;
        int count, width;
    };
    // For 1000 with columns of 108 to 148 and gaps of 18: eight need 8 × 108 + 7 × 18 = 990 and
    // nine would need 1116, so the count is 8 and the width (1000 - 126) / 8 = 109.25, cut to 109.
    const QList<Case> cases{
        {800, 140, 180, 12, 5, 150}, // 5 × 150 + 4 × 12 = 798
        {290, 140, 180, 12, 1, 180}, // two would need 292: one column, no wider than the maximum
        {292, 140, 180, 12, 2, 140},  {200, 140, 180, 12, 1, 180},
        {100, 140, 180, 12, 1, 140}, // too narrow: one column of the minimum
        {1000, 108, 148, 18, 8, 109}, {1000, 200, 280, 16, 4, 238},
    };
    for (const Case& c : cases) {
        const CardColumns columns = CardColumns::fit(c.available, c.minimum, c.maximum, c.spacing);
        EXPECT_EQ(columns.count, c.count) << c.available << " " << c.minimum;
        EXPECT_EQ(columns.width, c.width) << c.available << " " << c.minimum;
    }
}

// Writes a picture that really decodes, in the format the path's suffix names. A failed save ends
// only this helper with a fatal failure; the calling test runs on.
void writeImage(const QString& path, const QColor& color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

// Drives a whole browser view over the fixture's model and files. Members are destroyed in reverse
// order, so the view goes before the loader its panes hold a pointer to and before the fixture
// that owns the model; keep the view declared after both.
class FileCards : public ::testing::Test {
protected:
    // Builds the model, then the view, and shows it in the given mode. Both defaults are written
    // before the view exists, so it comes up in that mode and with that privacy setting instead of
    // switching later.
    LocalFileBrowserView& open(const QString& mode, bool privacy = false)
    {
        AppModel& model = f.app.makeModel();
        model.defaults().setString(FileBrowserState::kListModeKey, mode);
        model.defaults().setBoolean(QStringLiteral("privacyMode"), privacy);
        view = std::make_unique<LocalFileBrowserView>(model, f.folder.id);
        // The tests here don't call f.start(), so the fixture is handed the state that belongs to
        // this view.
        f.paneState = &view->state();
        LocalFileBrowserView::Hooks hooks;
        hooks.preview = [this](const QStringList& paths) { previewed += paths; };
        // These two do nothing, so no test reaches a file manager or another program.
        hooks.reveal = [](const QString&) {};
        hooks.openWithDefault = [](const QString&) {};
        hooks.consumerPreview = [this](const LocalFileEntry& entry, const SyncFolder&) { consumer.append(entry.path); };
        // Both card panes get the test's own loader, which lets a test watch its signals and its
        // cache.
        hooks.gallery = [this](LocalFileBrowserView& pane, QWidget* parent) {
            return LocalFileBrowserView::cardPane(pane, Mode::gallery, parent, &loader);
        };
        hooks.previewWall = [this](LocalFileBrowserView& pane, QWidget* parent) {
            return LocalFileBrowserView::cardPane(pane, Mode::wall, parent, &loader);
        };
        view->setHooks(hooks);
        // A fixed size keeps the column count the same from run to run; tests that expect cards
        // side by side depend on it.
        view->resize(1000, 700);
        view->show();
        // An EXPECT, because the ASSERT macros return without a value and this function returns a
        // reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // The cast holds only while the gallery or the wall is the current content, which the check
    // above it reports. Call this again after a mode switch, since the two modes have separate
    // panes.
    FileCardView& cards() const
    {
        QWidget* content = view->currentContent();
        EXPECT_TRUE(content == view->galleryView() || content == view->previewWallView());
        return static_cast<FileCardPane*>(content)->view();
    }
    // In the model's order, so comparing against a list checks the sorting as well as the choice
    // of cards.
    QStringList cardNames() const
    {
        QStringList names;
        for (const LocalFileEntry& e : cards().cardModel().entries())
            names.append(e.name);
        return names;
    }
    // In viewport coordinates. For a path without a card the test fails here and gets the point
    // (0, 0), so a click that follows lands in the corner.
    QPoint centre(const QString& relativePath) const
    {
        const std::optional<QRect> rect = cards().cardRect(f.path(relativePath));
        EXPECT_TRUE(rect) << relativePath.toStdString();
        return rect ? rect->center() : QPoint();
    }
    void click(const QString& relativePath, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(cards().viewport(), Qt::LeftButton, modifiers, centre(relativePath));
    }
    // Selected paths relative to the folder, sorted so the order of the clicks doesn't matter. The
    // extra 1 removes the slash: with the root "/x/root", 7 characters, mid(8) turns
    // "/x/root/b/c.txt" into "b/c.txt".
    QStringList selected() const
    {
        QStringList s = view->state().selection().paths();
        for (QString& p : s)
            p = p.mid(f.folder.pathDisplay.size() + 1);
        s.sort();
        return s;
    }

    BrowserFixture f;
    MediaThumbnailLoader loader;
    std::unique_ptr<LocalFileBrowserView> view;
    QStringList previewed;
    QStringList consumer;
};

TEST_F(FileCards, TheWallKeepsVideosAndFoldersAndTheGalleryEverything)
{
    f.write("a.mp4");
    f.write("b.txt");
    writeImage(f.path("c.png"), Qt::red);
    f.write("d.mov");
    f.mkdir("season");
    // Privacy mode, because neither video has a cover of its own and painting them otherwise could
    // start a decoder.
    open("preview", true);
    EXPECT_EQ(cardNames(), (QStringList{"season", "a.mp4", "d.mov"}));
    // The footer counts the cards of the mode shown, 3 here, not the five entries of the
    // directory.
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("3 项 · 已选 0"));
    auto* pane = static_cast<FileCardPane*>(view->previewWallView());
    ASSERT_NE(pane->heading(), nullptr);
    EXPECT_EQ(pane->heading()->text(), QStringLiteral("预览模式 · 长视频（点击卡片打开模拟 C 端播放）"));

    view->state().setListMode("gallery");
    EXPECT_EQ(cardNames(), (QStringList{"season", "a.mp4", "b.txt", "c.png", "d.mov"}));
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("5 项 · 已选 0"));
    // The search and kind filter apply to the cards as to the tree.
    view->state().setKindFilter(LocalFileKindFilter::image);
    EXPECT_EQ(cardNames(), (QStringList{"c.png"}));
    view->state().setListMode("preview");
    // An empty wall is still the wall: no placeholder takes its place, which is also what lets
    // cardNames() read the pane below.
    EXPECT_EQ(view->placeholderText(), QString()) << "the filter leaves an image, which the wall leaves out";
    EXPECT_TRUE(cardNames().isEmpty());
}

TEST_F(FileCards, PostersTakeTheShapeOfTheFoldersCategory)
{
    f.write("ep1.mp4");
    f.write("ep2.mp4");
    f.mkdir("extras");
    open("preview", true);
    // Lays the card out again from the rectangle, aspect and font the view has now, so a call
    // after a category change sees the new shape.
    const auto wallCard = [this](const QString& relativePath) {
        const QRect card = *cards().cardRect(f.path(relativePath));
        const LocalFileEntry entry = f.entry(relativePath);
        return WallCardLayout::of(card, PreviewWallLook::posterAspect(entry, cards().cardModel().wallLook()),
                                  cards().font());
    };
    // No category: landscape posters in columns of 200 to 280.
    WallCardLayout video = wallCard("ep1.mp4");
    // The tolerance covers whole pixels: a poster 200 wide should be 112.5 high, and at 112 the
    // ratio is 1.786 instead of 1.778.
    EXPECT_NEAR(double(video.poster.width()) / video.poster.height(), 16.0 / 9.0, 0.02);
    EXPECT_GE(video.card.width(), 200);
    EXPECT_LE(video.card.width(), 280);
    WallCardLayout folder = wallCard("extras");
    EXPECT_EQ(folder.poster.width(), folder.poster.height());

    // A short-video category: portrait posters in narrow columns 18 apart; folders stay square.
    view->state().app().updateFolder(f.folder.id,
                                     [](SyncFolder& folder) { folder.targetCategory = QStringLiteral("short"); });
    // Lets the event loop run, so the heading and the card rectangles read next are those after
    // the change.
    QTest::qWait(20);
    auto* pane = static_cast<FileCardPane*>(view->previewWallView());
    EXPECT_EQ(pane->heading()->text(), QStringLiteral("预览模式 · 短视频（点击卡片打开模拟 C 端播放）"));
    video = wallCard("ep1.mp4");
    EXPECT_NEAR(double(video.poster.width()) / video.poster.height(), 9.0 / 16.0, 0.02);
    EXPECT_GE(video.card.width(), 108);
    EXPECT_LE(video.card.width(), 148);
    folder = wallCard("extras");
    EXPECT_EQ(folder.poster.width(), folder.poster.height());
    // The cards stand in one row, 18 apart.
    const QRect first = *cards().cardRect(f.path("extras"));
    const QRect second = *cards().cardRect(f.path("ep1.mp4"));
    EXPECT_EQ(first.top(), second.top());
    // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1: a card at 0
    // that is 108 wide ends at 107, and the next at 126 gives 126 - 107 - 1 = 18.
    EXPECT_EQ(second.left() - first.right() - 1, 18);

    // The category is still "short" here, so the new heading shows the flag overriding it on a
    // live folder.
    view->state().app().updateFolder(f.folder.id, [](SyncFolder& folder) { folder.isDramaSeries = true; });
    QTest::qWait(20);
    EXPECT_EQ(pane->heading()->text(), QStringLiteral("预览模式 · 短剧（点击卡片打开模拟 C 端播放）"));
}

TEST_F(FileCards, GalleryClicksSelectWithTheirOwnModifiersOverTheCardsShown)
{
    f.write("a.txt");
    f.write("b/inner.txt");
    f.write("c.txt");
    f.write("d.txt");
    open("gallery");
    // An expanded directory puts its children among the tree's rows, never among the cards.
    view->state().toggleExpand(f.entry("b"));
    // Cards: b, a.txt, c.txt, d.txt (directories first).
    click("b");
    EXPECT_EQ(selected(), (QStringList{"b"}));
    // The range runs from b, the card clicked last, to c.txt in card order. Taken over the tree's
    // rows it would also hold b/inner.txt.
    click("c.txt", Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QStringList{"a.txt", "b", "c.txt"}));
    // Control toggles one card and keeps the others: a.txt goes out here, d.txt comes in next, and
    // the plain click after them replaces the whole selection.
    click("a.txt", Qt::ControlModifier);
    EXPECT_EQ(selected(), (QStringList{"b", "c.txt"}));
    click("d.txt", Qt::ControlModifier);
    EXPECT_EQ(selected(), (QStringList{"b", "c.txt", "d.txt"}));
    click("c.txt");
    EXPECT_EQ(selected(), (QStringList{"c.txt"}));
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("4 项 · 已选 1"));

    // A double click opens: a file for viewing, a folder as the directory shown.
    QTest::mouseDClick(cards().viewport(), Qt::LeftButton, Qt::NoModifier, centre("d.txt"));
    EXPECT_EQ(previewed, QStringList{f.path("d.txt")});
    QTest::mouseDClick(cards().viewport(), Qt::LeftButton, Qt::NoModifier, centre("b"));
    EXPECT_EQ(view->state().focusRelativePath(), QStringLiteral("b"));
    // The folder is now the directory shown, and entering a directory drops the selection made in
    // the one left.
    EXPECT_TRUE(view->state().selection().isEmpty());
    EXPECT_EQ(cardNames(), QStringList{"inner.txt"});
}

TEST_F(FileCards, KeysMoveSelectAndOpenInTheGallery)
{
    f.write("a.txt");
    f.write("b.txt");
    f.write("c.txt");
    f.mkdir("z");
    open("gallery");
    FileCardView& gallery = cards();
    gallery.setFocus();
    // The folder sorts first, so the cards are z, a.txt, b.txt, c.txt and the first Right lands on
    // a.txt.
    gallery.setCurrentIndex(gallery.cardModel().index(0));
    QTest::keyClick(&gallery, Qt::Key_Right);
    EXPECT_EQ(selected(), (QStringList{"a.txt"}));
    QTest::keyClick(&gallery, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QStringList{"a.txt", "b.txt"}));
    // Space opens only the card the keyboard stands on, though two are selected; with Control it
    // toggles that card instead.
    QTest::keyClick(&gallery, Qt::Key_Space);
    EXPECT_EQ(previewed, QStringList{f.path("b.txt")});
    QTest::keyClick(&gallery, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QStringList{"a.txt"}));
    QTest::keyClick(&gallery, Qt::Key_Home);
    EXPECT_EQ(gallery.currentIndex().data(FileCardModel::PathRole).toString(), f.path("z"));
    QTest::keyClick(&gallery, Qt::Key_Return);
    EXPECT_EQ(view->state().focusRelativePath(), QStringLiteral("z"));
}

TEST_F(FileCards, WallCardsOpenOnOneClickAndNeverSelect)
{
    f.write("ep1.mp4");
    f.write("ep2.mp4");
    f.write("s1/inside.mp4");
    open("preview", true);
    click("ep2.mp4");
    EXPECT_EQ(consumer, QStringList{f.path("ep2.mp4")});
    EXPECT_TRUE(view->state().selection().isEmpty());
    // A card selected elsewhere shows as selected; a click on the wall leaves the selection.
    view->state().selectOnly(f.path("ep1.mp4"));
    // Control changes nothing on the wall: the click still opens the video, the second entry in
    // consumer, and ep1.mp4 stays selected.
    click("ep2.mp4", Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringList{"ep1.mp4"});
    // A double click opens a folder once: its second click does not open the card that took
    // the folder's place.
    const QPoint s1 = centre("s1");
    QTest::mouseClick(cards().viewport(), Qt::LeftButton, Qt::NoModifier, s1);
    QTest::mouseDClick(cards().viewport(), Qt::LeftButton, Qt::NoModifier, s1);
    QTest::mouseRelease(cards().viewport(), Qt::LeftButton, Qt::NoModifier, s1);
    EXPECT_EQ(view->state().focusRelativePath(), QStringLiteral("s1"));
    // Two from the clicks on ep2.mp4 above. A third would mean the second half of the double click
    // opened inside.mp4.
    EXPECT_EQ(consumer.size(), 2);
    // Return on the card the keyboard stands on.
    FileCardView& wall = cards();
    // The pane now lists s1, so row 0 is inside.mp4.
    wall.setFocus();
    wall.setCurrentIndex(wall.cardModel().index(0));
    QTest::keyClick(&wall, Qt::Key_Return);
    EXPECT_EQ(consumer.last(), f.path("s1/inside.mp4"));

    // Without the consumer sheet a video opens in the viewer.
    LocalFileBrowserView::Hooks hooks;
    hooks.preview = [this](const QStringList& paths) { previewed += paths; };
    view->setHooks(hooks);
    view->openWallCard(f.entry("s1/inside.mp4"));
    EXPECT_EQ(previewed, QStringList{f.path("s1/inside.mp4")});
}

TEST_F(FileCards, PrivacyModeAsksTheLoaderForNoPicture)
{
    f.write("ep1.mp4");
    writeImage(f.path("ep1.jpg"), Qt::blue); // ep1's paired cover
    writeImage(f.path("photo.png"), Qt::green);
    f.write("notes.txt");
    // Both spies are attached before the view opens, so a request made by its first paint would be
    // counted too.
    QSignalSpy ready(&loader, &MediaThumbnailLoader::ready);
    QSignalSpy failed(&loader, &MediaThumbnailLoader::failed);
    open("gallery", true);
    ASSERT_TRUE(view->state().privacy().isOn());
    for (const QString& mode : {QStringLiteral("gallery"), QStringLiteral("preview")}) {
        view->state().setListMode(mode);
        // Grabbing renders the view at once, so the cards' painting has run before the thumbnails
        // are checked.
        const QImage shot = view->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        for (int row = 0; row < cards().cardModel().rowCount(); ++row)
            EXPECT_FALSE(cards().cardModel().thumbnail(row)) << mode.toStdString() << " " << row;
    }
    // Loads finish later, through signals, so the loader gets time to report before the counts are
    // read. Adding both signals also catches a request that failed.
    QTest::qWait(300);
    EXPECT_EQ(ready.size() + failed.size(), 0);
    EXPECT_EQ(loader.cachedBytes(), 0);

    // Leaving privacy mode loads the pictures shown: the cover of the video and the photo.
    view->state().setListMode("gallery");
    test::switchPrivacy(view->state().app(), false);
    cards().viewport()->repaint();
    ASSERT_TRUE(waitUntil([&] { return ready.size() >= 2; }, 5000));
    EXPECT_EQ(failed.size(), 0);
    EXPECT_GT(loader.cachedBytes(), 0);
    QStringList keys;
    for (const QList<QVariant>& signal : ready)
        keys.append(signal.at(0).toString());
    // The filter looks for the path inside the key, so a key may hold more than the path; exactly
    // one has to mention each file.
    EXPECT_TRUE(keys.filter(f.path("ep1.jpg")).size() == 1) << keys.join(", ").toStdString();
    EXPECT_TRUE(keys.filter(f.path("photo.png")).size() == 1) << keys.join(", ").toStdString();
}

// In privacy mode the gallery card or wall card under the pointer shows its name in place, as
// painted (not only as its tooltip), and leaving it masks the name again; the cards beside it stay
// masked, and screen readers get the masked names all along.
TEST_F(FileCards, PrivacyModeShowsTheNameOfTheCardUnderThePointerInPlace)
{
    f.write("机密旅程.mp4");
    f.write("旁边的.mp4");
    open("gallery", true);
    // Eight bullets whatever the name's length, with the suffix kept. Both files therefore mask to
    // the same text, and counting it tells how many cards are masked: 2 at rest, 1 while one is
    // pointed at.
    const QString masked = QString(8, QChar(0x2022)) + QStringLiteral(".mp4");
    // What the cards paint, joined: a name wraps onto two lines.
    const auto painted = [this] { return paintedTexts(cards()).join(QString()); };
    for (const QString& mode : {QStringLiteral("gallery"), QStringLiteral("preview")}) {
        SCOPED_TRACE(mode.toStdString());
        view->state().setListMode(mode);
        QCoreApplication::processEvents();
        ASSERT_EQ(cards().cardModel().rowCount(), 2);
        // The starting state has to hold in each mode, or the checks after the pointer moves would
        // prove nothing.
        ASSERT_EQ(painted().count(masked), 2);
        ASSERT_FALSE(painted().contains(QStringLiteral("机密")));

        QTest::mouseMove(cards().viewport(), centre("机密旅程.mp4"));
        // Painted again on each try, since the hover reaches the card through events. Requiring
        // one masked name left shows that only the card pointed at opened up.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return painted().contains(QStringLiteral("机密旅程.mp4")) && painted().count(masked) == 1; }, 5000))
            << painted().toStdString();
        EXPECT_FALSE(painted().contains(QStringLiteral("旁边的")));
        EXPECT_TRUE(accessibleTexts(cards()).filter(QStringLiteral("机密")).isEmpty());

        // Near the bottom right corner, inside the viewport but away from both cards, so the
        // pointer leaves the card without entering the other.
        QTest::mouseMove(cards().viewport(), QPoint(cards().viewport()->width() - 2, cards().viewport()->height() - 2));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return painted().count(masked) == 2 && !painted().contains(QStringLiteral("机密")); }, 5000))
            << painted().toStdString();
    }
}

} // namespace
} // namespace quillmer::test
