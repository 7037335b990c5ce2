// The consumer preview sheet over a real model. Entries here are images or videos without a
// player (none is created for an image), so no media pipeline runs; playing is in playbackTest.
#include "app/appFixture.h"
#include "support/darkPalette.h"
#include "support/privacySwitch.h"
#include "support/shownTexts.h"
#include "ui/files/localMediaPreviewView.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmer {
namespace {

using Stage = LocalMediaPreviewView::StageKind;

class ConsumerSheet : public ::testing::Test {
protected:
    ConsumerSheet() { folder = app.storeFolder(QStringLiteral("短剧")); }

    AppModel& start(const QList<LocalUploadRecord>& records = {}, const QList<SyncTask>& tasks = {})
    {
        return app.makeModel(tasks, records);
    }
    LocalFileEntry imageEntry(const QString& name)
    {
        LocalFileEntry e;
        e.name = name;
        e.path = app.writeFile(QStringLiteral("短剧/") + name, 100);
        e.relativePath = name;
        e.kind = LocalFileEntry::Kind::image;
        return e;
    }
    LocalUploadRecord recordFor(const LocalFileEntry& e)
    {
        LocalUploadRecord r;
        r.id = QStringLiteral("ledger-") + e.name;
        r.contentHash = QStringLiteral("abcdef0123456789abcdef");
        r.localPath = e.path;
        r.fileName = e.name;
        r.status = QStringLiteral("success");
        r.folderId = folder.id;
        r.transportName = QStringLiteral("quic");
        return r;
    }
    std::unique_ptr<LocalMediaPreviewView> sheet(AppModel& model, const LocalFileEntry& e, bool privacy = false)
    {
        test::switchPrivacy(model, privacy);
        auto view = std::make_unique<LocalMediaPreviewView>(model, e, folder);
        view->resize(960, 600);
        view->show();
        return view;
    }

