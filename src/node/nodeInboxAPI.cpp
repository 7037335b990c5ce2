/*
 * Carries the shared core of a node client: building a request, sending it, judging the answer and
 * turning failures into errors callers can tell apart. A request from makeRequest() goes through
 * perform(), which picks the HTTP/3 carrier or the one-shot HTTP/1.1 client, notes a pin refusal
 * and maps the exception. send() then checks the status before it decodes the body. Clients made
 * by withRequestDebug() hold the same ticket slot, pin, refusal record and carrier, so a change to
 * one of these through one client is seen by the others.
 */
#include "node/nodeInboxAPI.h"

#include "base/cancelToken.h"
#include "base/text.h"
#include "base/transportError.h"
#include "net/apiCurlReplay.h"
#include "net/credentialMask.h"
#include "node/nodeInboxNW.h"
#include "node/nodeTransportError.h"
#include "node/quicCarrier.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace quillmer {

std::shared_ptr<NodeInboxAPI> NodeInboxAPI::create(const QString& baseURLString, std::shared_ptr<NodeCarrier> carrier,
                                                   std::shared_ptr<PinRefusals> refusals)
{
    const QString base = text::trimmedSlashes(text::trimmedSpacesAndTabs(baseURLString));
    // The base is tested with a path attached, the form in which requests use it. Callers get a
    // null pointer for a bad base, not an exception.
    if (!QUrl(base + QStringLiteral("/v1/mac-inbox/capabilities"), QUrl::StrictMode).isValid())
        return nullptr;
    if (!carrier)
        carrier = std::make_shared<QuicCarrier>();
    if (!refusals)
        refusals = std::make_shared<PinRefusals>();
    // The constructor is private, which std::make_shared cannot reach, hence the plain new. The
    // ticket slot starts with an empty ticket and no debug hook is set.
    return std::shared_ptr<NodeInboxAPI>(new NodeInboxAPI(base, std::move(carrier),
                                                          std::make_shared<TLSPinningDelegate>(), std::move(refusals),
                                                          std::make_shared<TicketSlot>(), {}));
}

NodeInboxAPI::NodeInboxAPI(QString baseURLString, std::shared_ptr<NodeCarrier> carrier,
                           std::shared_ptr<TLSPinningDelegate> pins, std::shared_ptr<PinRefusals> refusals,
                           std::shared_ptr<TicketSlot> ticket, RequestDebugHook hook)
    : m_baseURLString(std::move(baseURLString))
    , m_carrier(std::move(carrier))
    , m_pins(std::move(pins))
    , m_refusals(std::move(refusals))
    , m_ticket(std::move(ticket))
    , m_onRequestDebug(std::move(hook))
{
}

std::shared_ptr<NodeInboxAPI> NodeInboxAPI::withRequestDebug(RequestDebugHook hook) const
{
    // Copies the pointers, not what they point to. The hook, its lock and the fall-back counter
    // belong to the new client alone, so its counter starts at 0.
    return std::shared_ptr<NodeInboxAPI>(
        new NodeInboxAPI(m_baseURLString, m_carrier, m_pins, m_refusals, m_ticket, std::move(hook)));
}

QString NodeInboxAPI::ticket() const
{
    // Takes the slot's own lock rather than m_lock: several clients share the slot, and m_lock
    // guards just one client's hook.
    std::lock_guard lock(m_ticket->lock);
    return m_ticket->ticket;
}

void NodeInboxAPI::setTicket(const QString& ticket)
{
    std::lock_guard lock(m_ticket->lock);
    m_ticket->ticket = ticket;
}

RequestDebugHook NodeInboxAPI::onRequestDebug() const
{
    std::lock_guard lock(m_lock);
    return m_onRequestDebug;
}

void NodeInboxAPI::setOnRequestDebug(RequestDebugHook hook)
{
    std::lock_guard lock(m_lock);
    m_onRequestDebug = std::move(hook);
}

NodeRequest NodeInboxAPI::makeRequest(const QString& urlText, const QString& method, double timeout,
                                      bool withTicket) const
{
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid())
        throw NodeInboxError::badURL();
    NodeRequest request;
    request.url = url;
    request.method = method.toUtf8();
    // Seconds become whole milliseconds, rounded to the nearest: 1.5 gives 1500, while 0.0004
    // gives 0, which perform() treats as no timeout given on the HTTP/1.1 path.
    request.timeout = std::chrono::milliseconds(std::llround(timeout * 1000));
    if (withTicket)
        request.headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + ticket()});
    return request;
}

