/*
 * Shares one view of the privacy setting among a model's screens. The model's `settingsChanged`
 * leads to `reread`, which emits `changed` only if the value moved.
 */
#include "ui/kit/privacySource.h"

#include "app/appModel.h"
#include "ui/kit/shellSettings.h"

namespace quillmer {

PrivacySource& PrivacySource::of(AppModel& model)
{
    // The model's child list serves as the registry, so later calls find the first source.
    if (auto* found = model.findChild<PrivacySource*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    auto* source = new PrivacySource(model.defaults(), &model);
    connect(&model, &AppModel::settingsChanged, source, &PrivacySource::reread);
    return *source;
}

PrivacySource::PrivacySource(const Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_announced(ShellSettings::privacyMode(defaults))
{
}

bool PrivacySource::isOn() const
{
    return ShellSettings::privacyMode(m_defaults);
}

void PrivacySource::reread()
{
    const bool on = isOn();
    if (on == m_announced)
        return;
    m_announced = on;
    emit changed(on);
}

} // namespace quillmer
