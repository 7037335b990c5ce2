/*
 * Builds a small form with one masked field and two buttons, and leaves the answer in the field.
 * The caller opens it and reads password() once accepted is emitted, while the sheet still exists;
 * no export is started from here.
 */
#include "shell/settings/exportPasswordSheet.h"

#include "shell/settings/settingsForm.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {

ExportPasswordSheet::ExportPasswordSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("exportPasswordSheet"));
    setWindowTitle(QStringLiteral("导出需要密码"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    stack->addWidget(new FormLabel(QStringLiteral("导出需要密码"), TypeScale::body(QApplication::font(), QFont::Bold),
                                   UiTone::Role::primary));
    auto* note = new FormLabel(
        QStringLiteral("当前未保存登录密码（可能是升级前登录）。请再输入一次账号密码以写入导出文件。"),
        TypeScale::callout(QApplication::font()), UiTone::Role::secondary);
    note->setObjectName(QStringLiteral("exportPasswordNote"));
    note->setWordWrap(true);
    stack->addWidget(note);
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("exportPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("密码"));
    m_password->setAccessibleName(QStringLiteral("密码"));
    stack->addWidget(m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    // Buttons in a dialog are auto-default, so with focus here Return would cancel; switched off,
    // Return stays with the export button.
    cancel->setAutoDefault(false);
    m_export = new QPushButton(QStringLiteral("导出"));
    m_export->setObjectName(QStringLiteral("exportConfirm"));
    m_export->setDefault(true);
    // textChanged does not fire for the initial empty field, so the button has to start disabled.
    m_export->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_export);
    stack->addLayout(buttons);

    // Only emptiness counts: a single space enables the button, since a password may contain
    // spaces.
    connect(m_password, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_export->setEnabled(!text.isEmpty()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Tested again at the click, so this path cannot accept an empty password.
        if (!m_password->text().isEmpty())
            accept();
    });
}

QString ExportPasswordSheet::password() const
{
    return m_password->text();
}

} // namespace quillmer
