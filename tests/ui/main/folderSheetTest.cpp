// The add and edit folder sheets offscreen over a signed-in model and the simulator's targets.
#include "folderSheetFixture.h"
#include "support/darkPalette.h"
#include "support/shownTexts.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/uiTone.h"
#include "ui/main/folderSheetStyle.h"

#include "ui/main/addSyncFolderSheet.h"
#include "ui/main/dramaSeriesBox.h"
#include "ui/main/editSyncFolderSheet.h"
#include "ui/main/syncTargetPickerList.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmer::test {
namespace {

// Shows the sheet and waits until its targets are loaded.
void showLoaded(FolderTargetSheet& sheet)
{
    sheet.show();
    // The targets arrive some time after show(), so a test that read them at once would find none.
    // A timeout here ends only this helper, not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isLoading(); }));
}

// Clicks the card at the given row. Rows count in the order the sheet shows its targets, which can
// differ from the order they were served in.
void clickCard(FolderTargetSheet& sheet, int row)
{
    SyncTargetPickerList& list = sheet.picker();
    // The click goes to the viewport, the child widget that receives the mouse in a Qt scroll
    // area, so the card's rectangle is taken in the viewport's coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.cardRect(row).center());
}

// Searches the whole widget tree below the sheet by object name. The result is dereferenced
// unchecked, so the name must belong to an existing QLabel.
QLabel& label(QWidget& sheet, const char* name)
{
    return *sheet.findChild<QLabel*>(QString::fromLatin1(name));
}

// A chooser double: answers with the next of its paths (none: the user cancelled) and keeps what
// it was asked.
struct ChooserDouble {
    // Used up from the front. A std::nullopt entry is a cancel, and so is every call after the
    // list has run out.
    QList<std::optional<QString>> answers;
    // One entry per call, written before the answer is given, so cancelled calls are in here too.
    QList<FolderChooserRequest> requests;

    // The returned function captures this, so the double must be alive whenever the sheet calls
    // it. The answer is handed over before the function returns, with no event loop in between.
    FolderChooser chooser()
    {
        return [this](QWidget*, const FolderChooserRequest& request, const FolderChosen& chosen) {
            requests.append(request);
            // The empty case is tested first because takeFirst() must not be called on an empty
            // list.
            chosen(answers.isEmpty() ? std::nullopt : answers.takeFirst());
        };
    }
};

TEST(AddSyncFolderSheet, PreselectsTheDefaultAndAddsTheChosenFolderBoundToThePick)
{
    FolderSheetFixture f;
    // No category: the notice further down words this target as 长视频（空）.
    SyncTargetInfo longVideo = makeTarget(12, QStringLiteral("华东一号"), QStringLiteral("incoming/long"),
                                          std::nullopt);
    SyncTargetInfo shortVideo = makeTarget(13, QStringLiteral("华东二号"), QStringLiteral("incoming/short"),
                                           QStringLiteral("duanshipin"));
    // The default is served second, so finding it in the first row proves that the sheet reorders
    // and doesn't merely keep the served order.
    shortVideo.is_default = true;
    // Differs from longVideo in its name alone. Three targets are served and two are expected, so
    // a different name doesn't make a different target.
    SyncTargetInfo copy = longVideo;
    copy.name = QStringLiteral("重复");
    f.serve({longVideo, shortVideo, copy});
    // A folder is already there: a failed add must never report it.
    AppModel& model = f.start({f.folderBoundTo(QStringLiteral("旧目录"), longVideo)});

    AddSyncFolderSheet sheet(model);
    ChooserDouble chooser;
    const QString picked = f.app.dir.filePath(QStringLiteral("新剧"));
    // The folder has to exist: the model looks at the path before it adds it, and
    // canonicalFilePath() below gives an empty string for a missing one.
    QDir().mkpath(picked);
    // One answer per click on the primary button: the first click is cancelled, the second gets
    // the folder.
    chooser.answers = {std::nullopt, picked};
    sheet.setFolderChooser(chooser.chooser());
    QSignalSpy added(&sheet, &AddSyncFolderSheet::added);
    showLoaded(sheet);

    // Ordered and de-duplicated, the default first and chosen.
    ASSERT_EQ(sheet.targets().size(), 2);
    EXPECT_EQ(sheet.targets()[0].collector_node_pk, 13);
    EXPECT_EQ(sheet.selectedKey(), shortVideo.id());
    EXPECT_TRUE(sheet.primaryButton().isEnabled());
    // The notice is put together from the selected target: name with its node number, incoming
    // path, then the category's label with the raw value in brackets. Node 13 gives 华东二号（node-13）.
    EXPECT_EQ(label(sheet, "footerNotice").text(),
              QStringLiteral("将同步到 华东二号（node-13） · incoming/short · 短视频（duanshipin）"));

    // Row 1 is longVideo although it was served first, since the default has taken row 0.
    clickCard(sheet, 1);
    EXPECT_EQ(sheet.selectedKey(), longVideo.id());
    sheet.seriesBox().toggle().click();
    ASSERT_TRUE(sheet.seriesBox().titleField().isVisible());
    // The spaces around the title are there to be trimmed: the folder added at the end must hold
    // 山海 without them.
    sheet.seriesBox().titleField().setText(QStringLiteral("  山海  "));
    // Kept in a variable because the chooser must be given the very text the footer shows. With
    // the series on, the notice gains the 短剧合集 part at its end.
    const QString message = QStringLiteral("将同步到 华东一号（node-12） · incoming/long · 长视频（空） · 短剧合集");
    EXPECT_EQ(label(sheet, "footerNotice").text(), message);

    // Cancelling the chooser keeps the sheet as it was; choosing again opens it afresh.
    sheet.primaryButton().click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.selectedKey(), longVideo.id());
    EXPECT_TRUE(added.isEmpty());
    sheet.primaryButton().click();

