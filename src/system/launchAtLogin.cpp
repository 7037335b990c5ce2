/*
 * Switches starting at login on and off through one of two mechanisms: the desktop's login item
 * service, or an autostart entry written here. Enabling asks the service first and falls back to
 * the entry; disabling clears both. The state shown to the user combines the service's status with
 * what the entry's file says. Work on the entry goes through the autostart lane, while the
 * coroutines take their setup by value so that it outlives each suspension.
 */
#include "system/launchAtLogin.h"

#include "platform/defaults.h"
#include "platform/fileError.h"
#include "platform/mountWork.h"
#include "platform/storageRoots.h"
#include "system/autostartEntry.h"
#include "system/launchAtLoginError.h"
#include "system/loginItemService.h"
#include "system/portalLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillmer::LaunchAtLogin {
namespace {

using Status = LoginItemService::Status;

// Without a service the answer is notFound, so callers may use `loginItems` unchecked after any
// other status.
QCoro::Task<Status> status(const LoginItemService* loginItems)
{
    if (!loginItems)
        co_return Status::notFound;
    co_return co_await loginItems->status();
}

// Whether our own entry is there and not switched off in the desktop's settings; not when its
// folder does not answer.
QCoro::Task<bool> ownEntryOn(Setup setup)
{
    const QString path = autostartEntryPath(setup);
    const auto read = [path] { return AutostartEntry::read(path) == AutostartEntry::State::on; };
    const MountWork::Lane lane = AutostartEntry::lane;
    const QStringList paths{path};
    const std::optional<bool> on = co_await MountWork::await(lane, paths, read);
    // No answer counts as "not on" here.
    co_return on.value_or(false);
}

// How a late change of our own entry is told to the caller.
MountWork::Late toldLate(const QString& path, FileError::Operation operation, LateChange late)
{
    // An empty callback gives an empty handler, so the lambda below never calls a missing
    // function. It captures by value because it may run after the caller has gone.
    if (!late)
        return {};
    return [path, operation, late](MountWork::Delay) { late(FileError::notAnswering(operation, path)); };
}

// Writes our own entry off the GUI thread; throws as installAutostartEntry does. The entry's
// changes run one after another in the order asked, so the last one asked is what stays.
QCoro::Task<> writeOwnEntry(Setup setup, LateChange late)
{
    const auto write = [setup] {
        installAutostartEntry(setup);
        return true;
    };
    const MountWork::Lane lane = AutostartEntry::lane;
    const QString path = autostartEntryPath(setup);
    const QStringList paths{path};
    constexpr auto operation = FileError::Operation::write;
    co_await MountWork::attempt(lane, paths, operation, write, toldLate(path, operation, late));
}

// Removes our own entry off the GUI thread, after any change asked before.
QCoro::Task<> removeOwnEntry(Setup setup, LateChange late)
{
    const auto remove = [setup] {
        removeAutostartEntry(setup);
        return true;
    };
    const MountWork::Lane lane = AutostartEntry::lane;
    const QString path = autostartEntryPath(setup);
    const QStringList paths{path};
    // The result is dropped: a removal without an answer does not make the caller fail, and `late`
    // is the way it can still be told.
    co_await MountWork::await(lane, paths, remove, toldLate(path, FileError::Operation::write, late));
}

// The entry changes the text only where the service does not itself claim the login item: enabled
// and requiresApproval read the same with or without one.
QString hintFor(Status status, bool entry)
{
    switch (status) {
    case Status::notRegistered:
        return entry ? QStringLiteral("已通过自启动项启用") : QStringLiteral("未启用");
    case Status::enabled:
        return QStringLiteral("已由桌面设为开机自启动");
    case Status::requiresApproval:
        return QStringLiteral("等待系统批准：请到系统设置的应用权限中允许");
    case Status::notFound:
        return entry ? QStringLiteral("已通过自启动项启用")
                     : QStringLiteral("桌面无法登记开机自启动（可改用自启动项）");
    case Status::unverifiable:
        return entry ? QStringLiteral("已通过自启动项启用")
                     : QStringLiteral("已向桌面申请登录时启动，但读不到它写下的自启动项，无法确认是否仍然有效");
    case Status::unrecognised:
        break;
    }
    return entry ? QStringLiteral("已启用（自启动项）") : QStringLiteral("未知状态");
}

} // namespace

Setup Setup::standard()
{
    const QString autostartDir = StorageRoots::fromEnvironment().configHome + QStringLiteral("/autostart");
    // Made once, on the first call, and kept until the program ends, so the pointer handed out in
    // each Setup stays valid. The application object must exist by then, as applicationFilePath
    // depends on it.
    static PortalLoginItem portal(Defaults::standard(), {QCoreApplication::applicationFilePath()}, autostartDir);
    return {&portal, autostartDir, QCoreApplication::applicationFilePath()};
}

QString autostartEntryFileName()
{
    return QStringLiteral("com.vantoq.quillmer.launchatlogin.desktop");
}

