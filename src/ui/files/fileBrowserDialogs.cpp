/*
 * Builds the pane's two prompts, a name dialog and the trash confirmation, both window-modal and
 * deleted when closed, so they have to be created on the heap. For a rename, showName stores the
 * real name and relabel decides from the privacy source whether message and field may show it;
 * relabel runs again whenever that source changes. Without a call to showName the dialog keeps the
 * texts given to its constructor.
 */
#include "ui/files/fileBrowserDialogs.h"

#include "ui/files/fileBrowserText.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {

FileNameDialog::FileNameDialog(const QString& title, const QString& message, const QString& placeholder,
                               const QString& text, const QString& confirmText, QWidget* parent)
    : QDialog(parent)
    , m_placeholder(placeholder)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("dialogMessage"));
    // Set before the text, so that a file name such as "<b>x</b>" is shown as it is and not read
    // as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);
    m_message->setWordWrap(true);
    m_message->setVisible(!message.isEmpty());
    layout->addWidget(m_message);
    m_field = new QLineEdit(text, this);
    m_field->setObjectName(QStringLiteral("dialogField"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_field->setMinimumWidth(300);
    // With the whole text selected, typing replaces it at once.
    m_field->selectAll();
    layout->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    m_confirm->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString FileNameDialog::text() const
{
    return m_field->text();
}

void FileNameDialog::showName(const QString& name, bool directory, const PrivacySource& privacy)
{
    m_name = name;
    m_directory = directory;
    // A repeated call with the same source keeps its one connection; connecting again would run
    // relabel twice for each change.
    if (m_privacy != &privacy) {
        if (m_privacy)
            disconnect(m_privacy, nullptr, this, nullptr);
        m_privacy = &privacy;
        connect(&privacy, &PrivacySource::changed, this, &FileNameDialog::relabel);
    }
    relabel();
}

void FileNameDialog::relabel()
{
    if (!m_privacy)
        return;
    const PrivacyShown shown = PrivacyPaint::entryName(*m_privacy, m_name, m_directory);
    const bool masked = !shown.toolTip.isEmpty();
    m_message->setText(shown.text);
    m_message->setVisible(true);
    m_field->setPlaceholderText(masked ? shown.text : m_placeholder);
    // Masking empties the field, including anything typed so far. Without masking the real name is
    // filled in just when the field is empty, so a name being typed survives a relabel.
    if (masked) {
        m_field->clear();
    } else if (m_field->text().isEmpty()) {
        m_field->setText(m_name);
        m_field->selectAll();
    }
}

QMessageBox* trashConfirmation(qsizetype count, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("移到回收站？"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("移到回收站？"));
    box->setInformativeText(FileBrowserText::trashMessage(count));
    // The object name is what trashConfirmButton searches for, so the two strings have to stay
    // equal.
    QPushButton* trash = box->addButton(QStringLiteral("移到回收站"), QMessageBox::DestructiveRole);
    trash->setObjectName(QStringLiteral("trashConfirmButton"));
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter and Escape both land on cancelling, so trashing takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

QPushButton* trashConfirmButton(QMessageBox& box)
{
    return box.findChild<QPushButton*>(QStringLiteral("trashConfirmButton"));
}

} // namespace quillmer
