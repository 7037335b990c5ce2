#pragma once

#include "model/appSupportStore.h"
#include "platform/backgroundWriter.h"
#include "platform/storageRoots.h"

#include <QString>

#include <memory>
#include <optional>

namespace quillmer {

// The preference files (AppSupportStore) as the running client saves them: every save is a
// rewrite on `writer`'s thread, so the caller never waits for the disk, nor for the turn of a
// rewrite under way. Rewrites run in the order asked, and each writes every field saved since
// the one before: of two saves of one field the later wins, saves of different fields all
// arrive, and a rewrite not yet begun gives way to the next (a burst of saves rewrites the files
// once or twice). A failed write is logged as the store logs it; when no file could be written,
// its fields stay waiting in memory and go with the next save, or are tried once more when the
// writer ends (BackgroundWriter::end: at the quit, until its deadline).
//
// Reads give a value saved and not yet written from memory, without touching the disk; other
// values come from the files. Reads never touch the writer, so a reader may keep this object
// after the writer has ended. The writer must serve this object alone: a job posted to it by
// anyone else could replace a rewrite. Jobs still waiting run when the writer ends.
class DurablePrefs {
public:
    DurablePrefs(BackgroundWriter& writer, StorageRoots roots);

    DurablePrefs(const DurablePrefs&) = delete;
    DurablePrefs& operator=(const DurablePrefs&) = delete;

    // The same blank rules as AppSupportStore::Edit's: a blank base URL or identifier saves
    // nothing, a blank user name removes the stored one.
    void saveAPIBaseURL(const QString& url);
    void saveLastLoginUsername(const QString& name);
    void saveDeviceId(const QString& id);

    std::optional<QString> readAPIBaseURL() const;
    std::optional<QString> readLastLoginUsername() const;
    std::optional<QString> readDeviceId() const;

private:
    struct Queue;

    void save(const AppSupportStore::Edit& edit);
    // The fields saved and not yet written (or being written): the newest value of each.
    AppSupportStore::Edit unwritten() const;

    BackgroundWriter& m_writer;
    // Shared with the writer's jobs, which may outlive this object.
    std::shared_ptr<Queue> m_queue;
};

} // namespace quillmer
