/*
 * Builds, publishes and tears down the client's shared state on the GUI thread. The constructor
 * fills in missing services, loads folders, tasks, ledger and profile, starts the keyring reads
 * and then creates the engine. State changes go through setters that store first and signal
 * afterwards, so a listener reads the new value. Coroutines take a weak reference to m_alive
 * before they suspend and test it on resuming, since the model may be gone by then. Base URL
 * changes funnel through useBaseURL, which keeps a token tied to the address that issued it.
 */
#include "app/appModel.h"

#include "api/macSyncAPI.h"
#include "app/appSettings.h"
#include "app/appUpdateHost.h"
#include "app/baseURLSettings.h"
#include "app/coverDeliveryTurns.h"
#include "app/credentials.h"
#include "app/effectiveProfile.h"
#include "app/settingsSaveNotice.h"
#include "app/storedDamageReport.h"
#include "app/taskList.h"
#include "app/uploadLedger.h"
#include "base/apiBaseURL.h"
#include "base/clock.h"
#include "base/poolShutdown.h"
#include "base/text.h"
#include "base/uuidSource.h"
#include "model/durablePrefs.h"
#include "model/keychainStore.h"
#include "model/localStore.h"
#include "platform/backgroundWriter.h"
#include "system/updatePrompts.h"
#include "upload/negotiatorChooser.h"
#include "upload/parallelUploadEngine.h"
#include "upload/waitClock.h"

#include <cmath>
#include <utility>

