// Renders the add and edit folder sheets as a user sees them (light and dark, the empty state,
// a rebind warning) to PNG files for review: into $QUILLMER_SCREENS_DIR when set, else into a
// scratch folder.
#include "folderSheetFixture.h"

#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/screensDir.h"
#include "ui/kit/shellSettings.h"
#include "ui/main/addSyncFolderSheet.h"
#include "ui/main/dramaSeriesBox.h"
#include "ui/main/editSyncFolderSheet.h"
#include "ui/main/syncTargetPickerList.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// The targets of a busy account: a default, an offline node with an inbox hint, one the
// administrator blocked, long names and paths.
QList<SyncTargetInfo> manyTargets()
{
    // makeTarget returns an online target with its inbox enabled, so the lines after each call set
    // only what differs from that.
    SyncTargetInfo east = makeTarget(12, QStringLiteral("华东一号"), QStringLiteral("incoming/long"), std::nullopt);
    east.is_default = true;
    east.host = QStringLiteral("10.8.0.12");
    east.client_kind = QStringLiteral("inbox");
    east.client_version = QStringLiteral("1.4.2");
    east.last_heartbeat_at = QStringLiteral("2026-12-12T18:20:05Z");
    east.disk_hint = QStringLiteral("剩余 3.4T / 共 8T");
    SyncTargetInfo shorts = makeTarget(13, QStringLiteral("华东二号 短视频专用存储节点（上海青浦机房 B 区 3 号机柜）"),
                                       QStringLiteral("incoming/short/2026/episodes-for-review"),
                                       QStringLiteral("duanshipin"));
    shorts.online = false;
    shorts.inbox_enabled = false;
    shorts.inbox_installed = true;
    shorts.inbox_hint = QStringLiteral(
        "inbox 已安装但未启用：请在节点上执行 quillmer-inbox enable 后到 admin 里点「刷新」，"
        "再回到本机点「刷新配置」。");
    shorts.ql_incoming_path = QStringLiteral("/mnt/qingpu-b3/scan/incoming/short/2026/episodes-for-review");
    SyncTargetInfo blocked = makeTarget(21, QStringLiteral("华南备份"), QStringLiteral("incoming/drama"),
                                        QStringLiteral("duanju"));
    blocked.selectable = false;
    blocked.status = false;
    blocked.online = false;
    // The order matters to the test: the offline node 13 comes first, where the test takes it as
    // the folder's present target, and the default node 12 comes last.
    return {shorts, blocked, east};
}

class FolderSheetScreens : public ::testing::Test {
protected:
    // The palette belongs to the whole application. Resetting it here also covers a test that an
    // ASSERT ended halfway through a dark pass, which would otherwise leave later tests dark.
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void save(QWidget& sheet, const QString& name)
    {
        // Runs the event loop for a moment, so that pending layout and paint work is done before
        // the sheet is grabbed.
        QTest::qWait(50);
        const QImage image = sheet.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(out.png(name)));
    }

    static void showLoaded(FolderTargetSheet& sheet)
    {
        sheet.show();
        // The targets arrive after the sheet is shown, so a picture taken without this wait could
        // show the loading state.
        ASSERT_TRUE(waitUntil([&] { return !sheet.isLoading(); }));
    }

    static void scrollToEnd(FolderTargetSheet& sheet)
    {
        auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("targetScroll"));
        // The scroll bar's range follows the layout. Reading maximum() straight after the content
        // grew, as when the series box is opened, could still give the old end.
        QTest::qWait(20);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }

    const ScreensDir out;
};

