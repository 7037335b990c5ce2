#include "system/appUpdateService.h"

#include "system/updateError.h"
#include "system/updateLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmer::AppUpdateService {
namespace {

// The body after the variable lines. It waits for the client's process to end (at most about
// 61 s), unpacks the image into a fresh folder, checks that it holds the program as a regular
// executable file and no link leading out of it, copies it beside the installed directory,
// syncs every file and folder of that copy, and swaps the two with one atomic exchange
// (renameat2 RENAME_EXCHANGE): at every instant the installed path names either the old tree or
// the new one, whole and on disk. Then it syncs the swap, removes the old tree and the image,
// starts the new version detached and deletes itself. Whatever fails, the client installed then
// (the old one, unless the swap was done) is started again once the old process has ended, so
// an update never leaves nothing running. It holds a lock on the folder around the installed
// directory while it works, so a client starting meanwhile leaves its staging copy alone; what
// a killed run left behind is removed by the next start (removeInterruptedInstall).
QString scriptBody()
{
    return QStringLiteral(R"SCRIPT(
CLIENT_ENDED=""
wait_for_client() {
  for _ in $(seq 1 120); do
    if ! pgrep -u "$(id -u)" -x "$PROCESS" >/dev/null 2>&1; then
      break
    fi
    sleep 0.5
  done
  sleep 1
  CLIENT_ENDED=1
}
MOUNT_DIR=""
STAGE=""
cleanup() {
  if [[ -n "$STAGE" ]]; then
    rm -rf -- "$STAGE"
  fi
  if [[ -n "$MOUNT_DIR" ]]; then
    rm -rf -- "$MOUNT_DIR"
  fi
}
finish() {
  local status=$?
  set +e
  cleanup
  if [[ $status -ne 0 ]]; then
    echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) apply update failed ($status); starting the installed client again"
    if [[ -z "$CLIENT_ENDED" ]]; then
      wait_for_client
    fi
    if ! pgrep -u "$(id -u)" -x "$PROCESS" >/dev/null 2>&1; then
      setsid -f "$APP_PATH/$EXE" </dev/null >/dev/null 2>&1 8<&-
    fi
  fi
}
trap finish EXIT

mkdir -p "$(dirname "$LOG")"
exec >>"$LOG" 2>&1
echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) apply update start app=$APP_PATH dmg=$DMG"

exchange() {
  if mv --help 2>/dev/null | grep -q -- '--exchange'; then
    mv --exchange -T -- "$1" "$2"
  else
    "$EXCHANGE" "$1" "$2"
  fi
}

wait_for_client

if ! mv --help 2>/dev/null | grep -q -- '--exchange' && [[ ! -x "$EXCHANGE" ]]; then
  echo "ERROR: no way to swap directories atomically ($EXCHANGE missing)"
  exit 1
fi

exec 8<"$(dirname "$APP_PATH")"
flock 8

MOUNT_DIR=$(mktemp -d "$TMP_ROOT/quillmer_upd.XXXXXX")

tar --no-same-owner -xzf "$DMG" -C "$MOUNT_DIR"
SRC="$MOUNT_DIR/quillmer"
if [[ -L "$SRC" || ! -d "$SRC" ]]; then
  echo "ERROR: quillmer not found in image"
  exit 1
fi
if [[ -L "$SRC/$EXE" || ! -f "$SRC/$EXE" || ! -x "$SRC/$EXE" ]]; then
  echo "ERROR: the image holds no program quillmer/$EXE"
  exit 1
fi
SRC_REAL=$(realpath -e -- "$SRC")
while IFS= read -r -d '' link; do
  case "$(realpath -m -- "$link")" in
    "$SRC_REAL"/*) ;;
    *)
      echo "ERROR: a link in the image leads out of it: ${link#"$MOUNT_DIR"/}"
      exit 1
      ;;
  esac
done < <(find "$SRC" -type l -print0 8<&-)

# The new tree is built beside the installed one (the exchange works within one file system),
# keeping the outer folder's mode and owner, and is on disk, every file and folder of it,
# before the exchange makes it the client.
STAGE=$(mktemp -d "$APP_PATH.new.XXXXXX")
cp -a -- "$SRC/." "$STAGE/"
chmod --reference="$APP_PATH" -- "$STAGE"
chown --reference="$APP_PATH" -- "$STAGE"
find "$STAGE" \( -type f -o -type d \) -exec sync -- {} + 8<&-
exchange "$STAGE" "$APP_PATH"
sync -- "$(dirname "$APP_PATH")"
# STAGE now holds the old tree, which cleanup removes.
cleanup
STAGE=""
rm -f -- "$DMG" || true

setsid -f "$APP_PATH/$EXE" </dev/null >/dev/null 2>&1 8<&-
echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) apply update done"
rm -f -- "$SCRIPT"
)SCRIPT");
}

} // namespace

// mv can exchange two paths itself from coreutils 9.5 on.
bool canSwapDirectories(const UpdateEnvironment& environment)
{
    const QFileInfo helper(environment.exchangeTool);
    if (helper.isFile() && helper.isExecutable())
        return true;
    QProcess mv;
    mv.start(QStringLiteral("mv"), {QStringLiteral("--help")});
    if (!mv.waitForFinished(5000)) {
        mv.kill();
        mv.waitForFinished();
        return false;
    }
    return mv.readAllStandardOutput().contains("--exchange");
}

QString shellQuoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

QString installScript(const QString& imagePath, const QString& scriptPath, const UpdateEnvironment& environment)
{
    // Process names are cut to 15 bytes by the kernel; pgrep -x compares with that.
    const QString processName = QString::fromUtf8(environment.executableName.toUtf8().left(15));
    const std::pair<const char*, QString> variables[] = {
        {"APP_PATH", QDir::cleanPath(environment.appDir)},
        {"DMG", imagePath},
        {"LOG", environment.updateLogPath()},
        {"PROCESS", processName},
        {"EXE", environment.executableName},
        {"EXCHANGE", environment.exchangeTool},
        {"TMP_ROOT", QDir::cleanPath(environment.tempDir)},
        {"SCRIPT", scriptPath},
    };
    QString script = QStringLiteral("#!/bin/bash\nset -euo pipefail\n");
    for (const auto& [name, value] : variables)
        script += QString::fromLatin1(name) + u'=' + shellQuoted(value) + u'\n';
    return script + scriptBody();
}

void removeInterruptedInstall(const UpdateEnvironment& environment)
{
    const QFileInfo appDir(QDir::cleanPath(environment.appDir));
    if (appDir.fileName() != u"quillmer")
        return;
    // A running install script holds this lock; its staging copies are its own until it ends.
    const QByteArray parent = QFile::encodeName(appDir.absolutePath());
    const int folder = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    if (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
        QDir beside(appDir.absolutePath());
        const QStringList staged = beside.entryList({appDir.fileName() + QStringLiteral(".new.*")},
                                                    QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
        for (const QString& name : staged) {
            qCInfo(lcUpdate, "removing what an interrupted update left: %s", qUtf8Printable(name));
            QDir(beside.filePath(name)).removeRecursively();
        }
        QDir temp(QDir::cleanPath(environment.tempDir));
        const QStringList unpacked = temp.entryList({QStringLiteral("quillmer_upd.*")},
                                                    QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
        for (const QString& name : unpacked) {
            if (QFileInfo(temp.filePath(name)).ownerId() == ::getuid())
                QDir(temp.filePath(name)).removeRecursively();
        }
    }
    ::close(folder);
}

void applyAndRelaunch(const QString& imagePath, const UpdateEnvironment& environment, std::optional<bool> canSwap)
{
    // The swap replaces the whole directory, so it must be the client's own, named as the
    // image's is: a client started from a shared folder such as /usr/bin or ~/bin is never
    // swapped out with everything beside it. The swap renames inside the folder holding it.
    const QFileInfo appDir(QDir::cleanPath(environment.appDir));
    const QFileInfo parent(appDir.absolutePath());
    if (!appDir.isDir() || appDir.fileName() != u"quillmer" || !parent.isWritable())
        throw UpdateError(UpdateError::Kind::installFailed,
                          QStringLiteral("无法替换应用目录 ") + appDir.absoluteFilePath());
    // Checked before the client quits: the script could only give up after it has.
    if (!(canSwap ? *canSwap : canSwapDirectories(environment)))
        throw UpdateError(UpdateError::Kind::installFailed,
                          QStringLiteral("缺少交换应用目录所需的程序 ") + environment.exchangeTool);

    const QString scriptPath = QDir::cleanPath(environment.tempDir) + QStringLiteral("/quillmer_apply_update_")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sh");
    QSaveFile file(scriptPath);
    const QByteArray bytes = installScript(imagePath, scriptPath, environment).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UpdateError(UpdateError::Kind::installFailed, file.errorString());
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (!QFile::setPermissions(scriptPath, mode)) {
        QFile::remove(scriptPath);
        throw UpdateError(UpdateError::Kind::installFailed, QStringLiteral("无法设置安装脚本的权限"));
    }

    QProcess bash;
    bash.setProgram(QStringLiteral("/bin/bash"));
    bash.setArguments({scriptPath});
    bash.setStandardInputFile(QProcess::nullDevice());
    bash.setStandardOutputFile(QProcess::nullDevice());
    bash.setStandardErrorFile(QProcess::nullDevice());
    if (!bash.startDetached()) {
        QFile::remove(scriptPath);
        throw UpdateError(UpdateError::Kind::installFailed, bash.errorString());
    }
    if (environment.quit)
        environment.quit();
}

} // namespace quillmer::AppUpdateService
