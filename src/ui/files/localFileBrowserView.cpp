/*
 * Builds the pane for one sync folder and routes what its parts report. The listing, selection and
 * mode are read from FileBrowserState; its change signals lead to refreshContent, which picks the
 * page the stack shows, and to refreshFooter, which takes the counts from that page. Cards, tree
 * rows and menu items lead to openEntry or runAction, which change the state, call a host hook or
 * its fallback, or hand the work to FileActions. The constructor builds and connects the widgets,
 * starts a listing and then installs the default hooks; a later setHooks call replaces both card
 * views.
 */
#include "ui/files/localFileBrowserView.h"

#include "app/appModel.h"
#include "ui/files/fileActions.h"
#include "ui/files/fileBreadcrumb.h"
#include "ui/files/fileBrowserDialogs.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/fileBrowserText.h"
#include "ui/files/fileBrowserToolbar.h"
#include "ui/files/fileCardView.h"
#include "ui/files/fileGlyphs.h"
#include "ui/files/fileTreeDelegate.h"
#include "ui/files/fileTreeModel.h"
#include "ui/files/fileTreeView.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/systemAppOpen.h"
#include "ui/kit/typeScale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillmer {
namespace {

using FileEntryActions::Action;

} // namespace

LocalFileBrowserView::LocalFileBrowserView(AppModel& app, std::optional<QUuid> folderId, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("localFileBrowser"));
    m_state = new FileBrowserState(app, std::move(folderId), this);
    // Members are destroyed before QObject deletes its children, so m_actions goes while m_state,
    // a child of this pane, still exists.
    m_actions = std::make_unique<FileActions>(*m_state, [this] { emit switchToTasksRequested(); });
    // Must run before the connections below: they use m_treeModel as a receiver, and their
    // handlers reach the toolbar, breadcrumb, tree and footer, all of which are null until buildUi
    // has made them.
    buildUi();

    connect(m_state, &FileBrowserState::contentChanged, this, &LocalFileBrowserView::refreshContent);
    connect(m_state, &FileBrowserState::listModeChanged, this, &LocalFileBrowserView::refreshContent);
    connect(m_state, &FileBrowserState::selectionChanged, this, &LocalFileBrowserView::refreshFooter);
    connect(&m_state->status(), &StatusFlash::changed, this, &LocalFileBrowserView::refreshFooter);
    connect(m_state, &FileBrowserState::privacyModeChanged, this, &LocalFileBrowserView::refreshFooter);
    // Upload states follow the model: a task changed in place repaints its row (or lays the rows
    // out again when its cell gained or lost a line); added or removed tasks and ledger changes
    // lay out every row.
    connect(&app, &AppModel::taskChanged, this, [this](const QUuid& id) {
        // An id the model no longer knows, or a task whose file has no row in the tree, gives -1
        // and is dropped.
        const SyncTask* task = m_app.task(id);
        const int row = task ? m_treeModel->rowOf(task->localPath) : -1;
        if (row < 0)
            return;
        if (m_tree->delegate().heightChanged(m_treeModel->rows()[row].entry))
            m_treeModel->refreshRows();
        else
            m_tree->viewport()->update(m_tree->visualRect(m_treeModel->index(row)));
    });
    connect(&app, &AppModel::tasksChanged, m_treeModel, &FileTreeModel::refreshRows);
    connect(&app, &AppModel::uploadRecordsChanged, m_treeModel, &FileTreeModel::refreshRows);
    // A folder change can also take this pane's own folder away, so the content is chosen again:
    // without a folder it falls back to the placeholder.
    connect(&app, &AppModel::foldersChanged, this, [this] {
        m_toolbar->refresh();
        m_breadcrumb->refresh();
        refreshContent();
    });

    m_state->reloadRoot();
    // The built-in gallery and wall until the host installs its hooks.
    setHooks({});
}

// Defined here because the header only forward-declares FileActions, and unique_ptr needs the
// complete type to delete it.
LocalFileBrowserView::~LocalFileBrowserView() = default;

