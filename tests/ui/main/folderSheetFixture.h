#pragma once

#include "app/appFixture.h"
#include "model/localUploadRecord.h"
#include "model/syncTask.h"

namespace quillmer::test {

// The simulator serving a chosen list of targets to a signed-in model, and what the model keeps
// stored (folders, tasks, ledger) before it starts.
class FolderSheetFixture {
public:
    FolderSheetFixture();

    // The targets the control plane answers with from now on.
    void serve(const QList<SyncTargetInfo>& targets);
    // Stores the folders, tasks and records, then starts a signed-in model over them.
    AppModel& start(const QList<SyncFolder>& folders = {}, const QList<SyncTask>& tasks = {},
                    const QList<LocalUploadRecord>& records = {});

    // A folder under the private directory, bound to the target's node, path and category.
    SyncFolder folderBoundTo(const QString& name, const std::optional<SyncTargetInfo>& target);
    // A finished upload of the folder, and its ledger entry.
    SyncTask finishedTask(const SyncFolder& folder, const QString& fileName);
    LocalUploadRecord recordOf(const SyncTask& task);

    AppFixture app;
};

// A target as the control plane sends one: online, inbox enabled.
SyncTargetInfo makeTarget(qint64 node, const QString& name, const std::optional<QString>& path,
                          const std::optional<QString>& category);

} // namespace quillmer::test