void NodeInboxAPI::emitDebug(const QString& name, const QString& params, const NodeRequest& request,
                             std::optional<qint64> rawBodyBytes, const QList<WrittenName>& names) const
{
    // onRequestDebug() returns a copy and has released m_lock by now, so the hook may itself call
    // setOnRequestDebug() without deadlock. The curl text is built only when a hook is set.
    if (const RequestDebugHook hook = onRequestDebug())
        hook(NodeRequestDebug{
            name, params, ApiCurlReplay::command(request, rawBodyBytes, ApiCurlReplay::defaultRedactKeys()), names});
}

namespace {

// Whether the pin refused the server (a certificate in the handshake, or a plain endpoint).
bool wasRefusedByPin(std::exception_ptr error)
{
    // An exception_ptr can be inspected only by rethrowing it, so the pointer must not be null.
    // The two transports report a refusal with different types, and both are asked here.
    try {
        std::rethrow_exception(error);
    } catch (const NodeInboxNW::NWClientError& e) {
        return e.refusedByPin();
    } catch (const NodeTransportError& e) {
        return e.kind() == NodeTransportError::Kind::refusedByPin;
    } catch (...) {
        return false;
    }
}

// A free function taking its parts by reference, so that the closure from certificateCheck() can
// use it without a client.
void noteRefusalOf(TLSPinningDelegate& pins, PinRefusals& refusals, const QString& base)
{
    pins.recordRefusal();
    refusals.record(base);
}

} // namespace

void NodeInboxAPI::noteRefusal() const
{
    noteRefusalOf(*m_pins, *m_refusals, m_baseURLString);
}

std::function<void(const QString&)> NodeInboxAPI::certificateCheck(const QUrl& url) const
{
    std::function<void(const QString&)> check;
    try {
        // guardRequest() may already refuse the URL, before there is a certificate to look at.
        // That refusal is noted here, and later ones inside the returned closure.
        check = m_pins->guardRequest(url);
    } catch (const NodeTransportError&) {
        noteRefusal();
        throw;
    }
    // Captures shared pointers and a copy of the base instead of `this`, so the check still works
    // and notes refusals after the client is destroyed.
    return [check = std::move(check), pins = m_pins, refusals = m_refusals,
            base = m_baseURLString](const QString& fingerprint) {
        try {
            check(fingerprint);
        } catch (const NodeTransportError&) {
            noteRefusalOf(*pins, *refusals, base);
            throw;
        }
    };
}

NodeInboxAPI::Exchange NodeInboxAPI::perform(const NodeRequest& request, const CancelToken* cancel)
{
    try {
        if (request.http3Capable) {
            const NodeCarrier::Reply reply = m_carrier->send(request, *m_pins, cancel);
            if (reply.overFallback)
                ++m_carrierFallbacks;
            return {reply.body, reply.status, std::nullopt};
        }
        // A timeout of zero or less becomes 120 seconds. The pin is read once, before the call;
        // the callback hands the certificate's fingerprint to pinIfUnset().
        const auto response = NodeInboxNW::request(
            request.url, QString::fromUtf8(request.methodOrGet()), request.headers, request.bodyOrNone(),
            request.timeout.count() > 0 ? request.timeoutSeconds() : 120, m_pins->pinnedFingerprintHex(),
            [this](const QString& fingerprint) { m_pins->pinIfUnset(fingerprint); }, cancel);
        return {response.body, response.status, response.shortBody};
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Must run on the original exception: mapTransportError() turns a refusal into a
        // NodeInboxError, which wasRefusedByPin() does not recognise, and the refusal would go
        // unrecorded.
        if (wasRefusedByPin(error))
            noteRefusal();
        std::rethrow_exception(mapTransportError(error));
    }
}

template <class T>
T NodeInboxAPI::send(const NodeRequest& request, const CancelToken* cancel)
{
    const Exchange exchange = perform(request, cancel);
    if (exchange.status == 429)
        throw NodeInboxError::tooManyRequests();
    // The status is judged before decodeWhole() looks at shortBody, so an error answer cut short
    // is still reported by its status. The text is the node's "message", else its "error", else a
    // fixed phrase: 409 with {"error":"busy"} gives "busy".
    if (exchange.status >= 400) {
        const ErrorFields fields = errorFields(exchange.body);
        if (fields.error == u"missing_chunks")
            throw NodeInboxError::missingChunks();
        throw NodeInboxError::http(exchange.status,
                                   fields.message.value_or(fields.error.value_or(QStringLiteral("请求失败"))));
    }
    return decodeWhole<T>(exchange);
}

