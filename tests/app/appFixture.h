#pragma once

#include "app/appModel.h"
#include "app/credentials.h"
#include "peer/controlPlane.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerServer.h"
#include "platform/defaults.h"
#include "support/tempDir.h"
#include "system/headlessDockTile.h"
#include "upload/virtualClock.h"

#include <QHash>

#include <memory>

namespace quillmer::test {

// The keyring in memory.
class MemoryCredentials : public Credentials {
public:
    QCoro::Task<std::optional<QString>> read(QString item, std::chrono::milliseconds) override;
    QCoro::Task<> write(QString item, QString value) override;
    QCoro::Task<> remove(QString item) override;

    QHash<QString, QString> items;
};

// A keyring that answers reads only after a while, as the desktop's does: the value is the one
// held when the read was asked. Writes and removals take effect at once.
class LateCredentials : public Credentials {
public:
    explicit LateCredentials(MemoryCredentials& items, std::chrono::milliseconds delay = std::chrono::milliseconds(300))
        : m_items(items)
        , m_delay(delay)
    {
    }
    QCoro::Task<std::optional<QString>> read(QString item, std::chrono::milliseconds patience) override;
    QCoro::Task<> write(QString item, QString value) override;
    QCoro::Task<> remove(QString item) override;
    // Reads asked and not yet answered.
    int pendingReads() const { return m_pending; }

private:
    MemoryCredentials& m_items;
    std::chrono::milliseconds m_delay;
    int m_pending = 0;
};

// The simulator (control plane and node on one HTTPS server, plain HTTP on the next port) and
// everything a model keeps between launches, in a private directory: defaults file, preference
// files, keyring. makeModel() starts a model over them; destroying it and making another is a
// restart of the client.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // A model over the stored state, as at a launch (the defaults file is read again).
    AppModel& makeModel();
    // The same over these tasks and upload ledger records, stored once the running model ended
    // (its last save would overwrite them).
    AppModel& makeModel(const QList<SyncTask>& tasks, const QList<LocalUploadRecord>& records);
    // What makeModel() starts a model with (the defaults file is read again).
    AppEnvironment environment();
    // Ends the running model, as when the client quits.
    void endModel();
    AppModel& model() { return *m_model; }

    // Stores what a signed-in client keeps: base URL, token, account and profile.
    void storeSignedInState();
    // A folder under the private directory, stored before the model starts.
    SyncFolder storeFolder(const QString& name);
    // A folder at `path`, stored as it is: nothing there is touched (it may be on a held mount).
    SyncFolder storeFolderAt(const QString& name, const QString& path);
    // Stores the task list, or the upload ledger's records, for the next model to start with.
    void storeTasks(const QList<SyncTask>& tasks);
    void storeUploadRecords(const QList<LocalUploadRecord>& records);
    // Writes a file of patterned bytes below the private directory.
    QString writeFile(const QString& relativePath, qint64 size, int seed = 1);
    // The stored form of a defaults key, read from the file.
    Defaults& defaults() { return *m_defaults; }

    TempDir dir;
    peer::PeerServer server;
    quint16 port = 0;
    std::unique_ptr<peer::ControlPlane> plane;
    std::unique_ptr<peer::NodeInboxPeer> node;
    peer::ControlPlane::Account account;
    MemoryCredentials credentials;
    StorageRoots roots;
    VirtualClock waitClock;
    SystemHooks hooks;
    // The badge goes to `dockTile`, shown from the start. Notifications go to a bus name nobody
    // owns (so tests running at once never reach each other's notification server) until a test
    // clears `notify.notificationService`.
    HeadlessDockTile dockTile;
    AppNotify::Setup notify;
    std::chrono::milliseconds profileRefreshInterval{300'000};
    // Where self-update looks; none: the build's update site.
    std::optional<UpdateEnvironment> update;
    QString defaultsPath;
    // Writes the defaults file for the models made from here on; none: the real atomic write.
    Defaults::FileWriter defaultsWriter;
    // Rewrites the preference files' device identifier; none: the model's own writer.
    BackgroundWriter* preferenceMirror = nullptr;

private:
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<AppModel> m_model;
};

// Runs the event loop until `done` holds or the time is up; whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace quillmer::test
