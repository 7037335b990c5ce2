#pragma once

#include "model/localStore.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The one message that tells the user which stored state could not be read at start-up and
// where its bytes were kept: the settings file moved aside, and the model's lists and records
// whose damaged bytes were copied to "<key>.unreadable" in the settings file.
namespace StoredDamageReport {

// `movedAside`: where an unreadable settings file went; `settingsFile`: the settings file's path.
// Empty when there is nothing to tell.
QString text(const QList<LocalStore::Unreadable>& unreadable, const std::optional<QString>& movedAside,
             const QString& settingsFile);

} // namespace StoredDamageReport
} // namespace quillmer