// Replaces the whole set of hooks: one left unset in `hooks` goes back to its fallback even if an
// earlier call had set it. Both card views are rebuilt each time.
void LocalFileBrowserView::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    // An unset hook gets the built-in card view, so a mode is missing only when a hook that was
    // given returns null.
    if (!m_hooks.gallery)
        m_hooks.gallery = [](LocalFileBrowserView& pane, QWidget* parent) {
            return cardPane(pane, FileCardModel::Mode::gallery, parent);
        };
    if (!m_hooks.previewWall)
        m_hooks.previewWall = [](LocalFileBrowserView& pane, QWidget* parent) {
            return cardPane(pane, FileCardModel::Mode::wall, parent);
        };
    // The constructor has already built the default views, so the host's own call finds two to
    // remove. Deleting a page also takes it out of the stack, and the QPointers turn null by
    // themselves; on the first call they are null and the deletes do nothing.
    delete m_gallery;
    delete m_previewWall;
    if (m_hooks.gallery) {
        m_gallery = m_hooks.gallery(*this, m_content);
        if (m_gallery)
            m_content->addWidget(m_gallery);
    }
    if (m_hooks.previewWall) {
        m_previewWall = m_hooks.previewWall(*this, m_content);
        if (m_previewWall)
            m_content->addWidget(m_previewWall);
    }
    m_toolbar->setModesAvailable(!m_gallery.isNull(), !m_previewWall.isNull());
    // The offer depends on whether consumerPreview is set, so the tree needs it again after the
    // hooks change.
    m_tree->setOffer(offer());
    refreshContent();
}

// Static and public so that a host's gallery or wall hook can build the same view with its own
// loader. The pane is the receiver of every connection, so they end with whichever of the view and
// the pane is destroyed first.
QWidget* LocalFileBrowserView::cardPane(LocalFileBrowserView& pane, FileCardModel::Mode mode, QWidget* parent,
                                        MediaThumbnailLoader* loader)
{
    auto* cards = new FileCardPane(pane.state(), mode, loader, parent);
    FileCardView* view = &cards->view();
    connect(view, &FileCardView::openRequested, &pane, &LocalFileBrowserView::openEntry);
    connect(view, &FileCardView::cardActivated, &pane, &LocalFileBrowserView::openWallCard);
    connect(view, &FileCardView::previewRequested, &pane,
            [&pane](const LocalFileEntry& entry) { pane.runAction(Action::quickPreview, entry, false); });
    connect(view, &FileCardView::menuRequested, &pane, &LocalFileBrowserView::showMenu);
    return cards;
}

FileEntryActions::Offer LocalFileBrowserView::offer() const
{
    // The first flag says whether the pane has a folder, the second whether the host can show a
    // consumer preview. The tree and buildMenu both take their offer from here, so row buttons and
    // menu items follow the same conditions.
    return {m_state->folder().has_value(), bool(m_hooks.consumerPreview)};
}

