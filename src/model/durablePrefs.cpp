#include "model/durablePrefs.h"

#include <mutex>
#include <utility>

namespace quillmer {

struct DurablePrefs::Queue {
    explicit Queue(StorageRoots r)
        : roots(std::move(r))
    {
    }

    const StorageRoots roots;
    mutable std::mutex lock;
    // Saved since the rewrite under way began.
    AppSupportStore::Edit waiting;
    // What the rewrite under way writes.
    AppSupportStore::Edit writing;
};

DurablePrefs::DurablePrefs(BackgroundWriter& writer, StorageRoots roots)
    : m_writer(writer)
    , m_queue(std::make_shared<Queue>(std::move(roots)))
{
}

void DurablePrefs::saveAPIBaseURL(const QString& url)
{
    save(AppSupportStore::Edit::apiBaseURL(url));
}

void DurablePrefs::saveLastLoginUsername(const QString& name)
{
    save(AppSupportStore::Edit::lastLoginUsername(name));
}

void DurablePrefs::saveDeviceId(const QString& id)
{
    save(AppSupportStore::Edit::deviceId(id));
}

std::optional<QString> DurablePrefs::readAPIBaseURL() const
{
    if (std::optional<QString> url = unwritten().api_base_url)
        return url;
    return AppSupportStore::readAPIBaseURL(m_queue->roots);
}

std::optional<QString> DurablePrefs::readLastLoginUsername() const
{
    if (const std::optional<QString> name = unwritten().last_login_username)
        return name->isEmpty() ? std::nullopt : name;
    return AppSupportStore::readLastLoginUsername(m_queue->roots);
}

std::optional<QString> DurablePrefs::readDeviceId() const
{
    if (std::optional<QString> id = unwritten().device_id)
        return id;
    return AppSupportStore::readDeviceId(m_queue->roots);
}

void DurablePrefs::save(const AppSupportStore::Edit& edit)
{
    if (edit.changesNothing())
        return;
    {
        const std::lock_guard lock(m_queue->lock);
        m_queue->waiting.merge(edit);
    }
    // A rewrite still waiting to begin is replaced by this one, which takes its fields too.
    m_writer.post([queue = m_queue] {
        AppSupportStore::Edit edit;
        {
            const std::lock_guard lock(queue->lock);
            queue->writing = std::exchange(queue->waiting, {});
            edit = queue->writing;
        }
        const bool written = AppSupportStore::save(edit, queue->roots);
        const std::lock_guard lock(queue->lock);
        if (!written) {
            // Nothing reached the disk: what it had to write waits for the next save, beneath
            // what was saved meanwhile, and reads keep answering it.
            AppSupportStore::Edit kept = std::exchange(queue->writing, {});
            kept.merge(queue->waiting);
            queue->waiting = kept;
        }
        queue->writing = {};
        return written;
    });
}

AppSupportStore::Edit DurablePrefs::unwritten() const
{
    const std::lock_guard lock(m_queue->lock);
    AppSupportStore::Edit edit = m_queue->writing;
    edit.merge(m_queue->waiting);
    return edit;
}

} // namespace quillmer
