#pragma once

#include "model/linkProbeItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The outcome of probing the control plane, the ticket endpoints and the node's transports.
// Lives in memory only; the settings window shows it and copies its plain text.
struct LinkProbeReport {
    // The upload link as a whole is usable.
    bool ok = false;
    QDateTime probedAt;
    std::optional<QString> nodeId;
    // Shown nowhere in the text report.
    std::optional<QString> controlURL;
    std::optional<QString> selectedTransport;
    std::optional<QString> selectedEndpoint;
    // The leading part of the node's pinned certificate fingerprint.
    std::optional<QString> tlsFingerprintPrefix;
    QList<LinkProbeItem> items;
    QString summary;
    std::optional<QString> error;

    bool operator==(const LinkProbeReport&) const = default;

    // The report as lines joined by "\n" (none after the last), for pasting into a support message.
    QString plainTextReport() const;
};

} // namespace quillmer
