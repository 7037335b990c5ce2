/*
 * Opens a window-modal directory dialog and returns at once; the answer reaches the callback from
 * the dialog's finished signal.
 */
#include "ui/main/folderChooser.h"

#include <QFileDialog>

namespace quillmer {

void chooseFolderWithDialog(QWidget* parent, const FolderChooserRequest& request, FolderChosen chosen)
{
    auto* dialog = new QFileDialog(parent, request.message);
    dialog->setObjectName(QStringLiteral("folderChooser"));
    // Nothing waits for the dialog here, so it deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        // A cancel and an accepted dialog without a usable path give the same answer, none.
        if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
            chosen(std::nullopt);
        else
            chosen(files.first());
    });
    dialog->open();
}

} // namespace quillmer
