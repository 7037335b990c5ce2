#pragma once

#include "base/uuidSource.h"
#include "model/durablePrefs.h"
#include "platform/defaults.h"

#include <QString>
#include <QSysInfo>

// The client's stable device identifier, sent at sign-in and with every milestone report. It is
// kept in the defaults under "quillmer.device_id" and mirrored in the durable preference files,
// so it survives the loss of either copy.
namespace quillmer::DeviceIdentity {

inline const QString defaultsKey = QStringLiteral("quillmer.device_id");

// Never blank. In order: the defaults' value as stored, surrounding blanks included (and saved,
// trimmed, to the preference files again); else the preference files' value (copied into the
// defaults); else a new upper-case random UUID, stored in both places. The call never waits for
// the preference files' rewrite (`files` does it on its writer's thread).
QString id(Defaults& defaults, DurablePrefs& files, UuidSource& uuids = UuidSource::system());

// The device name sent at sign-in: `configured` when it is not blank, else the machine's host
// name, else "Linux".
QString name(const QString& configured, const QString& hostName = QSysInfo::machineHostName());

} // namespace quillmer::DeviceIdentity
