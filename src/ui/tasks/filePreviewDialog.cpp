/*
 * Shows facts and a picture for one file out of a list and can hand that file to SystemAppOpen.
 * The static open is the entry: it finds or creates a dialog, showFiles loads the paths, and
 * showCurrent redraws the right side when the row changes. List rows and indexes of m_paths match,
 * which is how a selection leads back to its path.
 */
#include "ui/tasks/filePreviewDialog.h"

#include "model/syncTask.h"
#include "ui/tasks/systemAppOpen.h"
#include "ui/tasks/thumbnailSource.h"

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
    // File names may contain characters that look like markup, and plain text shows them as they
    // are.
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
    // Replaced before the list is cleared, because clearing and filling can report a row change
    // that runs showCurrent against m_paths.
    m_paths = paths;
    m_list->clear();
    for (const QString& p : paths) {
        auto* item = new QListWidgetItem(QFileInfo(p).fileName(), m_list);
        item->setToolTip(p);
    }
    // A single file needs no list, but the hidden list still holds the current row that
    // showCurrent and the open button read.
    m_list->setVisible(paths.size() > 1);
    m_list->setCurrentRow(0);
    showCurrent();
}

void FilePreviewDialog::showCurrent()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_paths.size())
        return;
    const QFileInfo info(m_paths[row]);
    const QString kind = QMimeDatabase().mimeTypeForFile(info).comment();
    m_facts->setText(info.fileName() + u'\n' + SyncTask::compactBytes(info.size()) + u'\n' + kind + u'\n'
                     + info.absolutePath());
    const double dpr = devicePixelRatioF();
    const int maxPixel = ThumbnailSource::pixelBound(128, dpr);
    std::optional<QImage> image = ThumbnailSource::cachedDesktopThumbnail(info.filePath(), maxPixel);
    if (image) {
        QPixmap pixmap = QPixmap::fromImage(*image);
        // Doubling the ratio halves the size on screen: at a screen ratio of 1, an image 256
        // pixels wide takes 128 logical pixels.
        pixmap.setDevicePixelRatio(dpr * 2);
        m_picture->setPixmap(pixmap);
    } else {
        // Without a cached thumbnail the MIME type's icon is used, or the generic text icon if the
        // theme lacks it.
        m_picture->setPixmap(QIcon::fromTheme(QMimeDatabase().mimeTypeForFile(info).iconName(),
                                              QIcon::fromTheme(QStringLiteral("text-x-generic")))
                                 .pixmap(96, 96));
    }
}

FilePreviewDialog* FilePreviewDialog::open(const QStringList& paths, QWidget* parent)
{
    // Only a dialog directly under this parent is reused. It may be a closed one, since closing
    // merely hides it.
    FilePreviewDialog* dialog = parent ? parent->findChild<FilePreviewDialog*>(QString(), Qt::FindDirectChildrenOnly)
                                       : nullptr;
    if (!dialog) {
        dialog = new FilePreviewDialog(parent);
        // No later call can find a dialog without a parent, so it has to delete itself on closing.
        if (!parent)
            dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->showFiles(paths);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace quillmer
