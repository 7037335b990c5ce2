#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace quillmer {

// The browser's name prompt: "重命名" (message: the current name) and "新建文件夹" (no message).
// A window-modal sheet with a field and two buttons; `accepted` hands the text to the caller.
class FileNameDialog : public QDialog {
    Q_OBJECT
public:
    FileNameDialog(const QString& title, const QString& message, const QString& placeholder, const QString& text,
                   const QString& confirmText, QWidget* parent);

    QString text() const;
    QLineEdit& field() const { return *m_field; }
    QPushButton& confirmButton() const { return *m_confirm; }

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
};

// "移到废纸篓？" with "将删除选中的 N 项（可从废纸篓恢复）", a destructive "移到废纸篓" and "取消".
// The caller connects the destructive button's click.
QMessageBox* trashConfirmation(qsizetype count, QWidget* parent);
QPushButton* trashConfirmButton(QMessageBox& box);

} // namespace quillmer
