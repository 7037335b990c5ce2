#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

#include <gtest/gtest.h>

namespace quillmer::test {

// Picks `path` in an open file dialog and accepts it, as a user typing the path into the name
// field and pressing Enter. QFileDialog::selectFile leaves that field alone while it has the
// focus, which it gets once the dialog's window turns active; on a busy machine that can come
// first, and the dialog then takes the empty name as a wish to stay in its folder.
inline void pickInFileDialog(QFileDialog& dialog, const QString& path)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << "the file dialog has no name field";
    name->setText(path);
    static_cast<QDialog&>(dialog).accept();
}

} // namespace quillmer::test
