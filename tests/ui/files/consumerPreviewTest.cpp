/*
 * Checks the value-level rules behind the file preview and the media viewer: stage shapes and
 * sizes, folder labels, ledger lookup, destination lines, file kinds, clock text and name elision.
 * The tests call static functions with hand-built folders, records and tasks, so no model, window
 * or media file is needed. A folder or shape first becomes a look, and the stage box is then
 * computed from that look and the pane size. Tests share no state and can run in any order.
 */
#include "ui/files/consumerPreview.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/videoPlayerPane.h"
#include "ui/kit/elidedLabel.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using Shape = SyncContentCategory::PreviewShape;

TEST(ConsumerPreviewRules, ShapeTableAndFolderShapes)
{
    struct Case {
        const char* what;
        std::optional<QString> category;
        bool drama;
        double aspect;
        double margin;
        int infoWidth;
        QString suffix;
        QString frame;
    };
    // The aspect is width over height, so 0.5625 is 9:16. The padded, mixed-case " DuanShiPin "
    // still has to match, which needs trimming and case folding. A category outside the known
    // words gets the same landscape look as none at all.
    const QList<Case> cases{
        {"no category", std::nullopt, false, 16.0 / 9.0, 40, 280, "长视频", "16:9 横屏"},
        {"empty category", QString(), false, 16.0 / 9.0, 40, 280, "长视频", "16:9 横屏"},
        {"short video word", QStringLiteral(" DuanShiPin "), false, 0.5625, 56, 260, "短视频", "9:16 竖屏"},
        {"drama word", QStringLiteral("duanju"), false, 0.5625, 56, 260, "短剧", "9:16 竖屏"},
        {"series flag beats a short-video word", QStringLiteral("short"), true, 0.5625, 56, 260, "短剧", "9:16 竖屏"},
        {"series flag without category", std::nullopt, true, 0.5625, 56, 260, "短剧", "9:16 竖屏"},
        {"a category of its own", QStringLiteral("纪录片"), false, 16.0 / 9.0, 40, 280, "长视频", "16:9 横屏"},
    };
    for (const Case& c : cases) {
        SyncFolder folder;
        folder.targetCategory = c.category;
        folder.isDramaSeries = c.drama;
        // Going through the folder overload tests the choice of shape and the values belonging to
        // it in one step.
        const ConsumerPreview::ShapeLook look = ConsumerPreview::look(folder);
        EXPECT_DOUBLE_EQ(look.aspect, c.aspect) << c.what;
        EXPECT_EQ(look.margin, c.margin) << c.what;
        EXPECT_EQ(look.infoPaneWidth, c.infoWidth) << c.what;
        EXPECT_EQ(look.titleSuffix, c.suffix) << c.what;
        EXPECT_EQ(look.frameLabel, c.frame) << c.what;
    }
}

TEST(ConsumerPreviewRules, StageBoxIsBoundByTheTighterSide)
{
    struct Case {
        const char* what;
        Shape shape;
        QSizeF pane;
        QSizeF box;
    };
    // The margin is taken off both pane dimensions in total, then the largest box of the given
    // aspect is fitted. For 800x600 with margin 56, 744x544 remains; the height binds and the
    // width is 544 * 0.5625 = 306. When the margin exceeds the pane, the remaining space counts as
    // 1x1, so the box never becomes zero or negative.
    const QList<Case> cases{
        {"portrait, height-bound", Shape::shortVideo, {800, 600}, {306, 544}},
        {"landscape, width-bound", Shape::longVideo, {600, 800}, {560, 315}},
        {"landscape, height-bound", Shape::longVideo, {2000, 400}, {640, 360}},
        {"portrait in a tall pane, width-bound", Shape::drama, {356, 2000}, {300, 300 / 0.5625}},
        {"pane smaller than the margin", Shape::shortVideo, {20, 20}, {0.5625, 1}},
        {"landscape pane of nothing", Shape::longVideo, {0, 0}, {1, 0.5625}},
    };
    for (const Case& c : cases) {
        const QSizeF box = ConsumerPreview::stageBox(c.pane, ConsumerPreview::look(c.shape));
        EXPECT_NEAR(box.width(), c.box.width(), 1e-9) << c.what;
        EXPECT_NEAR(box.height(), c.box.height(), 1e-9) << c.what;
        // At least half the margin stays free on each side whenever the pane has room for it.
        if (c.pane.width() > 100) {
            // The two tiny panes are left out because pane minus margin is negative there: 20 - 56
            // = -36. The 600 wide pane meets the limit exactly, 560 against 560.
            EXPECT_LE(box.width(), c.pane.width() - ConsumerPreview::look(c.shape).margin) << c.what;
        }
    }
}

