/*
 * Picks the text and the tooltip a delegate draws for a name or path, and fades a spot between its
 * masked and real forms. The name and path functions each work out the masked form by their own
 * rule and leave the choice to `shown`, with the setting read from the source at each call.
 */
#include "ui/kit/privacyPaint.h"

#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacySource.h"

#include <QPainter>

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

PrivacyShown folderName(const PrivacySource& source, const QString& name, bool pointed)
{
    return shown(name, PrivacyDisplay::placeholderFolderName(name), source.isOn(), pointed);
}

PrivacyShown entryName(const PrivacySource& source, const QString& name, bool directory, bool pointed)
{
    // Qualified because the parameter `name` hides the function.
    return directory ? folderName(source, name, pointed) : PrivacyPaint::name(source, name, pointed);
}

PrivacyShown path(const PrivacySource& source, const QString& path, bool pointed)
{
    // The flag is fixed to true to get the masked form in any case; `shown` decides whether it is
    // used.
    return shown(path, PrivacyDisplay::shownPath(path, true), source.isOn(), pointed);
}

PrivacyShown folderPath(const PrivacySource& source, const QString& path, bool pointed)
{
    return shown(path, PrivacyDisplay::shownFolderPath(path, true), source.isOn(), pointed);
}

void paintRevealed(QPainter& painter, const PrivacySource& source, double reveal,
                   const std::function<void(bool pointed)>& draw)
{
    crossFade(painter, source.isOn(), reveal, draw);
}

void crossFade(QPainter& painter, bool masking, double reveal, const std::function<void(bool pointed)>& draw)
{
    if (!masking || reveal >= 1) {
        draw(true);
        return;
    }
    if (reveal <= 0) {
        draw(false);
        return;
    }
    // Both opacities are taken from the painter's own, so a spot that is already dimmed stays so:
    // at 0.8 and a reveal of 0.25 the masked form is drawn at 0.6 and the real one at 0.2. `draw`
    // runs twice here, and one that sets an opacity itself would undo the fade.
    const qreal opacity = painter.opacity();
    painter.setOpacity(opacity * (1 - reveal));
    draw(false);
    painter.setOpacity(opacity * reveal);
    draw(true);
    painter.setOpacity(opacity);
}

QString text(const PrivacySource& source, const QString& text, const QStringList& names)
{
    return PrivacyDisplay::shownText(text, names, source.isOn());
}

} // namespace quillmer::PrivacyPaint
