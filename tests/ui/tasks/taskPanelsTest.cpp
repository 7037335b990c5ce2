// The side panel and the detail sheet over a real model on the simulator: they follow the task,
// send every change to the model, show what failed, and close as the user expects.
#include "panelFixture.h"
#include "workspaceFixture.h"

#include "platform/defaults.h"
#include "support/awaitTask.h"
#include "support/fileDialogPick.h"
#include "support/throwawaySshd.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/elidedLabel.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/typeScale.h"
#include "ui/tasks/coverChange.h"
#include "ui/tasks/detailAssetRow.h"
#include "ui/tasks/inspectorAssetRow.h"
#include "ui/tasks/taskAssetInspector.h"
#include "ui/tasks/taskAssetsSection.h"
#include "ui/tasks/taskDetailView.h"
#include "ui/tasks/taskLogDelegate.h"
#include "ui/tasks/taskLogSection.h"
#include "ui/tasks/taskLogView.h"
#include "ui/tasks/taskResolveSection.h"
#include "ui/tasks/taskWorkspaceView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace quillmer {
namespace {

using test::PanelFixture;

// Finds a descendant by both type and object name. A miss is recorded with EXPECT, because ASSERT
// cannot be used in a function that returns a value, and null is returned. Callers that use the
// result directly therefore depend on the name existing in the widget.
template <typename T>
T* child(QWidget& root, const char* name)
{
    T* found = root.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString labelText(QWidget& root, const char* name)
{
    return child<QLabel>(root, name)->text();
}

// isVisibleTo asks whether the widget would be visible if root were shown, so the answer comes
// from the panel's own hiding and not from the state of the window.
bool shown(QWidget& root, const char* name)
{
    return child<QWidget>(root, name)->isVisibleTo(&root);
}

// Builds an entry with a fixed time and message. Parameters are set only along with a curl
// command, so an entry without one is a plain row with nothing extra to copy.
TaskLogEntry logEntry(const QString& code, std::optional<QString> curl = std::nullopt)
{
    TaskLogEntry e;
    e.id = QUuid::createUuid();
    e.ts = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    e.stage = QStringLiteral("http");
    e.code = code;
    e.message = QStringLiteral("GET /v1/mac-inbox/capabilities");
    e.curl = std::move(curl);
    // The member is tested, not the argument, whose content has just been moved away.
    if (e.curl)
        e.params = QStringLiteral("limit=8");
    return e;
}

// The answer the simulated plane gives for a landed asset. The series carries both an id (5) and a
// number ("S-5"), so the sheet's reference shows which one wins, and kind 2 must come out as a
// short video.
QJsonObject publishedAsset()
{
    return QJsonObject{
        {QStringLiteral("asset"),
         QJsonObject{{QStringLiteral("id"), 7},
                     {QStringLiteral("asset_no"), QStringLiteral("A-7")},
                     {QStringLiteral("kind"), 2},
                     {QStringLiteral("publish_status"), QStringLiteral("published")}}},
        {QStringLiteral("series"),
         QJsonObject{{QStringLiteral("id"), 5},
                     {QStringLiteral("series_no"), QStringLiteral("S-5")},
                     {QStringLiteral("title"), QStringLiteral("剧名")},
                     {QStringLiteral("episode_no"), 12}}},
        {QStringLiteral("distribute"),
         QJsonArray{QJsonObject{{QStringLiteral("consumer_code"), QStringLiteral("douyin")},
                                {QStringLiteral("status"), QStringLiteral("published")}}}},
    };
}

TEST(TaskDetailView, FollowsTheTaskAndStaysOpenWhenItIsGone)
{
    PanelFixture f;
    // 999 of 1000 bytes is 99.9%; the sheet must show 99% and not round an unfinished upload up to
    // 100%.
    SyncTask t = test::makeTask(QStringLiteral("第一集.mp4"), SyncTaskStatus::uploading, 1000, 999, 0, f.folder.id);
    t.paused = true;
    t.serverStage = QStringLiteral("Verify");
    t.contentHash = QStringLiteral("abc");
    // An error that is set but empty must not open the error line, which is checked further down.
    t.error = QString();
    AppModel& model = f.start({t});
    TaskDetailView view(model, t.id);
    // Counts requests to close, to prove at the end that losing the task does not trigger one.
    QSignalSpy close(&view, &TaskDetailView::closeRequested);
    view.resize(720, 620);
    view.show();

    EXPECT_EQ(child<ElidedLabel>(view, "detailTitle")->text(), QStringLiteral("第一集.mp4"));
    EXPECT_EQ(child<ElidedLabel>(view, "detailTitle")->font(), TypeScale::headline(view.font()));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("任务详情 · 第一集.mp4"));
    // Only the log scrolls: the sections above it show whole, even in the smallest sheet.
    view.resize(view.minimumSizeHint());
    // Lets the pending layout work from the resize run before the scroll area is measured.
    QCoreApplication::processEvents();
    auto* sections = view.findChild<QScrollArea*>(QStringLiteral("detailSections"));
    ASSERT_NE(sections, nullptr);
    // A scroll bar maximum of 0 means there is nothing to scroll. The height check that follows
    // compares with what the content needs at the current width, since wrapped text grows taller
    // as the sheet gets narrower.
    EXPECT_EQ(sections->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(sections->height(), sections->widget()->heightForWidth(sections->viewport()->width()));
    view.resize(720, 620);
    EXPECT_EQ(labelText(view, "statusValue"), QStringLiteral("已暂停"));
    EXPECT_EQ(labelText(view, "progressValue"), QStringLiteral("99%"));
    EXPECT_EQ(labelText(view, "chunksValue"), QStringLiteral("—"));
    EXPECT_EQ(labelText(view, "serverStageValue"), QStringLiteral("Verify"));
    EXPECT_EQ(labelText(view, "hashValue"), QStringLiteral("abc…"));
    // Identifiers are in the one monospaced caption of the type scale.
    const QFont gridFont = view.findChild<QWidget*>(QStringLiteral("taskInfoGrid"))->font();
    // Sizes are compared with the caption derived from the grid's own font, so the check does not
    // depend on the desktop's default font.
    for (const char* name : {"transportName", "sessionValue", "hashValue"})
        EXPECT_EQ(view.findChild<QWidget*>(QString::fromLatin1(name))->font().pointSizeF(),
                  TypeScale::monospaceCaption(gridFont).pointSizeF())
            << name;
    EXPECT_FALSE(shown(view, "errorValue"));
    EXPECT_EQ(labelText(view, "compositionBadge"), QStringLiteral("仅视频"));

    // The engine's changes show at once.
    model.updateTask(t.id, [](SyncTask& x) {
        // 5000 received of 1000 is more than the whole file, and the progress has to stop at 100%.
        // With chunks of 400 bytes the total is 2.5 rounded up, hence "2/3".
        x.receivedBytes = 5000;
        x.chunkSize = 400;
        x.confirmedChunks = 2;
        x.error = QStringLiteral("节点拒绝：配额不足");
    });
    EXPECT_EQ(labelText(view, "progressValue"), QStringLiteral("100%"));
    // Only the start is compared; the formatted chunk size that follows is covered by the text
    // tests.
    EXPECT_TRUE(labelText(view, "chunksValue").startsWith(QStringLiteral("2/3 · 每片 ")));
    EXPECT_TRUE(shown(view, "errorValue"));
    EXPECT_EQ(labelText(view, "errorValue"), QStringLiteral("节点拒绝：配额不足"));

    // Cancelling removes the task from the model while the sheet is still open on its id. The
    // sheet must then drop everything that came from the task, with the title back to the general
    // one, and keep the button that closes it.
    model.cancelTask(t.id);
    EXPECT_TRUE(shown(view, "taskDeletedText"));
    EXPECT_EQ(child<ElidedLabel>(view, "detailTitle")->text(), QStringLiteral("任务详情"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("任务详情"));
    EXPECT_FALSE(shown(view, "compositionBadge"));
    EXPECT_FALSE(shown(view, "headerChangeCoverButton"));
    EXPECT_TRUE(shown(view, "doneButton"));
    EXPECT_EQ(close.count(), 0);
}

// The central asset's identifiers are in the same monospaced caption as the rest of the sheet,
// a step of the type scale at any desktop font size.
TEST(TaskResolveSection, IdentifiersUseTheMonospacedCaption)
{
    PanelFixture f;
    AppModel& model = f.start({});
    CopyHint hint;
    // Two sizes, so that a hard-coded point size could not match the type scale in both rounds.
    for (const double points : {10.0, 15.0}) {
        QWidget sheet;
        QFont font = sheet.font();
        font.setPointSizeF(points);
        // The font is set on the parent before the section is built under it. The parent also owns
        // the section and deletes it at the end of each round.
        sheet.setFont(font);
        auto* section = new TaskResolveSection(model, hint, &sheet);
        for (const char* name : {"assetNoValue", "assetIdValue", "seriesRefValue"})
            EXPECT_EQ(child<QLabel>(*section, name)->font().pointSizeF(),
                      TypeScale::monospaceCaption(font).pointSizeF())
                << name << " at " << points << " pt";
    }
}

// Return closes the sheet wherever the focus is; no other button takes it.
TEST(TaskDetailView, ReturnMeansDoneAndHeaderOffersFollowTheState)
{
    PanelFixture f;
    SyncTask t = f.taskWithFiles(QStringLiteral("ep.mp4"), SyncTaskStatus::success, true);
    // A delivered video with a cover file in the failed state is the case where change, header
    // retry and paired retry are offered together.
    t.coverStatus = CoverAssetStatus::failed;
    t.logs = {logEntry(QStringLiteral("cover_ok"))};
    AppModel& model = f.start({t});
    TaskDetailView view(model, t.id);
    QSignalSpy close(&view, &TaskDetailView::closeRequested);
    view.show();
    EXPECT_TRUE(shown(view, "headerChangeCoverButton"));
    EXPECT_TRUE(shown(view, "headerRetryCoverButton"));
    EXPECT_TRUE(shown(view, "retryPairedCoverButton"));

    // In a dialog, an auto-default button with the focus would take Return for itself.
    for (const char* name : {"clearLogButton", "headerRetryCoverButton", "recheckButton"}) {
        auto* button = child<QPushButton>(view, name);
        EXPECT_FALSE(button->autoDefault()) << name;
    }
    QPushButton* clear = child<QPushButton>(view, "clearLogButton");
    // The focus is put on the button where a stray Return would do harm: it would clear the log.
    // The log size after the key shows that the sheet closed instead of the button acting.
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Return);
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(model.task(t.id)->logs.size(), 1);
    // Key_Enter is the key on the number pad, a different code from Key_Return. Sent to the log
    // list, it must reach the sheet too.
    QTest::keyClick(child<TaskLogView>(view, "taskLogList"), Qt::Key_Enter);
    EXPECT_EQ(close.count(), 2);

    // The cover's file is gone but its state says failed: the row stays, no retry of nothing.
    model.updateTask(t.id, [](SyncTask& x) { x.coverLocalPath.reset(); });
    EXPECT_TRUE(shown(view, "detailCoverRow"));
    // With the path gone, the row is still labelled "ep.jpg" and has no path to show.
    EXPECT_EQ(child<ElidedLabel>(*child<QWidget>(view, "detailCoverRow"), "assetName")->text(),
              QStringLiteral("ep.jpg"));
    EXPECT_FALSE(child<DetailAssetRow>(view, "detailCoverRow")->showsPath());
    EXPECT_FALSE(shown(view, "retryPairedCoverButton"));
    EXPECT_FALSE(shown(view, "headerRetryCoverButton"));

    model.updateTask(t.id, [](SyncTask& x) {
        // State none together with the missing path removes the row, and since the video is still
        // delivered the add button takes its place. The size of 0 must give an empty text, not a
        // written zero.
        x.coverStatus = CoverAssetStatus::none;
        x.sizeBytes = 0;
    });
    EXPECT_FALSE(shown(view, "detailCoverRow"));
    EXPECT_TRUE(shown(view, "addCoverButton"));
    EXPECT_EQ(child<DetailAssetRow>(view, "detailVideoRow")->sizeText(), QString());
    // The same task stops offering add and change as soon as its video is no longer delivered.
    model.updateTask(t.id, [](SyncTask& x) { x.status = SyncTaskStatus::uploading; });
    EXPECT_FALSE(shown(view, "addCoverButton"));
    EXPECT_FALSE(shown(view, "headerChangeCoverButton"));
}

// "刷新服务端" on a task of a node whose transports stopped answering while its HTTPS base still
// answers (an upload broken off mid-way, when its log matters most): the log, cleared first,
// shows the node's events of the session again, read over TLS, and nothing went to the plain base.
TEST(TaskDetailView, RefreshingTheServerLogShowsTheNodesEventsWhileItsTransportsDoNotAnswer)
{
    PanelFixture f;
    AppModel& model = f.start({}, true);
    const QString path = f.app.writeFile(QStringLiteral("节目/断开.mp4"), 256 * 1024);
    ASSERT_TRUE(model.enqueueLocalVideo(f.folder.id, path));
    // The id is read from the end of the task list, where the file just queued is expected. The
    // model starts with no tasks of its own here.
    const QUuid id = model.tasks().last().id;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The task is looked up again on each poll and checked for null, so no pointer into
            // the model is kept while it works.
            const SyncTask* t = model.task(id);
            return t && t->status == SyncTaskStatus::success;
        },
        60000));
    // The node's one transport no longer answers; the link probe finds none on its HTTPS base.
    f.app.node->setTransports(QJsonArray{QJsonObject{
        {QStringLiteral("name"), QStringLiteral("http2")},
        {QStringLiteral("priority"), 1},
        {QStringLiteral("endpoint"), QStringLiteral("https://127.0.0.1:%1").arg(test::freeLoopbackPort())}}});
    // The probe has to finish before the refresh, so that the model has met the new transport list
    // and not just the one used for the upload.
    test::await(model.probeUploadLinks(false));

    TaskDetailView view(model, id);
    view.resize(720, 960);
    view.show();
    // Emptying the log first means that node events found later were brought in by the refresh and
    // are not left over from the upload.
    QTest::mouseClick(child<QPushButton>(view, "clearLogButton"), Qt::LeftButton);
    ASSERT_TRUE(model.task(id)->logs.isEmpty());
    // Marks where the refresh begins in the server's request list, so the TLS check at the end
    // leaves out what the upload sent.
    const qsizetype before = f.app.server.requests().size();
    QTest::mouseClick(child<QPushButton>(view, "refreshServerLogButton"), Qt::LeftButton);
    // The rows as the list shows them: the node's, and none saying the log could not be read
    // (the model's own after-upload work may add lines of its own meanwhile).
    QAbstractItemModel* rows = child<TaskLogView>(view, "taskLogList")->model();
    // Counts the rows whose displayed text contains the part. Inside this test the name hides the
    // visibility helper of the same name.
    const auto shown = [&](const QString& part) {
        int count = 0;
        for (int row = 0; row < rows->rowCount(); ++row)
            count += rows->data(rows->index(row, 0), Qt::DisplayRole).toString().contains(part) ? 1 : 0;
        return count;
    };
    // The wait asks for exactly one completion row, so an event added twice would not pass. Once
    // it is there, the earlier session event must also be present once.
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral(" server [done] complete ")) == 1; }));
    EXPECT_EQ(shown(QStringLiteral(" server [receiving] session_created 会话已创建")), 1);
    EXPECT_EQ(shown(QStringLiteral("fetch_failed")), 0);
    // Compared with the current row count instead of a fixed number, because further lines may
    // arrive meanwhile.
    EXPECT_EQ(labelText(view, "logCount"), QString::number(rows->rowCount()) + QStringLiteral(" 条"));
    const QList<peer::PeerRequest> requests = f.app.server.requests();
    for (qsizetype i = before; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].tls) << requests[i].target.constData();
}

