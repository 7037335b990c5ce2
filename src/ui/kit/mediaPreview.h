#pragma once

#include "model/syncTask.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace quillmer {

class AppModel;

// The one way the task views open files for viewing: media go to the built-in viewer, other
// readable files to a small preview dialog.
namespace MediaPreview {

// Extensions the built-in viewer plays or shows.
bool isViewerMedia(const QString& path);

struct Route {
    enum class Target { nothing, viewer, fileDialog };
    Target target = Target::nothing;
    QStringList paths;
    bool operator==(const Route&) const = default;
};

// The readable paths, in order; when any is viewer media, the viewer gets those alone, else the
// preview dialog gets all readable ones. None readable: nothing. Reads the disk; any thread.
Route route(const QStringList& paths);
// The task's video (when readable) then its cover (when set and readable). Reads the disk; any
// thread.
QStringList taskPaths(const SyncTask& task);

// Where viewer media go; the main window installs the built-in viewer here. Unset: the preview
// dialog shows them too.
using ViewerHandler = std::function<void(const QStringList& paths)>;
void setViewerHandler(ViewerHandler handler);
// The model whose privacy setting the preview dialog follows; the main window installs it beside
// the viewer. Unset (or gone): the dialog shows names and paths as they are.
void setModel(AppModel* model);

// Routes and opens the files; `parent` owns the preview dialog. The files are looked at off the
// GUI thread (one request after another for each mount, see MountWork) and open when the answer
// is back, unless `parent` went meanwhile. The viewer gets paths found readable. Files whose
// mount does not answer go to the preview dialog, which says so.
void present(const QStringList& paths, QWidget* parent);
void present(const SyncTask& task, QWidget* parent);

} // namespace MediaPreview
} // namespace quillmer
