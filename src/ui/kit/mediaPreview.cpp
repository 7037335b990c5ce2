#include "ui/kit/mediaPreview.h"

#include "app/appModel.h"
#include "ui/kit/filePreviewDialog.h"

#include <QFileInfo>
#include <QPointer>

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

void present(const QStringList& paths, QWidget* parent)
{
    const Route r = route(paths);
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
    FilePreviewDialog::open(r.paths, parent, installedModel());
}

void present(const SyncTask& task, QWidget* parent)
{
    const QStringList paths = taskPaths(task);
    if (!paths.isEmpty())
        present(paths, parent);
}

} // namespace quillmer::MediaPreview