TEST(TaskDetailView, LogActionsAndTheirHints)
{
    PanelFixture f;
    SyncTask t = test::makeTask(QStringLiteral("a.mp4"), SyncTaskStatus::failed, 1000, 0, 0, f.folder.id);
    // The task has a session id, but the "api" transport means it does not count as a node
    // session. That is why refresh is disabled although the id is there.
    t.sessionId = QStringLiteral("s-1");
    t.transportName = QStringLiteral("api");
    AppModel& model = f.start({t});
    TaskDetailView view(model, t.id);
    // The delay matches the waits below: a second hint 0.8 s after the first, checked 1.2 s later,
    // falls after the first timer (1.6 s) and before the second (2.4 s).
    view.copyHint().setClearDelayMs(1600);
    view.resize(720, 960);
    view.show();
    QPushButton* copy = child<QPushButton>(view, "copyLogButton");
    QPushButton* clear = child<QPushButton>(view, "clearLogButton");
    QPushButton* refresh = child<QPushButton>(view, "refreshServerLogButton");

    // An old relay task: only this machine's log, nothing to refresh, nothing to copy yet.
    EXPECT_TRUE(shown(view, "logApiNote"));
    EXPECT_EQ(labelText(view, "logEmptyText"), QStringLiteral("暂无日志（重新上传后将记录 hash / check / 进度）"));
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("无节点会话，无法刷新服务端日志"));
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(labelText(view, "logCount"), QStringLiteral("0 条"));

    // An error alone can be copied.
    model.updateTask(t.id, [](SyncTask& x) { x.error = QStringLiteral("节点拒绝"); });
    EXPECT_TRUE(copy->isEnabled());

    model.updateTask(t.id, [](SyncTask& x) {
        // Changing the transport is enough to turn the same session into a node session. The first
        // entry has no curl command and the second has one, which the row button and the menus
        // below rely on.
        x.transportName = QStringLiteral("http2");
        x.logs = {logEntry(QStringLiteral("token_expired")),
                  logEntry(QStringLiteral("http_call"), QStringLiteral("curl -X GET 'https://n/x'"))};
    });
    EXPECT_FALSE(shown(view, "logApiNote"));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("拉取节点会话阶段事件"));
    EXPECT_EQ(labelText(view, "logCount"), QStringLiteral("2 条"));

    QTest::mouseClick(copy, Qt::LeftButton);
    // The clipboard must hold what the model's own formatter gives, so the two cannot drift apart.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AppModel::formattedTaskLogText(*model.task(t.id)));
    EXPECT_EQ(view.copyHint().text(), QStringLiteral("已复制 2 条"));
    // One hint feeds two labels, in the header and beside the log, and both must show it.
    EXPECT_EQ(labelText(view, "detailCopyHint"), QStringLiteral("已复制 2 条"));
    EXPECT_EQ(labelText(view, "logCopyHint"), QStringLiteral("已复制 2 条"));

    // The row's "复制 curl" within the first copy's two seconds: its hint is not wiped early.
    QTest::qWait(800);
    TaskLogView* list = child<TaskLogView>(view, "taskLogList");
    const QModelIndex second = list->model()->index(1, 0);
    list->scrollTo(second);
    // The button is painted by the delegate and is no widget of its own. Its rectangle is asked
    // for in the coordinates of the visible row, and the click goes to the viewport. The row is
    // scrolled into view first so that this position can be hit.
    const QRect button = static_cast<TaskLogDelegate*>(list->itemDelegate())
                             ->curlButtonRect(second, list->visualRect(second));
    // With an empty rectangle the click would land on an arbitrary point and prove nothing, so the
    // test stops here.
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("curl -X GET 'https://n/x'"));
    QTest::qWait(1200);
    EXPECT_EQ(view.copyHint().text(), QStringLiteral("已复制 curl"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.copyHint().text(); }, 4000));

    // The context menu of a plain row offers the line only.
    std::unique_ptr<QMenu> menu(list->buildContextMenu(0, &view));
    QStringList items;
    for (QAction* a : menu->actions())
        items.append(a->text());
    EXPECT_EQ(items, QStringList{QStringLiteral("复制本行")});
    // The second row has a curl command and parameters, so its menu gets one entry for each after
    // the plain copy. Resetting the pointer deletes the first menu before the new one is held.
    menu.reset(list->buildContextMenu(1, &view));
    items.clear();
    for (QAction* a : menu->actions())
        items.append(a->text());
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("复制本行"), QStringLiteral("复制 curl"), QStringLiteral("复制参数")}));

    view.copyHint().set(QStringLiteral("对账完成"));
    // Clearing the log also removes a hint that has no timer. The empty text is now the short one,
    // since the transport is no longer "api".
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(model.task(t.id)->logs.isEmpty());
    EXPECT_EQ(view.copyHint().text(), std::nullopt);
    EXPECT_EQ(labelText(view, "logEmptyText"), QStringLiteral("暂无日志"));
    EXPECT_TRUE(shown(view, "logEmptyText"));
}

