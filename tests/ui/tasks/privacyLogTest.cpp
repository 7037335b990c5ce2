// Privacy mode over a task's log as the client really writes it: a video in a sub-folder of its
// sync folder, uploaded with its cover against the simulator and its cover replaced, leaves
// session, cover and cover-replacement lines whose parameters and curl replays name the video,
// its title, its directories and the covers (plain, JSON-escaped, shell-quoted, percent-encoded).
// With privacy mode on none of it shows in a row, its accessible text or any copy.

#include "panelFixture.h"

#include "model/localStore.h"
#include "node/nodeSessionEvent.h"
#include "support/awaitTask.h"
#include "support/testData.h"
#include "ui/kit/shellSettings.h"
#include "ui/tasks/taskDetailView.h"
#include "ui/tasks/taskLogDelegate.h"
#include "ui/tasks/taskLogView.h"
#include "upload/parallelUploadEngine.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace quillmer {
namespace {

using test::PanelFixture;

// The video's name, its title (the name without its extension), the sub-folder, the folder's
// name ("节目", see PanelFixture) and the chosen cover's name.
const QStringList secrets{QStringLiteral("机密旅程.mp4"), QStringLiteral("机密旅程"), QStringLiteral("机密目录"),
                          QStringLiteral("节目"), QStringLiteral("新封面图")};

// Each secret as written plainly and percent-encoded (as a request header carries a name).
QStringList secretForms()
{
    QStringList forms;
    for (const QString& secret : secrets)
        forms << secret << QString::fromLatin1(QUrl::toPercentEncoding(secret));
    return forms;
}

void setPrivacy(AppModel& model, bool on)
{
    ShellSettings::setPrivacyMode(model.defaults(), on);
    model.announceSettingsChanged();
}

// Everything the log section shows or copies, one text per surface: each row's line and its
// accessible text, and what each copy puts on the clipboard (each item of the row's menu, Ctrl+C
// on the row, the row's "复制 curl" button and "复制日志").
QStringList logSurfaces(TaskDetailView& view)
{
    auto* list = view.findChild<TaskLogView*>(QStringLiteral("taskLogList"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        texts << index.data().toString() << index.data(Qt::AccessibleTextRole).toString();
        const std::unique_ptr<QMenu> menu(list->buildContextMenu(row, nullptr));
        for (QAction* action : menu->actions()) {
            action->trigger();
            texts << clipboard->text();
        }
        list->setCurrentIndex(index);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        texts << clipboard->text();
        list->scrollTo(index);
        const QRect button = static_cast<TaskLogDelegate*>(list->itemDelegate())
                                 ->curlButtonRect(index, list->visualRect(index));
        if (!button.isEmpty()) {
            clipboard->clear();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
            texts << clipboard->text();
        }
    }
    view.findChild<QPushButton*>(QStringLiteral("copyLogButton"))->click();
    texts << clipboard->text();
    return texts;
}

// The row of the first entry whose message starts with `message`.
QString rowOf(const QStringList& texts, const QString& message)
{
    for (const QString& text : texts) {
        if (text.contains(u"http_call " + message))
            return text;
    }
    return {};
}

// Starts the engine and waits until the task's video and cover are delivered and the engine
// is idle.
testing::AssertionResult uploaded(AppModel& model, const QUuid& id)
{
    model.kickEngine();
    const bool done = test::waitUntil(
        [&] {
            const SyncTask* t = model.task(id);
            return t->status == SyncTaskStatus::success && t->coverStatus == CoverAssetStatus::success
                && !model.uploadEngine()->isRunning();
        },
        60000);
    if (done)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "task status " << rawValue(model.task(id)->status).toStdString();
}

TEST(PrivacyLog, NoLogSurfaceNamesTheTasksFilesInPrivacyMode)
{
    PanelFixture f;
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = f.folder.id;
    task.localPath = f.app.writeFile(QStringLiteral("节目/机密目录/机密旅程.mp4"), 200 * 1024, 5);
    task.fileName = QStringLiteral("机密旅程.mp4");
    task.sizeBytes = 200 * 1024;
    task.coverLocalPath = f.app.writeFile(QStringLiteral("节目/机密目录/机密旅程.jpg"), 3000, 6);
    task.coverFileName = QStringLiteral("机密旅程.jpg");
    task.coverSizeBytes = 3000;
    task.coverStatus = CoverAssetStatus::pending;
    f.app.plane->addAsset(
        test::sha256sum(task.localPath),
        QJsonObject{{QStringLiteral("asset"),
                     QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("asset_no"), QStringLiteral("A-7")}}},
                    {QStringLiteral("distribute"),
                     QJsonArray{QJsonObject{{QStringLiteral("consumer_code"), QStringLiteral("douyin")}}}}});
    AppModel& model = f.start({task}, true);
    ASSERT_TRUE(uploaded(model, task.id));
    const QString chosen = f.app.writeFile(QStringLiteral("别处/新封面图.jpg"), 5000, 8);
    ASSERT_EQ(test::await(model.replaceCover(task.id, chosen)), std::nullopt);