    test::AppFixture app;
    SyncFolder folder;
};

TEST_F(ConsumerSheet, LongVideoFolderShowsItsShapeAndAnImageCannotPlay)
{
    AppModel& model = start();
    const LocalFileEntry e = imageEntry(QStringLiteral("剧照.png"));
    auto view = sheet(model, e);
    EXPECT_EQ(view->titleLabel()->text(), "本地预览 · 长视频");
    EXPECT_EQ(view->infoPane()->width(), 280);
    EXPECT_EQ(view->playButton()->font().pointSizeF(), TypeScale::title2(view->font()).pointSizeF());
    EXPECT_EQ(view->stageKind(), Stage::unavailable);
    // The stage box is the shape's box in the whole pane: no room is kept beside it for controls.
    const QRect picture = view->stageBox()->rect();
    const QSizeF box = ConsumerPreview::stageBox(QSizeF(view->stagePane()->size()), ConsumerPreview::look(folder));
    EXPECT_NEAR(picture.width(), box.width(), 1);
    EXPECT_NEAR(picture.height(), box.height(), 1);
    EXPECT_NEAR(double(picture.width()) / picture.height(), 16.0 / 9.0, 0.02);
    EXPECT_EQ(view->destinationTexts(), QStringList{"尚未上传或无台账"});
    EXPECT_FALSE(view->reconcileButton()->isEnabled());
    EXPECT_FALSE(view->centralLabel()->isVisible());
    EXPECT_FALSE(view->showCoverButton()->isVisible());
    QLabel* frame = nullptr;
    for (QLabel* l : view->findChildren<QLabel*>()) {
        if (l->text() == "16:9 横屏")
            frame = l;
    }
    EXPECT_NE(frame, nullptr);

    QSignalSpy closing(view.get(), &LocalMediaPreviewView::closeRequested);
    view->closeButton()->click();
    EXPECT_EQ(closing.size(), 1);
}

TEST_F(ConsumerSheet, PrivacyMasksTheFileRow)
{
    AppModel& model = start();
    const LocalFileEntry e = imageEntry(QStringLiteral("私人 相册.png"));
    auto view = sheet(model, e, true);
    EXPECT_EQ(view->fileLabel()->text(), "••••••••.png");
    test::switchPrivacy(model, false);
    EXPECT_EQ(view->fileLabel()->text(), "私人 相册.png");
}

// Privacy mode switched on (from the tray, say) while the sheet is open masks it at once, with
// nothing of the name, the node's inbox path or the series (the folder's name by default) left
// in its texts, tooltips or accessible names.
TEST_F(ConsumerSheet, FollowsPrivacyModeWhileOpen)
{
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("机密剧集");
    const LocalFileEntry e = imageEntry(QStringLiteral("机密旅程.png"));
    LocalUploadRecord record = recordFor(e);
    // The node's inbox is a folder: a dot in its name is the user's.
    record.targetIncomingRelPath = QStringLiteral("incoming/机密剧集/Vol. 2");
    record.seriesTitle = QStringLiteral("机密剧集");
    record.episodeNo = 3;
    AppModel& model = start({record});
    auto view = sheet(model, e);
    const QStringList secret{QStringLiteral("机密旅程"), QStringLiteral("机密剧集")};
    for (const QString& name : secret)
        EXPECT_FALSE(test::textsHolding(*view, {name}).isEmpty()) << name.toStdString();
    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    EXPECT_EQ(view->fileLabel()->text(), "••••••••.png");
    EXPECT_EQ(test::textsHolding(*view, secret).join(u'|'), QString());
    ShellSettings::setPrivacyMode(model.defaults(), false);
    model.announceSettingsChanged();
    EXPECT_EQ(view->fileLabel()->text(), "机密旅程.png");
}

// In privacy mode the destination's inbox and series lines show the real path and title in place
// while the pointer rests on them (as painted, not only as tooltips) and are masked again when it
// leaves; screen readers get the masked lines all along.
TEST_F(ConsumerSheet, PointingAtTheInboxAndSeriesLinesShowsThemInPlace)
{
    const LocalFileEntry e = imageEntry(QStringLiteral("机密旅程.png"));
    LocalUploadRecord record = recordFor(e);
    // The node's inbox is a folder: a dot in its name is the user's.
    record.targetIncomingRelPath = QStringLiteral("incoming/机密剧集/Vol. 2");
    record.seriesTitle = QStringLiteral("机密剧集");
    record.episodeNo = 3;
    AppModel& model = start({record});
    auto view = sheet(model, e, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QString dots(8, QChar(0x2022));
    struct Line {
        QString masked;
        QString real;
    };
    const QList<Line> lines{
        {QStringLiteral("inbox ") + dots + u'/' + dots + u'/' + dots, QStringLiteral("inbox incoming/机密剧集/Vol. 2")},
        {QStringLiteral("短剧 ") + dots + QStringLiteral(" · 第3集"), QStringLiteral("短剧 机密剧集 · 第3集")},
    };
    ASSERT_EQ(view->destinationTexts().filter(QStringLiteral("机密")), QStringList());
    for (const Line& line : lines) {
        SCOPED_TRACE(line.real.toStdString());
        PrivacyRedactedName* label = nullptr;
        for (PrivacyRedactedName* candidate : view->infoPane()->findChildren<PrivacyRedactedName*>()) {
            if (candidate->text() == line.masked)
                label = candidate;
        }
        ASSERT_NE(label, nullptr) << view->destinationTexts().join(u'|').toStdString();
        // Lines wrap where they must (dropping the space there): joined without spaces, they read
        // as one.
        const auto bare = [](QString text) { return text.remove(u' '); };
        const auto painted = [&] { return bare(test::paintedTexts(*label).join(QString())); };
        ASSERT_EQ(painted(), bare(line.masked));

        QTest::mouseMove(label, label->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return painted() == bare(line.real); }, 5000)) << painted().toStdString();
        EXPECT_EQ(label->accessibleName(), line.masked);

        QTest::mouseMove(view->closeButton(), view->closeButton()->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return painted() == bare(line.masked); }, 5000)) << painted().toStdString();
    }
}

TEST_F(ConsumerSheet, DestinationFollowsTheLedgerAndReconcilingReportsItsOutcome)
{
    const LocalFileEntry e = imageEntry(QStringLiteral("ep1.png"));
    LocalUploadRecord mine = recordFor(e);
    LocalUploadRecord elsewhere = mine;
    elsewhere.id = QStringLiteral("other-folder");
    elsewhere.folderId = QUuid::createUuid();
    elsewhere.contentHash = QStringLiteral("ffffffffffffffffffff");
    AppModel& signedOut = start({elsewhere, mine});
    {
        auto view = sheet(signedOut, e);
        EXPECT_EQ(view->destinationTexts(), QStringList({"hash=abcdef012345…", "传输 quic"}));
        EXPECT_EQ(view->centralLabel()->text(), "中央：待对账（content_hash 已有）");
        ASSERT_TRUE(view->reconcileButton()->isEnabled());
        QSignalSpy done(view.get(), &LocalMediaPreviewView::reconciled);
        view->reconcileButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, 10000));
        EXPECT_EQ(view->hintLabel()->text(), "对账：未登录");
        EXPECT_EQ(view->hintLabel()->palette().color(QPalette::WindowText).red() > 150, true) << "a problem is red";
    }
    app.endModel();

    // Signed in, with the asset known: a clean run is shown as a success, and the rows follow the
    // ledger the run updated.
    app.storeSignedInState();
    app.plane->addAsset(mine.contentHash,
                        QJsonObject{{"asset", QJsonObject{{"id", 7}, {"asset_no", "A-7"}, {"kind", 2}}},
                                    {"distribute", QJsonArray{QJsonObject{{"consumer_code", "douyin"}}}}});
    AppModel& model = start({elsewhere, mine});
    auto view = sheet(model, e);
    QSignalSpy done(view.get(), &LocalMediaPreviewView::reconciled);
    view->reconcileButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, 10000));
    EXPECT_EQ(view->hintLabel()->text(), "对账完成");
    const QColor hint = view->hintLabel()->palette().color(QPalette::WindowText);
    EXPECT_GT(hint.green(), hint.red()) << "success is not shown in the error colour";
    EXPECT_EQ(view->centralLabel()->text(), "中央 · A-7 · douyin");
    EXPECT_TRUE(view->destinationTexts().contains("asset A-7"));
}