    // The cancelled call counts as well, so two requests are expected and index 1 is the one
    // answered with the path. The size is asserted first because the next lines index into the
    // list.
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(chooser.requests[1].prompt, QStringLiteral("添加"));
    EXPECT_EQ(chooser.requests[1].message, message);
    // The model looks at the path off the window's thread: until it answers the sheet stays,
    // with its button off, so the choice cannot be made twice.
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.primaryButton().isEnabled());
    // The sheet closes only after the model has answered, so the signal, the folder list and the
    // dialog's result can be read from here on.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isVisible(); }));
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(model.folders().size(), 2);
    // The new folder comes after 旧目录, which was there from the start, so last() is the added one
    // and not the old one.
    const SyncFolder& folder = model.folders().last();
    EXPECT_EQ(added[0][0].value<QUuid>(), folder.id);
    // Compared in canonical form, with symlinks resolved. Where the test directory lies behind a
    // symlink, the plain picked path would not match.
    EXPECT_EQ(folder.pathDisplay, QFileInfo(picked).canonicalFilePath());
    EXPECT_EQ(folder.targetNodePk, 12);
    EXPECT_EQ(folder.targetIncomingRelPath, QStringLiteral("incoming/long"));
    EXPECT_TRUE(folder.isDramaSeries);
    EXPECT_EQ(folder.dramaSeriesTitle, QStringLiteral("山海"));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(AddSyncFolderSheet, AFolderThatCannotBeReadIsNotReportedAsAdded)
{
    FolderSheetFixture f;
    f.serve({makeTarget(12, QStringLiteral("华东一号"), QStringLiteral("in"), std::nullopt)});
    AppModel& model = f.start({f.folderBoundTo(QStringLiteral("旧目录"), std::nullopt)});
    AddSyncFolderSheet sheet(model);
    ChooserDouble chooser;
    // This path is never created, unlike the folder in the test above, so the model has to refuse
    // it.
    chooser.answers = {f.app.dir.filePath(QStringLiteral("gone"))};
    sheet.setFolderChooser(chooser.chooser());
    QSignalSpy added(&sheet, &AddSyncFolderSheet::added);
    showLoaded(sheet);

    sheet.primaryButton().click();
    // The refusal arrives later, so the test waits for the error before it looks at the signal.
    // Checked right after the click, the spy would be empty even if the sheet did report a folder.
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(model.folders().size(), 1);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("无法访问所选文件夹"));
}

