#include "ui/tasks/coverReplacePicker.h"

#include <QFileDialog>

namespace quillmer::CoverReplacePicker {

void pickImage(QWidget* parent, Picked picked)
{
    // A child of the panel that asked: when the panel goes while the dialog is open (its task was
    // removed), the dialog goes with it and nothing is answered.
    auto* dialog = new QFileDialog(parent, QStringLiteral("选择一张图片作为封面（将调用修改封面接口上传）"));
    dialog->setObjectName(QStringLiteral("coverPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("用作封面"));
    dialog->setNameFilter(
        QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic *.heif *.tif *.tiff *.JPG *.JPEG *.PNG)"));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, picked = std::move(picked)](int answer) {
        const QStringList files = dialog->selectedFiles();
        if (answer != QDialog::Accepted || files.isEmpty())
            picked(std::nullopt);
        else
            picked(files.first());
    });
    dialog->open();
}

} // namespace quillmer::CoverReplacePicker
