#include "ui/kit/privacyPaint.h"

#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacySource.h"

namespace quillmer::PrivacyPaint {

namespace {

PrivacyShown shown(const QString& real, const QString& masked, bool on, bool pointed)
{
    if (!on)
        return {real, {}};
    return {pointed ? real : masked, PrivacyDisplay::hoverToolTip(real)};
}

} // namespace

PrivacyShown name(const PrivacySource& source, const QString& name, bool pointed)
{
    return shown(name, PrivacyDisplay::placeholderFileName(name), source.isOn(), pointed);
}

PrivacyShown path(const PrivacySource& source, const QString& path, bool pointed)
{
    return shown(path, PrivacyDisplay::shownPath(path, true), source.isOn(), pointed);
}

QString text(const PrivacySource& source, const QString& text, const QStringList& names)
{
    return PrivacyDisplay::shownText(text, names, source.isOn());
}

} // namespace quillmer::PrivacyPaint
