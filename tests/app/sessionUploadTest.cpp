#include "appFixture.h"

#include "model/keychainStore.h"
#include "model/quillmerShareConfig.h"
#include "peer/peerRequest.h"
#include "support/awaitTask.h"
#include "support/testData.h"
#include "upload/parallelUploadEngine.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace quillmer::test {
namespace {

// What an upload asks of the control plane and the node belongs to the session it runs under:
// the ticket of one sign-in is never used for another, and an upload under way never carries its
// session's token anywhere once that session has ended.
class SessionUploads : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.defaults().setString(QStringLiteral("apiBaseURL"), f.server.baseUrl());
        folder = f.storeFolder(QStringLiteral("Videos"));
    }

    static bool settled(AppModel& model, const QUuid& id, SyncTaskStatus status)
    {
        const SyncTask* t = model.task(id);
        return t && t->status == status && !model.uploadEngine()->isRunning();
    }

    // Queues a file of the folder and waits for its upload to succeed; its content hash.
    QString upload(const QString& name, int seed)
    {
        const QString path = f.writeFile(QStringLiteral("Videos/") + name, 256 * 1024 + seed, seed);
        AppModel& model = f.model();
        EXPECT_TRUE(model.enqueueLocalVideo(folder.id, path));
        const QUuid id = model.tasks().last().id;
        EXPECT_TRUE(waitUntil([&] { return settled(model, id, SyncTaskStatus::success); }, 60000))
            << model.task(id)->error.value_or(QString()).toStdString();
        return sha256sum(path);
    }

    static QString bearerOf(const peer::PeerRequest& request)
    {
        return QString::fromUtf8(request.bearerToken().value_or(QByteArray()));
    }

    // The ticket the node's upload session for this content was opened with.
    static QString sessionTicket(const peer::PeerServer& server, const QString& contentHash)
    {
        for (const peer::PeerRequest& request : server.requests("POST", "/v1/mac-inbox/sessions")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(QStringLiteral("content_hash")).toString() == contentHash)
                return bearerOf(request);
        }
        return QString();
    }

    // Bob, bound to the very same node, incoming path and category as the demo account.
    peer::ControlPlane::Account addBob()
    {
        peer::ControlPlane::Account bob = f.account;
        bob.password = QStringLiteral("bob-pass");
        bob.profile.account.id = 8;
        bob.profile.account.username = QStringLiteral("bob");
        f.plane->addAccount(bob);
        return bob;
    }

    AppFixture f;
    SyncFolder folder;
};

TEST_F(SessionUploads, AnotherAccountSignedInOnTheSameServerUploadsUnderATicketOfItsOwn)
{
    addBob();
    AppModel& model = f.makeModel();

    ASSERT_TRUE(await(model.login(QStringLiteral("demo"), QStringLiteral("demo-pass"))));
    const QString first = upload(QStringLiteral("a.mp4"), 1);
    EXPECT_EQ(f.plane->ticketHolder(sessionTicket(f.server, first)), QStringLiteral("demo"));
    await(model.logout());

    ASSERT_TRUE(await(model.login(QStringLiteral("bob"), QStringLiteral("bob-pass"))));
    const QString bobToken = model.session()->accessToken;
    const QString second = upload(QStringLiteral("b.mp4"), 2);

    const QList<peer::PeerRequest> tickets = f.server.requests("POST", "/v1/mac-sync/upload-ticket");
    ASSERT_EQ(tickets.size(), 2);
    EXPECT_EQ(bearerOf(tickets.last()), bobToken);
    EXPECT_EQ(f.plane->ticketHolder(sessionTicket(f.server, second)), QStringLiteral("bob"));
}

// Another account signs in while a video is on its way: the delivery goes on under the ticket it
// had, and nothing about it (milestones, cover, asset look-up) reaches the control plane with the
// new account's token.
TEST_F(SessionUploads, AnUploadThatOutlivesItsSessionTellsTheNextOneNothing)
{
    const peer::ControlPlane::Account bob = addBob();
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = f.writeFile(QStringLiteral("Videos/ep07.mp4"), 2 * 1024 * 1024, 7);
    task.fileName = QStringLiteral("ep07.mp4");
    task.sizeBytes = 2 * 1024 * 1024;
    task.coverLocalPath = f.writeFile(QStringLiteral("Videos/ep07.jpg"), 4000, 8);
    task.coverFileName = QStringLiteral("ep07.jpg");
    task.coverSizeBytes = 4000;
    task.coverStatus = CoverAssetStatus::pending;
    f.storeTasks({task});
    AppModel& model = f.makeModel();
    ASSERT_TRUE(await(model.login(QStringLiteral("demo"), QStringLiteral("demo-pass"))));

    // Bob's sign-in completes as soon as the file is on its way to the node.
    const QString bobToken = f.plane->issueToken(QStringLiteral("bob"));
    bool switched = false;
    QObject::connect(
        &model, &AppModel::taskChanged, &model,
        [&](const QUuid& id) {
            const SyncTask* t = model.task(id);
            if (!switched && t && t->status == SyncTaskStatus::uploading) {
                switched = true;
                model.applyMfaLoginResult(LoginDone{bobToken, bob.profile.account, bob.profile}, QStringLiteral("bob"),
                                          QStringLiteral("bob-pass"));
            }
        },
        Qt::QueuedConnection);
    model.kickEngine();
    ASSERT_TRUE(waitUntil(
        [&] {
            const SyncTask* t = model.task(task.id);
            return settled(model, task.id, SyncTaskStatus::success) && t->coverStatus == CoverAssetStatus::success;
        },
        60000))
        << model.task(task.id)->error.value_or(QString()).toStdString();
    ASSERT_TRUE(switched);
    EXPECT_EQ(model.session()->accessToken, bobToken);

    const QString hash = sha256sum(task.localPath);
    EXPECT_EQ(sha256sum(f.node->storedFilePath(hash)), hash);
    EXPECT_EQ(f.plane->ticketHolder(sessionTicket(f.server, hash)), QStringLiteral("demo"));
    ASSERT_TRUE(f.node->cover(hash));
    for (const peer::PeerRequest& request : f.server.requests()) {
        if (bearerOf(request) == bobToken)
            ADD_FAILURE() << "sent with the new session's token: " << request.method.constData() << ' '
                          << request.target.constData();
    }
    EXPECT_TRUE(f.plane->coverUploads().isEmpty());
}

