// Sign-in, sign-out, the profile and its periodic refresh, targets, share configurations and the
// link probe.
#include "app/appModel.h"

#include "api/macSyncAPI.h"
#include "app/appSettings.h"
#include "app/baseURLSettings.h"
#include "app/credentials.h"
#include "base/apiBaseURL.h"
#include "base/clock.h"
#include "base/errorText.h"
#include "base/text.h"
#include "model/deviceIdentity.h"
#include "model/durablePrefs.h"
#include "model/keychainStore.h"
#include "model/localStore.h"
#include "node/poolTask.h"
#include "upload/parallelUploadEngine.h"

#include <QScopeGuard>

namespace quillmer {

namespace {

const QString signingInText = QStringLiteral("登录中…");
const QString syncingProfileText = QStringLiteral("同步配置中…");
const QString profileSyncedText = QStringLiteral("配置已同步");

// Waits for a sign-out's answer, which nobody reads; a failure changes nothing either.
QCoro::Task<> dropSignOutAnswer(QCoro::Task<> signingOut)
{
    try {
        co_await signingOut;
    } catch (...) {
    }
}

} // namespace

QCoro::Task<std::optional<LoginResult>> AppModel::login(QString username, QString password)
{
    setErrorMessage(std::nullopt);
    const QString base = commitAPIBaseURL(std::nullopt);
    if (base.isEmpty()) {
        setErrorMessage(QStringLiteral("请先填写 API 地址，或导入同事分享的配置"));
        co_return std::nullopt;
    }
    if (!APIBaseURL::isValid(base)) {
        setErrorMessage(QStringLiteral("API 地址无效（需 http:// 或 https:// 开头）"));
        co_return std::nullopt;
    }
    setBusyMessage(signingInText);
    const QString deviceId = DeviceIdentity::id(*m_env.defaults, *m_preferenceFiles, *m_env.uuids);
    const QString deviceName = DeviceIdentity::name(m_env.deviceName);

    const std::weak_ptr<int> alive = m_alive;
    const QString issuer = APIBaseURL::normalize(m_api->baseURLString());
    std::optional<LoginResult> result;
    std::exception_ptr failure;
    try {
        result = co_await m_api->login(username, password, deviceId, deviceName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return std::nullopt;
    if (failure) {
        setErrorMessage(errorText(MacSyncAPIError::fromTransport(failure)));
        setBusyMessage(std::nullopt);
        co_return std::nullopt;
    }
    if (const auto* done = std::get_if<LoginDone>(&*result)) {
        const LoginDone signedIn = *done;
        co_await completeSignIn(signedIn, username, password, issuer);
        if (alive.expired())
            co_return std::nullopt;
    }
    setBusyMessage(std::nullopt);
    co_return result;
}

QCoro::Task<bool> AppModel::applyMfaLoginResult(LoginResult result, QString username, QString password)
{
    const auto* done = std::get_if<LoginDone>(&result);
    if (!done) {
        setErrorMessage(QStringLiteral("验证未完成，请重试"));
        co_return false;
    }
    const LoginDone signedIn = *done;
    // The sign-in screen confirmed the step with the control plane in force.
    const QString issuer = APIBaseURL::normalize(m_api->baseURLString());
    co_await completeSignIn(signedIn, username, password, issuer);
    co_return true;
}

QCoro::Task<> AppModel::completeSignIn(LoginDone done, QString username, QString password, QString issuer)
{
    const std::weak_ptr<int> alive = m_alive;
    ++m_sessionGeneration;
    // The keyring holds the token (and the password) before the session starts, so a client
    // quit right after signing in finds them at its next launch.
    Credentials* credentials = m_env.credentials;
    co_await credentials->write(KeychainStore::accessTokenAccount, done.accessToken);
    if (alive.expired())
        co_return;
    if (password.isEmpty())
        co_await credentials->remove(KeychainStore::loginPasswordAccount);
    else
        co_await credentials->write(KeychainStore::loginPasswordAccount, password);
    if (alive.expired())
        co_return;
    // The base URL changed while the keyring was written: the token belongs to the old one.
    if (APIBaseURL::normalize(m_api->baseURLString()) != issuer) {
        co_await credentials->remove(KeychainStore::accessTokenAccount);
        co_return;
    }
    m_settings->setLastLoginUsername(username);
    m_preferenceFiles->saveLastLoginUsername(username);
    emit settingsChanged();
    persistCredentialsLocally(m_settings->apiBaseURL(), username);

    m_sessionBaseURL = issuer;
    // What the engine holds for the session before (the ticket, its node clients) is not this one's.
    if (m_engine)
        m_engine->forgetSession();
    setSession(AuthSession{done.accessToken, done.account});
    setProfile(done.syncProfile);
    setLastProfileSyncedAt(m_env.clock->now());
    setProfileStatusMessage(profileSyncedText);
    m_store->saveAccount(done.account);
    m_store->saveProfile(done.syncProfile);
    startPeriodicProfileRefresh();
}

QCoro::Task<> AppModel::logout()
{
    const std::weak_ptr<int> alive = m_alive;
    ++m_sessionGeneration;
    m_signingOut = true;
    const auto signedOut = qScopeGuard([this, alive] {
        if (!alive.expired())
            m_signingOut = false;
    });
    m_profileRefreshLoop = false;
    ++m_profileRefreshGeneration;
    m_profileRefreshTimer.stop();
    // The engine goes on, but nothing of this session's is used for an upload from here on.
    if (m_engine)
        m_engine->forgetSession();
    if (m_session) {
        const QString token = m_session->accessToken;
        try {
            co_await m_api->logout(token);
        } catch (...) {
        }
        if (alive.expired())
            co_return;
    }
    // The items are gone from the keyring before the session ends.
    Credentials* credentials = m_env.credentials;
    co_await credentials->remove(KeychainStore::accessTokenAccount);
    if (alive.expired())
        co_return;
    co_await credentials->remove(KeychainStore::loginPasswordAccount);
    if (alive.expired())
        co_return;
    clearSignedInState();
}

void AppModel::clearSignedInState()
{
    m_store->removeAccountAndProfile();
    m_sessionBaseURL.clear();
    setSession(std::nullopt);
    setProfile(std::nullopt);
    setLastProfileSyncedAt(std::nullopt);
    setProfileStatusMessage(std::nullopt);
    setLinkProbeReport(std::nullopt);
    setLinkProbeStatusMessage(std::nullopt);
}

void AppModel::endSessionForNewBaseURL()
{
    ++m_sessionGeneration;
    m_profileRefreshLoop = false;
    ++m_profileRefreshGeneration;
    m_profileRefreshTimer.stop();
    if (m_engine)
        m_engine->forgetSession();
    // The request is made here, while the client still points at the base URL that issued the
    // token; the client moves to the new one right after.
    if (m_session)
        dropSignOutAnswer(m_api->logout(m_session->accessToken));
    // Both removals are asked for now, so the keyring runs them before anything asked later
    // (the new base URL's copy, an imported password); nobody waits for them.
    m_env.credentials->remove(KeychainStore::accessTokenAccount);
    m_env.credentials->remove(KeychainStore::loginPasswordAccount);
    clearSignedInState();
}

QCoro::Task<> AppModel::refreshProfile(bool showBusy)
{
    if (!m_session || m_signingOut)
        co_return;
    const QString token = m_session->accessToken;
    if (showBusy)
        setBusyMessage(syncingProfileText);

    const std::weak_ptr<int> alive = m_alive;
    const quint64 generation = m_sessionGeneration;
    std::optional<SyncProfile> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await m_api->syncProfile(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (showBusy && m_busyMessage == syncingProfileText)
        setBusyMessage(std::nullopt);
    // The answer belongs to the session it was asked for; once a sign-out has begun (the server
    // may have revoked the token already) or a new sign-in came, neither the profile nor the
    // error is of any use.
    if (generation != m_sessionGeneration || !m_session || m_session->accessToken != token)
        co_return;
    if (failure) {
        setProfileStatusMessage(QStringLiteral("配置同步失败"));
        setErrorMessage(errorText(failure));
        co_return;
    }
    setProfile(*fetched);
    m_store->saveProfile(*fetched);
    m_store->saveAccount(fetched->account);
    setSession(AuthSession{token, fetched->account});
    setLastProfileSyncedAt(m_env.clock->now());
    setProfileStatusMessage(profileSyncedText);
    applyEngineLimits();
}

void AppModel::startPeriodicProfileRefresh()
{
    m_profileRefreshLoop = true;
    ++m_profileRefreshGeneration;
    m_profileRefreshTimer.start(m_env.profileRefreshInterval);
}

bool AppModel::isPeriodicProfileRefreshRunning() const
{
    return m_profileRefreshLoop;
}

QCoro::Task<std::optional<QString>> AppModel::storedLoginPassword() const
{
    // Asked while a screen appears: a keyring that does not answer must not hold it long.
    co_return co_await m_env.credentials->read(KeychainStore::loginPasswordAccount, m_env.startUpKeyringPatience);
}

void AppModel::persistCredentialsLocally(const std::optional<QString>& apiURL, const std::optional<QString>& username)
{
    const QString normalized = APIBaseURL::normalize(apiURL.value_or(m_settings->apiBaseURL()));
    if (!normalized.isEmpty()) {
        useBaseURL(normalized);
        m_baseURL->writeEverywhere(normalized);
    }
    const QString name = text::trimmed(username.value_or(m_settings->lastLoginUsername()));
    if (!name.isEmpty()) {
        m_settings->setLastLoginUsername(name);
        m_preferenceFiles->saveLastLoginUsername(name);
    }
    emit settingsChanged();
}

QCoro::Task<QList<SyncTargetInfo>> AppModel::loadSyncTargets(bool forceRefresh)
{
    const auto cached = [this] {
        return m_profile && m_profile->targets ? *m_profile->targets : QList<SyncTargetInfo>();
    };
    if (!forceRefresh && !cached().isEmpty())
        co_return cached();
    if (!m_session || m_signingOut)
        co_return QList<SyncTargetInfo>();

    const std::weak_ptr<int> alive = m_alive;
    const quint64 generation = m_sessionGeneration;
    const QString token = m_session->accessToken;
    QList<SyncTargetInfo> list;
    std::exception_ptr failure;
    try {
        list = co_await m_api->fetchTargets(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return QList<SyncTargetInfo>();
    // An answer for a session that is ending or gone is neither kept nor shown as an error.
    if (generation != m_sessionGeneration)
        co_return QList<SyncTargetInfo>();
    if (failure) {
        setErrorMessage(errorText(failure));
        co_return cached();
    }
    if (m_profile) {
        SyncProfile updated = *m_profile;
        updated.targets = list;
        updated.require_target_choice = !list.isEmpty();
        setProfile(updated);
        m_store->saveProfile(updated);
    }
    co_return list;
}

QCoro::Task<bool> AppModel::hasStoredLoginPassword() const
{
    const std::optional<QString> stored = co_await m_env.credentials->read(KeychainStore::loginPasswordAccount,
                                                                           SecretService::defaultTimeout);
    co_return !stored.value_or(QString()).isEmpty();
}

QCoro::Task<QuillmerShareConfig> AppModel::shareConfigForExport(std::optional<QString> passwordOverride)
{
    // Everything but the password is taken before the keyring is asked: nothing of the model is
    // touched after the wait.
    QString username = m_settings->lastLoginUsername();
    if (username.isEmpty() && m_session && m_session->account)
        username = m_session->account->username;
    if (username.isEmpty() && m_profile)
        username = m_profile->account.username;
    const QString address = text::trimmed(m_settings->apiBaseURL());
    const QDateTime now = m_env.clock->now();
    QString password;
    if (passwordOverride) {
        password = *passwordOverride;
    } else {
        const std::optional<QString> stored = co_await m_env.credentials->read(KeychainStore::loginPasswordAccount,
                                                                               SecretService::defaultTimeout);
        password = stored.value_or(QString());
    }
    co_return QuillmerShareConfig::forExport(address, text::trimmed(username), password, now).validated();
}

QCoro::Task<> AppModel::writeShareConfig(QuillmerShareConfig config, QString path)
{
    auto write = [config, path] { ShareConfigIO::exportToFile(config, path); };
    co_await runOnPool(m_shareFilePool.get(), write);
}

QCoro::Task<QuillmerShareConfig> AppModel::readShareConfig(QString path)
{
    auto read = [path] { return ShareConfigIO::importFromFile(path); };
    co_return co_await runOnPool(m_shareFilePool.get(), read);
}

QCoro::Task<QuillmerShareConfig> AppModel::applyShareConfig(QuillmerShareConfig config)
{
    const QuillmerShareConfig valid = config.validated();
    setAPIBaseURL(valid.api_base_url);
    m_settings->setLastLoginUsername(valid.username);
    m_preferenceFiles->saveLastLoginUsername(valid.username);
    emit settingsChanged();
    const std::weak_ptr<int> alive = m_alive;
    Credentials* credentials = m_env.credentials;
    if (valid.password.isEmpty())
        co_await credentials->remove(KeychainStore::loginPasswordAccount);
    else
        co_await credentials->write(KeychainStore::loginPasswordAccount, valid.password);
    if (alive.expired())
        co_return valid;
    persistCredentialsLocally(valid.api_base_url, valid.username);
    co_return valid;
}

QCoro::Task<> AppModel::probeUploadLinks(bool showBusy)
{
    if (!m_session || m_signingOut) {
        setLinkProbeStatusMessage(QStringLiteral("未登录"));
        co_return;
    }
    if (!m_profile) {
        setLinkProbeStatusMessage(QStringLiteral("请先同步配置"));
        setErrorMessage(QStringLiteral("请先「从服务端刷新配置」"));
        co_return;
    }
    if (showBusy)
        setBusyMessage(QStringLiteral("检测上传链路…"));
    setLinkProbeStatusMessage(QStringLiteral("检测中…"));
    if (!m_engine) {
        setLinkProbeStatusMessage(QStringLiteral("上传引擎未就绪"));
        if (showBusy)
            setBusyMessage(std::nullopt);
        co_return;
    }
    const std::weak_ptr<int> alive = m_alive;
    const quint64 generation = m_sessionGeneration;
    const QString token = m_session->accessToken;
    const SyncProfile profile = *m_profile;
    const LinkProbeReport report = co_await m_engine->probeAllLinks(token, profile);
    if (alive.expired())
        co_return;
    if (generation != m_sessionGeneration) {
        // Probed for a session that is ending or gone: its report and error are of no use.
        if (showBusy)
            setBusyMessage(std::nullopt);
        co_return;
    }
    setLinkProbeReport(report);
    setLinkProbeStatusMessage(report.summary);
    if (!report.ok)
        setErrorMessage(report.error.value_or(report.summary));
    if (showBusy)
        setBusyMessage(std::nullopt);
}

void AppModel::refreshTaskServerLog(const SyncTask& task)
{
    if (!task.sessionId || task.transportName == u"api")
        return;
    refreshServerLog(task.id, *task.sessionId);
}

QCoro::Task<> AppModel::refreshServerLog(QUuid taskId, QString sessionId)
{
    if (m_engine)
        co_await m_engine->fetchServerLog(taskId, sessionId);
}

} // namespace quillmer
