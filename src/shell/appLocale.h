#pragma once

class QCoreApplication;

namespace quillmer {

// The interface speaks Chinese throughout, whatever locale the system runs in: dates, times and
// numbers are formatted for zh_CN, and Qt's own dialogs and buttons (the file chooser's "Cancel",
// "Look in", the standard buttons) use Qt's Chinese translation from the system's Qt 6
// translations (Debian's qt6-translations-l10n).
namespace AppLocale {

// Makes zh_CN the default locale and installs qtbase's Chinese translation on `app`. False when
// the translation is not installed (Qt's texts then stay English; formatting is Chinese still).
bool apply(QCoreApplication& app);

} // namespace AppLocale

} // namespace quillmer
