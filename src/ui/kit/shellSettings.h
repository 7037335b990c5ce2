#pragma once

#include "platform/defaults.h"

#include <QString>

namespace quillmer {

// The display settings the windows keep in the user's defaults (the model does not publish
// them): each key and default is spelled here only. Read afresh on every call.
namespace ShellSettings {

inline const QString privacyModeKey = QStringLiteral("privacyMode");
inline const QString showStatusBarIconKey = QStringLiteral("showStatusBarIcon");

// False when absent.
bool privacyMode(const Defaults& defaults);
void setPrivacyMode(Defaults& defaults, bool on);
// True when absent.
bool showStatusBarIcon(const Defaults& defaults);
void setShowStatusBarIcon(Defaults& defaults, bool on);

} // namespace ShellSettings

} // namespace quillmer