void LocalFileBrowserView::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new FileBrowserToolbar(*m_state, this);
    // Neither card view exists yet; setHooks turns the modes on once it has built them.
    m_toolbar->setModesAvailable(false, false);
    connect(m_toolbar, &FileBrowserToolbar::refreshRequested, m_state, &FileBrowserState::reloadRoot);
    connect(m_toolbar, &FileBrowserToolbar::newFolderRequested, this, &LocalFileBrowserView::beginNewFolder);
    connect(m_toolbar, &FileBrowserToolbar::uploadSelectedRequested, this,
            [this](bool force) { m_actions->enqueueSelected(force); });
    connect(m_toolbar, &FileBrowserToolbar::trashRequested, this, &LocalFileBrowserView::beginTrash);
    column->addWidget(m_toolbar);
    column->addWidget(SheetParts::divider(this));
    m_breadcrumb = new FileBreadcrumb(*m_state, this);
    column->addWidget(m_breadcrumb);
    column->addWidget(SheetParts::divider(this));

    // The stack holds the placeholder and the tree pane from here on; setHooks adds the gallery
    // and the wall. refreshContent alone chooses the page.
    m_content = new QStackedWidget(this);
    m_placeholder = new QWidget(m_content);
    m_placeholder->setObjectName(QStringLiteral("filePlaceholder"));
    auto* placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->setSpacing(8);
    placeholderLayout->addStretch(1);
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(m_placeholderIcon);
    m_placeholderText = new QLabel(m_placeholder);
    m_placeholderText->setObjectName(QStringLiteral("placeholderText"));
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setForegroundRole(QPalette::PlaceholderText);
    placeholderLayout->addWidget(m_placeholderText);
    placeholderLayout->addStretch(1);
    m_content->addWidget(m_placeholder);

    m_treePane = new QWidget(m_content);
    auto* treeLayout = new QVBoxLayout(m_treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(new FileTreeHeader(m_treePane));
    treeLayout->addWidget(SheetParts::divider(m_treePane));
    m_treeModel = new FileTreeModel(*m_state, this);
    m_tree = new FileTreeView(*m_state, *m_treeModel, m_treePane);
    m_tree->setOffer(offer());
    connect(m_tree, &FileTreeView::openRequested, this, &LocalFileBrowserView::openEntry);
    connect(m_tree, &FileTreeView::menuRequested, this, &LocalFileBrowserView::showMenu);
    connect(m_tree, &FileTreeView::actionTriggered, this,
            [this](Action action, const LocalFileEntry& entry, const QPoint& where) {
                // The menu needs the point where it was asked for, which runAction does not take,
                // so this action is handled before it gets there.
                if (action == Action::moreActions)
                    showMenu(entry, where);
                else
                    runAction(action, entry, false);
            });
    treeLayout->addWidget(m_tree, 1);
    m_content->addWidget(m_treePane);
    column->addWidget(m_content, 1);
    column->addWidget(SheetParts::divider(this));

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("fileFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 8, 16, 8);
    footerLayout->setSpacing(10);
    const QFont caption = TypeScale::caption(font());
    m_counts = new QLabel(footer);
    m_counts->setObjectName(QStringLiteral("footerCounts"));
    m_counts->setFont(caption);
    m_counts->setForegroundRole(QPalette::PlaceholderText);
    footerLayout->addWidget(m_counts);
    m_status = new QLabel(footer);
    m_status->setObjectName(QStringLiteral("footerStatus"));
    // Plain text keeps a status that contains something like "<b>" from being read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(caption);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // With its width hint ignored, a long status is cut off at the space left over instead of
    // forcing the whole pane wider.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footerLayout->addWidget(m_status, 1);
    m_showTasks = new QPushButton(QStringLiteral("查看上传任务"), footer);
    m_showTasks->setObjectName(QStringLiteral("showTasksButton"));
    connect(m_showTasks, &QPushButton::clicked, this, &LocalFileBrowserView::switchToTasksRequested);
    footerLayout->addWidget(m_showTasks);
    column->addWidget(footer);
}

void LocalFileBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again (the host came back from the task pane): read the folder afresh, unless a
    // listing is still under way (a mount that stopped answering would gather one per showing).
    if (m_loaded && !event->spontaneous() && !m_state->listing())
        m_state->reloadRoot();
    m_loaded = true;
    // The host may have connected switchToTasksRequested after construction, and the tasks
    // button's visibility depends on that connection.
    refreshFooter();
}

QWidget* LocalFileBrowserView::currentContent() const
{
    return m_content->currentWidget();
}

QString LocalFileBrowserView::placeholderText() const
{
    return m_content->currentWidget() == m_placeholder ? m_placeholderText->text() : QString();
}