TEST(AddSyncFolderSheet, WithNothingToChooseTheButtonStaysDisabled)
{
    FolderSheetFixture f;
    SyncTargetInfo blocked = makeTarget(12, QStringLiteral("华东一号"), QStringLiteral("in"), std::nullopt);
    blocked.selectable = false;
    // Blocked and default at once: being the default must not get a target chosen when it isn't
    // selectable.
    blocked.is_default = true;
    SyncTargetInfo blocked2 = makeTarget(13, QStringLiteral("华东二号"), QStringLiteral("in"), std::nullopt);
    blocked2.selectable = false;

    {
        SCOPED_TRACE("every target explicitly not selectable");
        f.serve({blocked, blocked2});
        AppModel& model = f.start();
        AddSyncFolderSheet sheet(model);
        showLoaded(sheet);
        auto* body = sheet.findChild<QStackedWidget*>(QStringLiteral("sheetBody"));
        // Page 2 holds the cards and is shown even when none can be chosen. Page 1, expected in
        // the next block, is for an empty list.
        EXPECT_EQ(body->currentIndex(), 2);
        EXPECT_FALSE(sheet.selectedKey());
        EXPECT_FALSE(sheet.primaryButton().isEnabled());
        // Having nothing to choose is not a failure to load, so no error is shown in either block.
        EXPECT_FALSE(label(sheet, "footerError").isVisible());
        // Inert cards: a click chooses nothing.
        clickCard(sheet, 0);
        EXPECT_FALSE(sheet.selectedKey());
        EXPECT_FALSE(sheet.primaryButton().isEnabled());
    }
    {
        SCOPED_TRACE("no targets at all");
        // Replaces the targets served above. The first sheet is already gone here, because its
        // block ended before start() is called again on the same fixture.
        f.serve({});
        AppModel& model = f.start();
        AddSyncFolderSheet sheet(model);
        showLoaded(sheet);
        auto* body = sheet.findChild<QStackedWidget*>(QStringLiteral("sheetBody"));
        EXPECT_EQ(body->currentIndex(), 1);
        EXPECT_EQ(label(sheet, "emptyHeadline").text(), QStringLiteral("没有可选目标"));
        EXPECT_FALSE(label(sheet, "footerError").isVisible());
        EXPECT_FALSE(sheet.primaryButton().isEnabled());
    }
}

