#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The settings window's sections, in sidebar order.
enum class SettingsSection { account, general, upload, sync };

namespace SettingsSections {

const QList<SettingsSection>& all();
QString rawValue(SettingsSection section);
// Only the four raw values name a section.
std::optional<SettingsSection> fromRawValue(const QString& raw);
QString title(SettingsSection section);
QString subtitle(SettingsSection section);

} // namespace SettingsSections

} // namespace quillmer
