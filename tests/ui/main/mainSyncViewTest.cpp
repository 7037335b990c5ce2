// The signed-in main window over a real model and the simulator: the appear handler, the folder
// access check, the sidebar rows for each folder health, removing folders, the workspace header
// in both modes and the sheets that hooks supply.
#include "ui/main/mainSyncView.h"
#include "app/appFixture.h"
#include "model/localStore.h"
#include "support/awaitTask.h"
#include "support/shownTexts.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/shellSettings.h"
#include "ui/main/accountPanel.h"
#include "ui/main/folderIconCache.h"
#include "ui/main/folderListModel.h"
#include "ui/main/folderRowDelegate.h"
#include "ui/main/folderSidebar.h"
#include "ui/main/uploadTargetBar.h"
#include "ui/main/workspaceHeader.h"
#include "ui/tasks/taskListModel.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::waitUntil;

// The task exists only in memory until a test hands it to fixture.storeTasks, so a field can still
// be changed between the two, as the cover fields are in the row test. Each call draws a new id,
// so tests keep the returned task whenever they need to name it later.
SyncTask task(const QUuid& folder, SyncTaskStatus status, const QString& name)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = folder;
    t.fileName = name;
    t.localPath = QStringLiteral("/media/") + name;
    t.status = status;
    t.sizeBytes = 100;
    // Two minutes back is what the row test reads again as "2 分钟前".
    t.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
    return t;
}

class MainSyncViewTest : public ::testing::Test {
protected:
    // The signed-in state has to be stored before any model is made, since the model restores its
    // session from it.
    MainSyncViewTest() { fixture.storeSignedInState(); }

    // Stores a folder and optionally edits the stored record. The returned copy is taken before
    // the change, so fields set by the callback are missing in it; tests use just its id, name and
    // path. Tests call this before the model is made, so that the model starts with these folders.
    SyncFolder storeFolder(const QString& name, const std::function<void(SyncFolder&)>& change = {})
    {
        SyncFolder folder = fixture.storeFolder(name);
        if (change) {
            // The list is loaded, changed and saved as a whole: only the record with the new id is
            // touched, and folders stored by earlier calls keep their content and order.
            LocalStore store(fixture.defaults());
            QList<SyncFolder> folders = store.loadFolders();
            for (SyncFolder& f : folders) {
                if (f.id == folder.id)
                    change(f);
            }
            store.saveFolders(folders);
        }
        return folder;
    }
    // Every call makes another model and another view. A test that calls it twice resets the view
    // first, so that the old view is gone before the next model is made.
    MainSyncView& show(MainSyncView::Hooks hooks = {})
    {
        AppModel& model = fixture.makeModel();
        view = std::make_unique<MainSyncView>(model, std::move(hooks));
        view->resize(1100, 700);
        view->show();
        // Delivers the events already queued by showing the window. It does not wait for work on
        // other threads or for the server; tests use waitUntil for those.
        QCoreApplication::processEvents();
        return *view;
    }
    // Asks the delegate for a row's texts without painting, so it also works on a view that was
    // never shown. The order is name, state, target, counts with age, path: index 3 of the busy
    // folder gives "1/4 · 上传 1 · …".
    QStringList rowLines(int row)
    {
        FolderSidebar& sidebar = view->sidebar();
        return sidebar.rowDelegate().lines(sidebar.listModel().index(row));
    }
    // The count runs over the server's whole request list, so a test must compare it with an
    // earlier reading instead of expecting a fixed number. Each matching path adds 1, each other
    // path 0.
    int profileRequests() const
    {
        int n = 0;
        for (const peer::PeerRequest& r : fixture.server.requests())
            n += r.path == "/v1/mac-sync/sync-profile";
        return n;
    }

    test::AppFixture fixture;
    // Declared after the fixture and therefore destroyed before it: the view refers to the
    // fixture's model and must not outlive it.
    std::unique_ptr<MainSyncView> view;
};

