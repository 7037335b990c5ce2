/*
 * Reads and writes two on/off settings straight through the given Defaults, with no copy kept
 * here; value_or supplies the answer when a key has no value.
 */
#include "ui/kit/shellSettings.h"

namespace quillmer::ShellSettings {

bool privacyMode(const Defaults& defaults)
{
    return defaults.boolean(privacyModeKey).value_or(false);
}

void setPrivacyMode(Defaults& defaults, bool on)
{
    defaults.setBoolean(privacyModeKey, on);
}

bool showStatusBarIcon(const Defaults& defaults)
{
    return defaults.boolean(showStatusBarIconKey).value_or(true);
}

void setShowStatusBarIcon(Defaults& defaults, bool on)
{
    defaults.setBoolean(showStatusBarIconKey, on);
}

} // namespace quillmer::ShellSettings
