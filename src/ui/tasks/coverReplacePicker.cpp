#include "ui/tasks/coverReplacePicker.h"

#include <QFileDialog>
#include <QPointer>

namespace quillmer::CoverReplacePicker {

std::optional<QString> pickImage(QWidget* parent)
{
    // On the heap and watched: the panel that asked may go while the dialog runs (its task was
    // removed), taking the dialog with it.
    QPointer<QFileDialog> dialog = new QFileDialog(parent,
                                                   QStringLiteral("选择一张图片作为封面（将调用修改封面接口上传）"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("用作封面"));
    dialog->setNameFilter(
        QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic *.heif *.tif *.tiff *.JPG *.JPEG *.PNG)"));
    const int answer = dialog->exec();
    if (!dialog)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (answer != QDialog::Accepted)
        return std::nullopt;
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace quillmer::CoverReplacePicker