namespace quillmer {

namespace {

// Fills what the caller left to the running client's defaults.
AppEnvironment completed(AppEnvironment env)
{
    if (!env.defaults)
        env.defaults = &Defaults::standard();
    if (!env.roots)
        env.roots = StorageRoots::fromEnvironment();
    if (!env.clock)
        env.clock = &Clock::system();
    if (!env.waitClock)
        env.waitClock = &WaitClock::system();
    if (!env.uuids)
        env.uuids = &UuidSource::system();
    // Needs env.defaults already filled in above; placed earlier, it could copy a null pointer. A
    // caller who supplies its own defaults thereby gets notifications that use the same ones.
    if (!env.notify.defaults)
        env.notify.defaults = env.defaults;
    return env;
}

} // namespace

AppModel::AppModel(AppEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(completed(std::move(environment)))
{
    // Services the caller left out are created here and owned by the model, while m_env holds a
    // plain pointer either way, so later code need not know who owns them. A service passed in
    // stays the caller's and must outlive the model.
    if (!m_env.credentials) {
        m_ownCredentials = std::make_unique<KeychainCredentials>();
        m_env.credentials = m_ownCredentials.get();
    }
    // The destructor ends this writer only when the model made it. One supplied by the caller is
    // left running.
    if (!m_env.preferenceMirror) {
        m_ownPreferenceMirror = std::make_unique<BackgroundWriter>();
        m_env.preferenceMirror = m_ownPreferenceMirror.get();
    }
    m_preferenceFiles = std::make_shared<DurablePrefs>(*m_env.preferenceMirror, *m_env.roots);
    Defaults& defaults = *m_env.defaults;
    m_settings = std::make_unique<AppSettings>(defaults);
    m_baseURL = std::make_unique<BaseURLSettings>(defaults, *m_env.credentials, m_preferenceFiles);

    // The name in the defaults wins. The preference files are read only when it is empty, and
    // nothing is written when they hold no name either.
    if (m_settings->lastLoginUsername().isEmpty()) {
        const QString name = m_preferenceFiles->readLastLoginUsername().value_or(QString());
        if (!name.isEmpty())
            m_settings->setLastLoginUsername(name);
    }

    // The base URL the defaults hold; start-up may find one elsewhere (restorePersisted).
    m_api = std::make_unique<MacSyncAPI>(APIBaseURL::normalize(text::trimmed(m_settings->apiBaseURL())));
    if (m_env.controlPlaneTls)
        m_api->setTlsConfiguration(*m_env.controlPlaneTls);

    // Connected before the first load below, because a load may find unreadable data at once and
    // the signal would otherwise be lost.
    m_store = std::make_unique<LocalStore>(defaults, m_env.taskSaveDelay);
    connect(m_store.get(), &LocalStore::unreadableFound, this, &AppModel::queueStoredDamageReport);
    // Takes the path out of the defaults, so it is kept in a member until the report has been
    // shown.
    m_movedSettingsFile = defaults.takeMovedAside();
    if (m_movedSettingsFile)
        queueStoredDamageReport();
    connect(&defaults, &Defaults::saveTroubleChanged, this, &AppModel::settingsSaveTroubleChanged);
    // Trouble that began before the connection above would send no signal here. The call is queued
    // so that whoever creates the model can connect to errorMessageChanged before the message is
    // set.
    if (defaults.saveTrouble())
        QMetaObject::invokeMethod(this, &AppModel::settingsSaveTroubleChanged, Qt::QueuedConnection);
    m_folders = m_store->loadFolders();
    TaskList::Observer observer;
    observer.taskChanged = [this](const QUuid& id) { emit taskChanged(id); };
    observer.listChanged = [this] { emit tasksChanged(); };
    QList<SyncTask> storedTasks = m_store->loadTasks();
    // An earlier version kept the flag of a pause that came after the node had completed the
    // video; "全部继续" would send such a task again.
    for (SyncTask& task : storedTasks) {
        if (task.paused && (task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped))
            task.paused = false;
    }
    m_tasks = std::make_unique<TaskList>(*m_store, *m_env.clock, std::move(storedTasks), std::move(observer));
    m_ledger = std::make_unique<UploadLedger>(*m_store, m_store->loadUploadRecords());
    m_coverTurns = std::make_unique<CoverDeliveryTurns>();
    // Has to be loaded before the session is restored, which falls back to this profile's account
    // when no account is stored.
    m_profile = m_store->loadProfile();

    m_updateHost = std::make_unique<AppUpdateHost>(*this);
    m_updatePrompts = std::make_unique<UpdatePrompts>(m_env.update ? *m_env.update : UpdateEnvironment::fromBuild(),
                                                      m_updateHost.get());

    // A pool limited to one thread runs its jobs one after another, which is what keeps them in
    // the order asked. The share file pool allows four, so with three picks stuck on a dead mount
    // a fourth can still run.
    m_scanPool->setMaxThreadCount(1);
    m_pathCheckPool->setMaxThreadCount(1);
    m_actionPool->setMaxThreadCount(1);
    m_shareFilePool->setMaxThreadCount(4);
    m_profileRefreshTimer.setSingleShot(true);
    connect(&m_profileRefreshTimer, &QTimer::timeout, this, [this] {
        // Sleep, refresh, repeat: the next interval starts once this refresh has finished, and
        // only while no newer loop replaced this one.
        auto refreshThenRearm = [](AppModel* self, std::weak_ptr<int> alive, quint64 loop) -> QCoro::Task<> {
            co_await self->refreshProfile(false);
            // The weak pointer is tested first: if the model went during the refresh, reading any
            // member through self would touch freed memory.
            if (!alive.expired() && self->m_profileRefreshLoop && self->m_profileRefreshGeneration == loop)
                self->m_profileRefreshTimer.start(self->m_env.profileRefreshInterval);
        };
        // The values go in as parameters because a coroutine copies those into its frame. Captures
        // would live in the lambda object, which is gone once this handler returns.
        refreshThenRearm(this, m_alive, m_profileRefreshGeneration);
    });

    // Runs up to its first real wait before returning, and possibly to its end, so the settings,
    // client, store and profile must exist by now. The engine does not yet, so code reached from
    // here has to cope with a null m_engine.
    restoreThenSettle();

    if (!m_env.transports) {
        m_ownTransports = std::make_unique<NegotiatorChooser>();
        m_env.transports = m_ownTransports.get();
    }
    m_engine = std::make_unique<ParallelUploadEngine>(this, this, m_env.transports, *m_env.waitClock, *m_env.clock);
    if (!m_env.rsyncProgram.isEmpty())
        m_engine->setRsyncProgram(m_env.rsyncProgram);

    // Queued so the request is made from the event loop, after construction. The hook is tested
    // again then because systemHooks() lets others change it in between.
    if (m_settings->notifyOnUploadComplete() && m_env.hooks.requestNotificationPermission)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_env.hooks.requestNotificationPermission)
                    m_env.hooks.requestNotificationPermission();
            },
            Qt::QueuedConnection);
}

QCoro::Task<> AppModel::restoreThenSettle()
{
    // A local copy lives in the coroutine's frame and stays readable after the model is destroyed,
    // unlike m_alive itself.
    const std::weak_ptr<int> alive = m_alive;
    co_await restorePersisted();
    if (alive.expired())
        co_return;
    // Reached however restorePersisted ended, including without a token. The signal is needed even
    // if setSession has just sent one, because at that moment the model still reported that it was
    // restoring.
    m_restoringSession = false;
    emit sessionChanged();
}

