/*
 * Sets up an upload engine against an in-process peer server that plays both the control plane and
 * the node, with an in-memory host holding the tasks. A test adds files, optionally scripts
 * replies, runs the engine until it is idle, and then compares what the node stored or which
 * requests it received. The engine works through raw pointers to the host, chooser and API object,
 * so these must outlive it.
 */
#include "engineFixture.h"

#include "base/clock.h"
#include "node/nodeCapabilities.h"
#include "support/awaitTask.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QTimer>

#include <stdexcept>

namespace quillmer::test {

// Chooses from the advertised list alone: the first transport named http2, else the first of any
// kind, else an empty Choice when the list is absent or empty. Each call records its node key, so
// tests can count negotiations.
QCoro::Task<TransportChooser::Choice> FirstHttp2Chooser::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                   std::shared_ptr<NodeInboxAPI>)
{
    negotiatedKeys.append(nodeKey);
    const QList<NodeTransport> transports = capabilities.transports.value_or(QList<NodeTransport>());
    for (const NodeTransport& transport : transports) {
        if (transport.name == QStringLiteral("http2"))
            co_return Choice{transport};
    }
    if (transports.isEmpty())
        co_return Choice{};
    co_return Choice{transports.first()};
}

namespace {

peer::PeerServer::Options serverOptions(qint64 recordBodyLimit)
{
    peer::PeerServer::Options options;
    options.recordBodyLimit = recordBodyLimit;
    return options;
}

} // namespace

EngineFixture::EngineFixture(bool realTime, qint64 recordBodyLimit)
    : server(serverOptions(recordBodyLimit))
{
    port = peer::NodeInboxPeer::listenWithPlainBeside(server);
    plane = std::make_unique<peer::ControlPlane>(server);
    peer::ControlPlane::Account account = peer::ControlPlane::demoAccount();
    // Changed before the account is added and copied to the host, so server and client hold the
    // same profile.
    account.profile.upload.direct_upload = true;
    plane->addAccount(account);
    node = std::make_unique<peer::NodeInboxPeer>(server, dir.filePath(QStringLiteral("node")));

    controlPlaneApi = std::make_unique<MacSyncAPI>(server.baseUrl());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The peer presents its own certificate, which the system's authorities do not vouch for, so
    // it is added as one for this API object.
    tls.addCaCertificate(server.identity().certificate());
    controlPlaneApi->setTlsConfiguration(tls);

    host.controlPlane = controlPlaneApi.get();
    host.token = plane->issueToken(QStringLiteral("demo"));
    host.profile = account.profile;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("剧集");
    folder.pathDisplay = dir.filePath(QStringLiteral("media"));
    host.folderList.append(folder);
    engine = std::make_unique<ParallelUploadEngine>(&host, &host, &chooser, realTime ? WaitClock::system() : waitClock,
                                                    wallClock);
}

EngineFixture::~EngineFixture()
{
    // The engine goes first, while the objects it points to still exist.
    engine.reset();
}

QUuid EngineFixture::addFile(const QString& name, qint64 size)
{
    // The number of tasks so far is the seed, so files of equal size still differ in content and
    // hash.
    return addTask(dir.write(QStringLiteral("media/") + name, patternedBytes(size, int(host.taskList.size()))), size);
}

QUuid EngineFixture::addTask(const QString& path, qint64 size)
{
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = path;
    task.fileName = QFileInfo(path).fileName();
    task.sizeBytes = size;
    host.taskList.append(task);
    return task.id;
}

void EngineFixture::runEngine(int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(engine.get(), &ParallelUploadEngine::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    engine->kick();
    // If kick already finished the work, idle has been emitted before the loop runs and its quit
    // would be lost, leaving the loop to sit until the timeout. The check after the loop tells a
    // timeout from a real finish.
    if (engine->isRunning())
        loop.exec();
    if (engine->isRunning())
        throw std::runtime_error("the engine did not become idle in time");
}

// Hashes the file the node stored instead of returning the task's contentHash. The result is empty
// if the task, its hash or the stored file is absent.
QString EngineFixture::storedHash(const QUuid& taskId) const
{
    const SyncTask* task = host.task(taskId);
    if (!task || !task->contentHash)
        return {};
    return sha256sumOf(node->storedFilePath(*task->contentHash));
}

qsizetype EngineFixture::requestCount(const QByteArray& method, const QString& path) const
{
    return server.requests(method, path.toUtf8()).size();
}

// The session id is part of the path and unknown until the engine opens the session, so the reply
// is scripted from the host's update hook, at the first update where the task has an id.
void EngineFixture::scriptSession(const QUuid& taskId, const QByteArray& method, const QString& suffix,
                                  const peer::PeerReply& reply, int times)
{
    // Shared, because copies of a std::function must see the same flag; otherwise a later update
    // could script the reply again.
    auto scripted = std::make_shared<bool>(false);
    // The earlier hook is kept and called first, so several scripts can be stacked.
    const auto previous = host.afterUpdate;
    host.afterUpdate = [this, taskId, method, suffix, reply, times, scripted, previous](InMemoryHost& h,
                                                                                        const QUuid& id) {
        if (previous)
            previous(h, id);
        const SyncTask* t = h.task(taskId);
        if (*scripted || id != taskId || !t || !t->sessionId)
            return;
        *scripted = true;
        server.script(method, (QStringLiteral("/v1/mac-inbox/sessions/") + *t->sessionId + suffix).toUtf8(), reply,
                      times);
    };
}

void EngineFixture::signInAnotherAccount(const std::optional<QString>& category, int maxConcurrency)
{
    host.token = plane->issueToken(QStringLiteral("bob"));
    host.profile->upload.category = category;
    host.maxConcurrency = maxConcurrency;
    // Comes last, once the host already holds the new token and category.
    engine->forgetSession();
}

QList<std::optional<QString>> EngineFixture::openedSessionCategories() const
{
    QList<std::optional<QString>> categories;
    for (const peer::PeerRequest& request : server.requests("POST", "/v1/mac-inbox/sessions")) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonValue category = body.value(QStringLiteral("category"));
        // A category that is missing or not a string becomes nullopt, which stays distinct from an
        // empty string.
        categories.append(category.isString() ? std::optional(category.toString()) : std::nullopt);
    }
    return categories;
}

QByteArray patternedBytes(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2166136261u ^ quint32(seed);
    for (qint64 i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps, as the generator needs. The top byte is used because the low
        // bits of such a sequence repeat quickly; the lowest one merely alternates.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QString sha256sumOf(const QString& path)
{
    if (!QFile::exists(path))
        return {};
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {path});
    process.waitForFinished(60000);
    // The tool prints 64 hex digits followed by the file name, which is cut off here.
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

} // namespace quillmer::test
