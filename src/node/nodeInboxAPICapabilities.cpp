#include "node/nodeInboxAPI.h"

#include "base/text.h"
#include "net/apiCurlReplay.h"

namespace quillmer {

namespace {

bool isTls(const QUrl& url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

} // namespace

NodeCapabilities NodeInboxAPI::fetchCapabilities(const QString& base, const std::optional<QString>& transportName,
                                                 double timeout, const CancelToken* cancel)
{
    const QString trimmedBase = text::trimmedSlashes(base);
    NodeRequest request = makeRequest(trimmedBase + QStringLiteral("/v1/mac-inbox/capabilities"), QStringLiteral("GET"),
                                      timeout, false);
    const bool quic = transportName == u"quic";
    request.http3Capable = quic;

    const auto pin = m_pins->pinnedFingerprintHex();
    emitDebug(QStringLiteral("GET /v1/mac-inbox/capabilities"),
              ApiCurlReplay::paramsLine(
                  {{QStringLiteral("base"), trimmedBase},
                   {QStringLiteral("transport"), transportName.value_or(QStringLiteral("control"))},
                   {QStringLiteral("pin"), pin ? pin->left(12) : QStringLiteral("tofu")},
                   {QStringLiteral("via"), quic ? QStringLiteral("urlsession") : QStringLiteral("nw")}}),
              request, std::nullopt);

    const Exchange exchange = perform(request, cancel);
    if (exchange.status >= 400) {
        const ErrorFields fields = errorFields(exchange.body);
        throw NodeInboxError::http(
            exchange.status, fields.message.value_or(fields.error.value_or(QStringLiteral("capabilities 获取失败"))));
    }
    NodeCapabilities capabilities = decodeWhole<NodeCapabilities>(exchange);
    if (capabilities.ok == false)
        throw NodeInboxError::message(capabilities.message.value_or(QStringLiteral("capabilities 返回 ok=false")));
    // Only an answer that came over TLS may choose the certificate trusted next: whoever answers
    // in clear text could announce any fingerprint.
    if (capabilities.tls_fingerprint_sha256 && !capabilities.tls_fingerprint_sha256->isEmpty() && isTls(request.url))
        m_pins->setPinnedFingerprintHex(capabilities.tls_fingerprint_sha256->toLower());
    return capabilities;
}

NodeCapabilities NodeInboxAPI::capabilities(double timeout, const CancelToken* cancel)
{
    try {
        return fetchCapabilities(m_baseURLString, std::nullopt, timeout, cancel);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A plain base never drops the pin: the retry would go out in clear to a pinned node.
        if (!isTLSOrCancelError(error) || !m_pins->pinnedFingerprintHex() || !isTls(QUrl(m_baseURLString)))
            throw;
    }
    // A stale pin (the node changed its certificate, or the pin came from another endpoint):
    // forget it and ask once more over TLS, which may pin again.
    m_pins->setPinnedFingerprintHex(std::nullopt);
    return fetchCapabilities(m_baseURLString, std::nullopt, timeout, cancel);
}

} // namespace quillmer