    setPrivacy(model, true);
    TaskDetailView view(model, task.id);
    view.resize(720, 960);
    view.show();
    const QStringList masked = logSurfaces(view);
    for (const QString& text : masked) {
        for (const QString& form : secretForms())
            EXPECT_FALSE(text.contains(form)) << form.toStdString() << " in " << text.toStdString();
    }
    // The lines are there, their names masked: the session's title and path below the folder,
    // the node's cover header and the centre's percent-encoded one.
    const QString bullets = QStringLiteral("••••••••");
    const QString session = rowOf(masked, QStringLiteral("POST /v1/mac-inbox/sessions"));
    EXPECT_TRUE(session.contains(QStringLiteral("\"relative_path\":\"%1/%1.mp4\"").arg(bullets)))
        << session.toStdString();
    EXPECT_TRUE(session.contains(QStringLiteral("\"title\":\"%1\"").arg(bullets))) << session.toStdString();
    const QString node = rowOf(masked, QStringLiteral("PUT /materials/"));
    EXPECT_TRUE(node.contains(QStringLiteral("X-Cover-File-Name: %1.jpg").arg(bullets))) << node.toStdString();
    const QString centre = rowOf(masked, QStringLiteral("POST mac-sync/cover-replace"));
    EXPECT_TRUE(centre.contains(QStringLiteral("X-File-Name: %1.jpg").arg(bullets))) << centre.toStdString();

    // Privacy mode off: the same lines name them as the client wrote them.
    setPrivacy(model, false);
    const QStringList plain = logSurfaces(view);
    EXPECT_EQ(plain.size(), masked.size());
    EXPECT_TRUE(rowOf(plain, QStringLiteral("POST /v1/mac-inbox/sessions"))
                    .contains(QStringLiteral("\"relative_path\":\"机密目录\\/机密旅程.mp4\"")));
    EXPECT_TRUE(
        rowOf(plain, QStringLiteral("POST /v1/mac-inbox/sessions")).contains(QStringLiteral("\"title\":\"机密旅程\"")));
    EXPECT_TRUE(rowOf(plain, QStringLiteral("POST mac-sync/cover-replace"))
                    .contains(QStringLiteral("X-File-Name: ")
                              + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("机密旅程")))
                              + QStringLiteral(".jpg")));
    EXPECT_EQ(plain.last(), AppModel::formattedTaskLogText(*model.task(task.id)));
}

// The texts among `texts` that hold `needle`.
QStringList textsWith(const QStringList& texts, const QString& needle)
{
    QStringList found;
    for (const QString& text : texts) {
        if (text.contains(needle))
            found << text;
    }
    return found;
}