// The desktop turns dark while a sheet is open: every label shown (the intro, the notice, the
// series box's captions on the box's own fill, the folder block, the empty page's texts) and the
// empty page's symbol follow, readable on what they lie on.
TEST(FolderTargetSheet, LabelsFollowThePaletteTurningDarkWhileOpen)
{
    // The palette belongs to the whole application, so a change would leak into later tests. The
    // destructor puts it back even when a failed ASSERT leaves the test early. It must be declared
    // before the first setPalette(), since it saves the palette on construction.
    struct PaletteRestore {
        QPalette saved = QApplication::palette();
        ~PaletteRestore() { QApplication::setPalette(saved); }
    } restore;
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = darkPalette();
    FolderSheetFixture f;
    const SyncTargetInfo target = makeTarget(12, QStringLiteral("华东一号"), QStringLiteral("in"), std::nullopt);
    SyncFolder folder = f.folderBoundTo(QStringLiteral("剧集"), target);
    // Checks each visible label with text against the colour behind it. It measures against the
    // dark palette, so it may be called only after that palette is set.
    const auto checkLabels = [&](QWidget& sheet, int atLeast) {
        const QColor window = sheet.palette().color(QPalette::Window);
        // Lightness runs from 0 to 255. Without this check a sheet that ignored the change would
        // pass, its old dark text still being readable on its old light window.
        EXPECT_LT(window.lightness(), 100) << "the sheet itself turned dark";
        int checked = 0;
        for (QLabel* shown : sheet.findChildren<QLabel*>()) {
            // Labels on hidden pages or in hidden rows are skipped, as are those without text.
            // Their colours can't be seen.
            if (!shown->isVisibleTo(&sheet) || shown->text().isEmpty())
                continue;
            ++checked;
            // Only a label whose direct parent is the series box is measured against the box's
            // fill; one nested deeper would be measured against the window.
            const bool inBox = qobject_cast<DramaSeriesBox*>(shown->parentWidget());
            const QColor background = inBox ? FolderSheetStyle::controlBackground(dark) : window;
            EXPECT_GE(UiTone::contrastRatio(shown->palette().color(QPalette::WindowText), background),
                      UiTone::minimumContrast)
                << shown->text().toStdString();
        }
        // The privacy labels (the edit sheet's folder name and path) draw in their own tone.
        for (ElidedLabel* shown : sheet.findChildren<ElidedLabel*>()) {
            // Uses the full text because what such a label draws may be shortened to fit its
            // width.
            if (!shown->isVisibleTo(&sheet) || shown->fullText().isEmpty())
                continue;
            ++checked;
            // A label may carry a tone of its own; without one it draws in the palette's text
            // colour.
            const QColor tone = shown->color().value_or(shown->palette().color(QPalette::WindowText));
            EXPECT_GE(UiTone::contrastRatio(tone, window), UiTone::minimumContrast) << shown->fullText().toStdString();
        }
        // Guards against an empty pass: if the labels were hidden or not found, the loops above
        // would check nothing and report no failure.
        EXPECT_GE(checked, atLeast);
    };
    {
        SCOPED_TRACE("add sheet with a target");
        QApplication::setPalette(light);
        f.serve({target});
        AppModel& model = f.start({folder});
        AddSyncFolderSheet sheet(model);
        showLoaded(sheet);
        sheet.seriesBox().setDramaSeries(true);
        ASSERT_TRUE(label(sheet, "footerNotice").isVisible());
        QApplication::setPalette(dark);
        // Lets posted change events and the restyling they cause finish before the colours are
        // read.
        QCoreApplication::processEvents();
        checkLabels(sheet, 5);
    }
    {
        SCOPED_TRACE("edit sheet");
        QApplication::setPalette(light);
        AppModel& model = f.start({folder});
        EditSyncFolderSheet sheet(model, folder.id);
        showLoaded(sheet);
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        checkLabels(sheet, 4);
    }
    {
        SCOPED_TRACE("add sheet without targets");
        QApplication::setPalette(light);
        f.serve({});
        AppModel& model = f.start();
        AddSyncFolderSheet sheet(model);
        showLoaded(sheet);
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        checkLabels(sheet, 3);
        QWidget* symbol = sheet.findChild<QWidget*>(QStringLiteral("emptySymbol"));
        ASSERT_NE(symbol, nullptr);
        // The symbol isn't a text label with a palette colour to ask for, so it is rendered and
        // its pixels are read.
        const QImage drawn = symbol->grab().toImage();
        // The maximum is used because the symbol covers only part of its area, and an average
        // would mostly measure the background. The window was found to be below 100, so a value
        // above 128 has to come from the symbol.
        int lightest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                lightest = std::max(lightest, QColor(drawn.pixel(x, y)).lightness());
        EXPECT_GT(lightest, 128) << "the symbol is drawn in the dark palette's light grey";
    }
}

TEST(SyncTargetPickerList, ArrowKeysChooseTheNextCardAndSkipInertOnes)
{
    SyncTargetPickerList list;
    SyncTargetInfo a = makeTarget(1, QStringLiteral("甲"), QStringLiteral("a"), std::nullopt);
    SyncTargetInfo inert = makeTarget(2, QStringLiteral("乙"), QStringLiteral("b"), std::nullopt);
    // The inert card sits between the two others, so Down from row 0 has to land on row 2, and Up
    // from there on row 0.
    inert.selectable = false;
    SyncTargetInfo c = makeTarget(3, QStringLiteral("丙"), QStringLiteral("c"), std::nullopt);
    // The width of 560 is the one passed to heightForWidth() at the end, so that height and the
    // card rectangles come from the same layout.
    list.resize(560, 800);
    list.setTargets({a, inert, c});
    list.setSelectedKey(a.id());
    list.show();
    // Created after the first selection is set, so it counts only what the keys cause.
    QSignalSpy picked(&list, &SyncTargetPickerList::picked);
    list.setFocus();
    // Keys go to the list itself, which holds the focus, whereas mouse clicks go to its viewport.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedKey(), c.id());
    // One signal for the step over two rows: the skipped card isn't reported on the way.
    ASSERT_EQ(picked.size(), 1);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.selectedKey(), a.id());
    // As tall as its cards, so the scroll area around it does the scrolling.
    EXPECT_EQ(list.heightForWidth(560), list.cardRect(2).bottom() + 1);
}

