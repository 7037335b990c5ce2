#include "model/deviceIdentity.h"

#include "base/text.h"
#include "model/appSupportStore.h"

namespace quillmer::DeviceIdentity {

namespace {

void saveToPreferenceFiles(const QString& id, const StorageRoots& roots, BackgroundWriter* mirror)
{
    if (!mirror) {
        AppSupportStore::saveDeviceId(id, roots);
        return;
    }
    // The result is not needed: the defaults keep the identifier either way.
    mirror->post([id, roots] {
        AppSupportStore::saveDeviceId(id, roots);
        return true;
    });
}

} // namespace

QString id(Defaults& defaults, const StorageRoots& roots, UuidSource& uuids, BackgroundWriter* mirror)
{
    // A value of blanks only is no identifier: it would reach the control plane as one and
    // could never be mirrored (the preference files keep it trimmed). It counts as absent.
    if (auto stored = defaults.string(defaultsKey); stored && !text::isBlank(*stored)) {
        saveToPreferenceFiles(*stored, roots, mirror);
        return *stored;
    }
    if (auto durable = AppSupportStore::readDeviceId(roots)) {
        defaults.setString(defaultsKey, *durable);
        return *durable;
    }
    const QString made = uuidString(uuids.next());
    defaults.setString(defaultsKey, made);
    saveToPreferenceFiles(made, roots, mirror);
    return made;
}

QString name(const QString& configured, const QString& hostName)
{
    if (!text::isBlank(configured))
        return configured;
    if (!text::isBlank(hostName))
        return hostName;
    return QStringLiteral("Linux");
}

} // namespace quillmer::DeviceIdentity