// Privacy mode masks what the client wrote of the user's names, and only that. A drama series in
// a folder whose name holds a dot ("Dr. Who Family Trip"), its video "1.mp4" in the sub-folders
// "Vol. 2 Secret" and "上传", uploaded with its cover; then the cover is replaced and the video
// renamed, and the lines written before still mask the names they were written with. Lines of the
// client's own words keep them, also where a short name would stand in them ("1" in "HTTP/1.1",
// "上传" in "上传失败"); a line stored before lines kept their names is masked by the task's
// names now.
TEST(PrivacyLog, ALineMasksTheNamesItWasWrittenWith)
{
    PanelFixture f;
    SyncFolder series = f.app.storeFolder(QStringLiteral("Dr. Who Family Trip"));
    {
        LocalStore store(f.app.defaults());
        QList<SyncFolder> folders = store.loadFolders();
        for (SyncFolder& folder : folders) {
            if (folder.id == series.id)
                folder.isDramaSeries = true;
        }
        store.saveFolders(folders);
    }
    const QString seriesPath = series.pathDisplay;
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = series.id;
    task.localPath = f.app.writeFile(QStringLiteral("Dr. Who Family Trip/Vol. 2 Secret/上传/1.mp4"), 200 * 1024, 5);
    task.fileName = QStringLiteral("1.mp4");
    task.sizeBytes = 200 * 1024;
    task.coverLocalPath = f.app.writeFile(QStringLiteral("Dr. Who Family Trip/Vol. 2 Secret/上传/海报 A.jpg"), 3000, 6);
    task.coverFileName = QStringLiteral("海报 A.jpg");
    task.coverSizeBytes = 3000;
    task.coverStatus = CoverAssetStatus::pending;
    // A line from before lines kept their names.
    TaskLogEntry stored;
    stored.id = QUuid::createUuid();
    stored.ts = QDateTime::currentDateTimeUtc().addSecs(-60);
    stored.stage = QStringLiteral("scan");
    stored.code = QStringLiteral("folder_error");
    stored.message = QStringLiteral("目录 ") + seriesPath + QStringLiteral(" 不可写");
    task.logs = {stored};
    AppModel& model = f.start({task}, true);
    ASSERT_TRUE(uploaded(model, task.id));
    model.appendLog(task.id, QStringLiteral("negotiate"), QStringLiteral("transport_selected"),
                    QStringLiteral("选定协议 节点直连 · HTTP/1.1（QLUP/1） · https://n:8443"));
    model.appendLog(task.id, QStringLiteral("upload"), QStringLiteral("failed"),
                    QStringLiteral("分片上传失败：HTTP 500"));
    const QString chosen = f.app.writeFile(QStringLiteral("别处/新封面图.jpg"), 5000, 8);
    ASSERT_EQ(test::await(model.replaceCover(task.id, chosen)), std::nullopt);

    TaskDetailView view(model, task.id);
    view.resize(720, 960);
    view.show();
    auto* list = view.findChild<TaskLogView*>(QStringLiteral("taskLogList"));
    const auto rows = [&](bool privacy) {
        setPrivacy(model, privacy);
        QStringList texts;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            texts << list->model()->index(row, 0).data().toString();
        return texts;
    };
    // The lines of the client's own words read the same in privacy mode, whatever the video is
    // named now ("1" of 1.mp4, then "2" of 2.mp4, in "HTTP/1.1", "HTTP/2", "QLUP/1").
    const auto ownWordsStay = [&] {
        const QStringList plain = rows(false);
        const QStringList masked = rows(true);
        ASSERT_EQ(plain.size(), masked.size());
        int checked = 0;
        for (qsizetype i = 0; i < plain.size(); ++i) {
            for (const QString& own : {QStringLiteral("transport_selected"), QStringLiteral("[done] success"),
                                       QStringLiteral("[upload] failed")}) {
                if (plain[i].contains(own)) {
                    EXPECT_EQ(masked[i], plain[i]);
                    ++checked;
                }
            }
        }
        EXPECT_EQ(checked, 4);
    };
    ownWordsStay();
    ASSERT_EQ(test::await(model.renameLocalFile(task.localPath, QStringLiteral("2.mp4"))), std::nullopt);
    ownWordsStay();

    setPrivacy(model, true);
    const QStringList masked = logSurfaces(view);
    const QString bullets = QStringLiteral("••••••••");
    struct Case {
        QString line; // what finds the line's texts
        QStringList shows;
    };
    const QList<Case> cases{
        // The session: the series' title and the folder's name whole, the path below the folder
        // with each directory whole, the title whole; the line's other values as they are.
        {QStringLiteral("http_call POST /v1/mac-inbox/sessions"),
         {QStringLiteral("file_name=%1.mp4").arg(bullets), QStringLiteral("\"series_title\":\"%1\"").arg(bullets),
          QStringLiteral("\"sync_folder_name\":\"%1\"").arg(bullets),
          QStringLiteral("\"relative_path\":\"%1/%1/%1.mp4\"").arg(bullets),
          QStringLiteral("\"title\":\"%1\"").arg(bullets), QStringLiteral("\"drama\":\"1\"")}},
        // The cover to the node and to the centre, its name from before its replacement.
        {QStringLiteral("http_call PUT /materials/"),
         {QStringLiteral("X-Cover-File-Name: %1.jpg").arg(bullets), QStringLiteral("file=%1.jpg").arg(bullets)}},
        {QStringLiteral("http_call POST mac-sync/cover-replace"), {QStringLiteral("X-File-Name: %1.jpg").arg(bullets)}},
        {QStringLiteral("cover_replace_pick"), {QStringLiteral("修改封面：已选 %1.jpg").arg(bullets)}},
        // A stored line is masked by the task's names now: the folder's path, its name whole.
        {QStringLiteral("folder_error"), {QStringLiteral("目录 /"), bullets + QStringLiteral(" 不可写")}},
    };
    for (const Case& c : cases) {
        const QStringList texts = textsWith(masked, c.line);
        ASSERT_FALSE(texts.isEmpty()) << c.line.toStdString();
        for (const QString& text : texts) {
            for (const QString& shown : c.shows)
                EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " not in " << text.toStdString();
        }
    }
    // Nothing of the names shows anywhere, in any form, earlier names included.
    const QStringList names{QStringLiteral("Dr. Who Family Trip"),
                            QStringLiteral("Who Family Trip"),
                            QStringLiteral("Vol. 2 Secret"),
                            QStringLiteral("2 Secret"),
                            QStringLiteral("上传/"),
                            QStringLiteral("上传\\/"),
                            QStringLiteral("1.mp4"),
                            QStringLiteral("2.mp4"),
                            QStringLiteral("海报 A"),
                            QStringLiteral("新封面图")};
    for (const QString& text : masked) {
        for (const QString& name : names) {
            for (const QString& form : {name, QString::fromLatin1(QUrl::toPercentEncoding(name))})
                EXPECT_FALSE(text.contains(form)) << form.toStdString() << " in " << text.toStdString();
        }
    }
}

