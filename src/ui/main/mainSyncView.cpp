/*
 * Lays out the main window's workspace and keeps its parts on one selected folder. Selection, file
 * mode and folder changes all end in the same refresh methods, which read the model afresh, so a
 * change from any side shows the same way. Being shown starts the work that needs a visible view:
 * picking a folder, building the file browser, waking the engine and checking in the background
 * whether the folders can be reached. Sheets come from optional hooks and are opened one at a
 * time, and answers that arrive late find their folder again by its id.
 */
#include "ui/main/mainSyncView.h"

#include "app/appModel.h"
#include "platform/mountWork.h"
#include "ui/kit/notAnsweringText.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/sheetParts.h"
#include "ui/main/accountPanel.h"
#include "ui/main/folderSidebar.h"
#include "ui/main/uploadTargetBar.h"
#include "ui/main/workspaceHeader.h"
#include "ui/main/workspaceHeaderText.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmer {

namespace {

// Has to keep the word 书签, by which isAccessError() recognises it. Otherwise the error would stay
// on the folder after it can be reached again.
const QString unreachableFolderText = QStringLiteral("无法访问文件夹（书签失效且路径不可达，请重新添加）");

// An access error the folder check itself wrote (or one about the folder's bookmark): it goes
// once the folder can be reached again. Other errors stay until their cause clears them.
bool isAccessError(const QString& error)
{
    // The bookmark and scope errors are matched by a word within them, the not-answering text as a
    // whole. Any text that contains one of these words is cleared by a successful check.
    return error.contains(QStringLiteral("书签")) || error.contains(QStringLiteral("安全作用域"))
        || error == NotAnsweringText::folder();
}

// The folders are checked one after another for each mount.
constexpr MountWork::Lane folderCheckLane{"folder checks", 1};

// Opens the question and returns at once; the answer is passed on when the box finishes. The
// caller must not count on a decision when this returns.
void askBeforeRemoving(const SyncFolder& folder, int taskCount, const PrivacySource& privacy, QWidget* parent,
                       std::function<void(bool)> answer)
{
    // The question names the folder: masked whole while privacy mode is on, and again whenever
    // the setting changes while the question is open.
    const auto question = [&privacy, name = folder.name]() -> QString {
        // The closure owns a copy of the name but refers to the privacy source. The copy of the
        // closure kept below runs on that source's own signal, so the source still exists then.
        return QStringLiteral("移除「") + PrivacyPaint::folderName(privacy, name).text + QStringLiteral("」？");
    };
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("移除同步目录"), question(), QMessageBox::NoButton,
                                parent);
    // The box is the context object, so the connection ends with it and a later change of the
    // setting cannot reach a deleted box.
    QObject::connect(&privacy, &PrivacySource::changed, box, [box, question] { box->setText(question()); });
    box->setObjectName(QStringLiteral("removeFolderConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Without plain text Qt could take a folder name that looks like markup for formatting and not
    // show it as it is written.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("将同时删除该目录的 ") + QString::number(taskCount)
                            + QStringLiteral(" 个上传任务和上传记录；本地文件不会被删除。"));
    QPushButton* remove = box->addButton(QStringLiteral("移除"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Return and Escape both land on cancel, so removing takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Anything but a click on the remove button, including closing the box, counts as no.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, remove, answer = std::move(answer)] { answer(box->clickedButton() == remove); });
    box->open();
}

} // namespace

MainSyncView::MainSyncView(AppModel& app, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("mainSyncView"));
    // The widgets have to exist before the signals are connected and the first refresh runs, as
    // both refresh methods use them without a test.
    buildUi();

    connect(&app, &AppModel::foldersChanged, this, &MainSyncView::followFolders);
    for (auto signal :
         {&AppModel::profileChanged, &AppModel::lastProfileSyncedAtChanged, &AppModel::profileStatusMessageChanged})
        connect(&app, signal, this, &MainSyncView::refreshHeader);

    // The view has not appeared yet, so this only picks the pane and sets the header's mode;
    // appear() builds the browser later.
    refreshDetail();
    refreshHeader();
}

MainSyncView::~MainSyncView()
{
    // As a child the sheet would be deleted by QWidget's destructor too, but only after the
    // members of this class are gone. Deleting it here lets its content go while they still exist.
    if (m_sheet)
        delete m_sheet.data();
}

