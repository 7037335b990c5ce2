/*
 * Checks the sentence shown when a video can't play, made from the file's path and the framework's
 * own error text. The error text decides between three outcomes: a missing decoder, another
 * failure, or no detail at all. The path's suffix matters only for naming the kind of file when a
 * decoder is missing.
 */
#include "ui/files/playbackFailureText.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

TEST(PlaybackFailureText, MissingDecoderNamesTheKindOfFileAndWhatToInstall)
{
    struct Case {
        const char* frameworkText;
        const char* path;
        const char* kind;
    };
    // The rows vary the wording of the error and the suffix. MOV is in capitals, and .avi has no
    // name of its own, so its suffix is quoted in a general phrase.
    const Case cases[] = {
        {"Your GStreamer installation is missing a plug-in.", "/v/第1集.mp4", "MP4 视频（H.264、H.265/HEVC 画面或 AAC 声音）"},
        {"No decoder available for type 'video/x-h265'", "/v/a.MOV", "MOV 视频"},
        {"Cannot play stream of type: <unknown>", "/v/a.mkv", "MKV 视频"},
        {"Your GStreamer installation is missing a plug-in.", "/v/a.avi", "此类（.avi）视频"},
    };
    for (const Case& c : cases) {
        // Paths and texts hold characters outside ASCII, so they are converted as UTF-8.
        const QString text = PlaybackFailureText::forFailure(QString::fromUtf8(c.path), QString::fromUtf8(c.frameworkText));
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法播放此视频：本机缺少播放 ")));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.kind)));
        EXPECT_TRUE(text.contains(QStringLiteral("gstreamer1.0-libav")));
        EXPECT_FALSE(text.contains(QStringLiteral("GStreamer installation"))) << "no English sentence";
        EXPECT_FALSE(text.contains(QStringLiteral("第1集"))) << "the text names no file";
    }
}

TEST(PlaybackFailureText, OtherFailuresShowOnlyChinese)
{
    // The framework's English words are logged, never shown, whichever backend wrote them.
    for (const char* frameworkText :
         {"Could not demultiplex stream.", "Could not open file", "/v/a.mp4: Invalid data"}) {
        SCOPED_TRACE(frameworkText);
        EXPECT_EQ(PlaybackFailureText::forFailure(QStringLiteral("/v/a.mp4"), QString::fromUtf8(frameworkText)),
                  QStringLiteral("无法播放此视频（文件已损坏或格式不受支持）"));
        EXPECT_FALSE(PlaybackFailureText::isMissingDecoder(QString::fromUtf8(frameworkText)));
    }
    // Blank text counts as no text: the sentence then ends without the cause in brackets.
    EXPECT_EQ(PlaybackFailureText::forFailure(QStringLiteral("/v/a.mp4"), QStringLiteral("  ")),
              QStringLiteral("无法播放此视频"));
}

} // namespace
} // namespace quillmer