// Stores a drama-series folder of this name under the fixture's directory.
SyncFolder storeSeriesFolder(PanelFixture& f, const QString& name)
{
    SyncFolder series = f.app.storeFolder(name);
    LocalStore store(f.app.defaults());
    QList<SyncFolder> folders = store.loadFolders();
    for (SyncFolder& folder : folders) {
        if (folder.id == series.id)
            folder.isDramaSeries = true;
    }
    store.saveFolders(folders);
    series.isDramaSeries = true;
    return series;
}

// A task of a video written below the fixture's directory at `relativePath`.
SyncTask taskOf(PanelFixture& f, const SyncFolder& folder, const QString& relativePath, SyncTaskStatus status)
{
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = f.app.writeFile(relativePath, 64 * 1024, int(relativePath.size()));
    task.fileName = relativePath.section(u'/', -1);
    task.sizeBytes = 64 * 1024;
    task.status = status;
    return task;
}

// Every value of the user's names a line holds is masked, whichever way it came in: the series
// title the control plane hands back, a node's answer echoing what the session sent, a name
// holding a tab as the JSON writer escapes it, a failure text built before the video was renamed,
// and the lines about the task a whole-log copy starts with. The line's own words stay, "1" of a
// video named 1.mp4 in "QLUP/1" too.
TEST(PrivacyLog, EveryNameALineHoldsIsMaskedWhicheverWayItCameIn)
{
    PanelFixture f;
    const QString bullets = QStringLiteral("••••••••");
    const SyncFolder series = storeSeriesFolder(f, QStringLiteral("Dr. Who Family Trip"));
    const SyncFolder plain = f.folder; // "节目"

    // Reconciled: each has an asset whose series the control plane titles.
    SyncTask dotted = taskOf(f, series, QStringLiteral("Dr. Who Family Trip/ep1.mp4"), SyncTaskStatus::success);
    SyncTask undotted = taskOf(f, plain, QStringLiteral("节目/ep2.mp4"), SyncTaskStatus::success);
    for (auto [task, title] : {std::pair{&dotted, QStringLiteral("Dr. Who Family Trip")},
                               std::pair{&undotted, QStringLiteral("机密剧集")}}) {
        task->contentHash = test::sha256sum(task->localPath);
        f.app.plane->addAsset(
            *task->contentHash,
            QJsonObject{{QStringLiteral("asset"),
                         QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("asset_no"), QStringLiteral("A-7")}}},
                        {QStringLiteral("series"),
                         QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("episode_no"), 1}}}});
    }
    // Failed: its error names the client's own "QLUP/1"; the node's row too.
    SyncTask one = taskOf(f, plain, QStringLiteral("节目/1.mp4"), SyncTaskStatus::failed);
    one.error = QStringLiteral("分片上传失败：HTTP/1.1（QLUP/1）");
    // Uploaded: a video whose name holds a tab.
    SyncTask tabbed = taskOf(f, plain, QStringLiteral("节目/机密\t片.mp4"), SyncTaskStatus::waiting);

    AppModel& model = f.start({dotted, undotted, one, tabbed}, true);
    model.kickEngine();
    ASSERT_TRUE(test::waitUntil([&] { return model.task(tabbed.id)->status == SyncTaskStatus::success; }, 60000))
        << rawValue(model.task(tabbed.id)->status).toStdString() << " " << model.task(tabbed.id)->error->toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !model.uploadEngine()->isRunning(); }, 60000));
    for (const SyncTask& task : {dotted, undotted})
        ASSERT_EQ(test::await(model.resolveAssetNow(task.id)), std::nullopt);
    model.appendLog(one.id, QStringLiteral("upload"), QStringLiteral("failed"), *one.error);
    model.mergeServerEvents(one.id,
                            QList<NodeSessionEvent>{NodeSessionEvent{
                                .ts = QDateTime::currentSecsSinceEpoch(),
                                .stage = QStringLiteral("verify"),
                                .code = QStringLiteral("verify_failed"),
                                .message = QStringLiteral("1.mp4 校验失败（QLUP/1）"),
                            }});

    // A node answer the client cannot read, echoing what the session sent: the failure text
    // quotes it.
    f.app.server.script("POST", "/v1/mac-inbox/sessions",
                        peer::PeerReply::text(200, "application/json",
                                              R"({"ok":true,"series_title":"Dr. Who Family Trip",)"
                                              R"("sync_folder_name":"Dr. Who Family Trip","title":"ep3","state)"));
    const QString echoedPath = f.app.writeFile(QStringLiteral("Dr. Who Family Trip/Vol. 2/ep3.mp4"), 64 * 1024, 9);
    ASSERT_TRUE(model.enqueueLocalVideo(series.id, echoedPath));
    const QUuid echoed = model.localUploadTask(echoedPath, series.id)->id;
    ASSERT_TRUE(test::waitUntil([&] { return model.task(echoed)->status == SyncTaskStatus::failed; }, 60000));
    ASSERT_TRUE(test::waitUntil([&] { return !model.uploadEngine()->isRunning(); }, 60000));

    // Renamed while the node opens its session: reading the video by the name it was picked
    // with fails, and the failure text names that.
    auto opened = std::make_shared<std::atomic<bool>>(false);
    auto renamed = std::make_shared<std::promise<void>>();
    std::shared_future<void> renamedDone = renamed->get_future().share();
    f.app.server.route("POST", QStringLiteral("/v1/mac-inbox/sessions"),
                       [opened, renamedDone](const peer::PeerRequest&) {
                           *opened = true;
                           renamedDone.wait_for(std::chrono::seconds(60));
                           return peer::PeerReply::json(200,
                                                        {{"ok", true},
                                                         {"session_id", "s-renamed"},
                                                         {"state", "uploading"},
                                                         {"chunk_size", 8 * 1024 * 1024},
                                                         {"chunk_count", 1},
                                                         {"missing_chunks", QJsonArray{0}},
                                                         {"size_bytes", 64 * 1024}});
                       });
    const QString oldPath = f.app.writeFile(QStringLiteral("节目/机密旧名.mp4"), 64 * 1024, 11);
    ASSERT_TRUE(model.enqueueLocalVideo(plain.id, oldPath));
    const QUuid moved = model.localUploadTask(oldPath, plain.id)->id;
    ASSERT_TRUE(test::waitUntil([&] { return opened->load(); }, 60000));
    ASSERT_EQ(test::await(model.renameLocalFile(oldPath, QStringLiteral("新名.mp4"))), std::nullopt);
    renamed->set_value();
    ASSERT_TRUE(test::waitUntil([&] { return model.task(moved)->status == SyncTaskStatus::failed; }, 60000));
    ASSERT_TRUE(model.task(moved)->error->contains(QStringLiteral("机密旧名")))
        << model.task(moved)->error->toStdString();

    setPrivacy(model, true);
    struct Case {
        QUuid task;
        QString line; // what finds the line's texts on each surface
        QStringList shows;
        QStringList hides;
    };
    const QStringList dottedFolder{QStringLiteral("Dr."), QStringLiteral("Who"), QStringLiteral("Trip")};
    const QList<Case> cases{
        {dotted.id,
         QStringLiteral("asset_linked"),
         {QStringLiteral("对账成功 · asset=A-7 · 短剧「%1」 第1集").arg(bullets)},
         dottedFolder},
        {undotted.id,
         QStringLiteral("asset_linked"),
         {QStringLiteral("对账成功 · asset=A-7 · 短剧「%1」 第1集").arg(bullets)},
         {QStringLiteral("机密剧集")}},
        {echoed,
         QStringLiteral("[upload] failed"),
         {QStringLiteral("\"series_title\":\"%1\"").arg(bullets),
          QStringLiteral("\"sync_folder_name\":\"%1\"").arg(bullets), QStringLiteral("\"title\":\"%1\"").arg(bullets)},
         dottedFolder + QStringList{QStringLiteral("ep3")}},
        {tabbed.id,
         QStringLiteral("http_call POST /v1/mac-inbox/sessions"),
         {QStringLiteral("\"title\":\"%1\"").arg(bullets), QStringLiteral("file_name=%1.mp4").arg(bullets)},
         {QStringLiteral("机密"), QStringLiteral("\\t片"), QStringLiteral("\\u0009片"), QStringLiteral("\t片")}},
        {moved,
         QStringLiteral("[upload] failed"),
         {QStringLiteral("读取文件失败：/")},
         {QStringLiteral("机密旧名"), QStringLiteral("节目"), QStringLiteral("新名")}},
        // The rows and the whole-log copy's lines about the task alike.
        {one.id,
         QStringLiteral("[upload] failed"),
         {QStringLiteral("分片上传失败：HTTP/1.1（QLUP/1）")},
         {QStringLiteral("QLUP/") + bullets}},
        {one.id, QStringLiteral("verify_failed"), {QStringLiteral("%1.mp4 校验失败（QLUP/1）").arg(bullets)}, {}},
        {one.id,
         QStringLiteral("--- logs ("),
         {QStringLiteral("file=%1.mp4").arg(bullets), QStringLiteral("error=分片上传失败：HTTP/1.1（QLUP/1）")},
         {QStringLiteral("1.mp4"), QStringLiteral("节目")}},
    };
    for (const Case& c : cases) {
        TaskDetailView view(model, c.task);
        view.resize(720, 960);
        view.show();
        const QStringList texts = textsWith(logSurfaces(view), c.line);
        ASSERT_FALSE(texts.isEmpty()) << c.line.toStdString();
        for (const QString& text : texts) {
            for (const QString& shown : c.shows)
                EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " not in " << text.toStdString();
            for (const QString& hidden : c.hides)
                EXPECT_FALSE(text.contains(hidden)) << hidden.toStdString() << " in " << text.toStdString();
        }
    }
}

} // namespace
} // namespace quillmer
