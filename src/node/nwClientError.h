#pragma once

#include "base/error.h"

#include <QString>

#include <optional>

namespace quillmer::NodeInboxNW {

// The failures of one exchange of the one-shot HTTP/1.1 client.
class NWClientError : public Error {
public:
    enum class Kind {
        connectFailed, // the connection (TCP, TLS handshake, send or receive) failed; message says how
        tlsPinMismatch, // connected, but the certificate seen is not the pinned one (or none was seen)
        httpParse, // the bytes received are not a usable HTTP/1.1 response; message says why
        badURL, // no host, or a port that cannot be used
        timeout, // a step did not finish within its limit
        cancelled, // the connection itself was torn down while connecting
        invalidHeader, // a header name or value would break the request head; message names it
        responseTooLarge, // the response passed the size limit and was dropped
    };

    static NWClientError connectFailed(QString message);
    // connectFailed for a handshake the pin refused: `observed` is the leaf the server presented.
    static NWClientError certificateRefused(std::optional<QString> observed, QString expected);
    static NWClientError tlsPinMismatch(std::optional<QString> observed, QString expected);
    static NWClientError httpParse(QString reason);
    static NWClientError badURL();
    static NWClientError timeout();
    static NWClientError cancelled();
    static NWClientError invalidHeader(QString name);
    static NWClientError responseTooLarge();

    Kind kind() const { return m_kind; }
    // The message of connectFailed, the reason of httpParse, the header name of invalidHeader.
    const QString& message() const { return m_message; }
    const std::optional<QString>& observed() const { return m_observed; }
    const QString& expected() const { return m_expected; }
    // The pin refused the server: its certificate in the handshake, or a plain connection.
    bool refusedByPin() const { return !m_expected.isEmpty(); }

    QString description() const override;

private:
    explicit NWClientError(Kind kind, QString message = {});

    Kind m_kind;
    QString m_message;
    std::optional<QString> m_observed;
    QString m_expected;
};

} // namespace quillmer::NodeInboxNW
