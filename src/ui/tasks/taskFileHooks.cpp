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

std::optional<QString> TaskFileHooks::pickCover(QWidget* parent) const
{
    return pickCoverImage ? pickCoverImage(parent) : CoverReplacePicker::pickImage(parent);
}

} // namespace quillmer