// Moving to another server while a large file is hashed ends the session as a sign-out does:
// the upload waits, the old server is told, the new one never sees the old token, and the next
// sign-in there asks it for a ticket and delivers to its node.
TEST_F(SessionUploads, AnUploadUnderWayNeverTakesItsSessionToAnotherServer)
{
    const auto shareConfig = [](const QString& url) {
        return QuillmerShareConfig::forExport(url, QStringLiteral("demo"), QStringLiteral("demo-pass"),
                                              QDateTime::currentDateTimeUtc());
    };
    struct Way {
        const char* name;
        std::function<void(AppModel&, const QString&)> moveTo;
    };
    const QList<Way> ways = {
        {"settings field", [](AppModel& model, const QString& url) { model.commitAPIBaseURL(url); }},
        {"share-file import", [&](AppModel& model, const QString& url) { model.applyShareConfig(shareConfig(url)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        AppFixture g;
        g.defaults().setString(QStringLiteral("apiBaseURL"), g.server.baseUrl());
        const SyncFolder videos = g.storeFolder(QStringLiteral("Videos"));
        peer::PeerServer other;
        other.setIdentity(g.server.identity());
        peer::NodeInboxPeer::listenWithPlainBeside(other);
        peer::ControlPlane otherPlane(other);
        otherPlane.addAccount(g.account);
        peer::NodeInboxPeer otherNode(other, g.dir.filePath(QStringLiteral("other-node")));

        AppModel& model = g.makeModel();
        ASSERT_TRUE(await(model.login(QStringLiteral("demo"), QStringLiteral("demo-pass"))));
        const QString oldToken = model.session()->accessToken;
        const QString path = g.writeFile(QStringLiteral("Videos/large.mp4"), 16 * 1024 * 1024, 5);

        // The address changes as soon as the file is being hashed: before the upload has asked
        // for a ticket.
        bool moved = false;
        QObject::connect(
            &model, &AppModel::taskChanged, &model,
            [&](const QUuid& id) {
                const SyncTask* t = model.task(id);
                if (!moved && t && t->status == SyncTaskStatus::hashing) {
                    moved = true;
                    way.moveTo(model, other.baseUrl());
                }
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(model.enqueueLocalVideo(videos.id, path));
        const QUuid id = model.tasks().last().id;
        ASSERT_TRUE(waitUntil([&] { return moved && !model.uploadEngine()->isRunning(); }, 60000));

        // The upload waits for the next session: hashed, no error, nothing sent for it.
        EXPECT_FALSE(model.isLoggedIn());
        const SyncTask* waiting = model.task(id);
        ASSERT_TRUE(waiting);
        ASSERT_EQ(waiting->status, SyncTaskStatus::waiting) << waiting->error.value_or(QString()).toStdString();
        EXPECT_FALSE(waiting->error) << waiting->error->toStdString();
        EXPECT_EQ(waiting->contentHash, sha256sum(path));
        EXPECT_EQ(g.server.requests("POST", "/v1/mac-sync/upload-ticket").size(), 0);
        // The old server was told, with the old token, as a sign-out tells it.
        ASSERT_TRUE(waitUntil([&] { return !g.plane->isValidToken(oldToken); }));
        EXPECT_EQ(bearerOf(g.server.requests("POST", "/v1/mac-sync/logout").first()), oldToken);

        ASSERT_TRUE(await(model.login(QStringLiteral("demo"), QStringLiteral("demo-pass"))));
        const QString newToken = model.session()->accessToken;
        model.kickEngine();
        ASSERT_TRUE(waitUntil([&] { return settled(model, id, SyncTaskStatus::success); }, 60000))
            << model.task(id)->error.value_or(QString()).toStdString();

        for (const peer::PeerRequest& request : other.requests())
            EXPECT_NE(bearerOf(request), oldToken) << request.method.constData() << ' ' << request.target.constData();
        const QList<peer::PeerRequest> tickets = other.requests("POST", "/v1/mac-sync/upload-ticket");
        ASSERT_EQ(tickets.size(), 1);
        EXPECT_EQ(bearerOf(tickets.first()), newToken);
        const QString hash = sha256sum(path);
        EXPECT_EQ(otherPlane.ticketHolder(sessionTicket(other, hash)), QStringLiteral("demo"));
        EXPECT_EQ(sha256sum(otherNode.storedFilePath(hash)), hash);
        EXPECT_TRUE(g.server.requests("POST", "/v1/mac-inbox/sessions").isEmpty());
        EXPECT_FALSE(QFileInfo::exists(g.node->storedFilePath(hash)));

        g.endModel();
        other.stop();
    }
}

} // namespace
} // namespace quillmer::test
