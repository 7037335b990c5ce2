#pragma once

#include <QList>
#include <QString>

namespace quillmer {

class AppModel;

// What the status item's menu holds for a state of the model, as plain rows; the controller
// turns them into menu actions.
namespace StatusMenu {

enum class Command {
    none,
    showMainWindow,
    openSettings,
    checkForUpdates,
    togglePrivacyMode,
    pauseAll,
    resumeAll,
    scanAllFolders,
    refreshProfile,
    logout,
    quit,
};

struct Item {
    bool separator = false;
    QString title; // as shown; a user's text is escaped when it becomes an action
    Command command = Command::none;
    bool enabled = false;

    bool operator==(const Item&) const = default;
};

// The rows for `model` (none: the single row "未就绪") with privacy mode as given.
QList<Item> build(const AppModel* model, bool privacyMode);
// The account line's name: the session's account, else the stored profile's, else "已登录".
QString accountName(const AppModel& model);

} // namespace StatusMenu

} // namespace quillmer
