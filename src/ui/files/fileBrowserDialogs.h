#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace quillmer {

class PrivacySource;

// The browser's name prompt: "重命名" (message: the current name) and "新建文件夹" (no message).
// A window-modal sheet with a field and two buttons; `accepted` hands the text to the caller.
// The confirming button always commits; the model refuses a blank name ("文件名无效", "名称无效").
class FileNameDialog : public QDialog {
    Q_OBJECT
public:
    FileNameDialog(const QString& title, const QString& message, const QString& placeholder, const QString& text,
                   const QString& confirmText, QWidget* parent);

    QString text() const;
    QLineEdit& field() const { return *m_field; }
    QPushButton& confirmButton() const { return *m_confirm; }

    // The name being renamed, in the message and (selected) in the field. In privacy mode the
    // message and the field's placeholder show it masked and the field is left empty for the
    // whole new name: a prefilled name would show what privacy mode hides, and a masked one
    // would be taken as the new name. It follows `privacy` while it is open; an emptied field
    // gets the name back when privacy mode ends. A directory's name is masked whole.
    void showName(const QString& name, bool directory, const PrivacySource& privacy);

private:
    QLabel* m_message = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    QString m_placeholder;
    QString m_name;
    bool m_directory = false;
    QPointer<const PrivacySource> m_privacy;

    void relabel();
};

// "移到回收站？" with "将删除选中的 N 项（可从回收站恢复）", a destructive "移到回收站" and "取消".
// The caller connects the destructive button's click.
QMessageBox* trashConfirmation(qsizetype count, QWidget* parent);
QPushButton* trashConfirmButton(QMessageBox& box);

} // namespace quillmer
