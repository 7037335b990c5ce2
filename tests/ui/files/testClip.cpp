/*
 * Makes short video clips for the tests by running ffmpeg, and describes a clip as the entry the
 * browser would list. Both clip makers return an empty string instead of a path on failure, so a
 * caller checks for that first.
 */
#include "testClip.h"

#include "support/sampleClip.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quillmer::test {

bool hasFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

QString makeClip(const TempDir& dir, const QString& name, const QString& colour, double seconds)
{
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=%1:size=160x90:rate=10:duration=%2").arg(colour).arg(seconds), "-c:v",
                  "mjpeg", path});
    // waitForFinished is also false when ffmpeg could not be started, so a missing program gives
    // the same empty result as one that runs past 30 seconds or exits with an error.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

QString makeSoundClip(const TempDir& dir, const QString& name, double seconds, bool indexFirst)
{
    const QString path = dir.filePath(name);
    if (!makeSampleClip(path, QStringLiteral("testsrc=size=160x90:rate=10"), QStringLiteral("libx264"), seconds,
                        indexFirst))
        return {};
    return path;
}

LocalFileEntry videoEntry(const QString& path, std::optional<QString> cover)
{
    LocalFileEntry entry;
    entry.name = QFileInfo(path).fileName();
    entry.path = path;
    entry.relativePath = entry.name;
    entry.kind = LocalFileEntry::Kind::video;
    entry.pairedCoverPath = std::move(cover);
    return entry;
}

} // namespace quillmer::test
