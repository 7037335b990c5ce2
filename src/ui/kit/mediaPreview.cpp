#include "ui/kit/mediaPreview.h"

#include "app/appModel.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/privacySource.h"

#include "node/poolTask.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace quillmer::MediaPreview {
namespace {

ViewerHandler& viewerHandler()
{
    static ViewerHandler handler;
    return handler;
}

QPointer<AppModel>& installedModel()
{
    static QPointer<AppModel> model;
    return model;
}

bool isReadableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

} // namespace

bool isViewerMedia(const QString& path)
{
    static const QStringList exts{"mp4", "mov",  "m4v",  "jpg", "jpeg", "png", "webp",
                                  "gif", "heic", "heif", "bmp", "tif",  "tiff"};
    return exts.contains(QFileInfo(path).suffix().toLower());
}

Route route(const QStringList& paths)
{
    QStringList readable;
    for (const QString& p : paths) {
        if (isReadableFile(p))
            readable.append(p);
    }
    if (readable.isEmpty())
        return {};
    QStringList media;
    for (const QString& p : readable) {
        if (isViewerMedia(p))
            media.append(p);
    }
    if (!media.isEmpty())
        return {Route::Target::viewer, media};
    return {Route::Target::fileDialog, readable};
}

QStringList taskPaths(const SyncTask& task)
{
    QStringList paths;
    if (isReadableFile(task.localPath))
        paths.append(task.localPath);
    if (task.coverLocalPath && isReadableFile(*task.coverLocalPath))
        paths.append(*task.coverLocalPath);
    return paths;
}

void setViewerHandler(ViewerHandler handler)
{
    viewerHandler() = std::move(handler);
}

void setModel(AppModel* model)
{
    installedModel() = model;
}

namespace {

// The thread that looks at the files asked for, one request after another, so answers come back
// in the order asked. Never waited for: a thread held by a mount that stops answering must not
// hold the application's end.
QThreadPool* checkPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

void open(const Route& r, QWidget* parent)
{
    switch (r.target) {
    case Route::Target::nothing:
        return;
    case Route::Target::viewer:
        if (viewerHandler()) {
            viewerHandler()(r.paths);
            return;
        }
        break;
    case Route::Target::fileDialog:
        break;
    }
    FilePreviewDialog::open(r.paths, parent, installedModel() ? &PrivacySource::of(*installedModel()) : nullptr);
}

QCoro::Task<> routeThenOpen(std::function<QStringList()> paths, QPointer<QWidget> parent, bool hadParent)
{
    auto look = [paths] { return route(paths()); };
    const Route r = co_await runOnPool(checkPool(), look);
    if (hadParent && !parent)
        co_return;
    open(r, parent);
}

} // namespace

void present(const QStringList& paths, QWidget* parent)
{
    routeThenOpen([paths] { return paths; }, parent, parent != nullptr);
}

void present(const SyncTask& task, QWidget* parent)
{
    routeThenOpen([task] { return taskPaths(task); }, parent, parent != nullptr);
}

} // namespace quillmer::MediaPreview
