#pragma once

#include "node/nodeInboxNW.h"

#include <QUrl>

#include <optional>

namespace quillmer {

// One node request as the node client builds it, before a carrier sends it.
struct NodeRequest {
    QUrl url;
    QString method = QStringLiteral("GET");
    NodeInboxNW::Headers headers;
    std::optional<QByteArray> body;
    double timeout = 60; // seconds
    // Only the capabilities fetch and the chunk PUT of the "quic" transport set this: they go
    // through the HTTP/3 carrier; everything else goes through the one-shot HTTP/1.1 client.
    bool http3Capable = false;
};

} // namespace quillmer
