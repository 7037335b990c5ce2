/*
 * Holds the presented list and its position, and signals only when the presented state flips.
 */
#include "shell/mediaPreviewController.h"

namespace quillmer {

MediaPreviewController& MediaPreviewController::shared()
{
    static MediaPreviewController controller;
    return controller;
}

void MediaPreviewController::present(const QStringList& paths, int index)
{
    if (paths.isEmpty())
        return;
    m_items = paths;
    // Clamps to the list: with 3 paths, index 5 becomes 2 and -1 becomes 0.
    m_index = qBound(0, index, int(paths.size()) - 1);
    if (!m_presented) {
        m_presented = true;
        emit presentedChanged(true);
    }
}

void MediaPreviewController::dismiss()
{
    if (!m_presented)
        return;
    m_presented = false;
    emit presentedChanged(false);
}

} // namespace quillmer
