#pragma once

#include "base/uuidSource.h"
#include "platform/backgroundWriter.h"
#include "platform/defaults.h"
#include "platform/storageRoots.h"

#include <QString>
#include <QSysInfo>

// The client's stable device identifier, sent at sign-in and with every milestone report. It is
// kept in the defaults under "quillmer.device_id" and mirrored in the durable preference files,
// so it survives the loss of either copy.
namespace quillmer::DeviceIdentity {

inline const QString defaultsKey = QStringLiteral("quillmer.device_id");

// Never blank. In order: the defaults' value as stored, surrounding blanks included (and copied,
// trimmed, to the preference files again); else the preference files' value (copied into the defaults); else a new
// upper-case random UUID, stored in both places.
//
// `mirror`, when given, rewrites the preference files on its thread and the call never waits for
// them: a burst of calls (one per milestone report) rewrites them once or twice, as a rewrite not
// yet begun gives way to the next. Without it the rewrite runs before the call returns.
QString id(Defaults& defaults = Defaults::standard(), const StorageRoots& roots = StorageRoots::fromEnvironment(),
           UuidSource& uuids = UuidSource::system(), BackgroundWriter* mirror = nullptr);

// The device name sent at sign-in: `configured` when it is not blank, else the machine's host
// name, else "Linux".
QString name(const QString& configured, const QString& hostName = QSysInfo::machineHostName());

} // namespace quillmer::DeviceIdentity
