#pragma once

#include "platform/defaults.h"

#include <QString>

namespace quillmer {

// What the user is told when the settings stop being saved: which file, why, and that the
// changes live in memory until the file can be written again.
namespace SettingsSaveNotice {

QString text(const Defaults::SaveTrouble& trouble);

} // namespace SettingsSaveNotice
} // namespace quillmer
