// The task workspace under load: 500 tasks shown while a real upload to the simulator updates
// one of them per chunk. Prints the GUI thread's event-loop lag (lateness of a 10 ms timer) at
// the 99th percentile, for the list and for the gallery, against one frame at 60 Hz; and the cost
// of one task's update (model change, then the repaint it causes): the rows repainted and the
// time, beside a list that is rebuilt on every change; and the lag while the store saves 500
// tasks with their logs, beside the same saves written on the GUI thread.
#include "app/appFixture.h"
#include "model/localStore.h"
#include "support/timerLateness.h"
#include "ui/tasks/mediaThumbnailLoader.h"
#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskRowDelegate.h"
#include "ui/tasks/taskWorkspaceView.h"
#include "upload/parallelUploadEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// The height of what the viewport repaints, summed over paint events.
class PaintMeter : public QObject {
public:
    int paintedHeight = 0;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            paintedHeight += static_cast<QPaintEvent*>(e)->region().boundingRect().height();
            ++paints;
        }
        return false;
    }
    double rowsPerPaint(int rowHeight) const { return paints ? double(paintedHeight) / rowHeight / paints : 0; }
    void reset() { paintedHeight = paints = 0; }
};

// Runs one upload of the file's task and returns the p99 lag while it runs.
double lagDuringUpload(AppModel& model, const QUuid& id, bool first)
{
    TimerLateness probe;
    if (first) {
        model.kickEngine();
    } else {
        model.forceRetransmit(*model.task(id));
    }
    const bool done = waitUntil(
        [&] {
            const SyncTask* t = model.task(id);
            return t && t->status == SyncTaskStatus::success && !model.uploadEngine()->isRunning();
        },
        600000);
    probe.stop();
    if (!done) {
        std::fprintf(stderr, "upload did not finish: %s\n", qPrintable(model.task(id)->error.value_or(QString())));
        std::exit(1);
    }
    return percentile(probe.lateness(), 0.99);
}