// Goes through three stages. The first saves each sheet in light and dark, the second measures the
// labels at every font scale in both tones, and the third starts a new model without targets for
// the empty state. The first two share one model and one stored folder, so a setting changed for
// one picture has to be put back before the next.
TEST_F(FolderSheetScreens, RenderAddAndEditSheets)
{
    FolderSheetFixture f;
    f.serve(manyTargets());
    // Bound to node 13, the first of manyTargets(), so that choosing node 12 later is a rebind.
    // The slashes in the name make a deep, long path for the sheet to fit in.
    SyncFolder folder = f.folderBoundTo(
        QStringLiteral("节目素材/2026 年度/古装系列/第一季 山海经 导演剪辑版 含花絮与幕后访谈（最终交付）"),
        manyTargets()[0]);
    // Set after folderBoundTo has derived the path from the longer name: the path keeps all its
    // levels, while the name becomes just the last one.
    folder.name = QStringLiteral("第一季 山海经 导演剪辑版 含花絮与幕后访谈（最终交付）");
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("山海经");
    AppModel& model = f.start({folder});

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            AddSyncFolderSheet sheet(model);
            showLoaded(sheet);
            save(sheet, QStringLiteral("add-folder-") + tone);
            sheet.seriesBox().toggle().click();
            sheet.seriesBox().titleField().setText(QStringLiteral("山海经 第二季"));
            scrollToEnd(sheet);
            save(sheet, QStringLiteral("add-folder-series-") + tone);
        }
        {
            EditSyncFolderSheet sheet(model, folder.id);
            showLoaded(sheet);
            save(sheet, QStringLiteral("edit-folder-") + tone);
            // The user picks the default target: the sheet warns before saving.
            SyncTargetPickerList& list = sheet.picker();
            // Relies on the picker showing the default target as its first card, although
            // manyTargets() returns it last. The click goes to the viewport, the part of a
            // scrolling widget that receives mouse events.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.cardRect(0).center());
            save(sheet, QStringLiteral("edit-folder-rebind-") + tone);
        }
        {
            // Privacy mode: the folder's name, its path and the series' title masked.
            ShellSettings::setPrivacyMode(model.defaults(), true);
            model.announceSettingsChanged();
            EditSyncFolderSheet sheet(model, folder.id);
            showLoaded(sheet);
            save(sheet, QStringLiteral("edit-folder-privacy-") + tone);
            // The model is shared by both tones, so privacy mode left on after the light pass
            // would mask the dark pictures of the ordinary edit sheet as well.
            ShellSettings::setPrivacyMode(model.defaults(), false);
            model.announceSettingsChanged();
        }
    }
    QApplication::setPalette(QApplication::style()->standardPalette());

    // Three desktop font sizes, light and dark: every text keeps its whole height and no two
    // overlap (the usual size's renders are the ones above).
    for (const FontScale& scale : fontScales) {
        // Lives through both tones, so the sheets below are built, laid out and measured while
        // this scale is in force.
        const LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
            const auto check = [&](FolderTargetSheet& sheet, const QString& view) {
                const QString name = fontScaleShot(view, scale, dark);
                // At factor 1.0 no picture is saved, but the labels are still checked. The other
                // branch waits the same 50 ms as save(), so the layout has settled either way.
                if (scale.factor != 1.0 && keepsFontScaleShot(scale, dark))
                    save(sheet, name);
                else
                    QTest::qWait(50);
                // Comparing with an empty list, rather than testing for emptiness, makes a failure
                // print the faults found.
                EXPECT_EQ(labelFaults(sheet), QStringList()) << name.toStdString();
            };
            {
                AddSyncFolderSheet sheet(model);
                showLoaded(sheet);
                check(sheet, QStringLiteral("add-folder"));
                scrollToEnd(sheet);
                QTest::qWait(20);
                // A second check with the end of the sheet in view, this time without a picture.
                EXPECT_EQ(labelFaults(sheet), QStringList()) << "scrolled to the end";
            }
            {
                EditSyncFolderSheet sheet(model, folder.id);
                showLoaded(sheet);
                check(sheet, QStringLiteral("edit-folder"));
            }
        }
    }
    // The last pass was dark; the empty state below is saved as a light picture.
    QApplication::setPalette(QApplication::style()->standardPalette());

    f.serve({});
    // Called without arguments, start() saves three empty lists before it makes the second model.
    // The sheets on the first model were destroyed at the end of their blocks, and that model is
    // not used again.
    AppModel& empty = f.start();
    AddSyncFolderSheet sheet(empty);
    showLoaded(sheet);
    save(sheet, QStringLiteral("add-folder-empty-light"));
}

} // namespace
} // namespace quillmer::test
