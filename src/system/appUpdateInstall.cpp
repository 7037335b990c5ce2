#include "system/appUpdateService.h"

#include "system/updateError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>

namespace quillmer::AppUpdateService {
namespace {

// The body after the variable lines. It waits for the client's process to end (at most about
// 61 s), unpacks the image into a fresh folder, builds the new directory beside the installed
// one and swaps it in with two renames: any failure before the swap leaves the old install
// untouched, and a failure between the renames puts the old directory back. Then it removes the
// image, starts the new version detached and deletes itself.
QString scriptBody(const QString& processName, const QString& executableName)
{
    return QStringLiteral(R"SCRIPT(
mkdir -p "$(dirname "$LOG")"
exec >>"$LOG" 2>&1
echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) apply update start app=$APP_PATH dmg=$DMG"

for _ in $(seq 1 120); do
  if ! pgrep -u "$(id -u)" -x %1 >/dev/null 2>&1; then
    break
  fi
  sleep 0.5
done
sleep 1

MOUNT_DIR=$(mktemp -d /tmp/quillmer_upd.XXXXXX)
STAGE=""
OLD=""
cleanup() {
  if [[ -n "$OLD" && -d "$OLD" && ! -e "$APP_PATH" ]]; then
    mv -T -- "$OLD" "$APP_PATH" || true
  fi
  if [[ -n "$STAGE" ]]; then
    rm -rf -- "$STAGE"
  fi
  rm -rf "$MOUNT_DIR"
}
trap cleanup EXIT

tar --no-same-owner -xzf "$DMG" -C "$MOUNT_DIR"
SRC="$MOUNT_DIR/quillmer"
if [[ ! -d "$SRC" ]]; then
  echo "ERROR: quillmer not found in image"
  exit 1
fi

# 分步替换（保留外层目录权限归属）
STAGE=$(mktemp -d "$APP_PATH.new.XXXXXX")
cp -a -- "$SRC/." "$STAGE/"
chmod --reference="$APP_PATH" -- "$STAGE"
chown --reference="$APP_PATH" -- "$STAGE"
OLD="$STAGE.old"
mv -T -- "$APP_PATH" "$OLD"
mv -T -- "$STAGE" "$APP_PATH"
STAGE=""
rm -rf -- "$OLD" || true
OLD=""

cleanup
trap - EXIT
rm -f "$DMG" || true

setsid -f "$APP_PATH"/%2 </dev/null >/dev/null 2>&1
echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) apply update done"
rm -f -- )SCRIPT")
        .arg(processName, executableName);
}

} // namespace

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
    QString script = QStringLiteral("#!/bin/bash\nset -euo pipefail\nAPP_PATH=");
    script += shellQuoted(QDir::cleanPath(environment.appDir));
    script += QStringLiteral("\nDMG=") + shellQuoted(imagePath);
    script += QStringLiteral("\nLOG=") + shellQuoted(environment.updateLogPath());
    script += scriptBody(shellQuoted(processName), shellQuoted(environment.executableName));
    script += shellQuoted(scriptPath);
    return script;
}

void applyAndRelaunch(const QString& imagePath, const UpdateEnvironment& environment)
{
    // The swap replaces the whole directory, so it must be the client's own, named as the
    // image's is: a client started from a shared folder such as /usr/bin or ~/bin is never
    // swapped out with everything beside it. The swap renames inside the folder holding it.
    const QFileInfo appDir(QDir::cleanPath(environment.appDir));
    const QFileInfo parent(appDir.absolutePath());
    if (!appDir.isDir() || appDir.fileName() != u"quillmer" || !parent.isWritable())
        throw UpdateError(UpdateError::Kind::installFailed,
                          QStringLiteral("无法替换应用目录 ") + appDir.absoluteFilePath());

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
