#include "ui/kit/filePreviewDialog.h"

#include "model/syncTask.h"
#include "platform/mountWork.h"
#include "ui/kit/notAnsweringText.h"
#include "ui/kit/plainText.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/privacyThumbPlaceholder.h"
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
    m_facts->setObjectName(QStringLiteral("previewFacts"));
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
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { loadCurrent(); });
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
    loadCurrent();
}

void FilePreviewDialog::setPrivacy(const PrivacySource* privacy)
{
    if (m_privacy == privacy)
        return;
    disconnect(m_privacyWatch);
    m_privacy = privacy;
    if (privacy) {
        m_privacyWatch = connect(privacy, &PrivacySource::changed, this, [this] {
            showNames();
            showCurrent();
        });
    }
    showNames();
    showCurrent();
}

PrivacyShown FilePreviewDialog::nameShown(const QString& name) const
{
    return m_privacy ? PrivacyPaint::name(*m_privacy, name) : PrivacyShown{name, {}};
}

PrivacyShown FilePreviewDialog::pathShown(const QString& path) const
{
    return m_privacy ? PrivacyPaint::path(*m_privacy, path) : PrivacyShown{path, {}};
}

void FilePreviewDialog::showNames()
{
    for (int i = 0; i < m_paths.size() && i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setText(nameShown(QFileInfo(m_paths[i]).fileName()).text);
        // The whole path is the tooltip either way; masked, pointing at it is how it is seen.
        const QString hidden = pathShown(m_paths[i]).toolTip;
        item->setToolTip(hidden.isEmpty() ? PlainText::toolTip(m_paths[i]) : hidden);
    }
}

FilePreviewDialog::Facts FilePreviewDialog::read(const QString& path, int maxPixel)
{
    const QFileInfo info(path);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    return Facts{.path = path,
                 .fileName = info.fileName(),
                 .directory = info.absolutePath(),
                 .size = info.size(),
                 .kind = mime.comment(),
                 .iconName = mime.iconName(),
                 .video = mime.name().startsWith(QStringLiteral("video/")),
                 .thumbnail = ThumbnailSource::cachedDesktopThumbnail(info.filePath(), maxPixel)};
}

namespace {

// The facts are read one file after another for each mount.
constexpr MountWork::Lane factsLane{"file facts", 1};

} // namespace

void FilePreviewDialog::loadCurrent()
{
    m_current.reset();
    m_facts->clear();
    m_picture->clear();
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_paths.size())
        return;
    const QString path = m_paths[row];
    // A look still under way is waited for, not started again; what it was told shows meanwhile.
    if (const auto looking = m_looking.constFind(path); looking != m_looking.constEnd()) {
        if (*looking)
            showLate(path);
        return;
    }
    m_looking.insert(path, false);
    const int maxPixel = ThumbnailSource::pixelBound(128, devicePixelRatioF());
    std::function<Facts()> work = [path, maxPixel] { return read(path, maxPixel); };
    MountWork::runFor<Facts>(
        this, factsLane, {path}, std::move(work),
        [this, path](std::optional<Facts> facts) {
            m_looking.remove(path);
            if (!isCurrent(path))
                return;
            if (facts) {
                m_current = std::move(*facts);
                showCurrent();
            } else {
                showLate(path);
            }
        },
        [this, path](MountWork::Delay) {
            m_looking.insert(path, true);
            if (isCurrent(path))
                showLate(path);
        });
}

bool FilePreviewDialog::isCurrent(const QString& path) const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_paths.size() && m_paths[row] == path;
}

void FilePreviewDialog::showLate(const QString& path)
{
    // Only what its path says, and that it does not answer; the facts follow when they come.
    Facts silent;
    silent.path = path;
    silent.fileName = QFileInfo(path).fileName();
    silent.directory = QFileInfo(path).absolutePath();
    silent.answered = false;
    m_current = silent;
    showCurrent();
}

void FilePreviewDialog::showCurrent()
{
    if (!m_current)
        return;
    const Facts& facts = *m_current;
    const PrivacyShown whole = pathShown(QFileInfo(facts.path).absoluteFilePath());
    // Masked, the whole path is the tooltip (pointing at it is how the user asks to see it); the
    // accessible description is the masked one, or screen readers would read the tooltip out.
    const bool privacy = !whole.toolTip.isEmpty();
    const QString middle = facts.answered ? SyncTask::compactBytes(facts.size) + u'\n' + facts.kind
                                          : NotAnsweringText::file() + u'\n' + NotAnsweringText::fileDetail();
    const QString directory = m_privacy ? PrivacyPaint::folderPath(*m_privacy, facts.directory).text : facts.directory;
    m_facts->setText(nameShown(facts.fileName).text + u'\n' + middle + u'\n' + directory);
    m_facts->setTextInteractionFlags(privacy ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    m_facts->setToolTip(whole.toolTip);
    m_facts->setAccessibleDescription(privacy ? whole.text : QString());
    const bool video = facts.video;
    // In privacy mode the file's own picture (a video's frame, a document's page) is not shown:
    // the icon of its kind stands in for it.
    m_picture->setToolTip(privacy ? PrivacyThumbPlaceholder::toolTipText(video) : QString());
    const double dpr = devicePixelRatioF();
    if (!privacy && facts.thumbnail) {
        QPixmap pixmap = QPixmap::fromImage(*facts.thumbnail);
        pixmap.setDevicePixelRatio(dpr * 2);
        m_picture->setPixmap(pixmap);
    } else {
        m_picture->setPixmap(
            QIcon::fromTheme(facts.iconName, QIcon::fromTheme(QStringLiteral("text-x-generic"))).pixmap(96, 96));
    }
}

FilePreviewDialog* FilePreviewDialog::open(const QStringList& paths, QWidget* parent, const PrivacySource* privacy)
{
    FilePreviewDialog* dialog = parent ? parent->findChild<FilePreviewDialog*>(QString(), Qt::FindDirectChildrenOnly)
                                       : nullptr;
    if (!dialog) {
        dialog = new FilePreviewDialog(parent);
        if (!parent)
            dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog->setPrivacy(privacy);
    dialog->showFiles(paths);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace quillmer
