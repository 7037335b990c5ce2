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

// Hands the chosen directory to `chosen`, none when the user cancelled. The path comes back as
// the chooser gave it (a portal may answer with a path under /run/user/<uid>/doc).
using FolderChosen = std::function<void(const std::optional<QString>& path)>;

// Asks the user for one local directory without waiting for the answer.
using FolderChooser = std::function<void(QWidget* parent, const FolderChooserRequest& request, FolderChosen chosen)>;

// The desktop's directory chooser: QFileDialog in directory mode, directories only, one of them,
// window-modal over `parent` and owned by it; the message becomes its title, since neither Qt's
// own dialog nor the portal's has a message line. It opens and returns at once: when `parent`
// goes while the chooser is open (signing out removes the sheet), the chooser goes with it and
// `chosen` is never called.
void chooseFolderWithDialog(QWidget* parent, const FolderChooserRequest& request, FolderChosen chosen);

} // namespace quillmer
