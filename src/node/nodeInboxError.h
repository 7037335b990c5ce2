#pragma once

#include "base/error.h"

#include <QString>

namespace quillmer {

// The error of the node client. Callers may tell the kinds apart (the upload engine backs off on
// tooManyRequests; pinMismatch is a reason to drop the pin); the user sees description().
class NodeInboxError : public Error {
public:
    enum class Kind { http, message, badURL, tooManyRequests, missingChunks, pinMismatch };

    static NodeInboxError http(qint64 status, QString message);
    static NodeInboxError message(QString text);
    static NodeInboxError badURL();
    static NodeInboxError tooManyRequests();
    static NodeInboxError missingChunks();
    static NodeInboxError pinMismatch();

    Kind kind() const { return m_kind; }
    qint64 status() const { return m_status; }
    // The message of http and message; empty otherwise.
    const QString& text() const { return m_text; }
    QString description() const override;

    bool operator==(const NodeInboxError&) const = default;

private:
    NodeInboxError(Kind kind, qint64 status, QString text);

    Kind m_kind;
    qint64 m_status = 0;
    QString m_text;
};

} // namespace quillmer