TEST_F(ConsumerSheet, WithoutRecordTheHashedTaskDecides)
{
    const LocalFileEntry e = imageEntry(QStringLiteral("ep2.png"));
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = e.path;
    task.fileName = e.name;
    task.status = SyncTaskStatus::uploading;
    task.updatedAt = QDateTime::currentDateTimeUtc();
    AppModel& model = start({}, {task});
    auto view = sheet(model, e);
    EXPECT_EQ(view->destinationTexts(), QStringList{"尚未上传或无台账"});
    EXPECT_FALSE(view->reconcileButton()->isEnabled()) << "a task without hash cannot be reconciled";
    model.updateTask(task.id, [](SyncTask& t) { t.contentHash = QStringLiteral("00112233445566778899"); });
    EXPECT_EQ(view->destinationTexts(), QStringList{"hash=001122334455…"});
    EXPECT_TRUE(view->reconcileButton()->isEnabled());
}

// The desktop turns dark while the sheet is open: every label of the info pane, the tinted
// central-asset line, the fact names and the footnote among them, follows and stays readable.
TEST_F(ConsumerSheet, LabelsFollowThePaletteTurningDarkWhileOpen)
{
    const QPalette light = QApplication::palette();
    const LocalFileEntry e = imageEntry(QStringLiteral("ep3.png"));
    AppModel& model = start({recordFor(e)});
    auto view = sheet(model, e);
    ASSERT_TRUE(view->centralLabel()->isVisible());
    QApplication::setPalette(test::darkPalette());
    QCoreApplication::processEvents();
    const QColor background = view->infoPane()->palette().color(QPalette::Window);
    EXPECT_LT(background.lightness(), 100) << "the pane itself turned dark";
    int checked = 0;
    for (QLabel* label : view->infoPane()->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        ++checked;
        EXPECT_GE(UiTone::contrastRatio(label->palette().color(QPalette::WindowText), background),
                  UiTone::minimumContrast)
            << label->text().toStdString();
    }
    EXPECT_GE(checked, 6);
    QApplication::setPalette(light);
}

// The desktop turns dark while the sheet is open: the pane around the stage and the play
// button's material follow it (light on a light desktop, dark on a dark one, over a white cover
// and a black one alike), while the stage itself stays black with its line readable on it.
TEST_F(ConsumerSheet, TheStageFollowsThePaletteTurningDarkWhileOpen)
{
    struct PaletteRestore {
        QPalette saved = QApplication::palette();
        ~PaletteRestore() { QApplication::setPalette(saved); }
    } restore;
    QApplication::setPalette(QApplication::style()->standardPalette());
    AppModel& model = start();
    auto view = sheet(model, imageEntry(QStringLiteral("ep4.png")));
    QPushButton* play = view->playButton();
    if (play->size().isEmpty())
        play->resize(play->sizeHint());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark) {
            QApplication::setPalette(test::darkPalette());
            QCoreApplication::processEvents();
        }
        const QImage pane = view->stagePane()->grab().toImage();
        EXPECT_EQ(QColor(pane.pixel(2, 2)).lightness() < 128, dark);
        const QRect inside = view->stageBox()->geometry().adjusted(12, 12, -12, -12);
        EXPECT_EQ(QColor(pane.pixel(inside.center().x(), inside.top())), QColor(Qt::black));
        int lightest = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                lightest = std::max(lightest, qGray(pane.pixel(x, y)));
        EXPECT_GE(UiTone::contrastRatio(QColor(lightest, lightest, lightest), Qt::black), UiTone::minimumContrast)
            << "无法打开本地文件 on the black stage";
        for (const QColor& cover : {QColor(Qt::white), QColor(Qt::black)}) {
            QImage image(play->size(), QImage::Format_RGB32);
            image.fill(cover);
            play->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const QColor material(image.pixel(play->width() / 2, 4));
            EXPECT_EQ(material.lightness() < 128, dark)
                << material.name().toStdString() << " over " << cover.name().toStdString();
        }
    }
}

} // namespace
} // namespace quillmer