// ---- Edit sheet

TEST(EditSyncFolderSheet, PreselectsTheBoundTargetAndSavesTrimmedSeriesWithoutSendingAgain)
{
    FolderSheetFixture f;
    // Same node and same category as the bound target; only the path differs. It is served first,
    // so a match by node alone would be likely to stop here and fail the test.
    const SyncTargetInfo other = makeTarget(7, QStringLiteral("七号"), QStringLiteral("b"),
                                            QStringLiteral("duanshipin"));
    const SyncTargetInfo bound = makeTarget(7, QStringLiteral("七号"), QStringLiteral("a"),
                                            QStringLiteral("  duanshipin "));
    f.serve({other, bound});
    SyncFolder folder = f.folderBoundTo(QStringLiteral("剧集"), bound);
    // Stored without the spaces that the served category carries. The bound target must still be
    // recognised, so the spaces can't count in the comparison.
    folder.targetCategory = QStringLiteral("duanshipin");
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("  长安  ");
    // A finished task and its upload record are what a renewed send would change, so both are
    // checked after saving.
    const SyncTask done = f.finishedTask(folder, QStringLiteral("1.mp4"));
    AppModel& model = f.start({folder}, {done}, {f.recordOf(done)});

    EditSyncFolderSheet sheet(model, folder.id);
    showLoaded(sheet);
    EXPECT_EQ(sheet.selectedKey(), bound.id());
    EXPECT_TRUE(sheet.seriesBox().isDramaSeries());
    // The field shows the title as stored, spaces included. Trimming happens on saving, where it
    // becomes 长安.
    EXPECT_EQ(sheet.seriesBox().title(), QStringLiteral("  长安  "));
    EXPECT_EQ(sheet.findChild<PrivacyRedactedName*>(QStringLiteral("folderName"))->text(), QStringLiteral("剧集"));
    EXPECT_FALSE(label(sheet, "footerNotice").isVisible());
    EXPECT_TRUE(sheet.primaryButton().isEnabled());

    // No wait is needed after this click: unlike adding, which has a path to examine, saving has
    // changed the model by the time click() returns.
    sheet.primaryButton().click();
    const SyncFolder& saved = model.folders().first();
    EXPECT_EQ(saved.dramaSeriesTitle, QStringLiteral("长安"));
    EXPECT_EQ(saved.targetIncomingRelPath, QStringLiteral("a"));
    EXPECT_EQ(model.task(done.id)->status, SyncTaskStatus::success);
    EXPECT_EQ(model.uploadRecords().size(), 1);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(EditSyncFolderSheet, ATargetChosenForLackOfAMatchDoesNotSendTheFolderAgain)
{
    struct Case {
        const char* what;
        // Also decides the expected selection below: with a value the target on the same node,
        // without one the default.
        std::optional<SyncTargetInfo> stored; // none: the folder is bound to nothing
    };
    const SyncTargetInfo onNode = makeTarget(7, QStringLiteral("七号"), QStringLiteral("b"), std::nullopt);
    SyncTargetInfo otherNode = makeTarget(8, QStringLiteral("八号"), QStringLiteral("a"), std::nullopt);
    // The default lies on the other node, so the first case also shows that a matching node goes
    // before the default.
    otherNode.is_default = true;
    const Case cases[] = {
        {"the node alone matches", makeTarget(7, QStringLiteral("七号"), QStringLiteral("a"), std::nullopt)},
        {"no stored node: the default", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FolderSheetFixture f;
        f.serve({onNode, otherNode});
        const SyncFolder folder = f.folderBoundTo(QStringLiteral("剧集"), c.stored);
        const SyncTask done = f.finishedTask(folder, QStringLiteral("1.mp4"));
        AppModel& model = f.start({folder}, {done}, {f.recordOf(done)});

        EditSyncFolderSheet sheet(model, folder.id);
        showLoaded(sheet);
        EXPECT_EQ(sheet.selectedKey(), c.stored ? onNode.id() : otherNode.id());
        // The preselected target differs from the stored one, but the user didn't pick it. With
        // 7/a stored and 7/b preselected, saving must leave 7/a in place.
        EXPECT_FALSE(sheet.savingRebinds());
        EXPECT_FALSE(label(sheet, "footerNotice").isVisible());

        // Only the series changes.
        sheet.seriesBox().toggle().click();
        sheet.primaryButton().click();
        const SyncFolder& saved = model.folders().first();
        EXPECT_TRUE(saved.isDramaSeries);
        // The series was switched on with no title typed, and that is saved as no title at all,
        // not as an empty string.
        EXPECT_FALSE(saved.dramaSeriesTitle);
        // Compared with the folder as it was stored, not with the selected card: 7/a in the first
        // case, nothing in the second.
        EXPECT_EQ(saved.targetNodePk, folder.targetNodePk);
        EXPECT_EQ(saved.targetIncomingRelPath, folder.targetIncomingRelPath);
        EXPECT_EQ(model.task(done.id)->status, SyncTaskStatus::success);
        EXPECT_EQ(model.uploadRecords().size(), 1);
    }
}

TEST(EditSyncFolderSheet, PickingAnotherTargetSaysSoAndThenSendsTheFolderAgain)
{
    FolderSheetFixture f;
    const SyncTargetInfo bound = makeTarget(7, QStringLiteral("七号"), QStringLiteral("a"), std::nullopt);
    const SyncTargetInfo other = makeTarget(8, QStringLiteral("八号"), QStringLiteral("b"), std::nullopt);
    f.serve({bound, other});
    SyncFolder folder = f.folderBoundTo(QStringLiteral("剧集"), bound);
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("长安");
    const SyncTask done = f.finishedTask(folder, QStringLiteral("1.mp4"));
    AppModel& model = f.start({folder}, {done}, {f.recordOf(done)});

    EditSyncFolderSheet sheet(model, folder.id);
    showLoaded(sheet);
    clickCard(sheet, 1);
    EXPECT_TRUE(sheet.savingRebinds());
    EXPECT_TRUE(label(sheet, "footerNotice").isVisible());
    // The notice must name the consequence, that files are queued again, and not just the new
    // target.
    EXPECT_TRUE(label(sheet, "footerNotice").text().contains(QStringLiteral("重新排队")));
    // Back to the bound target: nothing to warn of.
    clickCard(sheet, 0);
    EXPECT_FALSE(label(sheet, "footerNotice").isVisible());
    // Picks the other target once more, since the click before it went back to the bound one and
    // saving would then rebind nothing.
    clickCard(sheet, 1);

    // Switching the series off drops the title, whatever the field holds.
    sheet.seriesBox().toggle().click();
    sheet.primaryButton().click();
    const SyncFolder& saved = model.folders().first();
    EXPECT_EQ(saved.targetNodePk, 8);
    EXPECT_EQ(saved.targetIncomingRelPath, QStringLiteral("b"));
    EXPECT_FALSE(saved.isDramaSeries);
    EXPECT_FALSE(saved.dramaSeriesTitle);
    // The counterpart of the tests above: a real change of target puts the finished task back to
    // waiting and drops its upload record.
    EXPECT_EQ(model.task(done.id)->status, SyncTaskStatus::waiting);
    EXPECT_TRUE(model.uploadRecords().isEmpty());
}

TEST(EditSyncFolderSheet, AFolderRemovedWhileOpenCanNoLongerBeSaved)
{
    FolderSheetFixture f;
    const SyncTargetInfo bound = makeTarget(7, QStringLiteral("七号"), QStringLiteral("a"), std::nullopt);
    f.serve({bound});
    const SyncFolder folder = f.folderBoundTo(QStringLiteral("剧集"), bound);
    AppModel& model = f.start({folder});
    EditSyncFolderSheet sheet(model, folder.id);
    showLoaded(sheet);
    auto* block = sheet.findChild<QWidget*>(QStringLiteral("folderBlock"));
    EXPECT_TRUE(block->isVisible());
    EXPECT_TRUE(sheet.primaryButton().isEnabled());

    // The sheet stays open and follows the model at once; the checks below run without waiting for
    // events.
    model.removeFolder(folder);
    EXPECT_FALSE(block->isVisible());
    EXPECT_FALSE(sheet.primaryButton().isEnabled());
    // Losing the folder disables saving but leaves the selected card alone.
    EXPECT_EQ(sheet.selectedKey(), bound.id());

    // A sheet opened for a folder that is gone: the default choice, nothing to save.
    EditSyncFolderSheet late(model, folder.id);
    showLoaded(late);
    // The single served target is chosen here although the test doesn't mark it as the default.
    EXPECT_EQ(late.selectedKey(), bound.id());
    EXPECT_FALSE(late.seriesBox().isDramaSeries());
    EXPECT_FALSE(late.primaryButton().isEnabled());
}

// The folder's name and path, and the series' title, are the user's: privacy mode masks them
// until the pointer rests on them (their tooltips are the real ones), also when it is switched
// on while the sheet is open.
TEST(EditSyncFolderSheet, PrivacyModeMasksTheFoldersNameAndPath)
{
    FolderSheetFixture f;
    const SyncTargetInfo bound = makeTarget(7, QStringLiteral("七号"), QStringLiteral("a"), std::nullopt);
    f.serve({bound});
    SyncFolder folder = f.folderBoundTo(QStringLiteral("机密剧场"), bound);
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("机密合集");
    AppModel& model = f.start({folder});
    EditSyncFolderSheet sheet(model, folder.id);
    showLoaded(sheet);
    const QStringList secret{QStringLiteral("机密剧场"), QStringLiteral("机密合集")};
    // Both texts must be found while privacy mode is off. Otherwise the search for them after
    // switching it on would come up empty for the wrong reason.
    for (const QString& name : secret)
        EXPECT_FALSE(textsHolding(sheet, {name}).isEmpty()) << name.toStdString();

    // The setting is stored first and announced second, so that whoever rereads it on the
    // announcement finds the new value.
    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    // Joined into one string so that a failure prints the texts that still show a secret.
    EXPECT_EQ(textsHolding(sheet, secret).join(u'|'), QString());
    // Eight bullets stand for a name of four characters, so the mask doesn't give away the length.
    EXPECT_EQ(sheet.findChild<PrivacyRedactedName*>(QStringLiteral("folderName"))->text(), QString(8, QChar(0x2022)));
    for (const QString& name : secret)
        EXPECT_FALSE(toolTipsHolding(sheet, name).isEmpty()) << name.toStdString();
    // The title shows while the field has the keyboard, and is what is saved.
    QLineEdit& title = sheet.seriesBox().titleField();
    title.setFocus();
    // Qt delivers focus events only to an active window, which an offscreen test can't count on,
    // so the event is sent by hand after setFocus().
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&title, &focusIn);
    EXPECT_EQ(title.displayText(), QStringLiteral("机密合集"));
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&title, &focusOut);
    // displayText() is what the field shows, while title() on the next line returns the real
    // value, so masking never reaches what gets saved.
    EXPECT_NE(title.displayText(), QStringLiteral("机密合集"));
    EXPECT_EQ(sheet.seriesBox().title(), QStringLiteral("机密合集"));

    // Switching the mode off must bring the name back in the same open sheet.
    ShellSettings::setPrivacyMode(model.defaults(), false);
    model.announceSettingsChanged();
    EXPECT_EQ(sheet.findChild<PrivacyRedactedName*>(QStringLiteral("folderName"))->text(), secret[0]);
}

} // namespace
} // namespace quillmer::test