template <json::Decodable T>
T NodeInboxAPI::decodeWhole(const Exchange& exchange)
{
    if (exchange.shortBody)
        throw NodeInboxError::message(*exchange.shortBody);
    return decode<T>(exchange.body);
}

// The template bodies live in this source file, so each type that other sources use needs an
// instantiation here, or linking fails.
template ChunkPutResponse NodeInboxAPI::decodeWhole<ChunkPutResponse>(const Exchange&);
template NodeCapabilities NodeInboxAPI::decodeWhole<NodeCapabilities>(const Exchange&);

template InboxSession NodeInboxAPI::send<InboxSession>(const NodeRequest&, const CancelToken*);
template NodeSessionLog NodeInboxAPI::send<NodeSessionLog>(const NodeRequest&, const CancelToken*);

NodeInboxError NodeInboxAPI::decodeFailure(const QString& reason, const QByteArray& body)
{
    const QByteArray head = body.left(240);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString excerpt = utf8(head);
    // hasError() is meaningful only after the assignment above has run the decoder. Bytes that are
    // not UTF-8 are replaced as a whole by the marker.
    if (utf8.hasError())
        excerpt = QStringLiteral("<binary>");
    // The excerpt is shown and may be kept in a task's log: a ticket or token in it is masked.
    return NodeInboxError::message(QStringLiteral("节点响应解析失败（") + reason + QStringLiteral("）：")
                                   + CredentialMask::masked(excerpt));
}

NodeInboxAPI::ErrorFields NodeInboxAPI::errorFields(const QByteArray& body)
{
    // A body that is not JSON, or is an array, yields no fields instead of an error, so send() can
    // still report the status. A non-string value such as {"error":5} counts as absent.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    ErrorFields fields;
    if (const QJsonValue error = object.value(u"error"); error.isString())
        fields.error = error.toString();
    if (const QJsonValue message = object.value(u"message"); message.isString())
        fields.message = message.toString();
    return fields;
}

namespace {

std::exception_ptr tlsFailure(const QString& description)
{
    return std::make_exception_ptr(
        NodeInboxError::message(QStringLiteral("TLS 失败（节点自签证书）：") + description
                                + QStringLiteral("。请确认控制面 https 可达且证书未异常轮换")));
}

} // namespace

std::exception_ptr NodeInboxAPI::mapTransportError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NodeInboxNW::NWClientError& e) {
        // The one-shot HTTP/1.1 client of the node's own requests.
        if (e.kind() == NodeInboxNW::NWClientError::Kind::tlsPinMismatch)
            return std::make_exception_ptr(NodeInboxError::pinMismatch());
        return std::make_exception_ptr(NodeInboxError::message(e.description()));
    } catch (const NodeTransportError& e) {
        // Trust failures are tested before refusals and keep their description in the message; a
        // refusal becomes the bare pinMismatch.
        if (e.isServerTrustFailure())
            return tlsFailure(e.description());
        if (e.kind() == NodeTransportError::Kind::refusedByPin)
            return std::make_exception_ptr(NodeInboxError::pinMismatch());
        return error;
    } catch (const TransportError& e) {
        // The control plane's QNetworkAccessManager carrier, should a node request use it.
        if (e.kind() == TransportError::Kind::tls)
            return tlsFailure(e.description());
        return error;
    } catch (...) {
        return error;
    }
}

bool NodeInboxAPI::isTLSOrCancelError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NodeTransportError& e) {
        return e.isServerTrustFailure() || e.kind() == NodeTransportError::Kind::clientCertificateRejected
            || e.kind() == NodeTransportError::Kind::refusedByPin;
    } catch (const TransportError& e) {
        return e.kind() == TransportError::Kind::tls;
    } catch (const NodeInboxError& e) {
        // A refusal that has passed through mapTransportError() arrives in this form, so it is
        // recognised both before and after mapping. A cancellation falls through to false.
        return e.kind() == NodeInboxError::Kind::pinMismatch;
    } catch (...) {
        return false;
    }
}

} // namespace quillmer