// Privacy mode masks the task's video and cover names wherever a log entry holds them, in the
// painted rows, what screen readers get and what "复制 curl" copies; switching it off shows them
// again.
TEST(TaskDetailView, PrivacyModeMasksTheTasksFileNamesInTheLog)
{
    PanelFixture f;
    SyncTask t = test::makeTask(QStringLiteral("第01集.mp4"), SyncTaskStatus::failed, 1000, 0, 0, f.folder.id);
    t.sessionId = QStringLiteral("s-1");
    t.transportName = QStringLiteral("sftp");
    t.coverFileName = QStringLiteral("第01集.jpg");
    t.coverLocalPath = QFileInfo(t.localPath).dir().filePath(QStringLiteral("第01集.jpg"));
    // The names are spread over the fields a log entry can carry: the cover in a message, the
    // video in the parameters and, both as a local path and as a remote one, in the command.
    TaskLogEntry picked = logEntry(QStringLiteral("cover_replace_pick"));
    picked.message = QStringLiteral("修改封面：已选 第01集.jpg");
    const QString curl = QStringLiteral("rsync -e ssh '%1' 'u@h:/srv/第01集.mp4'").arg(t.localPath);
    TaskLogEntry sent = logEntry(QStringLiteral("rsync_call"), curl);
    sent.params = QStringLiteral("file=第01集.mp4 size=1000");
    t.logs = {picked, sent};
    // Privacy mode is on before the model and the sheet exist, so the rows are masked from the
    // first time they are built.
    f.app.defaults().setBoolean(QStringLiteral("privacyMode"), true);
    AppModel& model = f.start({t});
    TaskDetailView view(model, t.id);
    view.resize(720, 960);
    view.show();
    TaskLogView* list = child<TaskLogView>(view, "taskLogList");
    const auto line = [&](int row) { return list->model()->index(row, 0).data().toString(); };
    // Eight bullets replace the base name whatever its length, and the extension stays readable.
    const QString bullets = QStringLiteral("••••••••");
    EXPECT_TRUE(line(0).contains(QStringLiteral("修改封面：已选 ") + bullets + QStringLiteral(".jpg")))
        << line(0).toStdString();
    // Looks for the bare base name, without extension, so a half-masked name in either row would
    // be caught.
    for (int row : {0, 1})
        EXPECT_FALSE(line(row).contains(QStringLiteral("第01集"))) << line(row).toStdString();

    const QModelIndex second = list->model()->index(1, 0);
    const QRect button = static_cast<TaskLogDelegate*>(list->itemDelegate())
                             ->curlButtonRect(second, list->visualRect(second));
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    // The command keeps its shape and only the names change: the local path takes the form
    // PrivacyDisplay gives it, and the remote one keeps its directory and extension.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("rsync -e ssh '%1' 'u@h:/srv/%2.mp4'")
                  .arg(PrivacyDisplay::shownPath(t.localPath, true), bullets));

    // The lines are read after a change to the task, which makes the sheet take up its data again.
    // The error text serves as that change and is not checked itself.
    model.defaults().setBoolean(QStringLiteral("privacyMode"), false);
    model.updateTask(t.id, [](SyncTask& x) { x.error = QStringLiteral("节点拒绝"); });
    EXPECT_TRUE(line(0).contains(QStringLiteral("修改封面：已选 第01集.jpg"))) << line(0).toStdString();
}

