#pragma once

#include "model/syncAccount.h"
#include "model/syncProfile.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>

#include <optional>

namespace quillmer::peer {

class PeerServer;
struct PeerReply;
struct PeerRequest;

// The control plane "/v1/mac-sync/..." as the client expects it, served by a PeerServer:
// sign-in with its three outcomes, the authenticator steps, sign-out, profile, targets, upload
// tickets, asset look-up, cover replacement and milestones. State lives here, guarded by one
// lock (handlers run on the server's worker threads). Tests add accounts and assets, then read
// what the client sent through the server's recording or the accessors below.
class ControlPlane {
public:
    enum class Mfa { None, Setup, Verify };

    struct Account {
        QString password;
        SyncProfile profile; // profile.account is the account the sign-in returns
        Mfa mfa = Mfa::None;
        QString oneTimeCode = QStringLiteral("123456"); // the code the authenticator steps accept
        // The set-up confirmation answers with the verify step (a new pending token) instead of
        // signing in.
        bool verifyAfterSetup = false;
    };

    struct CoverUpload {
        QString contentHash;
        QString fileName; // percent-decoded
        QByteArray bytes;
    };

    explicit ControlPlane(PeerServer& server);

    // A ready account: user "demo", password "demo-pass", two targets, no authenticator.
    static Account demoAccount();

    void addAccount(const Account& account);
    // A valid access token for a user, as a finished sign-in would give.
    QString issueToken(const QString& username);
    void addAsset(const QString& contentHash, const QJsonObject& answer);
    // Endpoints a ticket lists; by default one "http2" endpoint at the node's base URL.
    void setTicketEndpoints(const QJsonArray& endpoints);
    // The node a ticket names (its control URL, capabilities URL and default endpoint); by
    // default the server's own base URL.
    void setTicketNode(const QString& baseUrl);

    bool isValidTicket(const QString& ticket) const;
    // The user a ticket was issued to (whose token asked for it); none for a ticket never issued.
    std::optional<QString> ticketHolder(const QString& ticket) const;
    QList<CoverUpload> coverUploads() const;
    QList<QJsonObject> milestones() const;
    // Forgets the covers and milestones recorded so far (a long benchmark keeps memory flat).
    void forgetRecorded();
    bool isValidToken(const QString& token) const;

private:
    PeerReply login(const PeerRequest& request);
    PeerReply confirmMfa(const PeerRequest& request, bool setup);
    PeerReply logout(const PeerRequest& request);
    PeerReply profile(const PeerRequest& request);
    PeerReply targets(const PeerRequest& request);
    PeerReply uploadTicket(const PeerRequest& request);
    PeerReply assetByHash(const PeerRequest& request);
    PeerReply coverReplace(const PeerRequest& request);
    PeerReply milestone(const PeerRequest& request);

    // The account of the request's bearer token; none when it is missing or unknown.
    std::optional<Account> authorized(const PeerRequest& request) const;
    PeerReply signedIn(const QString& username);

    PeerServer& m_server;
    mutable QMutex m_mutex;
    QHash<QString, Account> m_accounts; // by user name
    QHash<QString, QString> m_tokens; // access token -> user name
    QHash<QString, QString> m_pending; // pending authenticator token -> user name
    QHash<QString, QJsonObject> m_assets; // lower-case content hash -> answer parts
    QHash<QString, QString> m_tickets; // ticket -> user name
    std::optional<QJsonArray> m_ticketEndpoints;
    std::optional<QString> m_ticketNode;
    QList<CoverUpload> m_covers;
    QList<QJsonObject> m_milestones;
};

} // namespace quillmer::peer
