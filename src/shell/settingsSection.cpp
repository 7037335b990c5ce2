/*
 * Holds the fixed list of settings sections and maps each one to its raw name, title and subtitle.
 * SettingsWindow builds its rows and pages by walking all(), so the order there is the order on
 * screen and a position in the list is also a row number.
 */
#include "shell/settingsSection.h"

namespace quillmer::SettingsSections {

const QList<SettingsSection>& all()
{
    static const QList<SettingsSection> sections{SettingsSection::account, SettingsSection::general,
                                                 SettingsSection::upload, SettingsSection::sync};
    return sections;
}

QString rawValue(SettingsSection section)
{
    // The switch has no default, so a compiler can warn about an enumerator that lacks a case.
    switch (section) {
    case SettingsSection::account:
        return QStringLiteral("account");
    case SettingsSection::general:
        return QStringLiteral("general");
    case SettingsSection::upload:
        return QStringLiteral("upload");
    case SettingsSection::sync:
        return QStringLiteral("sync");
    }
    return {};
}

std::optional<SettingsSection> fromRawValue(const QString& raw)
{
    // Searches all() and compares exactly, case included: "sync" is found, "Sync" is not. A new
    // section must be in all() to be found here.
    for (SettingsSection section : all()) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return QStringLiteral("账号与 API");
    case SettingsSection::general:
        return QStringLiteral("本机偏好");
    case SettingsSection::upload:
        return QStringLiteral("上传限流");
    case SettingsSection::sync:
        return QStringLiteral("同步与链路");
    }
    return {};
}

QString subtitle(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return QStringLiteral("登录、API、导入导出");
    case SettingsSection::general:
        return QStringLiteral("开机启动、系统托盘、隐私、通知、更新");
    case SettingsSection::upload:
        return QStringLiteral("并发与本机限速");
    case SettingsSection::sync:
        return QStringLiteral("服务端配置、链路探测");
    }
    return {};
}

} // namespace quillmer::SettingsSections
