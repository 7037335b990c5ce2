#pragma once

#include "system/availableUpdate.h"

#include <QString>

#include <optional>

namespace quillmer {

// The root view's decisions as pure rules over the model's update state.
namespace RootRules {

// "v<local> → v<new>", a blank line, the notes, a blank line and the install sentence; without
// an update on offer, "有可用更新。".
QString updatePromptMessage(const QString& localVersion,
                            const std::optional<AppUpdateService::AvailableUpdate>& update);
// The overlay covers the window while a download runs or an update step has a text.
bool overlayShown(bool downloading, const std::optional<QString>& busyMessage);
// The overlay's text: the step's text, else "正在下载更新…".
QString overlayText(const std::optional<QString>& busyMessage);

} // namespace RootRules

} // namespace quillmer