QCoro::Task<> AppModel::restorePersisted()
{
    const std::weak_ptr<int> alive = m_alive;
    // Remembered before the first wait; a different count later means the user signed in or out
    // meanwhile.
    const quint64 generation = m_sessionGeneration;
    // The base URL: the first place that holds one, then written back to all three. One the user
    // committed while the keyring was asked wins.
    QString base = co_await m_baseURL->resolvePersisted(m_env.startUpKeyringPatience);
    if (alive.expired())
        co_return;
    // Read again after the wait. If the keyring gave address A and the user committed B meanwhile,
    // B is what gets used and written back.
    const QString committed = text::trimmed(m_settings->apiBaseURL());
    if (!committed.isEmpty())
        base = committed;
    if (!base.isEmpty()) {
        useBaseURL(APIBaseURL::normalize(base));
        m_baseURL->writeEverywhere(base);
        emit settingsChanged();
    }

    const std::optional<QString> token = co_await m_env.credentials->read(KeychainStore::accessTokenAccount,
                                                                          m_env.startUpKeyringPatience);
    // A sign-in or sign-out while the keyring was asked decided the session (and the item).
    if (alive.expired() || generation != m_sessionGeneration || m_session)
        co_return;
    if (!token || token->isEmpty())
        co_return;
    // A token without a control plane to use it with is of no use to anyone, and one kept for
    // the base URL read above must not go to another committed while the keyring was asked.
    const QString issuer = APIBaseURL::normalize(base);
    // With a token read for address A while the client has moved to B, the two differ: the token
    // is removed and no session starts.
    if (base.isEmpty() || APIBaseURL::normalize(m_api->baseURLString()) != issuer) {
        co_await m_env.credentials->remove(KeychainStore::accessTokenAccount);
        co_return;
    }
    // Set before setSession, whose signal may make a listener ask for accessToken(); with an
    // outdated address here that call would return none.
    m_sessionBaseURL = issuer;
    AuthSession session;
    session.accessToken = *token;
    session.account = m_store->loadAccount();
    if (!session.account && m_profile)
        session.account = m_profile->account;
    setSession(session);
    // Held like the periodic refresh: a sign-out before the answer drops it.
    QMetaObject::invokeMethod(
        this, [this] { refreshProfile(false); }, Qt::QueuedConnection);
    startPeriodicProfileRefresh();
}

AppModel::~AppModel()
{
    m_alive.reset();
    *m_scanCancel = true;
    PoolShutdown::end(std::move(m_scanPool));
    PoolShutdown::end(std::move(m_pathCheckPool));
    PoolShutdown::end(std::move(m_actionPool));
    PoolShutdown::end(std::move(m_shareFilePool));
    m_profileRefreshLoop = false;
    m_profileRefreshTimer.stop();
    // The engine goes before the flush, while store and task list still exist, so it cannot change
    // stored state after the last save.
    m_engine.reset();
    m_store->flush();
    // A save that wrote no file is tried once more. While quitting, a rewrite of the preference
    // files blocked on a mount that stopped answering is waited for only until the quit
    // deadline; the process then ends without it.
    if (m_ownPreferenceMirror)
        m_ownPreferenceMirror->end();
}

// ---- Published state

bool AppModel::isLoggedIn() const
{
    return m_session && !m_session->accessToken.isEmpty();
}

const QList<SyncTask>& AppModel::tasks() const
{
    return m_tasks->all();
}

const SyncTask* AppModel::task(const QUuid& id) const
{
    return m_tasks->find(id);
}

const QList<LocalUploadRecord>& AppModel::uploadRecords() const
{
    return m_ledger->records();
}

void AppModel::setErrorMessage(const std::optional<QString>& message, const QStringList& names)
{
    // The names are compared too: the same text with other names still signals, since a view masks
    // the message by them.
    if (m_errorMessage == message && m_errorMessageNames == names)
        return;
    m_errorMessage = message;
    m_errorMessageNames = message ? names : QStringList();
    emit errorMessageChanged();
}

void AppModel::queueStoredDamageReport()
{
    // Several finds before the event loop runs share one report. The flag is cleared when the
    // report starts, so damage found later queues another.
    if (m_storedDamageReportQueued)
        return;
    m_storedDamageReportQueued = true;
    QTimer::singleShot(0, this, &AppModel::reportStoredDamage);
}

