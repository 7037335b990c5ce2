#include "ui/main/folderChooser.h"

#include <QFileDialog>

namespace quillmer {

std::optional<QString> chooseFolderWithDialog(QWidget* parent, const FolderChooserRequest& request)
{
    QFileDialog dialog(parent, request.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace quillmer