// The lag while the store saves the list every 20 ms (as a running upload's changes do, which
// the store coalesces): by its own path, or with a flush after each save, which encodes and
// writes the file on the GUI thread as every save did before the writer thread.
double lagWhileSaving(Defaults& defaults, const QList<SyncTask>& tasks, bool flushEachSave)
{
    LocalStore store(defaults, std::chrono::milliseconds(20));
    QTimer saver;
    QObject::connect(&saver, &QTimer::timeout, [&] {
        store.saveTasks(tasks);
        if (flushEachSave)
            store.flush();
    });
    TimerLateness probe;
    saver.start(20);
    QTest::qWait(4000);
    saver.stop();
    probe.stop();
    store.flush();
    return percentile(probe.lateness(), 0.99);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppFixture f;
    f.storeSignedInState();
    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    // Small chunks: many task updates per second.
    f.node->setTransports(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                 {QStringLiteral("priority"), 1},
                                                 {QStringLiteral("endpoint"), f.server.baseUrl()},
                                                 {QStringLiteral("chunk_size"), 256 * 1024},
                                                 {QStringLiteral("max_parallel"), 4}}});
    QList<SyncTask> tasks;
    for (int i = 0; i < 499; ++i) {
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = folder.id;
        t.fileName = QStringLiteral("第%1集 节目.mp4").arg(i);
        t.localPath = f.dir.filePath(QStringLiteral("Videos/") + t.fileName);
        t.sizeBytes = 100'000'000 + i;
        t.receivedBytes = t.sizeBytes;
        t.status = SyncTaskStatus::success;
        t.transportName = QStringLiteral("quic");
        t.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-1000 - i);
        tasks.append(t);
    }
    const QString path = f.writeFile(QStringLiteral("Videos/live.mp4"), 48ll << 20);
    SyncTask live;
    live.id = QUuid::createUuid();
    live.folderId = folder.id;
    live.fileName = QStringLiteral("live.mp4");
    live.localPath = path;
    live.sizeBytes = 48ll << 20;
    live.updatedAt = QDateTime::currentDateTimeUtc();
    tasks.prepend(live);
    f.storeTasks(tasks);
    AppModel& model = f.makeModel();
    MediaThumbnailLoader loader;
    TaskWorkspaceView view(model, f.defaults(), folder.id, {}, &loader);
    view.resize(1000, 800);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);

    // The same upload with the workspace hidden: what the model and the engine cost alone.
    view.hide();
    const double bareLag = lagDuringUpload(model, live.id, true);
    view.show();
    view.setListMode(QStringLiteral("list"));
    const double listLag = lagDuringUpload(model, live.id, false);
    view.setListMode(QStringLiteral("gallery"));
    const double galleryLag = lagDuringUpload(model, live.id, false);
    // ref: the same upload without the workspace on screen; the target is one 60 Hz frame (16 ms).
    std::printf("workspace_500_list_gui_lag_p99 ours=%.2f ref=%.2f ratio=%.2f unit=ms\n", listLag, bareLag,
                bareLag / std::max(listLag, 0.01));
    std::printf("workspace_500_gallery_gui_lag_p99 ours=%.2f ref=%.2f ratio=%.2f unit=ms\n", galleryLag, bareLag,
                bareLag / std::max(galleryLag, 0.01));

    // One task's update in the list: the model's change and the repaint it causes, against a
    // list rebuilt (reset) on every change, as a view that re-reads the whole list would.
    view.setListMode(QStringLiteral("list"));
    QWidget* viewport = view.listView().viewport();
    PaintMeter meter;
    viewport->installEventFilter(&meter);
    const int rowHeight = TaskRowLayout::rowHeight(view.listView().font());
    QTest::qWait(200);
    std::vector<double> ours;
    std::vector<double> ref;
    double oursRows = 0;
    double refRows = 0;
    for (int run = 0; run < 5; ++run) {
        // Only what the model marks dirty repaints: run the event loop, no forced repaint.
        meter.reset();
        std::vector<double> micros;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            model.updateTask(live.id, [i](SyncTask& task) { task.receivedBytes = (i * 4096) % task.sizeBytes; });
            QCoreApplication::sendPostedEvents(viewport, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            micros.push_back(t.nsecsElapsed() / 1e3);
        }
        oursRows = meter.rowsPerPaint(rowHeight);
        ours.push_back(percentile(micros, 0.5));

        meter.reset();
        micros.clear();
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            model.updateTask(live.id, [i](SyncTask& task) { task.receivedBytes = (i * 4096) % task.sizeBytes; });
            view.listModel().setStatusFilter(TaskStatusFilter::done);
            view.listModel().setStatusFilter(TaskStatusFilter::all);
            QCoreApplication::sendPostedEvents(viewport, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            micros.push_back(t.nsecsElapsed() / 1e3);
        }
        refRows = meter.rowsPerPaint(rowHeight);
        ref.push_back(percentile(micros, 0.5));
    }
    const double oursMedian = percentile(ours, 0.5);
    const double refMedian = percentile(ref, 0.5);
    std::printf("workspace_task_update_rows_repainted ours=%.2f ref=%.2f ratio=%.2f unit=rows_per_repaint\n", oursRows,
                refRows, refRows / std::max(oursRows, 0.01));
    std::printf(
        "workspace_task_update_cost ours=%.1f ref=%.1f ratio=%.2f unit=us (median of 5 runs; min %.1f max %.1f)\n",
        oursMedian, refMedian, refMedian / std::max(oursMedian, 0.01), *std::min_element(ours.begin(), ours.end()),
        *std::max_element(ours.begin(), ours.end()));

    // The store under the same 500 tasks, each with 40 log lines.
    QList<SyncTask> logged = model.tasks();
    for (SyncTask& t : logged) {
        for (int i = 0; i < 40; ++i) {
            TaskLogEntry e;
            e.id = QUuid::createUuid();
            e.ts = QDateTime::currentDateTimeUtc();
            e.stage = QStringLiteral("upload");
            e.code = QStringLiteral("chunk_done");
            e.message = QStringLiteral("分片 %1 已上传，耗时 12 ms").arg(i);
            t.logs.append(e);
        }
    }
    std::vector<double> bg;
    std::vector<double> sync;
    for (int run = 0; run < 3; ++run) {
        bg.push_back(lagWhileSaving(f.defaults(), logged, false));
        sync.push_back(lagWhileSaving(f.defaults(), logged, true));
    }
    const double bgMedian = percentile(bg, 0.5);
    const double syncMedian = percentile(sync, 0.5);
    std::printf("workspace_store_500_tasks_gui_lag_p99 ours=%.2f ref=%.2f ratio=%.2f unit=ms (median of 3 runs; min "
                "%.2f max %.2f)\n",
                bgMedian, syncMedian, syncMedian / std::max(bgMedian, 0.01), *std::min_element(bg.begin(), bg.end()),
                *std::max_element(bg.begin(), bg.end()));
    return 0;
}
