#include "model/deviceIdentity.h"

#include "base/text.h"

namespace quillmer::DeviceIdentity {

QString id(Defaults& defaults, DurablePrefs& files, UuidSource& uuids)
{
    // A value of blanks only is no identifier: it would reach the control plane as one and
    // could never be mirrored (the preference files keep it trimmed). It counts as absent.
    if (auto stored = defaults.string(defaultsKey); stored && !text::isBlank(*stored)) {
        files.saveDeviceId(*stored);
        return *stored;
    }
    if (auto durable = files.readDeviceId()) {
        defaults.setString(defaultsKey, *durable);
        return *durable;
    }
    const QString made = uuidString(uuids.next());
    defaults.setString(defaultsKey, made);
    files.saveDeviceId(made);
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
