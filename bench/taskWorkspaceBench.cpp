// The task workspace under load: 500 tasks shown while real uploads to the simulator update one
// of them per chunk. Prints the GUI thread's event-loop lag (lateness of a 10 ms timer over four
// uploads in a row) at the 99th percentile, for the list and for the gallery, against one frame at
// 60 Hz; the cost of one task's update (model change, then the repaint it causes) in the list and
// in the gallery: the rows or cards repainted and the time, beside a list that is rebuilt on every
// change; the time of one repaint of the whole gallery, beside the list's; and the lag while the
// store saves 500 tasks with their logs, beside the same saves written on the GUI thread.
#include "app/appFixture.h"
#include "model/localStore.h"
#include "support/timerLateness.h"
#include "ui/kit/mediaThumbnailLoader.h"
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

// Uploads behind each lag line: about four seconds of 10 ms ticks.
constexpr int kUploadsPerLine = 4;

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

// Uploads the file's task `uploads` times in a row and returns the p99 lag over all of them:
// one upload lasts about a second, too few ticks for the 99th percentile to be more than the
// worst one. The first upload of a process is started by the engine's wake-up, later ones by a
// forced retransmission.
double lagDuringUploads(AppModel& model, const QUuid& id, bool first, int uploads)
{
    TimerLateness probe;
    for (int i = 0; i < uploads; ++i) {
        if (first && i == 0)
            model.kickEngine();
        else
            model.forceRetransmit(*model.task(id));
        const bool done = waitUntil(
            [&] {
                const SyncTask* t = model.task(id);
                return t && t->status == SyncTaskStatus::success && !model.uploadEngine()->isRunning();
            },
            600000);
        if (!done) {
            std::fprintf(stderr, "upload did not finish: %s\n", qPrintable(model.task(id)->error.value_or(QString())));
            std::exit(1);
        }
    }
    probe.stop();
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

struct UpdateCost {
    double units = 0; // rows or cards repainted per repaint, ours
    double refUnits = 0; // the same with the list rebuilt on every change
    std::vector<double> micros;
    std::vector<double> refMicros;
};

// One task's update in a view, 200 times over five runs: the model's change and the repaint it
// causes, against a list rebuilt (reset) on every change, as a view that re-reads the whole list
// would. `unit` is the height of a row or a card.
UpdateCost updateCost(AppModel& model, TaskWorkspaceView& view, TaskItemView& items, int unit, const QUuid& id)
{
    QWidget* viewport = items.viewport();
    PaintMeter meter;
    viewport->installEventFilter(&meter);
    QTest::qWait(200);
    UpdateCost cost;
    for (int run = 0; run < 5; ++run) {
        // Only what the model marks dirty repaints: run the event loop, no forced repaint.
        meter.reset();
        std::vector<double> micros;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            model.updateTask(id, [i](SyncTask& task) { task.receivedBytes = (i * 4096) % task.sizeBytes; });
            QCoreApplication::sendPostedEvents(viewport, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            micros.push_back(t.nsecsElapsed() / 1e3);
        }
        cost.units = meter.rowsPerPaint(unit);
        cost.micros.push_back(percentile(micros, 0.5));

        meter.reset();
        micros.clear();
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            model.updateTask(id, [i](SyncTask& task) { task.receivedBytes = (i * 4096) % task.sizeBytes; });
            view.listModel().setStatusFilter(TaskStatusFilter::done);
            view.listModel().setStatusFilter(TaskStatusFilter::all);
            QCoreApplication::sendPostedEvents(viewport, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            micros.push_back(t.nsecsElapsed() / 1e3);
        }
        cost.refUnits = meter.rowsPerPaint(unit);
        cost.refMicros.push_back(percentile(micros, 0.5));
    }
    viewport->removeEventFilter(&meter);
    return cost;
}

void printUpdateCost(const char* repaintedLine, const char* costLine, const char* unit, const UpdateCost& c)
{
    std::printf("workspace_%s ours=%.2f ref=%.2f ratio=%.2f unit=%s_per_repaint\n", repaintedLine, c.units, c.refUnits,
                c.refUnits / std::max(c.units, 0.01), unit);
    const double ours = percentile(c.micros, 0.5);
    const double ref = percentile(c.refMicros, 0.5);
    std::printf("workspace_%s ours=%.1f ref=%.1f ratio=%.2f unit=us (median of 5 runs; min %.1f max %.1f)\n", costLine,
                ours, ref, ref / std::max(ours, 0.01), *std::min_element(c.micros.begin(), c.micros.end()),
                *std::max_element(c.micros.begin(), c.micros.end()));
}

// The median time of a repaint of the whole viewport, thumbnails and text included.
double fullRepaintMs(TaskItemView& items)
{
    QTest::qWait(200);
    std::vector<double> ms;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer t;
        t.start();
        items.viewport()->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return percentile(ms, 0.5);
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

    // The same upload with the workspace hidden: what the model and the engine cost alone. The
    // first upload also opens the session's connection and reads the file from disk, which the
    // later ones find done: it runs unmeasured, so all three lines time the same work.
    view.hide();
    (void)lagDuringUploads(model, live.id, true, 1);
    const double bareLag = lagDuringUploads(model, live.id, false, kUploadsPerLine);
    view.show();
    // Each view starts the upload laid out and painted, as the one on screen is (the list got its
    // first paint before the hidden run): a switch's own repaint is the full-repaint line below.
    view.setListMode(QStringLiteral("list"));
    QTest::qWait(300);
    const double listLag = lagDuringUploads(model, live.id, false, kUploadsPerLine);
    view.setListMode(QStringLiteral("gallery"));
    QTest::qWait(300);
    const double galleryLag = lagDuringUploads(model, live.id, false, kUploadsPerLine);
    // ref: the same upload without the workspace on screen; the target is one 60 Hz frame (16 ms).
    std::printf("workspace_500_list_gui_lag_p99 ours=%.2f ref=%.2f ratio=%.2f unit=ms\n", listLag, bareLag,
                bareLag / std::max(listLag, 0.01));
    std::printf("workspace_500_gallery_gui_lag_p99 ours=%.2f ref=%.2f ratio=%.2f unit=ms\n", galleryLag, bareLag,
                bareLag / std::max(galleryLag, 0.01));

    // One task's update in the list and in the gallery.
    view.setListMode(QStringLiteral("list"));
    const UpdateCost listCost = updateCost(model, view, view.listView(),
                                           TaskRowLayout::rowHeight(view.listView().font()), live.id);
    const double listRepaint = fullRepaintMs(view.listView());
    view.setListMode(QStringLiteral("gallery"));
    const UpdateCost galleryCost = updateCost(model, view, view.galleryView(), view.galleryView().gridSize().height(),
                                              live.id);
    const double galleryRepaint = fullRepaintMs(view.galleryView());
    printUpdateCost("task_update_rows_repainted", "task_update_cost", "rows", listCost);
    printUpdateCost("gallery_update_cards_repainted", "gallery_update_cost", "cards", galleryCost);
    // ref: the list's viewport (1000 x 800 window) repainted the same way.
    std::printf("workspace_500_gallery_full_repaint ours=%.2f ref=%.2f ratio=%.2f unit=ms (median of 40)\n",
                galleryRepaint, listRepaint, listRepaint / std::max(galleryRepaint, 0.01));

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