QString autostartEntryPath(const Setup& setup)
{
    return QDir::cleanPath(setup.autostartDir) + u'/' + autostartEntryFileName();
}

// Either mechanism being on is enough. Without our entry, an unverifiable or unrecognised status
// gives no value, meaning unknown, while requiresApproval still counts as off.
QCoro::Task<std::optional<bool>> isEnabled(Setup setup)
{
    const Status current = co_await status(setup.loginItems);
    if (current == Status::enabled)
        co_return true;
    const bool entry = co_await ownEntryOn(setup);
    if (entry)
        co_return true;
    if (current == Status::unverifiable || current == Status::unrecognised)
        co_return std::nullopt;
    co_return false;
}

QCoro::Task<QString> statusHint(Setup setup)
{
    const Status current = co_await status(setup.loginItems);
    const bool entry = co_await ownEntryOn(setup);
    co_return hintFor(current, entry);
}

QCoro::Task<> enable(Setup setup, LateChange late)
{
    bool registered = false;
    if (setup.loginItems)
        registered = co_await setup.loginItems->registerMainApp();
    // Our own entry goes before the approval is checked, so when requiresApproval is thrown the
    // registration stands and no entry of ours is left to start the client meanwhile.
    if (registered) {
        // One mechanism at a time: the desktop's registration replaces our own entry.
        co_await removeOwnEntry(setup, late);
        if (co_await setup.loginItems->status() == Status::requiresApproval)
            throw LaunchAtLoginError(LaunchAtLoginError::Kind::requiresApproval);
        co_return;
    }
    // Reached when there is no service or when it answered false; an exception from
    // registerMainApp passes to the caller without writing an entry.
    co_await writeOwnEntry(setup, late);
}

QCoro::Task<> disable(Setup setup, LateChange late)
{
    const Status current = co_await status(setup.loginItems);
    // These statuses cannot come from a missing service, so the pointer is set here. Unverifiable
    // is included because a registration may still be in force although it cannot be confirmed.
    if (current == Status::enabled || current == Status::requiresApproval || current == Status::unverifiable)
        co_await setup.loginItems->unregisterMainApp();
    // Done whatever the status was, since an entry may exist beside a registration or without one.
    co_await removeOwnEntry(setup, late);
}

bool openLoginItemsSettings()
{
    // GNOME's applications panel, KDE's autostart module. xdg-open is no help here: it starts
    // even where it has no way to open anything, so its start says nothing.
    const QList<QPair<QString, QStringList>> openers{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("applications")}},
        {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_autostart")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_autostart")}},
    };
    // The first program that is both installed and started ends the search; false tells the caller
    // that none was.
    for (const auto& [program, arguments] : openers) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty() && QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

QString autostartInstructions(const Setup& setup)
{
    return QStringLiteral("此桌面没有可打开的开机启动设置。\n\nquillmer 的自启动项位于：\n")
        + QDir::toNativeSeparators(autostartEntryPath(setup))
        + QStringLiteral("\n\n要停止开机启动，请取消勾选「开机时自动启动 quillmer」，或删除这个文件。");
}

// Two layers of escaping, which AutostartEntry::execProgram undoes in reverse. For /opt/a$b 5% the
// quoting gives "/opt/a\$b 5%%", and the string layer then writes "/opt/a\\$b 5%%". A backslash in
// the path therefore ends up as four.
QString desktopExecValue(const QString& program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted.append(u'\\');
        quoted.append(c);
    }
    // The surrounding quotes are added after the loop so that they are not escaped themselves;
    // they keep a path with spaces a single argument.
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'%', QStringLiteral("%%"));

    // The value as a desktop-entry string: the quoting's backslashes are doubled once more.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\':
            value.append(QStringLiteral("\\\\"));
            break;
        case u'\n':
            value.append(QStringLiteral("\\n"));
            break;
        case u'\t':
            value.append(QStringLiteral("\\t"));
            break;
        case u'\r':
            value.append(QStringLiteral("\\r"));
            break;
        default:
            value.append(c);
        }
    }
    return value;
}

void installAutostartEntry(const Setup& setup)
{
    // Checked before anything is touched, so a missing program path neither creates the folder nor
    // replaces an existing entry.
    if (setup.executablePath.isEmpty())
        throw LaunchAtLoginError(LaunchAtLoginError::Kind::missingExecutable);
    if (!QDir().mkpath(setup.autostartDir))
        throw FileError(FileError::Operation::write, setup.autostartDir, QStringLiteral("无法创建目录"));
    // The whole file is written anew, so an entry switched off through either key reads as on
    // again afterwards.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=quillmer\nExec=")
        + desktopExecValue(setup.executablePath) + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    const QString path = autostartEntryPath(setup);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
    // leaves the previous entry as it was.
    QSaveFile file(path);
    const QByteArray bytes = entry.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(FileError::Operation::write, path, file.errorString());
}

void removeAutostartEntry(const Setup& setup)
{
    // Having no entry to remove is no error, which lets disabling run twice.
    QFile::remove(autostartEntryPath(setup));
}

} // namespace quillmer::LaunchAtLogin