void LocalFileBrowserView::refreshContent()
{
    const std::optional<SyncFolder> folder = m_state->folder();
    // Unset means there are files to show; an empty string still means the placeholder, only
    // without words. The order matters: a listing under way comes before an old error, and an
    // error before the test for emptiness, so a failed read is not reported as an empty directory.
    std::optional<QString> placeholder;
    if (!folder)
        placeholder = QStringLiteral("请选择左侧同步文件夹");
    else if (m_state->focusPending())
        placeholder = QString(); // Being read: the folder glyph alone, until the listing arrives.
    else if (const std::optional<QString> error = m_state->loadError())
        placeholder = error;
    else if (m_state->filtered(m_state->focusEntries()).isEmpty())
        placeholder = m_state->focusEntries().isEmpty() ? QStringLiteral("此目录为空")
                                                        : QStringLiteral("没有符合筛选的文件");
    if (placeholder) {
        m_placeholderText->setText(*placeholder);
        m_placeholderIcon->setPixmap(
            FileGlyphs::icon(FileGlyphs::Glyph::folder, palette().color(QPalette::PlaceholderText), 40).pixmap(40, 40));
        m_content->setCurrentWidget(m_placeholder);
    } else {
        // A mode whose view is missing falls through to the tree, as does any other mode name.
        const QString mode = m_state->listMode();
        if (mode == QLatin1String("preview") && m_previewWall)
            m_content->setCurrentWidget(m_previewWall);
        else if (mode == QLatin1String("gallery") && m_gallery)
            m_content->setCurrentWidget(m_gallery);
        else
            m_content->setCurrentWidget(m_treePane);
    }
    m_tree->setOffer(offer());
    refreshFooter();
}

void LocalFileBrowserView::refreshFooter()
{
    // Taken from the page on show, not from listMode(), since the two differ when a mode has no
    // view. With "gallery" chosen but no gallery built, the tree shows and the count is the one
    // for "list".
    QString shownMode = QStringLiteral("list");
    if (m_content->currentWidget() == m_gallery && m_gallery)
        shownMode = QStringLiteral("gallery");
    else if (m_content->currentWidget() == m_previewWall && m_previewWall)
        shownMode = QStringLiteral("preview");
    const int shown = m_content->currentWidget() == m_placeholder ? 0 : m_state->shownCount(shownMode);
    m_counts->setText(FileBrowserText::footerCounts(shown, m_state->selection().size()));
    m_status->setText(m_state->shownStatus());
    // Without a listener the button would do nothing, so it is hidden. The button's own link to
    // this signal does not count, because it feeds the signal and does not receive it.
    m_showTasks->setVisible(isSignalConnected(QMetaMethod::fromSignal(&LocalFileBrowserView::switchToTasksRequested)));
}

void LocalFileBrowserView::openEntry(const LocalFileEntry& entry)
{
    if (entry.isDirectory) {
        m_state->setFocusRelativePath(entry.relativePath);
        return;
    }
    runAction(Action::quickPreview, entry, false);
}

void LocalFileBrowserView::openWallCard(const LocalFileEntry& entry)
{
    if (entry.isDirectory)
        openEntry(entry);
    else if (m_hooks.consumerPreview && m_state->folder())
        runAction(Action::consumerPreview, entry, false);
    else
        runAction(Action::quickPreview, entry, false);
}

