#pragma once

#include "base/error.h"

#include <QString>

#include <exception>

namespace quillmer {

// The error of the control-plane client. The client raises `message` (every refusal,
// incomplete or unreadable answer) and `badURL` (an unusable base URL); `http` and `decode`
// complete the type. Callers show description().
class MacSyncAPIError : public Error {
public:
    enum class Kind { http, message, badURL, decode };

    static MacSyncAPIError http(int status, QString text);
    static MacSyncAPIError message(QString text);
    static MacSyncAPIError badURL();
    static MacSyncAPIError decode();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString& text() const { return m_text; }
    QString description() const override;

    // The error to show for a failed sign-in step: a transport failure that says the address
    // is not a usable URL becomes badURL(); every other error is returned unchanged.
    static std::exception_ptr fromTransport(std::exception_ptr error);

    bool operator==(const MacSyncAPIError&) const = default;

private:
    MacSyncAPIError(Kind kind, int status, QString text);

    Kind m_kind;
    int m_status = 0;
    QString m_text;
};

} // namespace quillmer
