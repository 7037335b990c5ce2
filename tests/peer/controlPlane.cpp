/*
 * Answers the sync service's HTTP requests from accounts, assets, tokens and tickets held in
 * memory. A sign-in either ends at once in signedIn() or leaves a pending token that confirmMfa()
 * exchanges for an access token. The handlers for profile, targets, tickets, assets, covers and
 * milestones first resolve that token through authorized(). The mutex is not recursive, so a
 * method that takes it must not be called while it is held, which decides the order of calls in
 * several handlers.
 */
#include "peer/controlPlane.h"

#include "peer/peerServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace quillmer::peer {
namespace {

using namespace Qt::StringLiterals;

// Returns lower-case hex, two characters per byte: 24 bytes are filled as six 32-bit words and
// give 48 characters. The count must be a multiple of four, because the buffer starts
// uninitialized and only whole words are filled.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

PeerReply failure(int status, const QString& code, const QString& message)
{
    return PeerReply::json(status, {{u"ok"_s, false}, {u"code"_s, code}, {u"message"_s, message}});
}

// One answer serves a missing token, an unknown token and a token whose user has no account.
PeerReply unauthorized()
{
    return failure(401, u"unauthorized"_s, u"登录已失效，请重新登录"_s);
}

// An empty body, a syntax error and valid JSON that is not an object, such as an array, all give
// no value. Callers turn that into a 400.
std::optional<QJsonObject> jsonBody(const PeerRequest& request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Builds a target with every availability flag on, so entries differ only in key, node, name, path
// and category.
SyncTargetInfo target(qint64 pk, const QString& nodeId, const QString& name, const QString& path,
                      const QString& category)
{
    SyncTargetInfo t;
    t.collector_node_pk = pk;
    t.node_id = nodeId;
    t.name = name;
    t.status = true;
    t.online = true;
    t.storage_path = u"/srv/media"_s;
    t.incoming_rel_path = path;
    t.category = category;
    t.inbox_enabled = true;
    t.inbox_live = true;
    t.direct_upload = true;
    return t;
}

} // namespace

// The handlers capture this object, so it must outlive every request the server may still
// dispatch. The two authenticator routes share one handler and differ only in the flag that says
// which step the client believes it is on.
ControlPlane::ControlPlane(PeerServer& server)
    : m_server(server)
{
    server.route("POST", u"/v1/mac-sync/login"_s, [this](const PeerRequest& r) { return login(r); });
    server.route("POST", u"/v1/mac-sync/mfa/setup/confirm"_s,
                 [this](const PeerRequest& r) { return confirmMfa(r, true); });
    server.route("POST", u"/v1/mac-sync/mfa/verify"_s, [this](const PeerRequest& r) { return confirmMfa(r, false); });
    server.route("POST", u"/v1/mac-sync/logout"_s, [this](const PeerRequest& r) { return logout(r); });
    server.route("GET", u"/v1/mac-sync/sync-profile"_s, [this](const PeerRequest& r) { return profile(r); });
    server.route("GET", u"/v1/mac-sync/targets"_s, [this](const PeerRequest& r) { return targets(r); });
    server.route("POST", u"/v1/mac-sync/upload-ticket"_s, [this](const PeerRequest& r) { return uploadTicket(r); });
    server.route("GET", u"/v1/mac-sync/asset-by-hash"_s, [this](const PeerRequest& r) { return assetByHash(r); });
    server.route("POST", u"/v1/mac-sync/cover-replace"_s, [this](const PeerRequest& r) { return coverReplace(r); });
    server.route("POST", u"/v1/mac-sync/milestone"_s, [this](const PeerRequest& r) { return milestone(r); });
}

// The default upload destination repeats the first target's node and key, so a ticket asked for
// without a key names the same node as one asked for with key 12. Mfa keeps its default, so this
// account signs in with the password alone.
ControlPlane::Account ControlPlane::demoAccount()
{
    Account a;
    a.password = u"demo-pass"_s;
    a.profile.account = SyncAccount{7, u"demo"_s, u"演示账号"_s, false, false};
    a.profile.upload.node_id = u"node-east-1"_s;
    a.profile.upload.collector_node_pk = 12;
    a.profile.upload.incoming_rel_path = u"incoming/long"_s;
    a.profile.upload.use_api_inbox = true;
    a.profile.upload.max_concurrency = 4;
    a.profile.features = SyncFeatures{true, true, true, true};
    a.profile.targets = QList<SyncTargetInfo>{
        target(12, u"node-east-1"_s, u"华东一号"_s, u"incoming/long"_s, QString()),
        target(13, u"node-east-2"_s, u"华东二号"_s, u"incoming/short"_s, u"duanshipin"_s),
    };
    a.profile.require_target_choice = false;
    return a;
}

// An account with the same user name is replaced. Tokens refer to users by name, so those issued
// earlier resolve to the new account from the next request on.
void ControlPlane::addAccount(const Account& account)
{
    QMutexLocker lock(&m_mutex);
    m_accounts.insert(account.profile.account.username, account);
}

// Takes the lock itself, so callers must not hold it. The user is not checked here: authorized()
// refuses the token for as long as no account has that name.
QString ControlPlane::issueToken(const QString& username)
{
    const QString token = u"at-"_s + randomToken(24);
    QMutexLocker lock(&m_mutex);
    m_tokens.insert(token, username);
    return token;
}

// Hashes are folded to lower case here and at each look-up, so AB12 and ab12 name the same asset.
// coverReplace() later reads the "asset" and "distribute" parts of the stored answer.
void ControlPlane::addAsset(const QString& contentHash, const QJsonObject& answer)
{
    QMutexLocker lock(&m_mutex);
    m_assets.insert(contentHash.toLower(), answer);
}

// An empty array counts as set and yields tickets that list no endpoints. The default applies only
// while this has never been called.
void ControlPlane::setTicketEndpoints(const QJsonArray& endpoints)
{
    QMutexLocker lock(&m_mutex);
    m_ticketEndpoints = endpoints;
}

void ControlPlane::setTicketNode(const QString& baseUrl)
{
    QMutexLocker lock(&m_mutex);
    m_ticketNode = baseUrl;
}

// Tickets stay known for the lifetime of this object. The expiry time in the ticket reply is
// information for the client and is not consulted here.
bool ControlPlane::isValidTicket(const QString& ticket) const
{
    QMutexLocker lock(&m_mutex);
    return m_tickets.contains(ticket);
}

std::optional<QString> ControlPlane::ticketHolder(const QString& ticket) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_tickets.constFind(ticket);
    return it == m_tickets.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

bool ControlPlane::isValidToken(const QString& token) const
{
    QMutexLocker lock(&m_mutex);
    return m_tokens.contains(token);
}

// Returns a snapshot: covers that arrive later do not appear in a list already handed out.
QList<ControlPlane::CoverUpload> ControlPlane::coverUploads() const
{
    QMutexLocker lock(&m_mutex);
    return m_covers;
}

QList<QJsonObject> ControlPlane::milestones() const
{
    QMutexLocker lock(&m_mutex);
    return m_milestones;
}

// Tokens, tickets, accounts and assets stay, so signed-in clients carry on undisturbed.
void ControlPlane::forgetRecorded()
{
    QMutexLocker lock(&m_mutex);
    m_covers.clear();
    m_milestones.clear();
}

// Follows the token to a user name and the name to an account. The result is a copy, so a handler
// can read it without the lock, and it does not see changes made afterwards. The lock is taken
// here, so handlers call this before locking.
std::optional<ControlPlane::Account> ControlPlane::authorized(const PeerRequest& request) const
{
    const auto token = request.bearerToken();
    if (!token)
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    const auto user = m_tokens.constFind(QString::fromUtf8(*token));
    if (user == m_tokens.constEnd() || !m_accounts.contains(*user))
        return std::nullopt;
    return m_accounts.value(*user);
}

PeerReply ControlPlane::signedIn(const QString& username)
{
    // The token must be issued before the lock below is taken, since issueToken() locks the same
    // mutex and would otherwise deadlock.
    const QString token = issueToken(username);
    QMutexLocker lock(&m_mutex);
    // Read afresh from the store, so an authenticator bound a moment ago by confirmMfa() already
    // shows in the returned account.
    const Account account = m_accounts.value(username);
    return PeerReply::json(200,
                           {{u"ok"_s, true},
                            {u"access_token"_s, token},
                            {u"account"_s, account.profile.account.encode()},
                            {u"sync_profile"_s, account.profile.encode()}});
}

PeerReply ControlPlane::login(const PeerRequest& request)
{
    const auto body = jsonBody(request);
    if (!body)
        return failure(400, u"bad_request"_s, u"请求格式错误"_s);
    // A missing or non-string field reads as an empty string and goes through the ordinary
    // credential check.
    const QString username = body->value(u"username"_s).toString();
    const QString password = body->value(u"password"_s).toString();

    QMutexLocker lock(&m_mutex);
    const auto found = m_accounts.constFind(username);
    // An unknown user and a wrong password get the same answer.
    if (found == m_accounts.constEnd() || found->password != password)
        return failure(401, u"invalid_credentials"_s, u"用户名或密码错误"_s);
    const Account account = *found;
    if (account.mfa == Mfa::None) {
        // signedIn() takes the lock itself, so it has to be free by then.
        lock.unlock();
        return signedIn(username);
    }
    // Each sign-in adds its own pending token and leaves earlier ones usable, so two clients can
    // be in the authenticator step for one user at once.
    const QString pending = u"mfa-"_s + randomToken(16);
    m_pending.insert(pending, username);
    // The code accepted later is the account's fixed oneTimeCode. Nothing is computed from the URI
    // sent here.
    if (account.mfa == Mfa::Setup) {
        return PeerReply::json(
            200,
            {{u"ok"_s, true},
             {u"login_step"_s, u"mfa_setup"_s},
             {u"mfa_pending_token"_s, pending},
             {u"otpauth_uri"_s, u"otpauth://totp/quillmer:%1?secret=JBFHX9CSUMMI2IFV&issuer=quillmer"_s.arg(username)},
             {u"message"_s, u"请用身份验证器扫码绑定后输入验证码"_s}});
    }
    return PeerReply::json(200,
                           {{u"ok"_s, true},
                            {u"login_step"_s, u"mfa_verify"_s},
                            {u"mfa_pending_token"_s, pending},
                            {u"message"_s, u"请输入身份验证器中的验证码"_s}});
}

PeerReply ControlPlane::confirmMfa(const PeerRequest& request, bool setup)
{
    const auto body = jsonBody(request);
    if (!body)
        return failure(400, u"bad_request"_s, u"请求格式错误"_s);
    const QString pending = body->value(u"mfa_pending_token"_s).toString();
    const QString code = body->value(u"code"_s).toString();

    QMutexLocker lock(&m_mutex);
    // An unknown pending token gives an empty name, which the next check turns into the expired
    // answer.
    const QString username = m_pending.value(pending);
    if (username.isEmpty() || !m_accounts.contains(username))
        return failure(401, u"mfa_expired"_s, u"验证已过期，请重新登录"_s);
    // A reference into the stored accounts, so the changes below persist. It may be used only
    // while the lock is held.
    Account& account = m_accounts[username];
    // An account still in set-up that calls the verify route compares true with false and gets
    // 409, as does a bound account on the set-up route. Neither this refusal nor a wrong code uses
    // up the pending token, so the client can try again with it.
    if ((account.mfa == Mfa::Setup) != setup)
        return failure(409, u"mfa_step"_s, u"验证步骤不匹配"_s);
    if (code != account.oneTimeCode)
        return failure(400, u"invalid_code"_s, u"验证码错误"_s);
    // From here the pending token is spent, whether the answer is an access token or a further
    // step.
    m_pending.remove(pending);
    if (setup) {
        // Once bound, the account answers later sign-ins with the verify step.
        account.mfa = Mfa::Verify;
        account.profile.account.mfa_enabled = true;
        // The fresh pending token belongs to the verify route, because the account's state has
        // just moved to Verify.
        if (account.verifyAfterSetup) {
            const QString next = u"mfa-"_s + randomToken(16);
            m_pending.insert(next, username);
            return PeerReply::json(200,
                                   {{u"ok"_s, true},
                                    {u"login_step"_s, u"mfa_verify"_s},
                                    {u"mfa_pending_token"_s, next},
                                    {u"message"_s, u"绑定成功，请输入身份验证器中的验证码"_s}});
        }
    }
    // Released for signedIn(), which locks again.
    lock.unlock();
    return signedIn(username);
}

// Succeeds without a token and with an unknown one, so signing out twice is harmless. Tickets
// already issued stay valid.
PeerReply ControlPlane::logout(const PeerRequest& request)
{
    if (const auto token = request.bearerToken()) {
        QMutexLocker lock(&m_mutex);
        m_tokens.remove(QString::fromUtf8(*token));
    }
    return PeerReply::json(200, {{u"ok"_s, true}});
}

PeerReply ControlPlane::profile(const PeerRequest& request)
{
    const auto account = authorized(request);
    if (!account)
        return unauthorized();
    return PeerReply::json(200, {{u"ok"_s, true}, {u"sync_profile"_s, account->profile.encode()}});
}

PeerReply ControlPlane::targets(const PeerRequest& request)
{
    const auto account = authorized(request);
    if (!account)
        return unauthorized();
    QJsonArray list;
    // A profile without a target list is answered with an empty array, not with a missing field.
    for (const SyncTargetInfo& t : account->profile.targets.value_or(QList<SyncTargetInfo>()))
        list.append(t.encode());
    QJsonObject answer{{u"ok"_s, true}, {u"targets"_s, list}};
    // This tests whether the setting is present, not its value: an account that sets it to false
    // still sends false.
    if (account->profile.require_target_choice)
        answer.insert(u"require_target_choice"_s, *account->profile.require_target_choice);
    return PeerReply::json(200, answer);
}

PeerReply ControlPlane::uploadTicket(const PeerRequest& request)
{
    const auto account = authorized(request);
    if (!account)
        return unauthorized();
    const auto body = jsonBody(request);
    if (!body)
        return failure(400, u"bad_request"_s, u"请求格式错误"_s);

    // The node: the target with the asked-for key, else the profile's default destination.
    QString nodeId = account->profile.upload.node_id.value_or(u"node-default"_s);
    // Key 13 of the demo account selects node-east-2 and key 99 gives 404. A value that is not an
    // integer reads as 0 and is looked up like any other key.
    if (body->contains(u"collector_node_pk"_s)) {
        const qint64 pk = body->value(u"collector_node_pk"_s).toInteger();
        const auto targets = account->profile.targets.value_or(QList<SyncTargetInfo>());
        const auto it = std::find_if(targets.begin(), targets.end(),
                                     [pk](const SyncTargetInfo& t) { return t.collector_node_pk == pk; });
        if (it == targets.end())
            return failure(404, u"unknown_target"_s, u"目标节点不存在或不可用"_s);
        nodeId = it->node_id;
    }

    const QString ticket = u"tkt-"_s + randomToken(24);
    QMutexLocker lock(&m_mutex);
    // One base URL feeds the control URL, the capabilities URL and the default endpoint. Endpoints
    // set explicitly are sent as they are and do not follow it.
    const QString base = m_ticketNode.value_or(m_server.baseUrl());
    m_tickets.insert(ticket, account->profile.account.username);
    const QJsonArray endpoints = m_ticketEndpoints.value_or(
        QJsonArray{QJsonObject{{u"name"_s, u"http2"_s}, {u"role"_s, u"control+transport"_s}, {u"url"_s, base}}});
    return PeerReply::json(200,
                           {{u"ok"_s, true},
                            {u"ticket"_s, ticket},
                            {u"node_id"_s, nodeId},
                            {u"control_url"_s, base},
                            {u"endpoints"_s, endpoints},
                            {u"expires_at"_s, QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)},
                            {u"capabilities_url"_s, QString(base + u"/v1/mac-inbox/capabilities"_s)}});
}