// `fromMenu` reaches only enqueueVideo; every other action runs the same from a button and from
// the menu.
void LocalFileBrowserView::runAction(Action action, const LocalFileEntry& entry, bool fromMenu)
{
    // Opening decides off the GUI thread and may call back after the pane is gone.
    const auto reveal = [self = QPointer<LocalFileBrowserView>(this)](const QString& path) {
        if (!self)
            return;
        // The hook is looked up when the callback runs, so a set installed in the meantime is the
        // one used.
        if (self->m_hooks.reveal)
            self->m_hooks.reveal(path);
        else
            FileManagerReveal::reveal(path);
    };
    switch (action) {
    case Action::toggleExpand:
        m_state->toggleExpand(entry);
        break;
    case Action::enterFolder:
        openEntry(entry);
        break;
    case Action::consumerPreview:
        if (const std::optional<SyncFolder> folder = m_state->folder(); folder && m_hooks.consumerPreview)
            m_hooks.consumerPreview(entry, *folder);
        break;
    case Action::quickPreview:
        if (m_hooks.preview)
            m_hooks.preview({entry.path});
        else
            MediaPreview::present(QStringList{entry.path}, this);
        break;
    case Action::openWithDefault:
        if (m_hooks.openWithDefault)
            m_hooks.openWithDefault(entry.path);
        else
            SystemAppOpen::open(entry.path, reveal);
        break;
    case Action::reveal:
        reveal(entry.path);
        break;
    case Action::enqueueVideo:
        m_actions->enqueueVideo(entry, fromMenu);
        break;
    case Action::forceVideo:
        m_actions->forceVideo(entry);
        break;
    case Action::recheckAsset:
        m_actions->recheckAsset(entry);
        break;
    case Action::enqueueFolder:
        m_actions->enqueueFolder(entry);
        break;
    case Action::forceFolder:
        m_actions->forceFolder(entry);
        break;
    case Action::rename:
        beginRename(entry);
        break;
    case Action::trash:
        // The menu's Trash is for this entry alone, whatever else was selected.
        m_state->selectOnly(entry.path);
        // beginTrash and commitTrash are given no entry and work from the selection, so it has to
        // be replaced first. It stays replaced even if the question is then cancelled.
        beginTrash();
        break;
    case Action::moreActions:
        break;
    }
}

QMenu* LocalFileBrowserView::buildMenu(const LocalFileEntry& entry, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const std::optional<Action>& item : FileEntryActions::menu(entry, offer())) {
        // An empty item stands for a separator between groups.
        if (!item) {
            menu->addSeparator();
            continue;
        }
        const Action action = *item;
        QAction* a = menu->addAction(FileEntryActions::menuTitle(action));
        // The entry is captured by value, so the item still has its data if the listing is
        // reloaded while the menu is open.
        connect(a, &QAction::triggered, this, [this, action, entry] { runAction(action, entry, true); });
    }
    return menu;
}

void LocalFileBrowserView::showMenu(const LocalFileEntry& entry, const QPoint& globalPos)
{
    QMenu* menu = buildMenu(entry, this);
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each one
    // opened would stay as a child until the pane goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void LocalFileBrowserView::beginRename(const LocalFileEntry& entry)
{
    auto* dialog = new FileNameDialog(QStringLiteral("重命名"), QString(), QStringLiteral("新文件名"), QString(),
                                      QStringLiteral("确定"), this);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->showName(entry.name, entry.isDirectory, m_state->privacy());
    // The text is read only on acceptance, so it is the name as last edited, while `entry` is a
    // copy from when the dialog opened.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, entry] { m_actions->commitRename(entry, dialog->text()); });
    dialog->open();
}

void LocalFileBrowserView::beginNewFolder()
{
    if (!m_state->folder())
        return;
    auto* dialog = new FileNameDialog(QStringLiteral("新建文件夹"), QString(), QStringLiteral("文件夹名"), QString(),
                                      QStringLiteral("创建"), this);
    dialog->setObjectName(QStringLiteral("newFolderDialog"));
    connect(dialog, &QDialog::accepted, this, [this, dialog] { m_actions->commitNewFolder(dialog->text()); });
    dialog->open();
}

void LocalFileBrowserView::beginTrash()
{
    if (m_state->selection().isEmpty())
        return;
    QMessageBox* box = trashConfirmation(m_state->selection().size(), this);
    box->setObjectName(QStringLiteral("trashConfirmation"));
    // Tied to the confirming button rather than to the box closing, so dismissing the question in
    // another way trashes nothing. The count in the question is fixed when the box is built.
    connect(trashConfirmButton(*box), &QPushButton::clicked, this, [this] { m_actions->commitTrash(); });
    box->open();
}

} // namespace quillmer