void MainSyncView::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the divider stops at the minimum widths and cannot fold a column away.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    outer->addWidget(m_splitter);

    // The sidebar: folders, a divider, the account panel.
    auto* sidebarColumn = new QWidget(m_splitter);
    sidebarColumn->setObjectName(QStringLiteral("sidebarColumn"));
    sidebarColumn->setMinimumWidth(248);
    sidebarColumn->setMaximumWidth(360);
    auto* sideLayout = new QVBoxLayout(sidebarColumn);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    m_sidebar = new FolderSidebar(m_app, sidebarColumn);
    // Whether a hook is set decides here, once, what the sidebar offers; the same goes for the
    // settings and the file pane. The hooks therefore have to be complete when the view is
    // constructed.
    m_sidebar->setCanAdd(bool(m_hooks.addFolderSheet));
    m_sidebar->setCanEdit(bool(m_hooks.editFolderSheet));
    sideLayout->addWidget(m_sidebar, 1);
    sideLayout->addWidget(SheetParts::divider(sidebarColumn));
    m_account = new AccountPanel(m_app, sidebarColumn);
    m_account->setCanOpenSettings(bool(m_hooks.settingsSheet));
    sideLayout->addWidget(m_account);

    connect(m_sidebar, &FolderSidebar::folderSelected, this, [this](const QUuid& id) { selectFolder(id); });
    connect(m_sidebar, &FolderSidebar::addRequested, this, &MainSyncView::openAddFolder);
    connect(m_sidebar, &FolderSidebar::editRequested, this, &MainSyncView::openEditFolder);
    connect(m_sidebar, &FolderSidebar::removeRequested, this, &MainSyncView::removeFolder);
    connect(m_account, &AccountPanel::settingsRequested, this, &MainSyncView::openSettings);

    // The detail: header, divider, then the task pane or the file pane.
    auto* detailColumn = new QWidget(m_splitter);
    detailColumn->setObjectName(QStringLiteral("detailColumn"));
    auto* detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_header = new WorkspaceHeader(PrivacySource::of(m_app), detailColumn);
    m_header->setFilesAvailable(bool(m_hooks.fileBrowser));
    detailLayout->addWidget(m_header);
    detailLayout->addWidget(SheetParts::divider(detailColumn));
    m_detail = new QStackedWidget(detailColumn);
    detailLayout->addWidget(m_detail, 1);

    m_taskPane = new QWidget(m_detail);
    auto* taskLayout = new QVBoxLayout(m_taskPane);
    taskLayout->setContentsMargins(0, 0, 0, 0);
    taskLayout->setSpacing(0);
    m_targetBar = new UploadTargetBar(m_taskPane);
    taskLayout->addWidget(m_targetBar);
    taskLayout->addWidget(SheetParts::divider(m_taskPane));
    // Starts without a folder. selectFolder() hands it one, and it lives on behind the file pane
    // while that is shown.
    m_workspace = new TaskWorkspaceView(m_app, m_app.defaults(), std::nullopt, m_hooks.workspace, nullptr, m_taskPane);
    taskLayout->addWidget(m_workspace, 1);
    m_detail->addWidget(m_taskPane);

    // Holds just an empty layout; refreshDetail() puts the browser for the selected folder into
    // it.
    m_filePane = new QWidget(m_detail);
    auto* fileLayout = new QVBoxLayout(m_filePane);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    m_detail->addWidget(m_filePane);

    connect(m_header, &WorkspaceHeader::fileModeChosen, this, &MainSyncView::setFileMode);
    connect(m_header, &WorkspaceHeader::pauseAllRequested, this, [this] { m_app.pauseAll(); });
    connect(m_header, &WorkspaceHeader::resumeAllRequested, this, [this] { m_app.resumeAll(); });
    connect(m_header, &WorkspaceHeader::scanRequested, this, &MainSyncView::scanSelectedFolder);
    connect(m_workspace, &TaskWorkspaceView::detailRequested, this, &MainSyncView::openTaskDetail);

    // Extra width goes to the detail column: in a window made 200 pixels wider the sidebar keeps
    // its width. The starting width of 288 lies between the sidebar's limits of 248 and 360.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({288, 700});
}

void MainSyncView::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // does not start the work of appear() again.
    QWidget::showEvent(event);
    if (!event->spontaneous())
        appear();
}

// The result points into the model's list and holds only until that list changes, so callers use
// it at once and look it up again later. It is null without a selection, and also when the
// selected folder has been removed.
const SyncFolder* MainSyncView::selectedFolder() const
{
    if (!m_selectedId)
        return nullptr;
    for (const SyncFolder& f : m_app.folders()) {
        if (f.id == *m_selectedId)
            return &f;
    }
    return nullptr;
}

void MainSyncView::selectFolder(const std::optional<QUuid>& folderId)
{
    m_selectedId = folderId;
    // The row is remembered for followFolders(), which needs the old position once the folder is
    // no longer in the list. It stays -1 for no folder or an unknown id.
    m_selectedRow = -1;
    if (folderId) {
        const QList<SyncFolder>& folders = m_app.folders();
        for (int i = 0; i < folders.size(); ++i) {
            if (folders.at(i).id == *folderId)
                m_selectedRow = i;
        }
    }
    m_sidebar->setSelectedFolder(folderId);
    m_workspace->setFolderId(folderId);
    // The header and the detail look the folder up through m_selectedId, so they are refreshed
    // after it has been set.
    refreshHeader();
    refreshDetail();
}

void MainSyncView::followFolders()
{
    if (m_selectedId && !selectedFolder()) {
        // The selected folder is gone: its neighbour (the one that moved into its place, else
        // the new last one) takes the selection, so the workspace never lists a folder that no
        // longer exists.
        const QList<SyncFolder>& folders = m_app.folders();
        std::optional<QUuid> next;
        // Example with rows 0 to 4: if row 2 is removed, clamping 2 to 0..3 picks the former row
        // 3; if row 4 is removed, 4 becomes 3, the new last one. An empty list is left out because
        // its upper bound would be -1, which std::clamp does not allow.
        if (!folders.isEmpty())
            next = folders.at(std::clamp(m_selectedRow, 0, int(folders.size()) - 1)).id;
        selectFolder(next);
        return;
    }
    if (m_selectedId)
        selectFolder(m_selectedId);
    else
        refreshHeader();
}

bool MainSyncView::isFileMode() const
{
    // A stored files mode counts only if there is a browser to show. Without the hook the view
    // falls back to the tasks and leaves the stored mode alone.
    return m_hooks.fileBrowser
        && WorkspaceHeaderText::isFileMode(m_app.defaults().string(WorkspaceHeaderText::workspaceModeKey));
}

void MainSyncView::setFileMode(bool files)
{
    // The mode is written first because refreshDetail() reads it back through isFileMode().
    m_app.defaults().setString(WorkspaceHeaderText::workspaceModeKey,
                               files ? WorkspaceHeaderText::filesMode : WorkspaceHeaderText::tasksMode);
    refreshDetail();
}

void MainSyncView::refreshHeader()
{
    const SyncFolder* folder = selectedFolder();
    m_header->setFolderName(folder ? std::optional<QString>(folder->name) : std::nullopt);
    // The folder may be null here, and the label and the profile are then asked for without one.
    const std::optional<SyncProfile> effective = m_app.effectiveProfile(folder);
    m_targetBar->setTexts(WorkspaceHeaderText::uploadTargetLabel(folder, m_app.profile(), effective),
                          WorkspaceHeaderText::profileHint(m_app.lastProfileSyncedAt(), m_app.profileStatusMessage()));
}

void MainSyncView::refreshDetail()
{
    const bool files = isFileMode();
    m_header->setFileMode(files);
    // Leaving file mode drops the browser and its remembered folder, so coming back builds a new
    // one.
    if (!files || !m_appeared) {
        if (m_browser)
            delete m_browser.data();
        m_browserFolder.reset();
        // Before the first appearance picks a folder, a browser would be built for none and
        // replaced at once.
        m_detail->setCurrentWidget(files ? m_filePane : m_taskPane);
        return;
    }
    // Each folder gets a fresh browser with fresh view state.
    const SyncFolder* folder = selectedFolder();
    const std::optional<QUuid> folderId = folder ? std::optional<QUuid>(folder->id) : std::nullopt;
    // The browser is kept while the folder stays the same, so a refresh caused by some other
    // change to the folders does not lose its place. With no folder selected both sides are empty
    // and equal, which keeps that browser as well.
    if (!m_browser || m_browserFolder != folderId) {
        if (m_browser)
            delete m_browser.data();
        m_browser = m_hooks.fileBrowser(
            folderId, [this] { setFileMode(false); }, m_filePane);
        m_browserFolder = folderId;
        // The hook may answer null. The pane then stays empty, and the next refresh asks the hook
        // again.
        if (m_browser)
            m_filePane->layout()->addWidget(m_browser);
    }
    m_detail->setCurrentWidget(m_filePane);
}

void MainSyncView::appear()
{
    // Set before a folder is selected, because selectFolder() refreshes the detail and a browser
    // is built only once this is true.
    m_appeared = true;
    // Only a view without a selection takes the first folder; showing it again keeps what the user
    // chose.
    if (!m_selectedId && !m_app.folders().isEmpty())
        selectFolder(m_app.folders().first().id);
    // Covers the case where no folder was selected just now. If one was, the browser already
    // matches it and is not built twice.
    refreshDetail();
    m_app.refreshProfile(false);
    m_app.kickEngine();
    m_app.startPeriodicProfileRefresh();
    checkFolderAccess();
}

void MainSyncView::checkFolderAccess()
{
    // Resolving stats each folder's path, which can hang for long on an unreachable network
    // mount: it runs on MountWork's threads, and the answers come back to this thread to be
    // applied. A folder still being checked is not asked again, so showing the window again
    // and again piles up nothing on a mount that stopped answering.
    for (const SyncFolder& folder : m_app.folders()) {
        if (m_checking.contains(folder.id))
            continue;
        m_checking.insert(folder.id);
        // The closure holds its own copy of the folder, since it runs on another thread while the
        // model's list may change.
        std::function<bool()> work = [folder] { return AppModel::resolveFolderURL(folder).has_value(); };
        // A check that is late says the folder does not answer until its answer comes.
        MountWork::runFor<bool>(
            this, folderCheckLane, {folder.pathDisplay}, std::move(work),
            [this, id = folder.id](std::optional<bool> reachable) {
                // Removed when the answer comes and not when the check is merely late. A late
                // check is still running, and its folder must not be queued a second time.
                m_checking.remove(id);
                applyFolderAccess(id, reachable);
            },
            [this, id = folder.id](MountWork::Delay) { applyFolderAccess(id, std::nullopt); });
    }
}

// Turns one answer into the folder's error: empty means no answer yet, true clears an access
// error, false sets one. It may run twice for one check, first for the delay and then for the real
// answer.
void MainSyncView::applyFolderAccess(const QUuid& id, std::optional<bool> reachable)
{
    // A copy of the list, so the iterator found in it stays valid whatever updateFolder() does to
    // the model's own.
    const QList<SyncFolder> folders = m_app.folders();
    const auto folder = std::find_if(folders.begin(), folders.end(), [&](const SyncFolder& f) { return f.id == id; });
    // The folder may have been removed while it was being checked.
    if (folder == folders.end())
        return;
    if (!reachable) {
        m_app.updateFolder(id, [](SyncFolder& f) { f.lastError = NotAnsweringText::folder(); });
    } else if (*reachable) {
        // Example: a failed check wrote the unreachable text, and the next one succeeds, so the
        // text goes. An error without any of the access texts, such as one about an upload, stays.
        if (folder->lastError && isAccessError(*folder->lastError))
            m_app.updateFolder(id, [](SyncFolder& f) { f.lastError.reset(); });
    } else {
        m_app.updateFolder(id, [](SyncFolder& f) { f.lastError = unreachableFolderText; });
    }
}

void MainSyncView::scanSelectedFolder()
{
    const SyncFolder* folder = selectedFolder();
    if (!folder)
        return;
    // The pointer is used before the mode changes. A scan started from the file pane then brings
    // the task pane forward.
    m_app.scanFolder(*folder);
    setFileMode(false);
}

void MainSyncView::removeFolder(const QUuid& folderId)
{
    const SyncFolder* found = nullptr;
    for (const SyncFolder& f : m_app.folders()) {
        if (f.id == folderId)
            found = &f;
    }
    if (!found)
        return;
    // Copied out of the model's list, so the question does not depend on the list staying
    // unchanged.
    const SyncFolder folder = *found;
    // The answer comes later, possibly after this view is gone (signing out): the model outlives
    // the view and is asked by the folder's id again.
    AppModel* app = &m_app;
    confirmRemoval(folder, [app, id = folder.id](bool agreed) {
        if (!agreed)
            return;
        // The selection follows in followFolders() when the model announces the change.
        for (const SyncFolder& f : app->folders()) {
            if (f.id == id) {
                // Handed over as a copy because f lives in the list that the removal changes. The
                // return right after it keeps the loop from going on over that list.
                app->removeFolder(SyncFolder(f));
                return;
            }
        }
    });
}

void MainSyncView::confirmRemoval(const SyncFolder& folder, std::function<void(bool)> answer)
{
    // Counted when the question is asked; the number in the question does not follow later
    // changes.
    int tasks = 0;
    for (const SyncTask& t : m_app.tasks()) {
        if (t.folderId == folder.id)
            ++tasks;
    }
    // A hook takes the place of the message box and then has to pass the answer on itself.
    if (m_hooks.confirmRemoval)
        m_hooks.confirmRemoval(folder, tasks, this, std::move(answer));
    else
        askBeforeRemoving(folder, tasks, PrivacySource::of(m_app), this, std::move(answer));
}

// The closure is made before its sheet exists, so it looks up m_sheet when called. Once the view
// or the sheet has gone, calling it does nothing.
MainSyncView::CloseSheet MainSyncView::closer()
{
    QPointer<MainSyncView> self(this);
    return [self] {
        if (self && self->m_sheet)
            self->m_sheet->close();
    };
}

// Shows the content as the one open sheet. A dialog is used as it is, and any other widget is
// wrapped in one that follows its title. Null content changes nothing, which callers detect by
// m_sheet staying empty.
void MainSyncView::present(Sheet kind, QWidget* content)
{
    if (!content)
        return;
    auto* dialog = qobject_cast<QDialog*>(content);
    if (!dialog) {
        dialog = new QDialog(this);
        dialog->setWindowTitle(content->windowTitle());
        connect(content, &QWidget::windowTitleChanged, dialog, &QWidget::setWindowTitle);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    } else if (dialog->parentWidget() != this) {
        // The flags are passed along because setParent() with a parent alone would clear the
        // window flags and embed the dialog as an ordinary child.
        dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_sheet = dialog;
    m_sheetKind = kind;
    // Clears the state as soon as the dialog finishes, without waiting for its deletion, so
    // another sheet can open. The comparison keeps a dialog that finishes late from wiping the
    // state of its successor.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheet != dialog)
            return;
        m_sheet = nullptr;
        m_sheetKind = Sheet::none;
        m_editingFolder.reset();
        m_detailTaskId.reset();
    });
    dialog->open();
}

void MainSyncView::openSettings()
{
    // Without the hook there is nothing to open, and while one sheet is up no second one is opened
    // over it. The other openers follow the same rule.
    if (!m_hooks.settingsSheet || m_sheet)
        return;
    present(Sheet::settings, m_hooks.settingsSheet(this, closer()));
}

void MainSyncView::openAddFolder()
{
    if (!m_hooks.addFolderSheet || m_sheet)
        return;
    QPointer<MainSyncView> self(this);
    // Selects the new folder by its id. The guarded pointer covers a sheet that reports after the
    // view has gone.
    const auto added = [self](const QUuid& id) {
        if (self)
            self->selectFolder(id);
    };
    present(Sheet::addFolder, m_hooks.addFolderSheet(this, added, closer()));
}

void MainSyncView::openEditFolder(const QUuid& folderId)
{
    if (!m_hooks.editFolderSheet || m_sheet)
        return;
    // Set before the hook runs, so the folder being edited is already known while the sheet is
    // built.
    m_editingFolder = folderId;
    present(Sheet::editFolder, m_hooks.editFolderSheet(folderId, this, closer()));
    // If the hook answered null, no dialog will finish and clear the id, so it is taken back here.
    if (!m_sheet)
        m_editingFolder.reset();
}

void MainSyncView::openTaskDetail(const QUuid& taskId)
{
    if (!m_hooks.taskDetailSheet || m_sheet)
        return;
    // Follows the same order as editing a folder: the id is set first, cleared by the finished
    // dialog, or taken back below if no sheet came up.
    m_detailTaskId = taskId;
    present(Sheet::taskDetail, m_hooks.taskDetailSheet(taskId, this, closer()));
    if (!m_sheet)
        m_detailTaskId.reset();
}

} // namespace quillmer
