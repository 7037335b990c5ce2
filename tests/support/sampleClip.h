#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillmer::test {

// Writes an MP4 of `seconds` to `path` with ffmpeg: the lavfi picture `video` (e.g.
// "testsrc=size=640x360:rate=25") encoded with `codec`, and a 440 Hz tone in AAC. With `indexFirst`
// the index goes before the media, as in files made for streaming, so that a reader given only the
// beginning of the file can play that much; otherwise it goes at the end, as cameras write it.
inline bool makeSampleClip(const QString& path, const QString& video, const QString& codec, double seconds,
                           bool indexFirst = false)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  video + QStringLiteral(":duration=%1").arg(seconds),
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                  "-c:v",
                  codec,
                  "-preset",
                  "ultrafast",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-shortest",
                  "-movflags",
                  indexFirst ? "+faststart" : "-faststart",
                  "-f",
                  "mp4",
                  path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

} // namespace quillmer::test
