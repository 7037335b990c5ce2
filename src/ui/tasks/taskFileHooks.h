#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quillmer {

// How the task panels reach the desktop for a file: show it in the file manager, open it for
// viewing, pick a new cover image. Each unset member falls back to the real one (the file
// manager over D-Bus, the shared preview router, the cover file chooser); tests set them.
struct TaskFileHooks {
    std::function<void(const QString& path)> reveal;
    std::function<void(const QStringList& paths)> preview;
    std::function<std::optional<QString>(QWidget* parent)> pickCoverImage;

    void revealFile(const QString& path) const;
    void previewFiles(const QStringList& paths, QWidget* parent) const;
    // The chosen image, or none when cancelled, arrives through `picked` (not at all when the
    // real chooser's parent goes first).
    void pickCover(QWidget* parent, std::function<void(const std::optional<QString>&)> picked) const;
};

} // namespace quillmer
