#include "model/deviceIdentity.h"

#include "model/appSupportStore.h"

namespace quillmer::DeviceIdentity {

QString id(Defaults& defaults, const StorageRoots& roots, UuidSource& uuids)
{
    if (auto stored = defaults.string(defaultsKey); stored && !stored->isEmpty()) {
        AppSupportStore::saveDeviceId(*stored, roots);
        return *stored;
    }
    if (auto durable = AppSupportStore::readDeviceId(roots)) {
        defaults.setString(defaultsKey, *durable);
        return *durable;
    }
    const QString made = uuidString(uuids.next());
    defaults.setString(defaultsKey, made);
    AppSupportStore::saveDeviceId(made, roots);
    return made;
}

} // namespace quillmer::DeviceIdentity
