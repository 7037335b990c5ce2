#pragma once

#include <QString>

namespace quillmer {

class Defaults;

// Privacy mode as the task panels read it: the user's "privacyMode" preference (off when absent),
// read afresh whenever a panel redraws.
namespace PrivacySetting {

bool isOn(const Defaults& defaults);
// The path with its last component masked ("/a/b/••••••••.mp4"); the directories stay.
QString maskedPath(const QString& path);

} // namespace PrivacySetting
} // namespace quillmer