TEST(ConsumerPreviewRules, DramaDirectoryFallsBackToFolderNameThenYes)
{
    SyncFolder folder;
    folder.name = QStringLiteral("夏日剧场");
    // A name alone gives no label; the series flag has to be set first.
    EXPECT_EQ(ConsumerPreview::dramaDirectoryLabel(folder), std::nullopt);
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("长安十二时辰");
    EXPECT_EQ(ConsumerPreview::dramaDirectoryLabel(folder), QStringLiteral("长安十二时辰"));
    folder.dramaSeriesTitle = QString();
    EXPECT_EQ(ConsumerPreview::dramaDirectoryLabel(folder), QStringLiteral("夏日剧场"));
    // With title and name both empty, the flag itself is still reported, as a plain yes.
    folder.name.clear();
    EXPECT_EQ(ConsumerPreview::dramaDirectoryLabel(folder), QStringLiteral("是"));
}

TEST(ConsumerPreviewRules, RecordMatchesOnlyItsFolderAndExactPath)
{
    const QUuid mine = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    LocalUploadRecord loose;
    loose.localPath = QStringLiteral("/m/a.mp4");
    loose.contentHash = QStringLiteral("loose");
    LocalUploadRecord theirs = loose;
    theirs.folderId = other;
    theirs.contentHash = QStringLiteral("theirs");
    // Differs from the wanted path only in letter case. It keeps the hash "loose" and stands
    // before the real match, so a case-insensitive comparison would return it and fail the test.
    LocalUploadRecord near = loose;
    near.folderId = mine;
    near.localPath = QStringLiteral("/m/A.mp4");
    LocalUploadRecord first = loose;
    first.folderId = mine;
    first.contentHash = QStringLiteral("first");
    LocalUploadRecord second = first;
    second.contentHash = QStringLiteral("second");
    // Two records match folder and path exactly; the earlier one in the ledger wins. The record
    // without a folder id comes first of all and must not act as a wildcard.
    const QList<LocalUploadRecord> ledger{loose, theirs, near, first, second};
    EXPECT_EQ(ConsumerPreview::matchingRecord(ledger, mine, QStringLiteral("/m/a.mp4"))->contentHash, "first");
    EXPECT_EQ(ConsumerPreview::matchingRecord(ledger, other, QStringLiteral("/m/a.mp4"))->contentHash, "theirs");
    EXPECT_EQ(ConsumerPreview::matchingRecord({loose, theirs}, mine, QStringLiteral("/m/a.mp4")), std::nullopt);
}

// The lines' texts as written, or none.
std::optional<QStringList> textsOf(const std::optional<QList<ConsumerPreview::DestinationLine>>& lines)
{
    // No destination stays distinct from an empty list, so the expectations below can tell them
    // apart.
    if (!lines)
        return std::nullopt;
    QStringList texts;
    for (const ConsumerPreview::DestinationLine& line : *lines)
        texts.append(line.text());
    return texts;
}

