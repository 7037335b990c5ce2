#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace quillmer {

// A complete HTTP/3 response. Header names arrive lower-cased, as HTTP/3 sends them.
struct Http3Response {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // SHA-256 of the leaf certificate the server presented, 64 lower-case hex digits.
    QString peerFingerprintHex;

    // The first value of a header, by lower-case name; empty when absent.
    QByteArray header(const QByteArray& lowerCaseName) const
    {
        for (const auto& [name, value] : headers)
            if (name == lowerCaseName)
                return value;
        return {};
    }

    bool operator==(const Http3Response&) const = default;
};

} // namespace quillmer
