#include "model/deviceIdentity.h"

#include "base/text.h"
#include "model/appSupportStore.h"

namespace quillmer::DeviceIdentity {

QString id(Defaults& defaults, const StorageRoots& roots, UuidSource& uuids)
{
    // A value of blanks only is no identifier: it would reach the control plane as one and
    // could never be mirrored (the preference files keep it trimmed). It counts as absent.
    if (auto stored = defaults.string(defaultsKey); stored && !text::isBlank(*stored)) {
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
