#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace quillmer {

// The file chooser for a new cover: one existing image file (JPEG, PNG, WebP, GIF, BMP, HEIC,
// TIFF), modal over `parent`. The chosen path, or none when the user cancelled.
namespace CoverReplacePicker {

std::optional<QString> pickImage(QWidget* parent);

} // namespace CoverReplacePicker
} // namespace quillmer
