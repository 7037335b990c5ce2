/*
 * Turns the model's current state into a flat list of menu entries, without touching any widget.
 * StatusBarController compares the list with its previous one, draws it and runs the chosen
 * command. Being signed in or out changes titles, commands and enabled states, not the number of
 * entries.
 */
#include "shell/statusMenu.h"

#include "app/appModel.h"
#include "shell/statusSummary.h"

#include <algorithm>

namespace quillmer::StatusMenu {

namespace {

Item command(const QString& title, Command action, bool enabled)
{
    return Item{false, title, action, enabled};
}

// Disabled and without a command, so the controller connects nothing to it.
Item label(const QString& title)
{
    return Item{false, title, Command::none, false};
}

Item separator()
{
    return Item{true, QString(), Command::none, false};
}

} // namespace

QString accountName(const AppModel& model)
{
    // The session wins over the profile: a session without an account falls through to the
    // profile's username, and with neither a fixed text stands in.
    if (model.session() && model.session()->account)
        return model.session()->account->username;
    if (model.profile())
        return model.profile()->account.username;
    return QStringLiteral("已登录");
}

QList<Item> build(const AppModel* model, bool privacyMode)
{
    if (!model)
        return {label(QStringLiteral("未就绪"))};
    const bool signedIn = model->isLoggedIn();
    const QList<SyncTask>& tasks = model->tasks();
    // One matching task is enough; an empty list gives false and disables the entry.
    const bool canPause = signedIn && std::any_of(tasks.begin(), tasks.end(), StatusSummary::isPausable);
    const bool canResume = signedIn && std::any_of(tasks.begin(), tasks.end(), StatusSummary::isResumable);
    const int folders = int(model->folders().size());

    // Signed in with two folders and no tasks, pause and resume are disabled while scan and
    // refresh are enabled. Signed out, these four are disabled and the logout entry becomes a
    // second way to the main window.
    return {
        label(StatusSummary::summaryLine(signedIn, tasks, folders)),
        separator(),
        command(QStringLiteral("显示主窗口"), Command::showMainWindow, true),
        command(QStringLiteral("设置…"), Command::openSettings, true),
        command(QStringLiteral("检查更新…"), Command::checkForUpdates, true),
        command(privacyMode ? QStringLiteral("关闭脱敏模式") : QStringLiteral("启用脱敏模式"),
                Command::togglePrivacyMode, true),
        separator(),
        command(QStringLiteral("全部暂停"), Command::pauseAll, canPause),
        command(QStringLiteral("全部继续"), Command::resumeAll, canResume),
        command(QStringLiteral("扫描全部同步文件夹"), Command::scanAllFolders, signedIn && folders > 0),
        command(QStringLiteral("刷新同步配置"), Command::refreshProfile, signedIn),
        separator(),
        label(signedIn ? QStringLiteral("账号：") + accountName(*model) : QStringLiteral("未登录")),
        signedIn ? command(QStringLiteral("退出登录"), Command::logout, true)
                 : command(QStringLiteral("显示登录窗口"), Command::showMainWindow, true),
        separator(),
        command(QStringLiteral("退出 quillmer"), Command::quit, true),
    };
}

} // namespace quillmer::StatusMenu
