#include "ui/files/fileCardView.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/fileCardDelegate.h"
#include "ui/files/fileCardLayout.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/typeScale.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace quillmer {
namespace {

constexpr int kGalleryPadding = 16;
constexpr int kGallerySpacing = 12;
constexpr int kGalleryMinColumn = 140;
constexpr int kGalleryMaxColumn = 180;
constexpr int kWallPadding = 16;

QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

FileCardView::FileCardView(FileBrowserState& state, FileCardModel::Mode mode, MediaThumbnailLoader* loader,
                           QWidget* parent)
    : QListView(parent)
    , m_state(state)
    , m_loader(loader ? loader : &MediaThumbnailLoader::shared())
{
    const bool gallery = mode == FileCardModel::Mode::gallery;
    setObjectName(gallery ? QStringLiteral("fileGallery") : QStringLiteral("filePreviewWall"));
    setAccessibleName(gallery ? QStringLiteral("文件图库") : QStringLiteral("预览墙"));
    m_model = new FileCardModel(state, mode, this);
    setModel(m_model);
    m_hover = new PrivacyHover(this);
    m_delegate = new FileCardDelegate(*m_model, *m_loader, *m_hover, this);
    m_hover->follow(*this, [this](const QPoint& pos) {
        const std::optional<LocalFileEntry> entry = entryAt(pos);
        return entry ? entry->path : QString();
    });
    connect(m_hover, &PrivacyHover::changed, this, &FileCardView::repaintPath);
    setMouseTracking(true);
    m_delegate->setLoadingPainted([this](const QString& path) {
        m_loadingPaths.insert(path);
        if (!m_busyTimer.isActive())
            m_busyTimer.start();
    });
    setItemDelegate(m_delegate);
    // A flow of cards that wraps into rows, each row as tall as its tallest card (a wall's square
    // folder beside its landscape videos).
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(gallery);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    updateColumns();

    m_busyTimer.setInterval(90);
    connect(&m_busyTimer, &QTimer::timeout, this, &FileCardView::tickBusy);
    connect(m_loader, &MediaThumbnailLoader::ready, this, &FileCardView::repaintThumbnail);
    connect(m_loader, &MediaThumbnailLoader::failed, this, &FileCardView::repaintThumbnail);

    // The card the keyboard stands on is kept by path across rebuilds; the spacing follows the
    // wall's shape.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateColumns();
        const int row = m_model->rowOf(m_currentPath);
        if (row >= 0)
            setCurrentIndex(m_model->index(row));
    });
    connect(&state, &FileBrowserState::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // Badges and labels follow the model's tasks and ledger; cards keep their size, so a task
    // changed in place repaints its own card only.
    AppModel& app = state.app();
    connect(&app, &AppModel::taskChanged, this, [this](const QUuid& id) {
        if (const SyncTask* task = m_state.app().task(id))
            repaintPath(task->localPath);
    });
    connect(&app, &AppModel::tasksChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&app, &AppModel::uploadRecordsChanged, viewport(), qOverload<>(&QWidget::update));
}

void FileCardView::updateColumns()
{
    const bool gallery = m_model->mode() == FileCardModel::Mode::gallery;
    const PreviewWallLook::Look& look = m_model->wallLook();
    const int gap = gallery ? kGallerySpacing : look.spacing;
    const int padding = gallery ? kGalleryPadding : kWallPadding;
    // The list puts its spacing on every side of each card: half the gap makes the gap between
    // two cards, and the margin makes up the rest of the padding at the edges.
    const int half = gap / 2;
    const int margin = std::max(0, padding - half);
    if (viewportMargins() != QMargins(margin, margin, margin, margin))
        setViewportMargins(margin, margin, margin, margin);
    if (spacing() != half)
        setSpacing(half);
    // A wrapping flow lays out in the width that leaves room for the scroll bar whether it shows
    // or not, so a scroll bar that comes and goes never changes the columns. One point to spare,
    // so rounding never pushes the last card of a row onto the next.
    const int available = maximumViewportSize().width()
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()) - 2 * half - 1;
    const CardColumns columns = gallery ? CardColumns::fit(available, kGalleryMinColumn, kGalleryMaxColumn, gap)
                                        : CardColumns::fit(available, look.minColumn, look.maxColumn, gap);
    if (columns.width == m_delegate->cardWidth())
        return;
    m_delegate->setCardWidth(columns.width);
    scheduleDelayedItemsLayout();
}

void FileCardView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateColumns();
}

std::optional<QRect> FileCardView::cardRect(const QString& path) const
{
    const int row = m_model->rowOf(path);
    if (row < 0)
        return std::nullopt;
    return visualRect(m_model->index(row));
}

std::optional<LocalFileEntry> FileCardView::entryAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !visualRect(index).contains(pos))
        return std::nullopt;
    return m_model->entries().value(index.row());
}

std::optional<LocalFileEntry> FileCardView::currentEntry() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || index.row() >= m_model->entries().size())
        return std::nullopt;
    return m_model->entries()[index.row()];
}

void FileCardView::repaintPath(const QString& path)
{
    if (const std::optional<QRect> rect = cardRect(path))
        viewport()->update(*rect);
}

