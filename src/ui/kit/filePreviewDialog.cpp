#include "ui/kit/filePreviewDialog.h"

#include "app/appModel.h"
#include "model/syncTask.h"
#include "ui/kit/plainText.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/systemAppOpen.h"
#include "ui/kit/thumbnailSource.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillmer {

FilePreviewDialog::FilePreviewDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("filePreviewDialog"));
    setWindowTitle(QStringLiteral("预览"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("文件"));
    m_list->setMaximumWidth(220);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(256, 256);
    m_picture->setAlignment(Qt::AlignCenter);
    m_facts = new QLabel(this);
    m_facts->setTextFormat(Qt::PlainText);
    m_facts->setWordWrap(true);
    m_facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* right = new QVBoxLayout;
    right->addWidget(m_picture);
    right->addWidget(m_facts, 1);
    body->addWidget(m_list);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* openButton = buttons->addButton(QStringLiteral("用默认应用打开"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(openButton, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row >= 0 && row < m_paths.size())
            SystemAppOpen::open(m_paths[row]);
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showCurrent(); });
}

void FilePreviewDialog::showFiles(const QStringList& paths)
{
    m_paths = paths;
    m_list->clear();
    for (int i = 0; i < paths.size(); ++i)
        new QListWidgetItem(m_list);
    showNames();
    m_list->setVisible(paths.size() > 1);
    m_list->setCurrentRow(0);
    showCurrent();
}

void FilePreviewDialog::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    disconnect(m_settingsWatch);
    m_model = model;
    if (model) {
        m_settingsWatch = connect(model, &AppModel::settingsChanged, this, [this] {
            showNames();
            showCurrent();
        });
    }
    showNames();
    showCurrent();
}

bool FilePreviewDialog::privacyMode() const
{
    return m_model && ShellSettings::privacyMode(m_model->defaults());
}

void FilePreviewDialog::showNames()
{
    const bool privacy = privacyMode();
    for (int i = 0; i < m_paths.size() && i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setText(PrivacyDisplay::shownName(QFileInfo(m_paths[i]).fileName(), privacy));
        item->setToolTip(privacy ? PrivacyDisplay::hoverToolTip(m_paths[i]) : PlainText::toolTip(m_paths[i]));
    }
}

void FilePreviewDialog::showCurrent()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_paths.size())
        return;
    const QFileInfo info(m_paths[row]);
    const QString kind = QMimeDatabase().mimeTypeForFile(info).comment();
    const bool privacy = privacyMode();
    m_facts->setText(PrivacyDisplay::shownName(info.fileName(), privacy) + u'\n' + SyncTask::compactBytes(info.size())
                     + u'\n' + kind + u'\n' + PrivacyDisplay::shownPath(info.absolutePath(), privacy));
    m_facts->setTextInteractionFlags(privacy ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    PrivacyDisplay::setHoverToolTip(*m_facts, info.absoluteFilePath(),
                                    PrivacyDisplay::shownPath(info.absoluteFilePath(), true), privacy);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    const bool video = type.name().startsWith(QStringLiteral("video/"));
    // In privacy mode the file's own picture (a video's frame, a document's page) is not shown:
    // the icon of its kind stands in for it.
    m_picture->setToolTip(privacy ? PrivacyThumbPlaceholder::toolTipText(video) : QString());
    const double dpr = devicePixelRatioF();
    const int maxPixel = ThumbnailSource::pixelBound(128, dpr);
    std::optional<QImage> image = privacy ? std::nullopt
                                          : ThumbnailSource::cachedDesktopThumbnail(info.filePath(), maxPixel);
    if (image) {
        QPixmap pixmap = QPixmap::fromImage(*image);
        pixmap.setDevicePixelRatio(dpr * 2);
        m_picture->setPixmap(pixmap);
    } else {
        m_picture->setPixmap(
            QIcon::fromTheme(type.iconName(), QIcon::fromTheme(QStringLiteral("text-x-generic"))).pixmap(96, 96));
    }
}

FilePreviewDialog* FilePreviewDialog::open(const QStringList& paths, QWidget* parent, AppModel* model)
{
    FilePreviewDialog* dialog = parent ? parent->findChild<FilePreviewDialog*>(QString(), Qt::FindDirectChildrenOnly)
                                       : nullptr;
    if (!dialog) {
        dialog = new FilePreviewDialog(parent);
        if (!parent)
            dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->setModel(model);
    dialog->showFiles(paths);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace quillmer
