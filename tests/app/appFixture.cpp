/*
 * Builds what an AppModel needs in a test: a simulated server, an in-memory keyring and a private
 * directory of stored state. Tests first store folders, tasks or a signed-in account through
 * LocalStore into m_defaults; makeModel() then ends the old model, reopens the defaults file and
 * starts a new one over it. The model works through raw pointers to members of the fixture, so it
 * has to end before they are replaced or destroyed.
 */
#include "appFixture.h"

#include "model/keychainStore.h"
#include "model/localStore.h"
#include "support/testData.h"

#include <QDir>
#include <QSslConfiguration>
#include <QTest>

#include <QCoroTimer>

namespace quillmer::test {

// A missing item gives nullopt, while a stored empty string still counts as a value. The timeout
// is ignored because the answer is immediate.
QCoro::Task<std::optional<QString>> MemoryCredentials::read(QString item, std::chrono::milliseconds)
{
    const auto it = items.constFind(item);
    if (it == items.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemoryCredentials::write(QString item, QString value)
{
    items.insert(item, value);
    co_return;
}

QCoro::Task<> MemoryCredentials::remove(QString item)
{
    items.remove(item);
    co_return;
}

// The value is taken before the sleep, so with the default 300 ms delay a write 100 ms after the
// call doesn't show in the answer. `patience` only reaches the memory store, which ignores it, so
// the answer may come later than the caller was willing to wait.
QCoro::Task<std::optional<QString>> LateCredentials::read(QString item, std::chrono::milliseconds patience)
{
    ++m_pending;
    const std::optional<QString> value = co_await m_items.read(item, patience);
    co_await QCoro::sleepFor(m_delay);
    --m_pending;
    co_return value;
}

QCoro::Task<> LateCredentials::write(QString item, QString value)
{
    co_await m_items.write(item, value);
}

QCoro::Task<> LateCredentials::remove(QString item)
{
    co_await m_items.remove(item);
}

AppFixture::AppFixture()
{
    port = peer::NodeInboxPeer::listenWithPlainBeside(server);
    plane = std::make_unique<peer::ControlPlane>(server);
    account = peer::ControlPlane::demoAccount();
    // Set before addAccount(), so the simulated account and the profile that storeSignedInState()
    // saves agree.
    account.profile.upload.direct_upload = true;
    plane->addAccount(account);
    node = std::make_unique<peer::NodeInboxPeer>(server, dir.filePath(QStringLiteral("node")));
    roots = StorageRoots{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config"))};
    defaultsPath = dir.filePath(QStringLiteral("config/quillmer/defaults.json"));
    // Opened here already so that the store methods work before the first makeModel().
    m_defaults = std::make_unique<Defaults>(defaultsPath);
    notify.dockTile = &dockTile;
    notify.dockReady = true;
    notify.notificationService = QStringLiteral("org.quillmer.test.NoNotifications");
}

AppFixture::~AppFixture()
{
    // The model goes first, while the server it may be talking to still listens.
    endModel();
    server.stop();
}

AppModel& AppFixture::makeModel()
{
    // environment() destroys the Defaults object that a running model points to, so the model must
    // be gone by then.
    endModel();
    m_model = std::make_unique<AppModel>(environment());
    return *m_model;
}

AppModel& AppFixture::makeModel(const QList<SyncTask>& tasks, const QList<LocalUploadRecord>& records)
{
    endModel();
    storeTasks(tasks);
    storeUploadRecords(records);
    return makeModel();
}

AppEnvironment AppFixture::environment()
{
    // The one before goes first: its writes end before the file is read again.
    m_defaults.reset();
    m_defaults = std::make_unique<Defaults>(defaultsPath, defaultsWriter);
    AppEnvironment env;
    env.defaults = m_defaults.get();
    env.roots = roots;
    env.credentials = &credentials;
    env.waitClock = &waitClock;
    // The server's own certificate joins a copy of the default configuration; the process-wide
    // default stays as it was.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(server.identity().certificate());
    env.controlPlaneTls = tls;
    env.deviceName = QStringLiteral("test-machine");
    env.hooks = hooks;
    env.notify = notify;
    env.profileRefreshInterval = profileRefreshInterval;
    env.update = update;
    env.preferenceMirror = preferenceMirror;
    return env;
}

void AppFixture::endModel()
{
    m_model.reset();
}

void AppFixture::storeSignedInState()
{
    m_defaults->setString(QStringLiteral("apiBaseURL"), server.baseUrl());
    credentials.items.insert(KeychainStore::accessTokenAccount, plane->issueToken(QStringLiteral("demo")));
    LocalStore store(*m_defaults);
    store.saveAccount(account.profile.account);
    store.saveProfile(account.profile);
}

SyncFolder AppFixture::storeFolder(const QString& name)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return storeFolderAt(name, path);
}

// Appends to the folders already stored under a fresh id, so storing the same name twice gives two
// folders.
SyncFolder AppFixture::storeFolderAt(const QString& name, const QString& path)
{
    SyncFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = name;
    folder.pathDisplay = path;
    LocalStore store(*m_defaults);
    QList<SyncFolder> folders = store.loadFolders();
    folders.append(folder);
    store.saveFolders(folders);
    return folder;
}

void AppFixture::storeTasks(const QList<SyncTask>& tasks)
{
    LocalStore(*m_defaults).saveTasks(tasks);
}

void AppFixture::storeUploadRecords(const QList<LocalUploadRecord>& records)
{
    LocalStore(*m_defaults).saveUploadRecords(records);
}

QString AppFixture::writeFile(const QString& relativePath, qint64 size, int seed)
{
    return dir.write(relativePath, randomBytes(size, quint32(seed)));
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace quillmer::test
