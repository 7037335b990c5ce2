#include "ui/files/playbackFailureText.h"

#include <QFileInfo>

namespace quillmer {

namespace {

// The kind of file as a user knows it: the container, with the codecs such files usually carry.
QString kindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"mp4" || suffix == u"m4v" || suffix == u"mov")
        return suffix.toUpper() + QStringLiteral(" 视频（H.264、H.265/HEVC 画面或 AAC 声音）");
    if (suffix == u"mkv" || suffix == u"webm")
        return suffix.toUpper() + QStringLiteral(" 视频");
    if (!suffix.isEmpty())
        return QStringLiteral("此类（.") + suffix + QStringLiteral("）视频");
    return QStringLiteral("此类视频");
}

} // namespace

bool PlaybackFailureText::isMissingDecoder(const QString& frameworkText)
{
    // GStreamer's missing plug-in error, the decode bin's warning, and Qt's codec-not-found text.
    return frameworkText.contains(u"missing a plug-in", Qt::CaseInsensitive)
        || frameworkText.contains(u"No decoder available", Qt::CaseInsensitive)
        || frameworkText.contains(u"Cannot play stream of type", Qt::CaseInsensitive);
}

QString PlaybackFailureText::forFailure(const QString& path, const QString& frameworkText)
{
    if (isMissingDecoder(frameworkText)) {
        return QStringLiteral("无法播放此视频：本机缺少播放 ") + kindOf(path)
            + QStringLiteral(" 所需的解码器。\n请安装 gstreamer1.0-libav 与 gstreamer1.0-plugins-bad 后重新打开。");
    }
    return frameworkText.trimmed().isEmpty() ? QStringLiteral("无法播放此视频")
                                             : QStringLiteral("无法播放此视频（文件已损坏或格式不受支持）");
}

} // namespace quillmer
