#pragma once

#include "ui/kit/privacySource.h"

#include <QUuid>

#include <optional>

namespace quillmer {

class AppModel;
class MediaThumbnailLoader;

// What the workspace's painted rows and cards read besides the task: owned by the workspace,
// shared by its two views and their delegates.
struct TaskViewState {
    AppModel* app = nullptr;
    MediaThumbnailLoader* loader = nullptr;
    // The row under the pointer (list only): entering a row sets it, leaving clears it only
    // while it still names that row.
    std::optional<QUuid> hoveredTaskId;
    std::optional<QUuid> inspectorTaskId;
    // Privacy mode, read by the painters themselves (the app's source).
    const PrivacySource* privacy = nullptr;

    bool privacyOn() const { return privacy && privacy->isOn(); }
};

} // namespace quillmer
