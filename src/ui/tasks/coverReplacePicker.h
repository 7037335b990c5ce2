#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillmer {

// The file chooser for a new cover: one existing image file (JPEG, PNG, WebP, GIF, BMP, HEIC,
// TIFF), window-modal over `parent`, opened without an event loop of its own. `picked` gets the
// chosen path, or none when the user cancelled; nothing when `parent` went first.
namespace CoverReplacePicker {

using Picked = std::function<void(const std::optional<QString>& path)>;
void pickImage(QWidget* parent, Picked picked);

} // namespace CoverReplacePicker
} // namespace quillmer