void FileCardView::repaintThumbnail(const QString& cacheKey)
{
    for (int row : m_model->rowsOfThumbnail(cacheKey))
        viewport()->update(visualRect(m_model->index(row)));
}

void FileCardView::tickBusy()
{
    if (m_loadingPaths.isEmpty()) {
        m_busyTimer.stop();
        return;
    }
    m_delegate->setBusyStep(++m_busyStep);
    // The cards painted as loading since the last turn; painting them again adds back those
    // still loading.
    const QSet<QString> loading = std::exchange(m_loadingPaths, {});
    for (const QString& path : loading)
        repaintPath(path);
}

void FileCardView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const std::optional<LocalFileEntry> entry = entryAt(pos);
    m_pressedPath.clear();
    if (!entry || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_currentPath = entry->path;
    setCurrentIndex(indexAt(pos));
    if (m_model->mode() == FileCardModel::Mode::gallery) {
        // The modifiers of this click, not of whatever event came last.
        m_state.click(entry->path, event->modifiers(), m_model->paths());
    } else {
        m_pressedPath = entry->path;
    }
}

void FileCardView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_model->mode() != FileCardModel::Mode::wall || event->button() != Qt::LeftButton)
        return;
    const QString pressed = std::exchange(m_pressedPath, QString());
    const std::optional<LocalFileEntry> entry = entryAt(event->position().toPoint());
    // A click is a press and release on the same card.
    if (entry && entry->path == pressed)
        emit cardActivated(*entry);
}

void FileCardView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // On the wall a double click is two clicks; the first already opened the card, and the
    // second must not open whatever card took its place.
    if (m_model->mode() != FileCardModel::Mode::gallery || event->button() != Qt::LeftButton)
        return;
    if (const std::optional<LocalFileEntry> entry = entryAt(event->position().toPoint()))
        emit openRequested(*entry);
}

void FileCardView::contextMenuEvent(QContextMenuEvent* event)
{
    std::optional<LocalFileEntry> entry;
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        entry = currentEntry();
        if (entry)
            global = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    } else {
        entry = entryAt(event->pos());
    }
    if (entry)
        emit menuRequested(*entry, global);
}

void FileCardView::keyPressEvent(QKeyEvent* event)
{
    const bool gallery = m_model->mode() == FileCardModel::Mode::gallery;
    const std::optional<LocalFileEntry> entry = currentEntry();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (entry && gallery)
            emit openRequested(*entry);
        if (entry && !gallery)
            emit cardActivated(*entry);
        return;
    case Qt::Key_Space:
        if (entry && gallery && (event->modifiers() & Qt::ControlModifier))
            m_state.click(entry->path, Qt::ControlModifier, m_model->paths());
        else if (entry && gallery && !entry->isDirectory)
            emit previewRequested(*entry);
        else if (entry && !gallery)
            emit cardActivated(*entry);
        return;
    default:
        break;
    }
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (!after.isValid() || after == before)
        return;
    m_currentPath = m_model->entries().value(after.row()).path;
    // In the gallery the keyboard selects as a click would: Shift extends, Ctrl only moves.
    if (gallery && !(event->modifiers() & Qt::ControlModifier))
        m_state.click(m_currentPath, event->modifiers() & Qt::ShiftModifier, m_model->paths());
}

QString FileCardView::toolTipFor(const LocalFileEntry& entry) const
{
    // The whole name (the real one: pointing at the card is how the user asks to see it in
    // privacy mode), then what the card cuts short: the failed task's error and the asset label.
    QStringList lines{entry.name};
    const AppModel& app = m_state.app();
    const std::optional<SyncTask> task = app.localUploadTask(entry.path, m_state.folderId());
    if (task && task->status == SyncTaskStatus::failed && task->error && !task->error->isEmpty())
        lines.append(m_state.shownTaskText(*task->error, *task));
    if (const std::optional<QString> label = app.localAssetResolveLabel(entry.path, m_state.folderId()))
        lines.append(*label);
    return plainToolTip(lines.join(u'\n'));
}

bool FileCardView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<LocalFileEntry> entry = entryAt(help->pos()))
            QToolTip::showText(help->globalPos(), toolTipFor(*entry), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

FileCardPane::FileCardPane(FileBrowserState& state, FileCardModel::Mode mode, MediaThumbnailLoader* loader,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new FileCardView(state, mode, loader, this);
    if (mode == FileCardModel::Mode::wall) {
        setObjectName(QStringLiteral("previewWallPane"));
        m_heading = new QLabel(this);
        m_heading->setObjectName(QStringLiteral("previewWallHeading"));
        m_heading->setTextFormat(Qt::PlainText);
        m_heading->setFont(TypeScale::caption(font()));
        m_heading->setForegroundRole(QPalette::PlaceholderText);
        m_heading->setContentsMargins(16, 10, 16, 0);
        m_heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const auto refresh = [this] { m_heading->setText(PreviewWallLook::heading(m_view->cardModel().wallLook())); };
        connect(&m_view->cardModel(), &QAbstractItemModel::modelReset, m_heading, refresh);
        refresh();
        column->addWidget(m_heading);
    } else {
        setObjectName(QStringLiteral("galleryPane"));
    }
    column->addWidget(m_view, 1);
    setFocusProxy(m_view);
}

} // namespace quillmer