TEST(TaskDetailView, RecheckResolvesOnceTheAssetLands)
{
    PanelFixture f;
    SyncTask t = f.taskWithFiles(QStringLiteral("ep.mp4"), SyncTaskStatus::success, false);
    // The same hash is the key under which the asset is added to the plane later; the two must
    // match for the re-check to find it.
    t.contentHash = QStringLiteral("ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12");
    AppModel& model = f.start({t}, true);
    TaskDetailView view(model, t.id);
    view.show();
    EXPECT_EQ(labelText(view, "resolveHint"),
              QStringLiteral("已有 content_hash，中央尚未关联（转码入库后点「重新对账」）"));
    EXPECT_EQ(labelText(view, "localTargetLine"), QStringLiteral("本地目标：— · 长视频（空）"));

    QPushButton* recheck = child<QPushButton>(view, "recheckButton");
    // The first re-check runs while the plane has no such asset. It must answer with a hint and
    // leave the resolved fields hidden, not report a failure.
    QTest::mouseClick(recheck, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view.copyHint().text().has_value(); }));
    EXPECT_EQ(view.copyHint().text(), QStringLiteral("对账：尚未入库"));
    EXPECT_FALSE(shown(view, "resolvedGrid"));

    f.app.plane->addAsset(*t.contentHash, publishedAsset());
    QTest::mouseClick(recheck, Qt::LeftButton);
    // This waits for the exact words and not for just any hint, because the answer of the first
    // re-check may still be showing.
    ASSERT_TRUE(test::waitUntil([&] { return view.copyHint().text() == QStringLiteral("对账完成"); }));
    EXPECT_TRUE(shown(view, "resolvedGrid"));
    EXPECT_FALSE(shown(view, "resolveHint"));
    EXPECT_EQ(labelText(view, "assetNoValue"), QStringLiteral("A-7"));
    EXPECT_EQ(labelText(view, "assetIdValue"), QStringLiteral("7"));
    EXPECT_EQ(labelText(view, "kindValue"), QStringLiteral("短视频"));
    EXPECT_EQ(child<PrivacyRedactedName>(view, "seriesValue")->text(), QStringLiteral("剧名"));
    EXPECT_EQ(labelText(view, "episodeValue"), QStringLiteral(" · 第12集"));
    EXPECT_EQ(labelText(view, "seriesRefValue"), QStringLiteral("S-5"));
    // The expected text is the summary the model stored, so this checks that the sheet passes it
    // on and not how it is worded.
    EXPECT_EQ(labelText(view, "distributionValue"), model.task(t.id)->distributeSummary.value_or(QString()));

    // Removing the folder removes its tasks: the sheet says so and stays.
    const SyncFolder folder = model.folders().first();
    model.removeFolder(folder);
    EXPECT_TRUE(shown(view, "taskDeletedText"));
}

