#include "ui/kit/shareFileChooser.h"

#include "ui/kit/dialogAnswer.h"

#include <QFileDialog>
#include <QPointer>

namespace quillmer::ShareFileChooser {

QCoro::Task<std::optional<QString>> choose(QWidget* parent, ShareConfigIO::FileDialog dialog,
                                           ShareConfigIO::ChooseFile standIn)
{
    if (standIn)
        co_return standIn(dialog);
    // A child of what it stands over: when that goes (signing out removes the settings sheet),
    // the dialog goes with it and counts as cancelled.
    const QPointer<QFileDialog> chooser = new QFileDialog(parent, dialog.title, QString(), dialog.nameFilter);
    chooser->setObjectName(QStringLiteral("shareFileDialog"));
    const bool saving = !dialog.proposedFileName.isEmpty();
    chooser->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving)
        chooser->selectFile(dialog.proposedFileName);
    QDialog* asked = chooser.data();
    const int answer = co_await DialogAnswer::ask(asked);
    if (!chooser)
        co_return std::nullopt;
    const QStringList files = chooser->selectedFiles();
    chooser->deleteLater();
    if (answer != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace quillmer::ShareFileChooser
