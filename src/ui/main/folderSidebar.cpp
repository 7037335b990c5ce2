/*
 * Shows the synced folders as a painted list and turns what the user does there into signals. A
 * FolderListModel feeds a QListView, a FolderRowDelegate paints its rows, and clicks, keys and
 * menu items end in folderSelected, editRequested, removeRequested or addRequested for the host to
 * act on; a rescan goes straight to the AppModel instead. The highlight that outlasts a model
 * reset is the id last given to setSelectedFolder, which followFolders applies again. Without rows
 * the list gives way to the button that adds the first folder.
 */
#include "ui/main/folderSidebar.h"

#include "app/appModel.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/folderIconCache.h"
#include "ui/main/folderListModel.h"
#include "ui/main/folderRowDelegate.h"
#include "ui/main/folderRowText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmer {

namespace {

// The empty state: a flat button as wide as the list, its symbol and two lines centred.
QPushButton* makeEmptyStateButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("addFirstFolderButton"));
    button->setFlat(true);
    button->setToolTip(QStringLiteral("添加同步目录"));
    button->setAccessibleName(QStringLiteral("添加要同步的本地目录"));
    button->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(8, 20, 8, 20);
    column->setSpacing(8);
    auto* symbol = new QLabel(button);
    symbol->setObjectName(QStringLiteral("addFirstFolderSymbol"));
    auto* first = UiStyle::plainLabel(QStringLiteral("添加要同步的本地目录"), button);
    first->setFont(TypeScale::caption(parent->font()));
    UiStyle::setTone(*first, UiTone::Role::secondary);
    auto* second = UiStyle::plainLabel(QStringLiteral("点击此处添加"), button);
    second->setObjectName(QStringLiteral("addFirstFolderHint"));
    second->setFont(TypeScale::caption2(parent->font()));
    UiStyle::setTone(*second, UiTone::Role::tertiary);
    for (QLabel* label : {symbol, first, second}) {
        // The labels cover much of the button, so they let mouse events through; otherwise a click
        // on the text or the symbol would not reach the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    // A QPushButton takes its size hint from its own text and icon, not from a layout inside it,
    // so the height is summed by hand: 40 for the margins (20 + 20), 28 for the symbol that
    // paintIcons sets, 16 for the two gaps of 8, and then the two text lines. Changing a margin,
    // the spacing or the symbol size means changing this sum too.
    int height = 40 + 28 + 16;
    height += QFontMetrics(first->font()).height() + QFontMetrics(second->font()).height();
    button->setMinimumHeight(height);
    return button;
}

} // namespace

