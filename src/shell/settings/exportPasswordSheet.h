#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quillmer {

// Asks for the account password when none is stored, for one export only (it is not kept). A
// window-modal dialog: "导出" (Return) accepts and is enabled once something is typed; "取消"
// and Escape close it and nothing else.
class ExportPasswordSheet : public QDialog {
    Q_OBJECT
public:
    explicit ExportPasswordSheet(QWidget* parent);

    // The password exactly as typed (not trimmed).
    QString password() const;
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* exportButton() const { return m_export; }

private:
    QLineEdit* m_password;
    QPushButton* m_export;
};

} // namespace quillmer