PeerReply ControlPlane::assetByHash(const PeerRequest& request)
{
    if (!authorized(request))
        return unauthorized();
    const QString hash = request.queryItem(u"content_hash"_s).value_or(QString());
    if (hash.isEmpty())
        return failure(400, u"bad_request"_s, u"缺少 content_hash"_s);
    QMutexLocker lock(&m_mutex);
    const auto found = m_assets.constFind(hash.toLower());
    // An unknown hash is a normal answer with status 200 and found set to false, not an error.
    if (found == m_assets.constEnd())
        return PeerReply::json(200, {{u"ok"_s, true}, {u"found"_s, false}, {u"content_hash"_s, hash}});
    QJsonObject answer = *found;
    // These three keys replace any of the same name in the stored answer. The hash goes back in
    // the letter case the client used.
    answer.insert(u"ok"_s, true);
    answer.insert(u"found"_s, true);
    answer.insert(u"content_hash"_s, hash);
    return PeerReply::json(200, answer);
}

PeerReply ControlPlane::coverReplace(const PeerRequest& request)
{
    if (!authorized(request))
        return unauthorized();
    const QString hash = QString::fromUtf8(request.header("X-Content-Hash").value_or(QByteArray()));
    // Percent sequences stand for UTF-8 bytes, so they are undone before the text is decoded:
    // %E5%B0%81.jpg becomes 封.jpg.
    const QString fileName = QString::fromUtf8(
        QByteArray::fromPercentEncoding(request.header("X-File-Name").value_or(QByteArray())));
    const QByteArray declared = request.header("X-Size-Bytes").value_or(QByteArray());
    // Compared as text, so for a 42-byte body only "42" passes. A missing header or "042" is
    // refused.
    if (declared != QByteArray::number(request.bodySize))
        return failure(400, u"size_mismatch"_s, u"封面大小与 X-Size-Bytes 不符"_s);

    QMutexLocker lock(&m_mutex);
    const auto found = m_assets.constFind(hash.toLower());
    // Unlike the look-up, replacing the cover of an unknown asset is an error, and its text
    // travels in "result" instead of the usual code and message.
    if (found == m_assets.constEnd())
        return PeerReply::json(404, {{u"ok"_s, false}, {u"result"_s, u"素材不存在"_s}});
    // Recorded only after every check has passed, so coverUploads() lists accepted covers alone.
    m_covers.append({hash, fileName, request.body});
    // An asset without these parts reads as an empty object. Its undefined id and number are then
    // left out of the reply.
    const QJsonObject asset = found->value(u"asset"_s).toObject();
    const QString coverUrl = m_server.baseUrl() + u"/covers/"_s + hash.toLower() + u".jpg"_s;
    QJsonArray consumers;
    for (const QJsonValue& d : found->value(u"distribute"_s).toArray())
        consumers.append(d.toObject().value(u"consumer_code"_s));
    return PeerReply::json(200,
                           {{u"ok"_s, true},
                            {u"result"_s, u"replaced"_s},
                            {u"content_hash"_s, hash},
                            {u"asset_id"_s, asset.value(u"id"_s)},
                            {u"asset_no"_s, asset.value(u"asset_no"_s)},
                            {u"cover_plain_url"_s, coverUrl},
                            {u"redistributed"_s, consumers}});
}

PeerReply ControlPlane::milestone(const PeerRequest& request)
{
    if (!authorized(request))
        return unauthorized();
    const auto body = jsonBody(request);
    // The event name must be a string. The rest of the body is stored as sent, and repeats are
    // kept in order of arrival.
    if (!body || !body->value(u"event"_s).isString())
        return failure(400, u"bad_request"_s, u"请求格式错误"_s);
    QMutexLocker lock(&m_mutex);
    m_milestones.append(*body);
    return PeerReply::json(200, {{u"ok"_s, true}});
}

} // namespace quillmer::peer