FolderSidebar::FolderSidebar(AppModel& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_icons(std::make_unique<FolderIconCache>())
{
    setObjectName(QStringLiteral("folderSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 4);
    headerRow->setSpacing(6);
    auto* drive = new QLabel(header);
    drive->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(14, 14));
    headerRow->addWidget(drive);
    QLabel* title = UiStyle::plainLabel(QStringLiteral("同步目录"), header);
    title->setObjectName(QStringLiteral("folderSectionHeader"));
    QFont titleFont = TypeScale::caption(font());
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    UiStyle::setTone(*title, UiTone::Role::secondary);
    headerRow->addWidget(title);
    headerRow->addStretch();
    m_add = new QToolButton(header);
    m_add->setObjectName(QStringLiteral("addFolderButton"));
    m_add->setIconSize(QSize(18, 18));
    m_add->setAutoRaise(true);
    m_add->setToolTip(QStringLiteral("添加文件夹"));
    m_add->setAccessibleName(QStringLiteral("添加文件夹"));
    connect(m_add, &QToolButton::clicked, this, &FolderSidebar::addRequested);
    headerRow->addWidget(m_add);
    column->addWidget(header);

    m_model = new FolderListModel(app, this);
    m_hover = new PrivacyHover(this);
    // The delegate is handed the icon cache and the hover by reference, so both have to exist
    // before it. The home directory is resolved once here, while the clock is a function, so that
    // the current time can be asked for again at a later paint.
    m_delegate = new FolderRowDelegate(
        *m_icons, FolderRowText::canonicalHome(), [] { return QDateTime::currentDateTimeUtc(); }, *m_hover, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("folderList"));
    m_list->setAccessibleName(QStringLiteral("同步目录"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    connect(m_icons.get(), &FolderIconCache::iconReady, m_list->viewport(), qOverload<>(&QWidget::update));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row and use that size for the rest, which holds only while the
    // delegate gives every row the same size.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    // In privacy mode the row under the pointer shows its folder's name and path: only the rows
    // whose reveal moves are painted again.
    m_hover->follow(*m_list, [this](const QPoint& pos) {
        // The key is the folder's id and not its row number, so it still names the same folder
        // after rows have moved. An empty key means that no row is under the pointer.
        const QModelIndex index = m_list->indexAt(pos);
        return index.isValid() ? index.data(FolderListModel::FolderIdRole).toUuid().toString() : QString();
    });
    connect(m_hover, &PrivacyHover::changed, this, [this](const QString& key) {
        // The folder may have left the list since its key was taken; it then has no row and there
        // is nothing to repaint.
        const int row = m_model->rowOf(QUuid::fromString(key));
        if (row >= 0)
            m_list->viewport()->update(m_list->visualRect(m_model->index(row)));
    });

    m_empty = makeEmptyStateButton(this);
    connect(m_empty, &QPushButton::clicked, this, &FolderSidebar::addRequested);
    column->addWidget(m_empty);
    // Takes over the stretch of the hidden list, so that the empty-state button stays directly
    // below the header instead of being spread over the free height.
    m_emptySpacer = new QWidget(this);
    column->addWidget(m_emptySpacer, 1);

    // Has to follow setModel, which gives the view a new selection model. Changes made by
    // setSelectedFolder itself (m_selecting) and the loss of a current row are not reported.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_selecting || !current.isValid())
            return;
        emit folderSelected(current.data(FolderListModel::FolderIdRole).toUuid());
    });
    // The view connected itself to the model in setModel, earlier than this, so it has already
    // dropped its old selection when followFolders puts the highlight back.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FolderSidebar::followFolders);

    // Relative times ("3 分钟前") move on while nothing else changes.
    auto* tick = new QTimer(this);
    tick->setInterval(30'000);
    connect(tick, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    tick->start();

    // The model may hold rows already, and no reset would announce them, so the first state is set
    // by hand. Both calls need the widgets built above.
    followFolders();
    paintIcons();
}

// Defined here because the unique_ptr needs the full FolderIconCache type to delete it, and the
// header only declares that class.
FolderSidebar::~FolderSidebar() = default;

// The colours are baked into the pixmaps, so the icons are drawn anew for each palette, from the
// constructor and from changeEvent. A palette change can arrive before the constructor has made
// both buttons, hence the null check.
void FolderSidebar::paintIcons()
{
    if (!m_add || !m_empty)
        return;
    m_add->setIcon(UiStyle::folderPlusIcon(palette().color(QPalette::ButtonText), 18));
    if (auto* symbol = m_empty->findChild<QLabel*>(QStringLiteral("addFirstFolderSymbol")))
        symbol->setPixmap(UiStyle::folderPlusIcon(UiTone::secondary(palette()), 28).pixmap(28, 28));
}

void FolderSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintIcons();
}

void FolderSidebar::setCanAdd(bool on)
{
    m_add->setVisible(on);
    m_empty->setEnabled(on);
    // The hint is found by the object name that makeEmptyStateButton gives it, so the two strings
    // must change together.
    findChild<QLabel*>(QStringLiteral("addFirstFolderHint"))->setVisible(on);
}

void FolderSidebar::setCanEdit(bool on)
{
    // Read when menuFor builds a menu, so a change shows in the next menu and not in one that is
    // already open.
    m_canEdit = on;
}

// Switches between the list and the empty state, then selects m_selected again, since a model
// reset clears the view's selection.
void FolderSidebar::followFolders()
{
    const bool empty = m_model->rowCount() == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    m_emptySpacer->setVisible(empty);
    setSelectedFolder(m_selected);
}

void FolderSidebar::setSelectedFolder(const std::optional<QUuid>& folderId)
{
    // Kept even when no row has the id. If folder X is set before the model lists it, the row is
    // -1 and nothing is highlighted; once a reset brings X in as row 2, followFolders passes the
    // same id again and row 2 lights up.
    m_selected = folderId;
    const int row = folderId ? m_model->rowOf(*folderId) : -1;
    // The selection model signals during the calls below, so the flag must be up around both
    // branches; without it a selection set by the host would come back to it as folderSelected.
    m_selecting = true;
    if (row < 0) {
        // clear() drops the current index as well as the selection, so the Delete key and the menu
        // key no longer find a row to act on.
        m_list->selectionModel()->clear();
    } else {
        const QModelIndex index = m_model->index(row);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    }
    m_selecting = false;
}

QMenu* FolderSidebar::menuFor(const QUuid& folderId)
{
    const int row = m_model->rowOf(folderId);
    if (row < 0)
        return nullptr;
    // A copy, which the rescan action captures: the menu can stay open while the model resets, and
    // a row number or a reference might then mean another folder.
    const SyncFolder folder = m_model->folder(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("folderMenu"));
    // The menu deletes itself once closed, so a caller must not keep the pointer; one that is
    // never shown lives on as a child of the sidebar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_canEdit) {
        QAction* edit = menu->addAction(
            QIcon::fromTheme(QStringLiteral("document-edit"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
            QStringLiteral("编辑目标…"));
        connect(edit, &QAction::triggered, this, [this, folderId] { emit editRequested(folderId); });
    }
    QAction* rescan = menu->addAction(
        QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)),
        QStringLiteral("重新扫描"));
    connect(rescan, &QAction::triggered, this, [this, folder] { m_app.scanFolder(folder); });
    menu->addSeparator();
    // Destructive: a menu item has no colour of its own, so its icon carries the red.
    QAction* remove = menu->addAction(
        UiStyle::tinted(style()->standardIcon(QStyle::SP_TrashIcon), UiTone::destructive(palette()), 16),
        QStringLiteral("移除"));
    connect(remove, &QAction::triggered, this, [this, folderId] { emit removeRequested(folderId); });
    return menu;
}

void FolderSidebar::showMenuAt(const QModelIndex& index, const QPoint& globalPos)
{
    if (!index.isValid())
        return;
    // popup() returns at once, unlike exec(), and the actions run later from the event loop.
    if (QMenu* menu = menuFor(index.data(FolderListModel::FolderIdRole).toUuid()))
        menu->popup(globalPos);
}

// Watches both the list and its viewport, because mouse events go to the viewport while key
// presses go to the list, which holds the focus.
bool FolderSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QModelIndex index;
        QPoint at = menuEvent->globalPos();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            // The menu key opens the menu of the current row, at the row.
            index = m_list->currentIndex();
            at = m_list->viewport()->mapToGlobal(m_list->visualRect(index).center());
        } else {
            // indexAt expects viewport coordinates, so a position reported relative to the list
            // itself is mapped first.
            const QPoint pos = watched == m_list ? m_list->viewport()->mapFrom(m_list, menuEvent->pos())
                                                 : menuEvent->pos();
            index = m_list->indexAt(pos);
        }
        showMenuAt(index, at);
        // Consumed even when no row was hit, so a right click on free space opens no other menu.
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && m_list->currentIndex().isValid()) {
            // Only asks for the removal; the row stays until the model changes.
            emit removeRequested(m_list->currentIndex().data(FolderListModel::FolderIdRole).toUuid());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmer
