#pragma once

#include "api/assetByHashResponse.h"
#include "api/loginResult.h"
#include "app/appEnvironment.h"
#include "model/authSession.h"
#include "model/folderHealthSummary.h"
#include "model/linkProbeReport.h"
#include "model/localFileEntry.h"
#include "model/localUploadBadge.h"
#include "model/localUploadRecord.h"
#include "model/quillmerShareConfig.h"
#include "model/shareConfigIO.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTargetInfo.h"
#include "model/syncTask.h"
#include "net/requestDebug.h"
#include "upload/engineHost.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

namespace quillmer {

class AppSettings;
class AppUpdateHost;
class BackgroundWriter;

class CoverDeliveryTurns;
class BaseURLSettings;
class DurablePrefs;
class Defaults;
class LocalStore;
class MacSyncAPI;
class ParallelUploadEngine;
struct FolderSurvey;
struct LocalQueueSurvey;
class TaskList;
class TransportChooser;
class UpdatePrompts;
class UploadLedger;
struct MilestoneDisplay;

// The one observable state object of the client. Views read its state through the getters and
// follow the change signals; they act through its operations. It owns the control-plane client,
// the local store and the upload engine, and is the engine's host. GUI thread only; it links no
// widgets: what needs a desktop session goes through SystemHooks.
//
// Every published value has a getter and a change signal emitted after the change. A task that
// changes in place emits taskChanged(id) only (a list repaints one row); tasks added, removed or
// reloaded emit tasksChanged(). Settings and the base URL emit settingsChanged().
class AppModel : public QObject, public EngineHost {
    Q_OBJECT
public:
    // Start-up, in order: the base URL (defaults, keyring, preference files; written back to all
    // three), the last user name, the control-plane client, the stored folders, tasks, ledger and
    // profile, the stored session (then a profile refresh and the periodic refresh), the engine,
    // and the notification permission. Never fails; the engine is not woken.
    explicit AppModel(AppEnvironment environment = {}, QObject* parent = nullptr);
    // Destroys the engine first, so it never calls a half-destroyed model.
    ~AppModel() override;

    // ---- Published state
    const std::optional<AuthSession>& session() const { return m_session; }
    // A session with a non-empty token.
    bool isLoggedIn() const;
    // True from start-up until the stored session has been read from the keyring (or the read
    // gave up); `sessionChanged` follows its end. A window shows neither screen meanwhile, so a
    // slow keyring never flashes the sign-in screen before the stored session arrives.
    bool isRestoringSession() const { return m_restoringSession; }
    const std::optional<SyncProfile>& profile() const { return m_profile; }
    const QList<SyncFolder>& folders() const override { return m_folders; }
    const QList<SyncTask>& tasks() const override;
    // The task with the id, or none; valid until the task list next changes.
    const SyncTask* task(const QUuid& id) const;
    const QList<LocalUploadRecord>& uploadRecords() const;
    // The text of a running user action; none when idle. Views set it for work they run
    // themselves (the authenticator step's confirmation).
    const std::optional<QString>& busyMessage() const { return m_busyMessage; }
    void setBusyMessage(const std::optional<QString>& message);
    // The last error to show; the view clears it when the user dismissed it. It names files as
    // they are; `errorMessageNames` are the paths and names it may hold, which a view masks while
    // privacy mode is on, whenever it shows the message.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QStringList& errorMessageNames() const { return m_errorMessageNames; }
    void setErrorMessage(const std::optional<QString>& message, const QStringList& names = {});
    const std::optional<QString>& profileStatusMessage() const { return m_profileStatusMessage; }
    const std::optional<QDateTime>& lastProfileSyncedAt() const { return m_lastProfileSyncedAt; }
    const std::optional<LinkProbeReport>& linkProbeReport() const { return m_linkProbeReport; }
    const std::optional<QString>& linkProbeStatusMessage() const { return m_linkProbeStatusMessage; }

    // ---- Base URL (views read the stored text from the defaults key "apiBaseURL")
    // A token is only ever sent to the base URL that issued it: whoever changes the base URL
    // while signed in (an import, a typed address, a start-up read) ends the session first; the
    // keyring's token and password go with it. A view may ask the user and sign out before.
    // Commits an imported base URL: stored trimmed everywhere, normalised for the client.
    void setAPIBaseURL(const QString& value);
    // Commits what the user typed (none: what is stored), stored normalised everywhere; returns
    // the base URL in force. A blank draft changes nothing and returns the stored text.
    QString commitAPIBaseURL(const std::optional<QString>& draft);
    // Brings the client's base URL in line with what is stored. A base URL committed while the
    // keyring is asked stays.
    QCoro::Task<> reloadPersistedAPIBaseURLIfNeeded();

    // ---- Settings, read from the defaults each time
    int localMaxConcurrency() const;
    void setLocalMaxConcurrency(int value);
    qint64 localSpeedLimitBps() const;
    void setLocalSpeedLimitBps(qint64 value);
    bool notifyOnUploadComplete() const;
    void setNotifyOnUploadComplete(bool on);
    int effectiveMaxConcurrency() const override;
    qint64 effectiveSpeedLimitBps() const override;
    // The profile as a folder's files see it (its binding replaces the default target).
    std::optional<SyncProfile> effectiveProfile(const SyncFolder* folder) const override;

    // Recomputes the total speed of the running tasks and emits dockSpeedChanged.
    void refreshDockBadge() override;
    void activateMainWindow();
    void presentSystemAlert(const QString& title, const QString& message);
    SystemHooks& systemHooks() { return m_env.hooks; }

    // The user's defaults; views keep the settings the model does not publish there
    // ("privacyMode", "showStatusBarIcon") and call announceSettingsChanged() after a change.
    Defaults& defaults() const { return *m_env.defaults; }
    void announceSettingsChanged() { emit settingsChanged(); }

    // ---- Self-update: the update state the windows observe; the model is its host.
    UpdatePrompts& updatePrompts() const { return *m_updatePrompts; }

    // ---- Sign-in and session
    // Signs in with the stored base URL. The result (also an authenticator step), or none when no
    // request was sent or it failed (errorMessage says why).
    QCoro::Task<std::optional<LoginResult>> login(QString username, QString password);
    // Takes the result of an authenticator step the sign-in screen confirmed; true when signed in.
    QCoro::Task<bool> applyMfaLoginResult(LoginResult result, QString username, QString password);
    // Signs out: the token and password go, folders, tasks and the ledger stay.
    QCoro::Task<> logout();
    // Fetches the profile. A result that arrives after the session it was asked for has ended
    // (sign-out, another sign-in) is dropped, errors included.
    QCoro::Task<> refreshProfile(bool showBusy);
    // (Re)starts the periodic refresh; its first refresh comes one interval after the start.
    void startPeriodicProfileRefresh();
    bool isPeriodicProfileRefreshRunning() const;
    // The password kept from the last sign-in or import (keyring item "login_password"); none
    // when there is none or the keyring does not answer within a few seconds.
    QCoro::Task<std::optional<QString>> storedLoginPassword() const;
    void persistCredentialsLocally(const std::optional<QString>& apiURL, const std::optional<QString>& username);
    QCoro::Task<QList<SyncTargetInfo>> loadSyncTargets(bool forceRefresh);
    // Whether the keyring holds a non-empty sign-in password, which an export then carries.
    QCoro::Task<bool> hasStoredLoginPassword() const;
    // What an export writes, validated: the stored address, the last sign-in's user name (else
    // the session's, else the profile's) and `passwordOverride`, else the stored password.
    // Throws ShareConfigError.
    QCoro::Task<QuillmerShareConfig> shareConfigForExport(std::optional<QString> passwordOverride);
    // Writes `config` to the share file at `path`, off the GUI thread. Throws ShareConfigError
    // or FileError.
    QCoro::Task<> writeShareConfig(QuillmerShareConfig config, QString path);
    // Reads and decodes the share file at `path`, off the GUI thread. Throws ShareConfigError or
    // FileError.
    QCoro::Task<QuillmerShareConfig> readShareConfig(QString path);
    // Takes over an imported configuration (base URL, user name, password) and returns its
    // validated form; signs nothing in. Throws ShareConfigError and changes nothing then.
    QCoro::Task<QuillmerShareConfig> applyShareConfig(QuillmerShareConfig config);
    QCoro::Task<> probeUploadLinks(bool showBusy);
    // Merges the node's log of the task's session into its log, in the background.
    void refreshTaskServerLog(const SyncTask& task);

    // ---- Task control
    // The one commit rule: change in place, stamp, save, refresh the badge; unknown id: nothing.
    void updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change) override;
    // Queues a local video; false when the folder already has a task for the path, or when the
    // path is not an existing regular file (errorMessage says so).
    bool enqueueLocalVideo(const QUuid& folderId, const QString& path);
    // Queues it forced (resetting an existing task of the path); false only for a path that is
    // not an existing regular file.
    bool forceEnqueueLocalVideo(const QUuid& folderId, const QString& path);
    // Why a path listed from a name that is not UTF-8 cannot be queued, naming the folder it lies
    // in; none for any other path (an existing file, or one that is simply gone).
    std::optional<QString> unnamableFileRefusal(const QString& path) const;
    // What queueing a selection did: how many calls of enqueueLocalVideo (or
    // forceEnqueueLocalVideo) would have returned true, the paths asked for that do not exist, and
    // those refused for names that are not UTF-8 (errorMessage says where they lie).
    struct LocalQueueOutcome {
        int queued = 0;
        QStringList missing;
        QStringList unnamable;
        bool operator==(const LocalQueueOutcome&) const = default;
    };
    // Queues the videos at or below each path (LocalQueueSurvey::take) as calling
    // enqueueLocalVideo, or with `force` forceEnqueueLocalVideo, for each in turn would: the same
    // tasks in the same order, the same log lines and alert. The disk is read and the tasks are
    // built on the action thread (after any action asked before; never behind a scan); then the
    // tasks change in one step and the ledger is saved once, on the defaults' writer thread.
    // Nothing is queued when the folder went away meanwhile. The browser's row buttons queue one
    // video this way too.
    QCoro::Task<LocalQueueOutcome> queueLocalVideos(QUuid folderId, QStringList paths, bool force);
    void forceRetransmit(const SyncTask& task);
    void cancelTask(const QUuid& taskId);
    void pauseTask(const QUuid& taskId);
    void resumeTask(const QUuid& taskId);
    void pauseAll();
    void resumeAll();
    void setAssetSelection(const QUuid& taskId, std::optional<bool> video, std::optional<bool> cover);
    void selectAllAssets(const QUuid& taskId, bool selected);
    void uploadSelectedAssets(const QUuid& taskId);
    void retryCover(const SyncTask& task);

    // ---- Task log and milestones
    void appendLog(const QUuid& taskId, const std::optional<QString>& stage, const QString& code,
                   const QString& message, const std::optional<QList<WrittenName>>& names = std::nullopt) override;
    // A line without names keeps the task's as they are now (see textNamesOf).
    void appendLogEntry(const QUuid& taskId, const TaskLogEntry& entry) override;
    // The values of the user's names a log line about the task may hold (see taskTextNames), with
    // its folder as the model holds it now.
    QList<WrittenName> textNamesOf(const SyncTask& task) const;
    void mergeServerEvents(const QUuid& taskId, const QList<NodeSessionEvent>& events) override;
    void clearTaskLogs(const QUuid& taskId);
    static QString formattedTaskLogText(const SyncTask& task);
    void reportTaskMilestone(const QUuid& taskId, const QString& event, const std::optional<QString>& message) override;
    static MilestoneDisplay milestoneDisplay(const SyncTask& task, const SyncFolder* folder);

    // ---- Upload ledger
    std::optional<LocalUploadRecord> matchingUploadRecord(const QUuid& folderId, const QString& path, qint64 size,
                                                          std::optional<double> mtime) const;
    void recordUploadSuccess(const QUuid& taskId);
    void clearUploadRecord(const QString& path, const std::optional<QUuid>& folderId);

    // ---- Engine
    ParallelUploadEngine* uploadEngine() const { return m_engine.get(); }
    // Wakes the engine (the main window does when it appears).
    void kickEngine();
    MacSyncAPI& api() override;
    std::optional<QString> accessToken() const override;
    QCoro::Task<> uploadPairedCoverDuringSync(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                              std::optional<QString> sessionToken) override;
    QCoro::Task<> finishAfterVideoUpload(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                         std::optional<QString> sessionToken) override;
    void notifyUploadFinishedIfNeeded(const QUuid& taskId) override;

    // ---- After upload: asset resolution and cover replacement
    // Starts the automatic asset look-up of a delivered video and returns at once: up to
    // `attempts` requests, waiting min(8 + 12·i, 90) s on the wait clock after the i-th. Nothing
    // happens when signed out, without a content hash or when the task already has its asset.
    void resolveAssetAfterUpload(const QUuid& taskId, int attempts);
    // One look-up for a task, whether or not it has its asset; none on success, else a short text.
    QCoro::Task<std::optional<QString>> resolveAssetNow(QUuid taskId);
    // One look-up for a local file: through its task when it has one, else through its ledger
    // entry (whose asset fields are filled). None on success, else a short text.
    QCoro::Task<std::optional<QString>> resolveAssetForLocalPath(QUuid folderId, QString path);
    // Copies an answer that carries an asset into the task and its ledger entry and logs it.
    void applyAssetResolve(const QUuid& taskId, const AssetByHashResponse& answer);
    // "<asset no> · <distribution>" of a local file, from its task or else its ledger entry; none
    // while neither knows the asset. Never asks the control plane.
    std::optional<QString> localAssetResolveLabel(const QString& path, const std::optional<QUuid>& folderId) const;
    // Binds the image at `imagePath` to the task as the user's cover; when the video is already
    // delivered, sends it at once to the node and the control plane. None when bound (and, where
    // due, delivered), else a short text for the user.
    QCoro::Task<std::optional<QString>> replaceCover(QUuid taskId, QString imagePath);

    // ==== Sync folders, folder scans, local files (appModelFolders.cpp, appModelScan.cpp,
    // appModelLocalFiles.cpp)
    // Adds the directory (made canonical: links resolved) bound to the target, or to none, and
    // starts its scan; the new folder's id, or none when the directory cannot be read
    // (errorMessage says so) or the model went meanwhile. No duplicate check. The path is looked
    // at on the model's path-check thread (a mount that stops answering leaves the window
    // responsive), one add after another, so folders are added in the order asked.
    QCoro::Task<std::optional<QUuid>> addFolder(QString path, std::optional<SyncTargetInfo> target, bool isDramaSeries,
                                                std::optional<QString> dramaSeriesTitle);
    // Binds the folder to the target. A different node, incoming path or category forgets the
    // folder's ledger and sends its finished tasks back to waiting. Wakes the engine either way.
    void applyFolderTarget(const QUuid& folderId, const SyncTargetInfo& target);
    // Changes the folder in place and saves; unknown id: nothing.
    void updateFolder(const QUuid& folderId, const std::function<void(SyncFolder&)>& mutate);
    // Removes the folder with its tasks and ledger records.
    void removeFolder(const SyncFolder& folder);
    void clearUploadRecords(const QUuid& folderId);
    FolderHealthSummary folderHealth(const SyncFolder& folder) const;
    // The folder's directory: the stored path when it is a directory, else the bookmark's. It
    // reads only the file system, so any thread may call it.
    static std::optional<QString> resolveFolderURL(const SyncFolder& folder);
    // Finds the folder's directory and walks it off the GUI thread, then in one step on it queues
    // new videos, restores what the ledger knows and rebinds covers; a directory that cannot be
    // found leaves its error on the folder instead. Scans run one after another, in the order
    // asked.
    QCoro::Task<> scanFolder(SyncFolder folder);
    // File operations of the browser; each returns an error text to show, none on success. The
    // disk is touched on the action thread, one action after another in the order asked and
    // apart from the scans' walker, so a long scan never holds them up; the tasks and ledger
    // follow on the GUI thread.
    // Trash moves the outermost paths in turn, stopping at the first that fails; the tasks and
    // ledger records of what went are then dropped in one step each.
    QCoro::Task<std::optional<QString>> trashLocalPaths(QStringList paths);
    QCoro::Task<std::optional<QString>> renameLocalFile(QString path, QString newName);
    QCoro::Task<std::optional<QString>> createSubfolder(SyncFolder folder, QString relativePath, QString name);
    // One directory of a folder ("" for its root) for the browser; each item as what it is (a
    // symbolic link is no directory), and no directory reached through a link. Asks the file
    // system only, so it may run on any thread. An item held by another file system (a mount
    // point, a link onto another mount) is listed without being looked at (`elsewhere`).
    static LocalListing listLocalEntries(const SyncFolder& folder, const QString& relativePath);
    // An item listed `elsewhere`, looked at on the file system that holds it: its kind, size and
    // date. Asks that file system, so it runs where waiting for it holds up nothing else.
    static LocalFileEntry lookAtElsewhere(LocalFileEntry entry);
    // The upload state of a local file; no folder id: any folder.
    LocalUploadBadge localUploadBadge(const QString& path, const std::optional<QUuid>& folderId) const;
    std::optional<SyncTask> localUploadTask(const QString& path, const std::optional<QUuid>& folderId) const;
    // The video files at or under a path, in natural order.
    QStringList localVideoPaths(const QString& path) const;

signals:
    void sessionChanged();
    void profileChanged();
    void foldersChanged();
    void tasksChanged();
    void taskChanged(const QUuid& taskId);
    void uploadRecordsChanged();
    void busyMessageChanged();
    void errorMessageChanged();
    void profileStatusMessageChanged();
    void lastProfileSyncedAtChanged();
    void linkProbeReportChanged();
    void linkProbeStatusMessageChanged();
    // A setting, the base URL or the last user name changed.
    void settingsChanged();
    // The summed speed of the running tasks (bytes per second) and how many run.
    void dockSpeedChanged(double totalBps, int activeCount);

private:
    void setSession(const std::optional<AuthSession>& session);
    void setProfile(const std::optional<SyncProfile>& profile);
    void setProfileStatusMessage(const std::optional<QString>& message);
    void setLastProfileSyncedAt(const std::optional<QDateTime>& when);
    void setLinkProbeReport(const std::optional<LinkProbeReport>& report);
    void setLinkProbeStatusMessage(const std::optional<QString>& message);

    // Start-up's reads of the keyring: the base URL (when the defaults hold none), written back
    // to all three places, then the stored token, which becomes the session (with the stored
    // account, else the profile's). Started by the constructor; with a keyring that answers at
    // once it has ended when the constructor returns. A sign-in or sign-out meanwhile wins.
    QCoro::Task<> restorePersisted();
    // Runs restorePersisted, then ends the restoring phase.
    QCoro::Task<> restoreThenSettle();
    // Keeps the token and password in the keyring, then starts the session, unless the base URL
    // is no longer `issuer`, the one that gave the token (the token is then dropped).
    QCoro::Task<> completeSignIn(LoginDone done, QString username, QString password, QString issuer);
    // Gives the client a base URL (normalised). A token is only ever sent to the base URL that
    // issued it: a session of another base URL ends first. Every change of the base URL passes here.
    void useBaseURL(const QString& normalized);
    // Ends the session at once, as a sign-out ends it: the sign-out goes to the base URL that
    // issued the token (sent before the client moves on, its answer not awaited), the refresh
    // loop stops, the engine forgets the session's ticket and node clients, the published and
    // stored signed-in state goes, and the keyring's token and password are asked to go before
    // any later keyring call.
    void endSessionForNewBaseURL();
    // The last steps of every sign-out: the stored account and profile and the published
    // signed-in state go.
    void clearSignedInState();
    void applyEngineLimits();
    // Tells the user once, through the error message, what stored state could not be read and
    // where its bytes are; queued so that damage found by several loads makes one message.
    void queueStoredDamageReport();
    void reportStoredDamage();
    // The settings stopped being saved (or are saved again): the user is told once each time
    // they stop.
    void settingsSaveTroubleChanged();
    void addErrorText(const QString& text);
    void commitAndRefresh(const QUuid& taskId, const std::function<void(SyncTask&)>& change);
    // The warning about names that are not UTF-8 in a folder: where the first directory holding
    // some lies, how many, and how many other directories do too.
    QString unnamableEntriesText(const QList<std::pair<QString, qsizetype>>& entries) const;
    const SyncFolder* findFolder(const QUuid& id) const;
    // A new waiting task for a local file, or none (with errorMessage) when it is not a file.
    std::optional<SyncTask> newLocalTask(const QUuid& folderId, const QString& path, bool force);
    // The changes of a forced retransmission, without the commit.
    static void resetForRetransmit(SyncTask& task);
    // The GUI thread's step of queueLocalVideos; takes the survey's prepared tasks.
    int applyLocalQueue(const QUuid& folderId, LocalQueueSurvey& survey, bool force);
    QCoro::Task<> refreshServerLog(QUuid taskId, QString sessionId);

    // ---- After upload (private)
    // Sends a cover to the node (when a client is given) and then to the control plane's cover
    // replacement (while `sessionToken`, the session the cover is sent for, is still the one in
    // force); either one taking it is a success. `logAction` starts the log lines; one holding
    // "修改" reports the milestone "cover_replace". Milestones and the asset look-up go only under
    // that session too. `centreDebug` receives the record of the control plane's replacement
    // request.
    QCoro::Task<> putCoverToServer(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                   std::optional<QString> imagePath, QString fileName, QString logAction,
                                   std::optional<QString> sessionToken, RequestDebugHook centreDebug = {});
    QCoro::Task<> lookUpAsset(QUuid taskId, QString token, QString hash, int attempts);
    std::unique_ptr<CoverDeliveryTurns> m_coverTurns;

    // ==== Sync folders, folder scans, local files
    void saveFolders();
    // The scan's step on the GUI thread (nothing when the folder went away during the walk);
    // takes the survey's prepared tasks.
    void applyFolderSurvey(const QUuid& folderId, const QString& root, FolderSurvey& survey);

    AppEnvironment m_env;
    // Cleared first when the model goes: coroutines that resume afterwards see it and stop.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Counts sign-ins and sign-outs, so a start-up read of the keyring that answers after one
    // of them is dropped.
    quint64 m_sessionGeneration = 0;
    // From the start of a sign-out until its end: the session's token may be revoked already,
    // so nothing new is asked with it and no answer for it is shown.
    bool m_signingOut = false;
    bool m_restoringSession = true;
    std::unique_ptr<Credentials> m_ownCredentials;
    std::unique_ptr<BackgroundWriter> m_ownPreferenceMirror;
    // Shared with the base URL's settings, whose reads may outlive the model.
    std::shared_ptr<DurablePrefs> m_preferenceFiles;
    std::unique_ptr<TransportChooser> m_ownTransports;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<BaseURLSettings> m_baseURL;
    std::unique_ptr<MacSyncAPI> m_api;
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<TaskList> m_tasks;
    std::unique_ptr<UploadLedger> m_ledger;
    // Where an unreadable settings file was moved at this launch, until the user is told.
    std::optional<QString> m_movedSettingsFile;
    bool m_storedDamageReportQueued = false;

    std::optional<AuthSession> m_session;
    // The normalised base URL that issued the session's token.
    QString m_sessionBaseURL;
    std::optional<SyncProfile> m_profile;
    QList<SyncFolder> m_folders;
    std::optional<QString> m_busyMessage;
    std::optional<QString> m_errorMessage;
    QStringList m_errorMessageNames;
    std::optional<QString> m_profileStatusMessage;
    std::optional<QDateTime> m_lastProfileSyncedAt;
    std::optional<LinkProbeReport> m_linkProbeReport;
    std::optional<QString> m_linkProbeStatusMessage;

    // The prompts reach the model through the host; declared in this order so they go first.
    std::unique_ptr<AppUpdateHost> m_updateHost;
    std::unique_ptr<UpdatePrompts> m_updatePrompts;

    // The periodic profile refresh: armed while the loop runs, re-armed after each refresh.
    QTimer m_profileRefreshTimer;
    bool m_profileRefreshLoop = false;
    quint64 m_profileRefreshGeneration = 0;

    // ==== Folder scans: one walker thread takes walks in the order asked; the model's end stops
    // a walk under way.
    // Pools are ended by the destructor (PoolShutdown); what their jobs share outlives a pool
    // left running at quit.
    std::unique_ptr<QThreadPool> m_scanPool = std::make_unique<QThreadPool>();
    std::shared_ptr<std::atomic_bool> m_scanCancel = std::make_shared<std::atomic_bool>(false);
    int m_scansRunning = 0;
    // One thread looks at the paths picked to add, in the order asked; apart from the walker, so
    // an add never waits for another folder's scan.
    std::unique_ptr<QThreadPool> m_pathCheckPool = std::make_unique<QThreadPool>();
    // One thread runs the browser's actions on the disk (queueing a selection, Trash, rename, new
    // folder, the check of a chosen cover), in the order asked; apart from the walker, so an
    // action never waits for a scan.
    std::unique_ptr<QThreadPool> m_actionPool = std::make_unique<QThreadPool>();
    // The share files the user picks are read and written here, apart from the threads above: a
    // pick that never answers (a pipe nobody writes, a dead mount) holds up nothing else, and
    // with a few threads not the next pick either.
    std::unique_ptr<QThreadPool> m_shareFilePool = std::make_unique<QThreadPool>();

    // Declared last: destroyed first.
    std::unique_ptr<ParallelUploadEngine> m_engine;
};

} // namespace quillmer
