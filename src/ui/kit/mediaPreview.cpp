#include "ui/kit/mediaPreview.h"

#include "app/appModel.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/privacySource.h"

#include "platform/mountWork.h"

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

namespace {

// The look at the files asked for: one request after another per mount, so answers come back in
// the order asked, and one on a mount that stopped answering holds up no other.
constexpr MountWork::Lane openingLane{"opening", 1};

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

// Opens are numbered as asked: what comes back for an open older than one already shown, or says
// an older open's files do not answer once a newer one was asked, is dropped, so the user's newest
// open is never covered by an earlier one that came back late.
struct OpenOrder {
    quint64 asked = 0;
    quint64 shown = 0;
};

OpenOrder& openOrder()
{
    static OpenOrder order;
    return order;
}

// Shows what open `number` found, or (none) that its files do not answer, unless a newer open
// was shown or, for the word that they do not answer, asked meanwhile.
void showOpen(quint64 number, const std::optional<Route>& r, QStringList asked, const QPointer<QWidget>& parent,
              bool hadParent)
{
    if (hadParent && !parent)
        return;
    OpenOrder& order = openOrder();
    if (number < order.shown || (!r && number < order.asked))
        return;
    order.shown = number;
    asked.removeAll(QString());
    const Route silent = asked.isEmpty() ? Route{} : Route{Route::Target::fileDialog, asked};
    open(r.value_or(silent), parent);
}

// `asked` are the files named, `readable` finds those of them to open. While their look is late
// the preview dialog says for each file asked that it does not answer; what the look finds is
// opened when it comes.
QCoro::Task<> routeThenOpen(QStringList asked, std::function<QStringList()> readable, QPointer<QWidget> parent,
                            bool hadParent)
{
    const quint64 number = ++openOrder().asked;
    auto look = [readable] { return route(readable()); };
    const MountWork::Late late = [number, asked, parent, hadParent](MountWork::Delay) {
        showOpen(number, std::nullopt, asked, parent, hadParent);
    };
    const std::optional<Route> r = co_await MountWork::await(openingLane, asked, look, late);
    showOpen(number, r, asked, parent, hadParent);
}

} // namespace

void present(const QStringList& paths, QWidget* parent)
{
    routeThenOpen(
        paths, [paths] { return paths; }, parent, parent != nullptr);
}

void present(const SyncTask& task, QWidget* parent)
{
    routeThenOpen(
        {task.localPath, task.coverLocalPath.value_or(QString())}, [task] { return taskPaths(task); }, parent,
        parent != nullptr);
}

} // namespace quillmer::MediaPreview
