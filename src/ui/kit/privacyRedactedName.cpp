/*
 * Keeps a label's text, tooltip and accessible description in step with privacy mode. Setters,
 * hover events and the source's `changed` all end in `refresh`, which rebuilds everything from the
 * stored name, affixes and kind, so no caller has to know what was shown before.
 */
#include "ui/kit/privacyRedactedName.h"

#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacySource.h"

namespace quillmer {

// The delegated constructor has already refreshed once with an empty name; `setName` refreshes
// again with the real one.
PrivacyRedactedName::PrivacyRedactedName(AppModel& model, const QString& name, int lineLimit, QWidget* parent,
                                         Kind kind)
    : PrivacyRedactedName(PrivacySource::of(model), kind, parent)
{
    setLineLimit(lineLimit);
    setName(name);
}

PrivacyRedactedName::PrivacyRedactedName(const PrivacySource& source, Kind kind, QWidget* parent)
    : ElidedLabel(parent)
    , m_source(&source)
    , m_kind(kind)
{
    connect(&source, &PrivacySource::changed, this, &PrivacyRedactedName::refresh);
    refresh();
}

void PrivacyRedactedName::setName(const QString& name)
{
    m_name = name;
    m_plain = false;
    refresh();
}

void PrivacyRedactedName::setPlainText(const QString& text)
{
    m_name = text;
    m_plain = true;
    refresh();
}

void PrivacyRedactedName::setAffixes(const QString& before, const QString& after)
{
    m_before = before;
    m_after = after;
    refresh();
}

void PrivacyRedactedName::enterEvent(QEnterEvent* event)
{
    ElidedLabel::enterEvent(event);
    refresh();
}

void PrivacyRedactedName::leaveEvent(QEvent* event)
{
    ElidedLabel::leaveEvent(event);
    refresh();
}

void PrivacyRedactedName::refresh()
{
    const bool masking = !m_plain && m_source && m_source->isOn();
    const QString full = m_before + m_name + m_after;
    if (!masking) {
        setContent(full, full, false);
        // Clears what an earlier masked refresh left, as when the mode is switched off or a plain
        // text replaces a name.
        setToolTip(QString());
        setAccessibleDescription(QString());
        return;
    }
    QString shown;
    // The kind matters for dots: "Show.S01" keeps ".S01" as a file name but becomes bullets alone
    // as a folder.
    switch (m_kind) {
    case Kind::name:
        shown = PrivacyDisplay::placeholderFileName(m_name);
        break;
    case Kind::folder:
        shown = PrivacyDisplay::placeholderFolderName(m_name);
        break;
    case Kind::path:
        shown = PrivacyDisplay::shownPath(m_name, true);
        break;
    case Kind::folderPath:
        shown = PrivacyDisplay::shownFolderPath(m_name, true);
        break;
    }
    // The affixes are joined on after masking, so they stay readable: "inbox " before "clip.mp4"
    // gives "inbox ••••••••.mp4". The tooltip below holds the name without them.
    const QString masked = m_before + shown + m_after;
    setContent(masked, full, true);
    // The tooltip property too, so whoever asks the widget finds the real name where the pointer
    // shows it; the accessible texts (set to the masked form) keep screen readers from reading it.
    setToolTip(PrivacyDisplay::hoverToolTip(m_name));
    setAccessibleDescription(masked);
}

} // namespace quillmer
