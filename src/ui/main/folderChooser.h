#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillmer {

// What the add sheet asks of a folder chooser: the confirm button's title and the line that
// says where the folder will sync to.
struct FolderChooserRequest {
    QString prompt;
    QString message;
};

// Asks the user for one local directory; none when the user cancelled. The path comes back as
// the chooser gave it (a portal may answer with a path under /run/user/<uid>/doc).
using FolderChooser = std::function<std::optional<QString>(QWidget* parent, const FolderChooserRequest& request)>;

// The desktop's directory chooser: QFileDialog in directory mode, directories only, one of them,
// window-modal over `parent`; the message becomes its title, since neither Qt's own dialog nor
// the portal's has a message line.
std::optional<QString> chooseFolderWithDialog(QWidget* parent, const FolderChooserRequest& request);

} // namespace quillmer