// Changing a cover can fail before anything is recorded on the task ("无法读取所选图片"); every
// place that offers it says so.
TEST(CoverChange, AFailureIsShownWhereverTheChangeStarted)
{
    PanelFixture f;
    SyncTask t = f.taskWithFiles(QStringLiteral("ep.mp4"), SyncTaskStatus::success, true);
    AppModel& model = f.start({t});
    const QString missing = f.app.dir.filePath(QStringLiteral("不存在.jpg"));
    QString picked = missing;
    TaskFileHooks hooks;
    // The hook stands in for the file chooser. It holds picked by reference, so assigning a new
    // path later changes its answer, and the variable has to outlive every use of the hook.
    hooks.pickCoverImage = [&picked](QWidget*) -> std::optional<QString> { return picked; };
    const QString expected = QStringLiteral("修改封面失败：无法读取所选图片");

    TaskAssetInspector inspector(model, t.id, nullptr, &f.loader);
    inspector.setFileHooks(hooks);
    inspector.show();
    // Only the cover row has a change button. The pointer is asserted because the next step clicks
    // it.
    ASSERT_NE(inspector.coverRow()->changeCoverButton(), nullptr);
    EXPECT_EQ(inspector.videoRow()->changeCoverButton(), nullptr);
    QTest::mouseClick(inspector.coverRow()->changeCoverButton(), Qt::LeftButton);
    // The failure arrives after the click has returned, so the test polls for it while events are
    // processed.
    ASSERT_TRUE(test::waitUntil([&] { return inspector.coverFailure().has_value(); }));
    EXPECT_EQ(inspector.coverFailure(), expected);

    TaskDetailView view(model, t.id);
    view.setFileHooks(hooks);
    view.show();
    QTest::mouseClick(child<QPushButton>(view, "headerChangeCoverButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view.copyHint().text().has_value(); }));
    EXPECT_EQ(view.copyHint().text(), expected);
    // The hint is emptied between the two buttons; otherwise the next wait would be met at once by
    // the header's answer, and a silent second button would go unnoticed.
    view.copyHint().set(std::nullopt);
    QTest::mouseClick(child<QPushButton>(view, "assetsChangeCoverButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view.copyHint().text().has_value(); }));
    EXPECT_EQ(view.copyHint().text(), expected);

    // A cancelled picker does nothing; a readable image for a video not yet delivered is bound
    // and waits, which clears the panel's earlier failure.
    model.updateTask(t.id, [](SyncTask& x) { x.status = SyncTaskStatus::waiting; });
    hooks.pickCoverImage = [](QWidget*) -> std::optional<QString> { return std::nullopt; };
    inspector.setFileHooks(hooks);
    QTest::mouseClick(inspector.coverRow()->changeCoverButton(), Qt::LeftButton);
    // The earlier failure is still there after the cancelled choice: cancelling is neither a new
    // error nor a success.
    EXPECT_EQ(inspector.coverFailure(), expected);
    picked = f.writeImage(QStringLiteral("节目/新封面.png"), Qt::red, Qt::blue);
    // The picker was replaced by the cancelling one above, so it has to be set again and handed to
    // the panel once more.
    hooks.pickCoverImage = [&picked](QWidget*) -> std::optional<QString> { return picked; };
    inspector.setFileHooks(hooks);
    QTest::mouseClick(inspector.coverRow()->changeCoverButton(), Qt::LeftButton);
    // The disappearing failure is the sign that the change went through. Only then are the model
    // and the row's name compared with the new image.
    ASSERT_TRUE(test::waitUntil([&] { return !inspector.coverFailure().has_value(); }));
    EXPECT_EQ(model.task(t.id)->coverLocalPath, picked);
    EXPECT_EQ(child<ElidedLabel>(*inspector.coverRow(), "assetName")->text(), QStringLiteral("新封面.png"));
}

// The real chooser opens without an event loop of its own: the change comes back at once with
// the chooser open, and its answer arrives through a slot.
TEST(CoverChange, TheChooserAnswersWithoutALoopOfItsOwn)
{
    PanelFixture f;
    SyncTask t = f.taskWithFiles(QStringLiteral("ep.mp4"), SyncTaskStatus::waiting, false);
    AppModel& model = f.start({t});
    const QString picked = f.writeImage(QStringLiteral("节目/新封面.png"), Qt::red, Qt::blue);
    QWidget panel;
    panel.show();
    // Were the chooser to run a loop of its own, this would end it after a while, so the test
    // fails instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, &panel, [&panel] {
        // Rejecting the dialog would end a nested loop, let run return, and bring the test to the
        // check that finds no open chooser.
        if (auto* open = panel.findChild<QFileDialog*>())
            open->reject();
    });
    rescue.start(5000);
    // Two levels of optional keep two facts apart: the outer one says that the callback ran, the
    // inner one holds the failure text, if there is one.
    std::optional<std::optional<QString>> answered;
    CoverChange::run(model, t.id, TaskFileHooks{}, &panel, &panel,
                     [&answered](const std::optional<QString>& failure) { answered = failure; });
    auto* chooser = panel.findChild<QFileDialog*>(QStringLiteral("coverPicker"));
    ASSERT_NE(chooser, nullptr) << "the chooser held the change until it closed";
    EXPECT_TRUE(chooser->isVisible());
    // Stopped before the file is picked, so that a slow machine cannot have the dialog rejected in
    // the middle of the choice.
    rescue.stop();
    test::pickInFileDialog(*chooser, picked);
    ASSERT_TRUE(test::waitUntil([&] { return answered.has_value(); }));
    // The callback ran and its inner value is empty, meaning no failure; the model must then hold
    // the chosen path.
    EXPECT_EQ(*answered, std::nullopt);
    EXPECT_EQ(model.task(t.id)->coverLocalPath, picked);
}

TEST(CoverChange, ARowActionsFailureShowsInTheWorkspaceFooter)
{
    test::WorkspaceFixture f;
    SyncTask t = f.taskWithFile(QStringLiteral("ep.mp4"), SyncTaskStatus::success);
    const QString missing = f.app.dir.filePath(QStringLiteral("gone.png"));
    // The hooks are filled in before the fixture starts the workspace. The path is captured by
    // value, and no file is ever written there.
    f.hooks.pickCoverImage = [missing](QWidget*) -> std::optional<QString> { return missing; };
    TaskWorkspaceView& view = f.start({t}, f.folder.id);
    EXPECT_EQ(view.actionNote(), std::nullopt);
    // The action is run directly, as a row would request it, with no side panel or sheet opened
    // that could show the failure. The footer is then the place where it must appear.
    view.runAction(TaskRowText::Action::changeCover, t.id);
    ASSERT_TRUE(test::waitUntil([&] { return view.actionNote().has_value(); }));
    EXPECT_EQ(view.actionNote(), QStringLiteral("修改封面失败：无法读取所选图片"));
    EXPECT_TRUE(shown(view, "footerNote"));
}

TEST(TaskAssetInspector, SelectionGoesToTheModelAndFollowsIt)
{
    PanelFixture f;
    SyncTask t = f.taskWithFiles(QStringLiteral("第一集 很长的名字.mp4"), SyncTaskStatus::waiting, true);
    AppModel& model = f.start({t});
    TaskAssetInspector inspector(model, t.id, nullptr, &f.loader);
    QStringList previewed;
    QStringList revealed;
    TaskFileHooks hooks;
    // The hooks record the paths they are given instead of opening them, so the test can compare
    // what each button asked for.
    hooks.preview = [&](const QStringList& paths) { previewed += paths; };
    hooks.reveal = [&](const QString& path) { revealed += path; };
    inspector.setFileHooks(hooks);
    inspector.resize(340, 600);
    inspector.show();
    QPushButton* upload = inspector.uploadButton();
    EXPECT_EQ(labelText(inspector, "selectionSummary"), QStringLiteral("已选 2/2"));
    EXPECT_EQ(upload->text(), QStringLiteral("上传选中的文件（视频+封面）"));

    // The click has to travel through the model and back: the task's flag, the box, the summary
    // and the upload title are all checked. With the video unticked, one of two files is left and
    // the title names just the cover.
    QTest::mouseClick(inspector.videoRow()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(model.task(t.id)->includeVideo);
    EXPECT_FALSE(inspector.videoRow()->checkBox()->isChecked());
    EXPECT_EQ(labelText(inspector, "selectionSummary"), QStringLiteral("已选 1/2"));
    EXPECT_EQ(upload->text(), QStringLiteral("上传选中的文件（封面）"));
    EXPECT_TRUE(upload->isEnabled());

    QTest::mouseClick(child<QPushButton>(inspector, "selectNoneButton"), Qt::LeftButton);
    EXPECT_EQ(upload->text(), QStringLiteral("请勾选文件"));
    EXPECT_FALSE(upload->isEnabled());
    QTest::mouseClick(child<QPushButton>(inspector, "selectAllButton"), Qt::LeftButton);
    // Both flags are on again from here, which the later count of 1/1 depends on.
    EXPECT_TRUE(model.task(t.id)->includeVideo && model.task(t.id)->includeCover);

    QTest::mouseClick(inspector.coverRow()->previewButton(), Qt::LeftButton);
    QTest::mouseClick(inspector.videoRow()->revealButton(), Qt::LeftButton);
    // Previewing the cover passes its path and revealing the video passes the video's, one path
    // each, so a mix-up between the rows would show.
    EXPECT_EQ(previewed, QStringList{*t.coverLocalPath});
    EXPECT_EQ(revealed, QStringList{t.localPath});

    // The panel follows the engine's changes.
    model.updateTask(t.id, [](SyncTask& x) {
        x.status = SyncTaskStatus::uploading;
        x.paused = true;
    });
    EXPECT_EQ(child<QLabel>(*inspector.videoRow(), "assetStatus")->text(), QStringLiteral("已暂停"));

    // Privacy mode masks the names (the real one under the pointer) and the path.
    f.app.defaults().setBoolean(QStringLiteral("privacyMode"), true);
    // The setting is written straight to the stored defaults, so the model has to announce it for
    // the open panel to take it up.
    model.announceSettingsChanged();
    auto* name = child<ElidedLabel>(*inspector.videoRow(), "assetName");
    EXPECT_EQ(name->text(), QStringLiteral("••••••••.mp4"));
    // The label keeps two texts: the masked one it displays and the real name as its full text.
    EXPECT_EQ(name->fullText(), t.fileName);
    auto* path = child<ElidedLabel>(*inspector.videoRow(), "assetPath");
    // Only the end of the path is compared, which leaves open how its directories are displayed.
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/••••••••.mp4")));
    EXPECT_EQ(path->fullText(), t.localPath);

    // An empty cover path is no cover: no cover row, one file to count.
    model.updateTask(t.id, [](SyncTask& x) { x.coverLocalPath = QString(); });
    // The cover is still ticked in the task, but without a path it counts in neither number, so
    // 2/2 turns into 1/1.
    EXPECT_FALSE(inspector.coverRow()->isVisibleTo(&inspector));
    EXPECT_EQ(labelText(inspector, "selectionSummary"), QStringLiteral("已选 1/1"));

    model.cancelTask(t.id);
    EXPECT_TRUE(shown(inspector, "taskMissingText"));
    EXPECT_EQ(labelText(inspector, "taskMissingText"), QStringLiteral("任务已不存在"));
}

TEST(TaskAssetInspector, IsTheWorkspacesDefaultSidePanel)
{
    test::WorkspaceFixture f;
    SyncTask t = f.taskWithFile(QStringLiteral("ep.mp4"), SyncTaskStatus::waiting);
    TaskWorkspaceView& v = f.start({t}, f.folder.id);
    QSignalSpy detail(&v, &TaskWorkspaceView::detailRequested);
    // Opening the side panel is left to the workspace, with no panel supplied by the test, so what
    // is found next is the one it creates by default.
    v.runAction(TaskRowText::Action::openSidePanel, t.id);
    auto* inspector = v.findChild<TaskAssetInspector*>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->taskId(), t.id);
    QTest::mouseClick(child<QToolButton>(*inspector, "inspectorDetailButton"), Qt::LeftButton);
    // The count is asserted before the first signal is read, since reading from an empty spy would
    // be invalid.
    ASSERT_EQ(detail.count(), 1);
    EXPECT_EQ(detail.first().first().toUuid(), t.id);
    QTest::mouseClick(child<QToolButton>(*inspector, "inspectorCloseButton"), Qt::LeftButton);
    // The result is read from the workspace and not through the inspector pointer, which should
    // not be relied on after its close button was pressed.
    EXPECT_EQ(v.inspectorTask(), std::nullopt);
}

} // namespace
} // namespace quillmer
