#include "node/nodeInboxAPI.h"

#include "base/text.h"
#include "net/apiCurlReplay.h"
#include "node/nodeInboxNW.h"

namespace quillmer {

namespace {

bool isTls(const QUrl& url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

const QString kCapabilitiesPath = QStringLiteral("/v1/mac-inbox/capabilities");

} // namespace

NodeRequest NodeInboxAPI::capabilitiesRequest(const QString& base, const std::optional<QString>& transportName,
                                              double timeout, const QString& pinNote) const
{
    const QString trimmedBase = text::trimmedSlashes(base);
    NodeRequest request = makeRequest(trimmedBase + kCapabilitiesPath, QStringLiteral("GET"), timeout, false);
    const bool quic = transportName == u"quic";
    request.http3Capable = quic;
    emitDebug(QStringLiteral("GET ") + kCapabilitiesPath,
              ApiCurlReplay::paramsLine(
                  {{QStringLiteral("base"), trimmedBase},
                   {QStringLiteral("transport"), transportName.value_or(QStringLiteral("control"))},
                   {QStringLiteral("pin"), pinNote},
                   {QStringLiteral("via"), quic ? QStringLiteral("urlsession") : QStringLiteral("nw")}}),
              request, std::nullopt);
    return request;
}

NodeCapabilities NodeInboxAPI::capabilitiesOf(const Exchange& exchange)
{
    if (exchange.status >= 400) {
        const ErrorFields fields = errorFields(exchange.body);
        throw NodeInboxError::http(
            exchange.status, fields.message.value_or(fields.error.value_or(QStringLiteral("capabilities 获取失败"))));
    }
    NodeCapabilities capabilities = decodeWhole<NodeCapabilities>(exchange);
    if (capabilities.ok == false)
        throw NodeInboxError::message(capabilities.message.value_or(QStringLiteral("capabilities 返回 ok=false")));
    return capabilities;
}

NodeCapabilities NodeInboxAPI::fetchCapabilities(const QString& base, const std::optional<QString>& transportName,
                                                 double timeout, const CancelToken* cancel)
{
    const auto pin = m_pins->pinnedFingerprintHex();
    const NodeRequest request = capabilitiesRequest(base, transportName, timeout,
                                                    pin ? pin->left(12) : QStringLiteral("tofu"));
    NodeCapabilities capabilities = capabilitiesOf(perform(request, cancel));
    // Only an answer that came over TLS may choose the certificate trusted next: whoever answers
    // in clear text could announce any fingerprint.
    if (capabilities.tls_fingerprint_sha256 && !capabilities.tls_fingerprint_sha256->isEmpty() && isTls(request.url))
        m_pins->setPinnedFingerprintHex(capabilities.tls_fingerprint_sha256->toLower());
    return capabilities;
}

NodeCapabilities NodeInboxAPI::repinCapabilities(double timeout, const CancelToken* cancel)
{
    const NodeRequest request = capabilitiesRequest(m_baseURLString, std::nullopt, timeout, QStringLiteral("tofu"));
    if (!isTls(request.url))
        throw NodeInboxError::pinMismatch();
    // The shared pin stays as it is while this request runs: it admits any certificate on its
    // own, so no other request of the client goes out unpinned meanwhile.
    std::optional<QString> presented;
    Exchange exchange;
    try {
        const auto response = NodeInboxNW::request(
            request.url, QString::fromUtf8(request.methodOrGet()), request.headers, request.bodyOrNone(),
            request.timeout.count() > 0 ? request.timeoutSeconds() : 120, std::nullopt,
            [&presented](const QString& fingerprint) { presented = fingerprint.toLower(); }, cancel);
        exchange = {response.body, response.status, response.shortBody};
    } catch (...) {
        std::rethrow_exception(mapTransportError(std::current_exception()));
    }
    NodeCapabilities capabilities = capabilitiesOf(exchange);
    const QString announced = capabilities.tls_fingerprint_sha256.value_or(QString()).toLower();
    if (!presented || (!announced.isEmpty() && announced != *presented)) {
        noteRefusal();
        throw NodeInboxError::pinMismatch();
    }
    m_pins->setPinnedFingerprintHex(*presented);
    m_refusals->lift(m_baseURLString);
    return capabilities;
}

bool NodeInboxAPI::mayRepinAfter(std::exception_ptr error) const
{
    return m_pins->pinnedFingerprintHex() && (isTLSOrCancelError(error) || m_pins->refusedSincePinned());
}

NodeCapabilities NodeInboxAPI::capabilities(double timeout, const CancelToken* cancel)
{
    try {
        return fetchCapabilities(m_baseURLString, std::nullopt, timeout, cancel);
    } catch (...) {
        // A plain base never drops the pin: the retry would go out in clear to a pinned node.
        if (!mayRepinAfter(std::current_exception()) || !isTls(QUrl(m_baseURLString)))
            throw;
    }
    // A stale pin (the node changed its certificate, or the pin came from another endpoint):
    // ask once more over TLS, which may pin again.
    return repinCapabilities(timeout, cancel);
}

} // namespace quillmer
