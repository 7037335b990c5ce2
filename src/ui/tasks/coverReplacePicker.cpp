#include "ui/tasks/coverReplacePicker.h"

#include <QFileDialog>

namespace quillmer::CoverReplacePicker {

std::optional<QString> pickImage(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("选择一张图片作为封面（将调用修改封面接口上传）"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("用作封面"));
    dialog.setNameFilter(
        QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic *.heif *.tif *.tiff *.JPG *.JPEG *.PNG)"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

} // namespace quillmer::CoverReplacePicker
