#pragma once

#include "model/syncFolder.h"
#include "model/syncTask.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillmer {

class MacSyncAPI;

// How the platform shows a task of a milestone: the file's path inside its folder, the group
// (series title of a drama folder, else the folder's name) and a title joining the two.
struct MilestoneDisplay {
    QString title;
    std::optional<QString> relativePath;
    std::optional<QString> seriesTitle;
    bool operator==(const MilestoneDisplay&) const = default;
};

// The fire-and-forget report that tells the control plane a task reached a milestone
// ("upload_started", "upload_complete", "cover_ok", ...).
namespace MilestoneReport {

// The path is made relative only when it lies inside the folder: the folder's path followed by
// "/" (or the path itself), never a sibling folder whose name merely starts the same.
MilestoneDisplay display(const SyncTask& task, const SyncFolder* folder);

// The JSON body: event, file name, device id and category always; the other facts when known.
QJsonObject body(const SyncTask& task, const SyncFolder* folder, const QString& event,
                 const std::optional<QString>& message, const QString& category, const QString& deviceId);

// POSTs the body to "/v1/mac-sync/milestone" with the bearer token and "X-Device-Id", without
// a request diagnostic, and returns once the request is under way. Every failure is dropped; the
// answer is not read. Nothing of `api` is kept: it may go before the answer comes (a request
// still under way then fails as cancelled).
void send(MacSyncAPI& api, const QString& token, const QString& deviceId, const QJsonObject& body);

} // namespace MilestoneReport

} // namespace quillmer