void AppModel::reportStoredDamage()
{
    m_storedDamageReportQueued = false;
    // Both sources are emptied as they are read, so the same damage is not reported twice.
    const QString text = StoredDamageReport::text(m_store->takeUnreadable(), std::exchange(m_movedSettingsFile, {}),
                                                  m_env.defaults->filePath());
    if (!text.isEmpty())
        addErrorText(text);
}

void AppModel::settingsSaveTroubleChanged()
{
    // The signal also comes when saving works again; the optional is then empty and no message is
    // added.
    if (const std::optional<Defaults::SaveTrouble>& trouble = m_env.defaults->saveTrouble())
        addErrorText(SettingsSaveNotice::text(*trouble));
}

void AppModel::addErrorText(const QString& text)
{
    // Appends to an error still on show instead of replacing it, with a blank line between. The
    // existing names are passed on because the older part may still contain them.
    setErrorMessage(m_errorMessage ? QString(*m_errorMessage + QStringLiteral("\n\n") + text) : text,
                    m_errorMessageNames);
}

// An equal value emits nothing, so callers need not check first; the setters below work the same
// way. This one leaves m_sessionBaseURL alone, so whoever starts a session must set that
// beforehand.
void AppModel::setSession(const std::optional<AuthSession>& session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
}

void AppModel::setProfile(const std::optional<SyncProfile>& profile)
{
    if (m_profile == profile)
        return;
    m_profile = profile;
    emit profileChanged();
}

void AppModel::setBusyMessage(const std::optional<QString>& message)
{
    if (m_busyMessage == message)
        return;
    m_busyMessage = message;
    emit busyMessageChanged();
}

void AppModel::setProfileStatusMessage(const std::optional<QString>& message)
{
    if (m_profileStatusMessage == message)
        return;
    m_profileStatusMessage = message;
    emit profileStatusMessageChanged();
}

void AppModel::setLastProfileSyncedAt(const std::optional<QDateTime>& when)
{
    if (m_lastProfileSyncedAt == when)
        return;
    m_lastProfileSyncedAt = when;
    emit lastProfileSyncedAtChanged();
}

void AppModel::setLinkProbeReport(const std::optional<LinkProbeReport>& report)
{
    if (m_linkProbeReport == report)
        return;
    m_linkProbeReport = report;
    emit linkProbeReportChanged();
}

void AppModel::setLinkProbeStatusMessage(const std::optional<QString>& message)
{
    if (m_linkProbeStatusMessage == message)
        return;
    m_linkProbeStatusMessage = message;
    emit linkProbeStatusMessageChanged();
}

// ---- Base URL

void AppModel::setAPIBaseURL(const QString& value)
{
    const QString trimmed = text::trimmed(value);
    if (trimmed.isEmpty())
        return;
    // Comes before the write so that a session of the old address is ended while the client still
    // points there. The signal is last, when client and stored text both hold the new address.
    useBaseURL(APIBaseURL::normalize(trimmed));
    m_baseURL->writeEverywhere(trimmed);
    emit settingsChanged();
}

QString AppModel::commitAPIBaseURL(const std::optional<QString>& draft)
{
    // No draft means the stored text is committed again, which also rewrites it in normalised
    // form.
    const QString trimmed = text::trimmed(draft.value_or(m_settings->apiBaseURL()));
    if (trimmed.isEmpty())
        return m_settings->apiBaseURL();
    const QString normalized = APIBaseURL::normalize(trimmed);
    useBaseURL(normalized);
    m_baseURL->writeEverywhere(normalized);
    emit settingsChanged();
    return normalized;
}

QCoro::Task<> AppModel::reloadPersistedAPIBaseURLIfNeeded()
{
    const QString stored = text::trimmed(m_settings->apiBaseURL());
    // An address in the defaults is applied without asking the keyring and without a signal, as no
    // setting changed.
    if (!stored.isEmpty()) {
        useBaseURL(APIBaseURL::normalize(stored));
        co_return;
    }
    const std::weak_ptr<int> alive = m_alive;
    const QString resolved = co_await m_baseURL->resolvePersisted(SecretService::defaultTimeout);
    // The expiry test must stay first, as m_settings belongs to the model. The last test gives way
    // to an address stored during the wait.
    if (alive.expired() || resolved.isEmpty() || !text::trimmed(m_settings->apiBaseURL()).isEmpty())
        co_return;
    useBaseURL(APIBaseURL::normalize(resolved));
    m_baseURL->writeEverywhere(resolved);
    emit settingsChanged();
}