TEST_F(MainSyncViewTest, WithoutFoldersTheEmptyStateAddsTheFirst)
{
    show();
    EXPECT_FALSE(view->selectedFolderId());
    EXPECT_FALSE(view->sidebar().listView().isVisible());
    // No add sheet: the empty state cannot add and the toolbar button is gone.
    EXPECT_FALSE(view->sidebar().emptyStateButton().isEnabled());
    EXPECT_FALSE(view->sidebar().addButton().isVisible());
    EXPECT_EQ(view->header().folderCaption().text(), QStringLiteral("未选文件夹"));
    EXPECT_EQ(view->targetBar().targetText(),
              QStringLiteral("默认目标 node-east-1 · incoming/long · 长视频（空）（添加文件夹时再选）"));
    // Goes before the second show(), which makes a new model.
    view.reset();

    // With one: the sheet opens, and the folder it reports is selected.
    const QString dir = fixture.dir.filePath(QStringLiteral("新目录"));
    QDir().mkpath(dir);
    MainSyncView::Hooks hooks;
    // The hook builds the sheet's content under the given parent. It reports through two
    // callbacks: one names the added folder, which the view then selects, the other closes the
    // sheet.
    hooks.addFolderSheet = [&](QWidget* parent, std::function<void(const QUuid&)> added,
                               MainSyncView::CloseSheet close) {
        auto* button = new QPushButton(QStringLiteral("添加"), parent);
        // The path and both callbacks are captured by value because the click comes after the hook
        // has returned, when references to its parameters would dangle.
        QObject::connect(button, &QPushButton::clicked, [this, dir, added, close] {
            // Waits inside the click handler for the model to finish adding, then reports the id
            // before closing. When mouseClick returns, folder, selection and closed sheet can
            // therefore be checked without a further wait.
            added(*test::await(fixture.model().addFolder(dir, std::nullopt, false, std::nullopt)));
            close();
        });
        return button;
    };
    show(std::move(hooks));
    ASSERT_TRUE(view->sidebar().emptyStateButton().isVisible());
    QTest::mouseClick(&view->sidebar().emptyStateButton(), Qt::LeftButton);
    ASSERT_EQ(view->openSheet(), MainSyncView::Sheet::addFolder);
    // The first push button found in the sheet is the hook's own, since the hook's content is that
    // single button.
    QTest::mouseClick(view->sheet()->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_EQ(view->openSheet(), MainSyncView::Sheet::none);
    ASSERT_EQ(fixture.model().folders().size(), 1);
    EXPECT_EQ(view->selectedFolderId(), fixture.model().folders().first().id);
    EXPECT_TRUE(view->sidebar().listView().isVisible());
    EXPECT_EQ(view->header().folderCaption().text(), QStringLiteral("新目录"));
}

TEST_F(MainSyncViewTest, AppearingSelectsTheFirstFolderRefreshesAndChecksAccess)
{
    // The exact text matters, because it decides which errors the access check may clear. The
    // first folder carries it although its directory exists, and loses it; the second carries a
    // scan error, which stays; the third starts without an error and without a directory, and gets
    // it.
    const QString unreachable = QStringLiteral("无法访问文件夹（书签失效且路径不可达，请重新添加）");
    const SyncFolder back = storeFolder(QStringLiteral("回来了"), [&](SyncFolder& f) { f.lastError = unreachable; });
    const SyncFolder scanError = storeFolder(QStringLiteral("扫描出错"),
                                             [](SyncFolder& f) { f.lastError = QStringLiteral("扫描失败：权限不足"); });
    const SyncFolder gone = storeFolder(QStringLiteral("不见了"));
    QDir(gone.pathDisplay).removeRecursively();

    // The restored session's own refresh first, then the one the view asks for when it appears.
    AppModel& model = fixture.makeModel();
    ASSERT_TRUE(waitUntil([&] { return model.lastProfileSyncedAt().has_value(); }));
    const int before = profileRequests();
    // Built by hand instead of with show(), which would make the model and the view in one go and
    // leave no moment to count the session's own request.
    view = std::make_unique<MainSyncView>(model);
    view->show();
    EXPECT_EQ(view->selectedFolderId(), back.id);
    EXPECT_TRUE(model.isPeriodicProfileRefreshRunning());
    ASSERT_TRUE(waitUntil([&] { return profileRequests() > before; }));
    // Leaves time for a surplus request to arrive; without the pause the equality below could pass
    // before a second one is seen.
    QTest::qWait(100);
    EXPECT_EQ(profileRequests(), before + 1);

    // The paths are checked off the GUI thread; the answers arrive as events.
    const auto errorOf = [&](const QUuid& id) {
        for (const SyncFolder& f : model.folders()) {
            if (f.id == id)
                return f.lastError;
        }
        // No error and an unknown id give the same empty answer, so a folder that had vanished
        // would pass as healthy. The size check on the stored list below rules that out.
        return std::optional<QString>();
    };
    // Both outcomes are awaited together, since the answers for the two folders may come at
    // different times.
    ASSERT_TRUE(waitUntil([&] { return errorOf(gone.id) == unreachable && !errorOf(back.id); }));

    // Saved at once: a fresh store reads the new errors.
    const QList<SyncFolder> stored = LocalStore(fixture.defaults()).loadFolders();
    // The store keeps the order of storing, so indices 0, 1 and 2 are the returned, the scan-error
    // and the missing folder.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].lastError, std::nullopt);
    EXPECT_EQ(stored[1].lastError, QStringLiteral("扫描失败：权限不足"));
    EXPECT_EQ(stored[2].lastError, unreachable);
    EXPECT_EQ(rowLines(2)[1], QStringLiteral("无法访问"));
    EXPECT_EQ(scanError.name, rowLines(1)[0]);

    // Appearing again with a selection keeps it.
    view->selectFolder(gone.id);
    // Hiding and showing runs the appear handler a second time. The last folder is selected here
    // because a handler that picked the first again would go unnoticed with the first one
    // selected.
    view->hide();
    view->show();
    EXPECT_EQ(view->selectedFolderId(), gone.id);
}

TEST_F(MainSyncViewTest, RowsSayHowEachFolderStands)
{
    // With a target name set, the row shows that name. The empty category is still spelled out, as
    // "长视频（空）".
    const SyncFolder busy = storeFolder(QStringLiteral("进行中"), [](SyncFolder& f) {
        f.targetName = QStringLiteral("华东一号");
        f.targetIncomingRelPath = QStringLiteral("incoming/long");
        f.targetCategory = QString();
    });
    // Has a node id but no name or path: the row falls back to the id and leaves the path out. The
    // category gives "短剧（duanju）" and the series flag adds the second "短剧".
    const SyncFolder done = storeFolder(QStringLiteral("已完成"), [](SyncFolder& f) {
        f.targetNodeId = QStringLiteral("node-east-2");
        f.targetCategory = QStringLiteral("duanju");
        f.isDramaSeries = true;
    });
    const SyncFolder idle = storeFolder(QStringLiteral("空目录"));
    SyncTask failing = task(busy.id, SyncTaskStatus::failed, QStringLiteral("b.mp4"));
    // The only waiting task of this folder. Its pending cover is counted as queued too, which
    // makes "排队 2", while the total stays at four tasks.
    SyncTask withCover = task(busy.id, SyncTaskStatus::waiting, QStringLiteral("c.mp4"));
    withCover.coverLocalPath = QStringLiteral("/media/c.jpg");
    withCover.coverStatus = CoverAssetStatus::pending;
    fixture.storeTasks({task(busy.id, SyncTaskStatus::uploading, QStringLiteral("a.mp4")), failing, withCover,
                        task(busy.id, SyncTaskStatus::success, QStringLiteral("d.mp4")),
                        task(done.id, SyncTaskStatus::success, QStringLiteral("e.mp4")),
                        task(done.id, SyncTaskStatus::skipped, QStringLiteral("f.mp4"))});
    // Not shown yet: the engine, woken when the view appears, would work these tasks meanwhile.
    view = std::make_unique<MainSyncView>(fixture.makeModel());
    // Large enough for all three rows to be painted later; the icon counts below depend on that.
    view->resize(1100, 700);

    const QStringList busyLines = rowLines(0);
    EXPECT_EQ(busyLines[0], QStringLiteral("进行中"));
    EXPECT_EQ(busyLines[1], QStringLiteral("上传中"));
    EXPECT_EQ(busyLines[2], QStringLiteral("→ 华东一号 · incoming/long · 长视频（空）"));
    // One success out of four tasks gives 1/4; the uploading and the failed task give one each.
    EXPECT_EQ(busyLines[3], QStringLiteral("1/4 · 上传 1 · 排队 2 · 失败 1 · 2 分钟前"));
    EXPECT_EQ(busyLines[4], busy.pathDisplay);
    const QModelIndex busyIndex = view->sidebar().listModel().index(0);
    // The state line says "上传中" because a running upload outranks a failure there, so the tooltip
    // is where the failure is spelled out.
    EXPECT_TRUE(busyIndex.data(Qt::ToolTipRole).toString().contains(QStringLiteral("1 个任务失败")));

    const QStringList doneLines = rowLines(1);
    // A skipped task counts as finished: one success and one skipped make 2/2.
    EXPECT_EQ(doneLines[1], QStringLiteral("全部完成"));
    EXPECT_EQ(doneLines[2], QStringLiteral("→ node-east-2 · 短剧（duanju） · 短剧"));
    EXPECT_TRUE(doneLines[3].startsWith(QStringLiteral("2/2 · ")));

    const QStringList idleLines = rowLines(2);
    EXPECT_EQ(idleLines[1], QStringLiteral("暂无任务"));
    EXPECT_EQ(idleLines[2], QStringLiteral("→ 未选目标（右键编辑）"));
    EXPECT_EQ(idleLines[3], QStringLiteral("暂无任务"));
    EXPECT_TRUE(view->sidebar().listModel().index(2).data(Qt::ToolTipRole).toString().isEmpty());

    // A task changing in place updates its folder's row only.
    QSignalSpy changed(&view->sidebar().listModel(), &QAbstractItemModel::dataChanged);
    fixture.model().pauseTask(failing.id);
    ASSERT_EQ(changed.size(), 1);
    // The signal's first two arguments are the top-left and bottom-right index; both in row 0
    // means that no other row was announced.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 0);
    // Pausing the failed task moves it from "失败 1" to "暂停 1", and a count of zero is left out of
    // the line. The age at the end is not compared.
    EXPECT_TRUE(rowLines(0)[3].startsWith(QStringLiteral("1/4 · 上传 1 · 排队 2 · 暂停 1 · ")))
        << rowLines(0)[3].toStdString();

    // Painting again and again asks the file system for each folder's icon once, off the GUI
    // thread; each answer asks for a repaint.
    QSignalSpy ready(&view->sidebar().iconCache(), &FolderIconCache::iconReady);
    // The spy is connected before the first paint, so no early answer can be missed.
    view->show();
    for (int i = 0; i < 3; ++i) {
        // repaint() paints at once, whereas update() could merge the three rounds into one and
        // prove nothing about repeated painting.
        view->sidebar().listView().viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // Three folders, three lookups, even if the answers are still outstanding: a pending request
    // is not repeated.
    EXPECT_EQ(view->sidebar().iconCache().lookups(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready.count() == 3; }, 20000));
    for (int i = 0; i < 3; ++i) {
        view->sidebar().listView().viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // The second round paints with the answers in hand, so finished lookups are not repeated
    // either.
    EXPECT_EQ(view->sidebar().iconCache().lookups(), 3);
}

TEST_F(MainSyncViewTest, RemovingAsksFirstAndMovesTheSelection)
{
    const SyncFolder a = storeFolder(QStringLiteral("甲"));
    const SyncFolder b = storeFolder(QStringLiteral("乙"));
    const SyncFolder c = storeFolder(QStringLiteral("丙"));
    fixture.storeTasks({task(b.id, SyncTaskStatus::success, QStringLiteral("1.mp4")),
                        task(b.id, SyncTaskStatus::waiting, QStringLiteral("2.mp4")),
                        task(c.id, SyncTaskStatus::waiting, QStringLiteral("3.mp4"))});
    // The hook captures this by reference, so changing it later changes the answer without
    // building a new view.
    bool agree = false;
    QList<std::pair<QString, int>> asked;
    MainSyncView::Hooks hooks;
    // Replaces the view's own message box. It answers before returning, so removal is already
    // decided when removeFolder or the menu action returns.
    hooks.confirmRemoval = [&](const SyncFolder& folder, int tasks, QWidget*, const std::function<void(bool)>& answer) {
        asked.append({folder.name, tasks});
        answer(agree);
    };
    show(std::move(hooks));
    // The middle folder is selected so that it has a neighbour on both sides when it goes.
    view->selectFolder(b.id);

    // Declined: nothing goes.
    QMenu* menu = view->sidebar().menuFor(b.id);
    ASSERT_TRUE(menu);
    // A separator is an action with empty text, which is why an empty string stands between the
    // two titles.
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    // No edit sheet: no "编辑目标…".
    EXPECT_EQ(titles, (QStringList{QStringLiteral("重新扫描"), QString(), QStringLiteral("移除")}));
    menu->actions().last()->trigger();
    // The menu belongs to the caller, who deletes it after use.
    delete menu;
    ASSERT_EQ(asked.size(), 1);
    // Two is the number of tasks in this folder alone, out of three in the model.
    EXPECT_EQ(asked[0], (std::pair<QString, int>{QStringLiteral("乙"), 2}));
    EXPECT_EQ(fixture.model().folders().size(), 3);
    EXPECT_EQ(fixture.model().tasks().size(), 3);

    // Agreed: the folder and its tasks go, and its neighbour takes the selection, in the list
    // and in the task pane.
    agree = true;
    view->removeFolder(b.id);
    ASSERT_EQ(fixture.model().folders().size(), 2);
    EXPECT_EQ(fixture.model().tasks().size(), 1);
    // With 甲, 乙, 丙 and 乙 removed from index 1, 丙 moves up to index 1 and is selected: the follower
    // comes before the predecessor.
    EXPECT_EQ(view->selectedFolderId(), c.id);
    EXPECT_EQ(view->header().folderCaption().text(), QStringLiteral("丙"));
    EXPECT_EQ(view->workspace().listModel().rowCount(), 1);
    EXPECT_EQ(view->sidebar().listView().currentIndex().row(), 1);

    // The last one: the one before it.
    view->removeFolder(c.id);
    EXPECT_EQ(view->selectedFolderId(), a.id);
    view->removeFolder(a.id);
    EXPECT_FALSE(view->selectedFolderId());
    EXPECT_EQ(view->header().folderCaption().text(), QStringLiteral("未选文件夹"));
}

// Privacy mode masks the folders' names and paths in the sidebar (painted rows, tooltips and
// what screen readers get), the header and the question before removing one, also when it is
// switched on with the window open.
TEST_F(MainSyncViewTest, PrivacyModeShowsNoFolderName)
{
    const SyncFolder folder = storeFolder(QStringLiteral("机密节目"));
    show();
    ASSERT_EQ(view->selectedFolderId(), folder.id);
    const QStringList secret{QStringLiteral("机密节目")};
    // Proves that the search finds the name while it is visible; otherwise the empty result
    // further down would mean nothing.
    EXPECT_FALSE(test::textsHolding(*view, secret).isEmpty());

    // The setting is written first and announced second, so that whoever reacts to the
    // announcement reads the new value.
    ShellSettings::setPrivacyMode(fixture.model().defaults(), true);
    fixture.model().announceSettingsChanged();
    QCoreApplication::processEvents();
    // Joined and compared with an empty string, so that a failure prints the texts that still hold
    // the name.
    EXPECT_EQ(test::textsHolding(*view, secret).join(u'|'), QString());
    // The mask is eight bullets for this four-character name as for the longer one in the next
    // test, so it does not give away the length.
    EXPECT_EQ(view->header().folderCaption().text(), QString(8, QChar(0x2022)));
    // The header's tooltip keeps the real name, so the user can still find out which folder is
    // selected.
    EXPECT_FALSE(test::toolTipsHolding(view->header(), secret[0]).isEmpty());
    view->removeFolder(folder.id);
    // No confirmRemoval hook is set, so the view opens its own message box. It does not block:
    // removeFolder returns with the question still open, and the test finds it by object name.
    auto* question = view->findChild<QMessageBox*>(QStringLiteral("removeFolderConfirmation"));
    ASSERT_TRUE(question);
    EXPECT_FALSE(question->text().contains(secret[0])) << question->text().toStdString();
    question->reject();

    ShellSettings::setPrivacyMode(fixture.model().defaults(), false);
    fixture.model().announceSettingsChanged();
    EXPECT_EQ(view->header().folderCaption().text(), secret[0]);
}

// A folder's name is masked whole: a dot in it is the user's, not an extension. The question
// before removing a folder is masked again when privacy mode changes while it is open.
TEST_F(MainSyncViewTest, ADottedFolderNameIsMaskedWholeAlsoInAnOpenQuestion)
{
    // Treating the part after the dot as an extension would leave " Who Family Trip" readable,
    // which is what the checks below look for.
    const SyncFolder folder = storeFolder(QStringLiteral("Dr. Who Family Trip"));
    show();
    const auto setPrivacy = [this](bool on) {
        ShellSettings::setPrivacyMode(fixture.model().defaults(), on);
        fixture.model().announceSettingsChanged();
        QCoreApplication::processEvents();
    };
    view->removeFolder(folder.id);
    auto* question = view->findChild<QMessageBox*>(QStringLiteral("removeFolderConfirmation"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("移除「Dr. Who Family Trip」？"));

    setPrivacy(true);
    const QString dots(8, QChar(0x2022));
    // Compared on the same box that was opened before the switch, so the text must change in
    // place.
    EXPECT_EQ(question->text(), QStringLiteral("移除「") + dots + QStringLiteral("」？"));
    EXPECT_EQ(view->header().folderCaption().text(), dots);
    EXPECT_EQ(test::textsHolding(*view, {QStringLiteral("Who Family Trip")}).join(u'|'), QString());
    // The painted rows are checked separately and for one short word, so a partly visible name is
    // caught as well.
    EXPECT_FALSE(test::paintedTexts(view->sidebar().listView()).join(QString()).contains(QStringLiteral("Who")));

    setPrivacy(false);
    EXPECT_EQ(question->text(), QStringLiteral("移除「Dr. Who Family Trip」？"));
    question->reject();
}

// In privacy mode the sidebar row under the pointer shows its folder's name and path in place,
// as painted (not only in a tooltip), and leaving it masks them again; the row beside it stays
// masked, and screen readers get the masked name all along.
TEST_F(MainSyncViewTest, PointingAtAFolderRowShowsItsNameAndPathInPlace)
{
    const SyncFolder secret = storeFolder(QStringLiteral("机密节目"));
    storeFolder(QStringLiteral("旁边目录"));
    show();
    ShellSettings::setPrivacyMode(fixture.model().defaults(), true);
    fixture.model().announceSettingsChanged();
    QCoreApplication::processEvents();
    QListView& list = view->sidebar().listView();
    const auto painted = [&list] { return test::paintedTexts(list).join(QString()); };
    ASSERT_FALSE(painted().contains(QStringLiteral("机密节目")));
    ASSERT_FALSE(painted().contains(QStringLiteral("旁边目录")));
    const int dotsBefore = painted().count(QChar(0x2022));
    // With no dots at the start, the later comparisons of their number would say nothing.
    ASSERT_GT(dotsBefore, 0);

    // The row is looked up by id, and its rectangle is in viewport coordinates, which is what
    // mouseMove on the viewport expects.
    const QRect row = list.visualRect(list.model()->index(view->sidebar().listModel().rowOf(secret.id), 0));
    QTest::mouseMove(list.viewport(), row.center());
    // The name, and the path's last part, both real.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted().count(QStringLiteral("机密节目")) == 2; }, 5000))
        << painted().toStdString();
    // Fewer dots, not none: those of the row beside it must remain.
    EXPECT_LT(painted().count(QChar(0x2022)), dotsBefore);
    EXPECT_FALSE(painted().contains(QStringLiteral("旁边目录")));
    EXPECT_TRUE(test::accessibleTexts(list).filter(QStringLiteral("机密节目")).isEmpty());
    // The real name is put in by painting alone; the model's data stays masked, and with it what
    // screen readers get.
    EXPECT_FALSE(list.model()->index(0, 0).data(Qt::DisplayRole).toString().contains(QStringLiteral("机密")));

    // Two pixels above the bottom edge lies below both rows, so the pointer is over no row at all.
    QTest::mouseMove(list.viewport(), QPoint(row.center().x(), list.viewport()->height() - 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !painted().contains(QStringLiteral("机密节目")); }, 5000))
        << painted().toStdString();
    EXPECT_EQ(painted().count(QChar(0x2022)), dotsBefore);
}

TEST_F(MainSyncViewTest, HeaderInTaskAndFileModes)
{
    // Only the node is set. The target bar still names "incoming/long" and "长视频（空）", the same path
    // and category as the default target in the first test.
    const SyncFolder folder = storeFolder(QStringLiteral("剧集"),
                                          [](SyncFolder& f) { f.targetNodeId = QStringLiteral("node-east-2"); });
    // One video in the folder, so that the scan further down has exactly one task to create.
    fixture.writeFile(QStringLiteral("剧集/第1集.mp4"), 2048);
    fixture.defaults().setString(QStringLiteral("workspaceMode"), QStringLiteral("files"));

    // Without a file browser the stored "files" still shows the tasks, and "本地文件" is off.
    show();
    EXPECT_FALSE(view->isFileMode());
    EXPECT_FALSE(view->header().filesSegment().isEnabled());
    EXPECT_TRUE(view->header().pauseAllButton().isVisible());
    EXPECT_FALSE(view->header().scanButton().isVisible());
    EXPECT_EQ(view->targetBar().targetText(), QStringLiteral("上传至 node-east-2 · incoming/long · 长视频（空）"));
    EXPECT_TRUE(waitUntil([&] { return view->targetBar().hintText().startsWith(QStringLiteral("配置同步于 ")); }));
    view.reset();

    // Records the folder of each browser that is built, which shows both how often it happens and
    // for which selection.
    QList<std::optional<QUuid>> built;
    std::function<void()> handOver;
    MainSyncView::Hooks hooks;
    hooks.fileBrowser = [&](const std::optional<QUuid>& id, std::function<void()> switchToTasks, QWidget* parent) {
        built.append(id);
        handOver = switchToTasks;
        return new QLabel(QStringLiteral("浏览器"), parent);
    };
    show(std::move(hooks));
    EXPECT_TRUE(view->isFileMode());
    ASSERT_TRUE(view->fileBrowser());
    EXPECT_EQ(built, (QList<std::optional<QUuid>>{folder.id}));
    EXPECT_TRUE(view->header().scanButton().isVisible());
    EXPECT_TRUE(view->header().scanButton().isEnabled());
    EXPECT_FALSE(view->header().pauseAllButton().isVisible());

    // "扫描入队" shows the tasks at once and the scan fills them.
    QTest::mouseClick(&view->header().scanButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isFileMode());
    EXPECT_EQ(fixture.model().defaults().string(QStringLiteral("workspaceMode")), QStringLiteral("tasks"));
    EXPECT_FALSE(view->fileBrowser());
    // The scan runs on after the click, so its result has to be awaited, unlike the change of
    // mode.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().tasks().size() == 1; }));

    // The picker and the browser's hand-over switch back and forth; no folder: no scan.
    QTest::mouseClick(&view->header().filesSegment(), Qt::LeftButton);
    EXPECT_TRUE(view->isFileMode());
    // The click above built a new browser, so this is that browser's callback and not the one of
    // the browser already gone.
    handOver();
    EXPECT_FALSE(view->isFileMode());
    view->selectFolder(std::nullopt);
    // Builds the browser without a folder, which the hook has to accept as an empty id.
    view->setFileMode(true);
    EXPECT_FALSE(view->header().scanButton().isEnabled());
    EXPECT_EQ(built.last(), std::nullopt);
}

TEST_F(MainSyncViewTest, SheetsComeFromTheHooks)
{
    const SyncFolder folder = storeFolder(QStringLiteral("甲"));
    const SyncTask t = task(folder.id, SyncTaskStatus::waiting, QStringLiteral("a.mp4"));
    fixture.storeTasks({t});
    QList<QUuid> edited, detailed;
    MainSyncView::Hooks hooks;
    hooks.settingsSheet = [](QWidget* parent, MainSyncView::CloseSheet close) {
        auto* done = new QPushButton(QStringLiteral("关闭"), parent);
        QObject::connect(done, &QPushButton::clicked, close);
        return done;
    };
    // This hook and the next ignore the close callback: their sheets are ended by the dialog's
    // reject() and close(), and the view has to notice that on its own.
    hooks.editFolderSheet = [&](const QUuid& id, QWidget* parent, MainSyncView::CloseSheet) {
        edited.append(id);
        return new QDialog(parent);
    };
    hooks.taskDetailSheet = [&](const QUuid& id, QWidget* parent, MainSyncView::CloseSheet) {
        detailed.append(id);
        return new QLabel(QStringLiteral("详情"), parent);
    };
    show(std::move(hooks));

    QTest::mouseClick(view->accountPanel().findChild<QPushButton*>(QStringLiteral("settingsButton")), Qt::LeftButton);
    ASSERT_EQ(view->openSheet(), MainSyncView::Sheet::settings);
    EXPECT_TRUE(view->sheet()->isModal() || view->sheet()->windowModality() == Qt::WindowModal);
    QTest::mouseClick(view->sheet()->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_EQ(view->openSheet(), MainSyncView::Sheet::none);

    QMenu* menu = view->sidebar().menuFor(folder.id);
    // The entry is there because the edit hook is set; the removal test, which has none, gets a
    // menu that begins with "重新扫描".
    ASSERT_EQ(menu->actions().first()->text(), QStringLiteral("编辑目标…"));
    menu->actions().first()->trigger();
    delete menu;
    EXPECT_EQ(edited, QList<QUuid>{folder.id});
    EXPECT_EQ(view->editingFolder(), folder.id);
    view->sheet()->reject();
    // The id is held only while the sheet is open and is cleared by the rejection itself.
    EXPECT_FALSE(view->editingFolder());

    // Signals are public in Qt, so the test can raise the request directly instead of finding and
    // clicking the task's row.
    emit view->workspace().detailRequested(t.id);
    EXPECT_EQ(detailed, QList<QUuid>{t.id});
    ASSERT_EQ(view->openSheet(), MainSyncView::Sheet::taskDetail);
    view->sheet()->close();
    EXPECT_FALSE(view->detailTaskId());
}

} // namespace
} // namespace quillmer
