/*
 * Shows the browser pane over files in different upload states without running an upload. Task
 * records are made first and stored with the ledger's record, then the model starts over them, and
 * last the view is built on that model and shown. The files should already be on disk, because the
 * recorded sizes are read from there.
 */
#include "browserScreen.h"

#include <QFileInfo>

namespace quillmer::test {
namespace {

// The size comes from the file itself; a path that does not exist would give 0.
SyncTask task(const BrowserFixture& f, const QString& path, SyncTaskStatus status)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = f.folder.id;
    t.localPath = path;
    t.fileName = path.section(u'/', -1);
    t.status = status;
    t.sizeBytes = QFileInfo(path).size();
    t.updatedAt = QDateTime::currentDateTimeUtc();
    return t;
}

AppModel& startOverUploadStates(BrowserFixture& f, const UploadStateFiles& files,
                                const std::optional<QString>& doneSummary)
{
    QList<SyncTask> tasks;
    SyncTask up = task(f, files.uploading, SyncTaskStatus::uploading);
    // To look part way, the file has to be larger than these 888,000 bytes. The speed below is
    // 12.5 MiB, or 13,107,200 bytes, per second.
    up.receivedBytes = 888'000;
    up.speedBps = 12.5 * 1024 * 1024;
    tasks.append(up);
    SyncTask bad = task(f, files.failed, SyncTaskStatus::failed);
    bad.error = QStringLiteral("节点拒绝：配额不足，请联系管理员扩容后重试");
    tasks.append(bad);
    SyncTask ok = task(f, files.done, SyncTaskStatus::success);
    // Received equals the size, so the finished task is consistent with its status.
    ok.receivedBytes = ok.sizeBytes;
    ok.assetNo = QStringLiteral("A20261212-0042");
    ok.distributeSummary = doneSummary;
    tasks.append(ok);
    tasks.append(task(f, files.queued, SyncTaskStatus::waiting));
    LocalUploadRecord record;
    record.id = QStringLiteral("r1");
    record.localPath = files.ledger;
    record.fileName = files.ledger.section(u'/', -1);
    record.sizeBytes = QFileInfo(files.ledger).size();
    record.status = QStringLiteral("success");
    record.uploadedAt = QDateTime::currentDateTimeUtc();
    record.folderId = f.folder.id;
    return f.app.makeModel(tasks, {record});
}

} // namespace

// The members are initialised in the order of their declaration, model before view, so the records
// are in place when the view first reads them.
BrowserScreen::BrowserScreen(BrowserFixture& f, const UploadStateFiles& files, QSize size,
                             const std::optional<QString>& doneSummary)
    : model(startOverUploadStates(f, files, doneSummary))
    , view(model, f.folder.id)
{
    QObject::connect(&view, &LocalFileBrowserView::switchToTasksRequested, [] {});
    LocalFileBrowserView::Hooks hooks;
    // An empty function takes the place of the preview, so activating a file opens no sheet over
    // the screen.
    hooks.consumerPreview = [](const LocalFileEntry&, const SyncFolder&) {};
    view.setHooks(hooks);
    view.resize(size);
    view.show();
}

} // namespace quillmer::test