TEST(ConsumerPreviewRules, DestinationLinesFromRecordElseHashedTask)
{
    LocalUploadRecord full;
    full.contentHash = QStringLiteral("0123456789abcdef0123");
    full.targetIncomingRelPath = QStringLiteral("incoming/drama");
    full.targetCategory = QStringLiteral("duanju");
    full.transportName = QStringLiteral("quic");
    full.assetNo = QStringLiteral("A-7");
    full.seriesTitle = QStringLiteral("剧名");
    full.episodeNo = 3;
    full.distributeSummary = QStringLiteral("douyin(published)");
    const auto lines = ConsumerPreview::destinationLines(full, std::nullopt);
    EXPECT_EQ(textsOf(lines),
              QStringList({"hash=0123456789ab…", "inbox incoming/drama", "category 短剧（duanju）", "传输 quic",
                           "asset A-7", "短剧 剧名 · 第3集", "分发 douyin(published)"}));
    // The inbox path and the series title are the user's names, which privacy mode masks.
    ASSERT_EQ(lines->size(), 7);
    EXPECT_EQ(lines->at(1), (ConsumerPreview::DestinationLine{"inbox ", "incoming/drama", true, {}}));
    EXPECT_EQ(lines->at(5), (ConsumerPreview::DestinationLine{"短剧 ", "剧名", false, " · 第3集"}));
    // An empty name means the line has nothing to mask; its text sits in the other parts.
    for (int i : {0, 2, 3, 4, 6})
        EXPECT_EQ(lines->at(i).name, QString()) << i;

    LocalUploadRecord bare;
    // Exactly 12 characters long, yet the ellipsis is still added: it marks a hash prefix and does
    // not depend on whether anything was cut.
    bare.contentHash = QStringLiteral("0123456789ab");
    EXPECT_EQ(textsOf(ConsumerPreview::destinationLines(bare, std::nullopt)), QStringList({"hash=0123456789ab…"}));
    // Without an episode number the series line ends after the title, with no dangling separator.
    LocalUploadRecord noEpisode = bare;
    noEpisode.seriesTitle = QStringLiteral("剧名");
    EXPECT_EQ(textsOf(ConsumerPreview::destinationLines(noEpisode, std::nullopt)),
              QStringList({"hash=0123456789ab…", "短剧 剧名"}));

    SyncTask task;
    EXPECT_EQ(ConsumerPreview::destinationLines(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(ConsumerPreview::destinationLines(std::nullopt, task), std::nullopt) << "a task not hashed yet";
    // The hash is what makes a task count as a destination; transport and asset number only add
    // lines to it.
    task.contentHash = QStringLiteral("fedcba9876543210");
    task.transportName = QStringLiteral("http2");
    task.assetNo = QStringLiteral("A-9");
    EXPECT_EQ(textsOf(ConsumerPreview::destinationLines(std::nullopt, task)),
              QStringList({"hash=fedcba987654…", "传输 http2", "asset A-9"}));
    // The record wins over the task.
    EXPECT_EQ(textsOf(ConsumerPreview::destinationLines(bare, task)), QStringList({"hash=0123456789ab…"}));
}

TEST(MediaViewerRules, KindsByLowerCasedExtension)
{
    using Kind = MediaPreviewController::Item::Kind;
    // Only the extension decides, whatever its case. A video container such as mkv can still be
    // unsupported, and so is a name without an extension.
    const QList<std::pair<QString, Kind>> cases{
        {"a.mp4", Kind::video},       {"B.MOV", Kind::video},   {"c.m4v", Kind::video},
        {"d.mkv", Kind::unsupported}, {"e.JPG", Kind::image},   {"f.heif", Kind::image},
        {"g.tiff", Kind::image},      {"h", Kind::unsupported}, {"i.txt", Kind::unsupported},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(MediaPreviewController::kindOf(name), kind) << name.toStdString();
}

TEST(MediaViewerRules, PlaybackClock)
{
    EXPECT_EQ(VideoPlayerPane::clockText(0, 0), "0:00 / 0:00");
    // Milliseconds are cut, not rounded: 61,500 ms reads 1:01.
    EXPECT_EQ(VideoPlayerPane::clockText(61'500, 125'000), "1:01 / 2:05");
    // The duration picks the format for both halves. 3,723,000 ms is 1 h 2 min 3 s, so a position
    // of five seconds also gets an hours field and the text keeps its layout during playback.
    EXPECT_EQ(VideoPlayerPane::clockText(5'000, 3'723'000), "0:00:05 / 1:02:03");
    // A negative position is shown as zero.
    EXPECT_EQ(VideoPlayerPane::clockText(-20, 1'000), "0:00 / 0:01");
}

TEST(MediaViewerRules, NamesFitTheirLinesElidedNotCut)
{
    QFont font;
    font.setPixelSize(12);
    // Measures with the same font that is passed to fitLines; otherwise the width check would
    // prove nothing.
    const QFontMetrics metrics(font);
    const QString longName = QStringLiteral(
        "第十二集_超长的文件名_需要在两行之内显示完毕_否则省略_final_version_2.mp4");
    const int width = 160;
    const QStringList lines = ElidedLabel::fitLines(longName, font, width, 2);
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    // Only the last line carries the ellipsis; the first is an unchanged start of the name.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
    EXPECT_TRUE(longName.startsWith(lines[0]));
    const QStringList fitted = ElidedLabel::fitLines(longName, font, width, 1, Qt::ElideMiddle);
    ASSERT_EQ(fitted.size(), 1);
    const QString one = fitted.first();
    EXPECT_TRUE(one.contains(QStringLiteral("…")));
    EXPECT_TRUE(one.endsWith(QStringLiteral(".mp4"))) << "one line keeps the extension";
    // A name that fits comes back whole as a single line, without an empty second one.
    EXPECT_EQ(ElidedLabel::fitLines(QStringLiteral("短.mp4"), font, width, 2), QStringList{QStringLiteral("短.mp4")});
}

} // namespace
} // namespace quillmer
