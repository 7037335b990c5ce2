#pragma once

// Switches privacy mode as the settings window and the tray menu do: the preference is written
// and the model announces the change, which every screen follows through its privacy source.

#include "app/appModel.h"
#include "platform/defaults.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/shellSettings.h"

#include <QTemporaryDir>

namespace quillmer::test {

inline void switchPrivacy(AppModel& model, bool on)
{
    ShellSettings::setPrivacyMode(model.defaults(), on);
    model.announceSettingsChanged();
}

// A privacy source over scratch settings of its own, for a screen tested without a model.
class ScratchPrivacy {
public:
    ScratchPrivacy()
        : m_defaults(m_dir.filePath(QStringLiteral("defaults.json")))
        , m_source(m_defaults)
    {
    }
    PrivacySource& source() { return m_source; }
    void set(bool on)
    {
        ShellSettings::setPrivacyMode(m_defaults, on);
        m_source.reread();
    }

private:
    QTemporaryDir m_dir;
    Defaults m_defaults;
    PrivacySource m_source;
};

} // namespace quillmer::test
