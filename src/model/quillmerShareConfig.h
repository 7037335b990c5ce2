#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmer {

// The sign-in configuration a user exports to a file and a colleague imports: control-plane
// address, user name and the password in plain text.
struct QuillmerShareConfig {
    // "quillmer_share" (written by the client) or "quillmer_config".
    QString format;
    // The client writes 1 and never checks it on import.
    qint64 version = 0;
    // UTC, as "2026-12-05T15:20:00Z".
    std::optional<QString> exported_at;
    QString api_base_url;
    QString username;
    QString password;

    // The record the client exports: format "quillmer_share", version 1, stamped with `now`.
    static QuillmerShareConfig forExport(QString apiBaseURL, QString username, QString password, const QDateTime& now);

    static QuillmerShareConfig decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const QuillmerShareConfig&) const = default;

    // A copy with the address normalised and the user name trimmed. Checks in this order and
    // throws the first failure as ShareConfigError: format, address present, user name present,
    // password present (blanks count as a password), address usable.
    QuillmerShareConfig validated() const;
};

} // namespace quillmer