void AppModel::useBaseURL(const QString& normalized)
{
    // Compares normalised forms, so retyping the same address in another spelling that normalises
    // alike keeps the session. Callers must pass normalised text, or the same address could look
    // new and end it.
    if (m_session && normalized != m_sessionBaseURL)
        endSessionForNewBaseURL();
    m_api->setBaseURLString(normalized);
}

// ---- Settings

int AppModel::localMaxConcurrency() const
{
    return m_settings->localMaxConcurrency();
}

void AppModel::setLocalMaxConcurrency(int value)
{
    // Stored before the engine is told, because applyLocalLimits receives no value and the new
    // limit has to be readable by then.
    m_settings->setLocalMaxConcurrency(value);
    emit settingsChanged();
    applyEngineLimits();
}

qint64 AppModel::localSpeedLimitBps() const
{
    return m_settings->localSpeedLimitBps();
}

void AppModel::setLocalSpeedLimitBps(qint64 value)
{
    m_settings->setLocalSpeedLimitBps(value);
    emit settingsChanged();
    applyEngineLimits();
}

bool AppModel::notifyOnUploadComplete() const
{
    return m_settings->notifyOnUploadComplete();
}

void AppModel::setNotifyOnUploadComplete(bool on)
{
    m_settings->setNotifyOnUploadComplete(on);
    emit settingsChanged();
    // Permission is asked for only when the setting is turned on, and skipped if no hook is
    // installed.
    if (on && m_env.hooks.requestNotificationPermission)
        m_env.hooks.requestNotificationPermission();
}

int AppModel::effectiveMaxConcurrency() const
{
    // Worked out from the current profile and setting on each call, so a changed profile counts
    // from the next call on.
    return AppSettings::effectiveMaxConcurrency(m_profile, m_settings->localMaxConcurrency());
}

qint64 AppModel::effectiveSpeedLimitBps() const
{
    return AppSettings::effectiveSpeedLimitBps(m_profile, m_settings->localSpeedLimitBps());
}

std::optional<SyncProfile> AppModel::effectiveProfile(const SyncFolder* folder) const
{
    return EffectiveProfile::forFolder(m_profile, folder);
}

void AppModel::applyEngineLimits()
{
    // Null until the constructor creates the engine, and again once the destructor has reset it.
    if (m_engine)
        m_engine->applyLocalLimits();
}

void AppModel::refreshDockBadge()
{
    double total = 0;
    int active = 0;
    for (const SyncTask& task : m_tasks->all()) {
        const bool running = task.status == SyncTaskStatus::uploading || task.status == SyncTaskStatus::hashing
            || task.status == SyncTaskStatus::verifying || task.status == SyncTaskStatus::finalizing;
        // A paused task may still carry a running status, so both are checked.
        if (!running || task.paused)
            continue;
        ++active;
        // A speed that is zero, negative, infinite or not a number adds nothing, yet its task
        // still counts as active. Two running tasks at 2000000 and NaN give a total of 2000000 and
        // a count of 2.
        if (task.speedBps > 0 && std::isfinite(task.speedBps))
            total += task.speedBps;
    }
    AppNotify::updateDockSpeedBadge(total, active, m_env.notify);
    emit dockSpeedChanged(total, active);
}

void AppModel::activateMainWindow()
{
    if (m_env.hooks.activateMainWindow)
        m_env.hooks.activateMainWindow();
}

void AppModel::presentSystemAlert(const QString& title, const QString& message)
{
    // The window is brought forward before the alert is presented.
    activateMainWindow();
    if (m_env.hooks.presentSystemAlert)
        m_env.hooks.presentSystemAlert(title, message);
}

// ---- Engine

void AppModel::kickEngine()
{
    if (m_engine)
        m_engine->kick();
}

MacSyncAPI& AppModel::api()
{
    return *m_api;
}

std::optional<QString> AppModel::accessToken() const
{
    // A session being signed out is over for everything but the sign-out itself.
    if (!m_session || m_signingOut || APIBaseURL::normalize(m_api->baseURLString()) != m_sessionBaseURL)
        return std::nullopt;
    // This can be none while isLoggedIn() is true, for instance during a sign-out, so requests
    // should depend on this result. An empty token is returned as it is.
    return m_session->accessToken;
}

const SyncFolder* AppModel::findFolder(const QUuid& id) const
{
    // The result points into m_folders, so it must not be kept across a change to that list or
    // across a wait. An unknown id gives null.
    for (const SyncFolder& folder : m_folders) {
        if (folder.id == id)
            return &folder;
    }
    return nullptr;
}

} // namespace quillmer
