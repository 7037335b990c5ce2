#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmer {

// A local folder the user added for syncing, bound to one upload target. Tasks refer to it by id.
struct SyncFolder {
    QUuid id;
    // The folder's last path component when it was added.
    QString name;
    // Opaque bytes that regain access to the folder after a restart.
    QByteArray bookmark;
    QString pathDisplay;
    bool enabled = true;
    std::optional<QDateTime> addedAt;
    std::optional<QDateTime> lastScannedAt;
    std::optional<QString> lastError;
    // Copied from the chosen target: its node key and id, display name, incoming path and category.
    std::optional<qint64> targetNodePk;
    std::optional<QString> targetNodeId;
    std::optional<QString> targetName;
    std::optional<QString> targetIncomingRelPath;
    std::optional<QString> targetCategory;
    bool isDramaSeries = false;
    // As the user typed it; may be blank.
    std::optional<QString> dramaSeriesTitle;

    // A missing or null `enabled` is true, a missing or null `isDramaSeries` false.
    static SyncFolder decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const SyncFolder&) const = default;

    // The trimmed series title, or the folder's name when the title is blank. Whether the folder
    // is a series at all is the caller's question.
    QString resolvedDramaSeriesTitle() const;
};

} // namespace quillmer
