/*
 * Sends each desktop request to the hook set for it, or to the built-in reveal, preview or cover
 * picker when that hook is empty.
 */
#include "ui/tasks/taskFileHooks.h"

#include "ui/tasks/coverReplacePicker.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/mediaPreview.h"

namespace quillmer {

void TaskFileHooks::revealFile(const QString& path) const
{
    if (reveal) {
        reveal(path);
    } else {
        FileManagerReveal::reveal(path);
    }
}

void TaskFileHooks::previewFiles(const QStringList& paths, QWidget* parent) const
{
    if (preview) {
        preview(paths);
    } else {
        MediaPreview::present(paths, parent);
    }
}

void TaskFileHooks::pickCover(QWidget* parent, std::function<void(const std::optional<QString>&)> picked) const
{
    // A set hook returns its choice directly, so `picked` has run before this returns.
    if (pickCoverImage)
        picked(pickCoverImage(parent));
    else
        CoverReplacePicker::pickImage(parent, std::move(picked));
}

} // namespace quillmer
